#include "platform/FileBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace platform {

FileBuffer::FileBuffer(std::vector<std::uint8_t> bytes)
    : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}

FileBuffer::FileBuffer(std::uint8_t* data, std::size_t size, std::size_t mapped_bytes)
    : data_(data), size_(size), mapped_bytes_(mapped_bytes) {}

FileBuffer::~FileBuffer() { Reset(); }

FileBuffer::FileBuffer(FileBuffer&& other) noexcept { *this = std::move(other); }

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    Reset();
    const bool other_owns_vector = other.mapped_bytes_ == 0;
    owned_ = std::move(other.owned_);
    data_ = other_owns_vector ? owned_.data() : other.data_;
    size_ = other.size_;
    mapped_bytes_ = other.mapped_bytes_;
    released_bytes_ = other.released_bytes_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_bytes_ = 0;
    other.released_bytes_ = 0;
  }
  return *this;
}

void FileBuffer::Reset() noexcept {
  if (mapped_bytes_ != 0 && data_ != nullptr) munmap(data_, mapped_bytes_);
  owned_.clear();
  data_ = nullptr;
  size_ = 0;
  mapped_bytes_ = 0;
  released_bytes_ = 0;
}

void FileBuffer::ReleaseBefore(std::size_t offset_bytes) {
  if (mapped_bytes_ == 0) return;
  static const std::size_t page_bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Release in steps of at least 4 MiB so the system call cost stays negligible.
  constexpr std::size_t kReleaseStepBytes = std::size_t{4} << 20;
  const std::size_t end = (offset_bytes < size_ ? offset_bytes : size_) / page_bytes * page_bytes;
  if (end < released_bytes_ + kReleaseStepBytes) return;
  madvise(data_ + released_bytes_, end - released_bytes_, MADV_DONTNEED);
  released_bytes_ = end;
}

}  // namespace platform
