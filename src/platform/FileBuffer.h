#pragma once
// The bytes of one whole file, read in one call.  A large file is mapped read-only and
// private: its bytes are the page cache's own pages, not a copy in fresh memory, and the
// parsers keep views into them.  A mapped file is never written in place by this program
// (files are only ever replaced by renaming a new one over them), so the bytes stay as read
// for as long as the buffer lives.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class FileBuffer {
 public:
  FileBuffer() = default;
  explicit FileBuffer(std::vector<std::uint8_t> bytes);
  // Takes ownership of `size` bytes at `data`, a mapping of `mapped_bytes` (of a file or
  // anonymous) that the buffer unmaps.
  FileBuffer(std::uint8_t* data, std::size_t size, std::size_t mapped_bytes);
  ~FileBuffer();
  FileBuffer(FileBuffer&& other) noexcept;
  FileBuffer& operator=(FileBuffer&& other) noexcept;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

  // Keeps only the first size_bytes (no-op when larger than the current size).
  void ShrinkTo(std::size_t size_bytes) {
    if (size_bytes < size_) size_ = size_bytes;
  }

  // Promise that bytes before offset_bytes will not be read again; whole pages before it
  // may be returned to the system (what they then read is unspecified).  A hint: may do
  // nothing.
  void ReleaseBefore(std::size_t offset_bytes);

 private:
  void Reset() noexcept;

  std::vector<std::uint8_t> owned_;  // small files and files built in memory
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_bytes_ = 0;  // nonzero when data_ is a mapping
  std::size_t released_bytes_ = 0;
};

}  // namespace platform
