/*
 * A buffer holds either a vector or a mapping. When the source of a move holds a vector, data_ is
 * taken from the vector moved in; a mapping's pointer carries over unchanged.
 */
#include "platform/FileBuffer.h"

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
    // The source is emptied so that its own Reset neither unmaps the pages this buffer now holds
    // nor reads stale sizes.
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_bytes_ = 0;
    other.released_bytes_ = 0;
  }
  return *this;
}

}  // namespace platform
