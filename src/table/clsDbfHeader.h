#pragma once
// The 32-byte header of a dBASE table as read; carried unchanged to the write except for
// the date and the row count.

#include <cstdint>

class clsDbfHeader {
 public:
  std::uint8_t Info = 0;          // version byte (byte 0)
  std::uint8_t UpDateY = 0;       // year of last update, counted from 1900 (byte 1)
  std::uint8_t UpDateM = 0;       // month of last update, 1-12 (byte 2)
  std::uint8_t UpDateD = 0;       // day of last update, 1-31 (byte 3)
  std::int32_t RecordCount = 0;   // number of rows (bytes 4-7)
  std::int16_t HeaderLength = 0;  // header + descriptors + terminator, bytes (bytes 8-9)
  std::int16_t RecordLength = 0;  // one row including its flag byte, bytes (bytes 10-11)
  std::uint8_t TranFlg = 0;       // incomplete-transaction flag (byte 14)
  std::uint8_t AngoFlg = 0;       // encryption flag (byte 15)
  std::uint8_t MdxFlg = 0;        // production-index flag (byte 28)
  std::uint8_t LangDriverID = 0;  // language driver identifier (byte 29); 0x13 is code page 932
};
