// The spool's ownership of its descriptor, on every platform; SpoolFile.cpp and its Windows
// counterpart make, write, read and close the file.
#include "platform/Spool.h"

#include <utility>

namespace platform {

Spool::Spool(Spool&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), last_error_(std::move(other.last_error_)) {}

Spool& Spool::operator=(Spool&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) CloseDescriptor(fd_);
    fd_ = std::exchange(other.fd_, -1);
    last_error_ = std::move(other.last_error_);
  }
  return *this;
}

Spool::~Spool() {
  if (fd_ >= 0) CloseDescriptor(fd_);
}

}  // namespace platform
