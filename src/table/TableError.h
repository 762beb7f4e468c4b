#pragma once
// The one failure the attribute table raises inside itself; every public operation of
// clsDbfFile catches it (and anything else) and reports through its result and LastError()
// (a platform::Status), with the byte of the file the failure is about when it has one.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace table {

class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // A failure about the bytes of the file at `byte` (a header field, a field descriptor).
  TableError(const std::string& what, std::uint64_t byte) : std::runtime_error(what), byte_(byte) {}

  std::optional<std::uint64_t> byte() const noexcept { return byte_; }

 private:
  std::optional<std::uint64_t> byte_;
};

}  // namespace table
