#pragma once
// The outcome of an operation that can fail, as every layer from the file system up to the
// driver reports it: success, or the reason in the words users see, with the file it
// concerns (its path, UTF-8) and, where the failure has one, the record and the byte.
// Success holds nothing and costs no allocation, so it can be made and copied freely.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

class Status {
 public:
  // Success.
  Status() noexcept = default;

  // A failure said in words that name whatever they concern themselves (file among them,
  // when given, where the words put it).
  static Status Failure(std::string reason, std::string_view file = {});
  // A failure of a file, shown as "FILE: reason".
  static Status InFile(std::string_view file, std::string_view reason);

  // The record (from 1) and the byte offset (from the start of the file) of the failure,
  // kept beside the words, which say them already where users need them.
  Status& AtRecord(std::int64_t record);
  Status& AtByte(std::uint64_t byte);

  // The same failure said with words before it ("cannot make the backup: " + Message()),
  // or in other words that take it in (a translated sentence); file, record and byte stay.
  Status Prefixed(std::string_view words) const;
  Status Reworded(std::string message) const;

  bool ok() const noexcept { return !failed_; }
  // The words users see; empty for success.
  const std::string& Message() const noexcept { return message_; }
  const std::string& file() const noexcept { return file_; }
  std::optional<std::int64_t> record() const noexcept { return record_; }
  std::optional<std::uint64_t> byte() const noexcept { return byte_; }

 private:
  std::string message_;
  std::string file_;
  std::optional<std::int64_t> record_;
  std::optional<std::uint64_t> byte_;
  bool failed_ = false;
};

// "ok", or the message: for test output and logs.
std::ostream& operator<<(std::ostream& out, const Status& status);

}  // namespace platform
