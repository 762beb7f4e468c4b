#pragma once
// One column of a dBASE table: its 32-byte field descriptor as read, written back unchanged.

#include <cstdint>
#include <string>

class clsDbfField {
 public:
  std::string FieldName;         // UTF-8 (bytes 0-10 of the descriptor, code page 932)
  std::uint8_t FieldType = 0;    // type letter as its character code: 67 "C", 78 "N", 70 "F" (byte 11)
  std::uint8_t FieldLength = 0;  // width of the field, bytes of code page 932 (byte 16)
  std::uint8_t SyosuLength = 0;  // number of decimals of a numeric field (byte 17)
  std::uint8_t WorkID = 0;       // work area identifier (byte 20)
  std::uint8_t MdxFlg = 0;       // production-index flag of the field (byte 31)

  static constexpr std::uint8_t kTypeFloat = 'F';
  static constexpr std::uint8_t kTypeNumeric = 'N';

  // "F" and "N" exactly: lower-case letters are character fields.
  bool IsNumeric() const { return FieldType == kTypeFloat || FieldType == kTypeNumeric; }
};
