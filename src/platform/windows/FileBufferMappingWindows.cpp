#include "platform/FileBuffer.h"
#include "platform/windows/System.h"

// Windows: a buffer given a mapping holds a view of a file mapping (MapViewOfFile).  The
// file system reads files into memory rather than mapping them (a mapped file cannot be
// replaced while the view lives), so most buffers own a vector.
namespace platform {

void FileBuffer::Reset() noexcept {
  if (mapped_bytes_ != 0 && data_ != nullptr) UnmapViewOfFile(data_);
  owned_.clear();
  data_ = nullptr;
  size_ = 0;
  mapped_bytes_ = 0;
  released_bytes_ = 0;
}

// A hint only; a view cannot give back part of itself.
void FileBuffer::ReleaseBefore(std::size_t /*offset_bytes*/) {}

}  // namespace platform
