// What a buffer does with its mapping (unmap, give pages back): the part of FileBuffer that
// talks to the system; windows/FileBufferMappingWindows.cpp is its Windows counterpart.
#include <sys/mman.h>
#include <unistd.h>

#include "platform/FileBuffer.h"

namespace platform {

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
