/*
 * Builds failures and rewords them; each builder sets failed_, since an empty message alone does
 * not mark a failure.
 */
#include "platform/Status.h"

#include <utility>

namespace platform {

Status Status::Failure(std::string reason, std::string_view file) {
  Status status;
  status.message_ = std::move(reason);
  status.file_ = file;
  status.failed_ = true;
  return status;
}

Status Status::InFile(std::string_view file, std::string_view reason) {
  Status status;
  // Reserves the exact length: file "a.csv" (5) and reason "gone" (4) give "a.csv: gone", 11
  // bytes.
  status.message_.reserve(file.size() + 2 + reason.size());
  status.message_.append(file).append(": ").append(reason);
  status.file_ = file;
  status.failed_ = true;
  return status;
}

Status& Status::AtRecord(std::int64_t record) {
  record_ = record;
  return *this;
}

Status& Status::AtByte(std::uint64_t byte) {
  byte_ = byte;
  return *this;
}

Status Status::Prefixed(std::string_view words) const {
  std::string message;
  message.reserve(words.size() + message_.size());
  message.append(words).append(message_);
  return Reworded(std::move(message));
}

Status Status::Reworded(std::string message) const {
  // Copies the whole status so file, record and byte stay; failed_ is set, so rewording a success
  // still yields a failure.
  Status status = *this;
  status.message_ = std::move(message);
  status.failed_ = true;
  return status;
}

std::ostream& operator<<(std::ostream& out, const Status& status) {
  return out << (status.ok() ? std::string_view("ok") : std::string_view(status.Message()));
}

}  // namespace platform
