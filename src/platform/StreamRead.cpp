#include "platform/StreamRead.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/LargeMemory.h"
#include "platform/LargePages.h"
#include "platform/Translation.h"

namespace platform {
namespace {

// A stream's first memory; doubled as it fills.
constexpr std::size_t kFirstStreamBytes = std::size_t{64} << 10;

std::size_t PageBytes() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t RoundUpToPage(std::size_t bytes) { return (bytes + PageBytes() - 1) / PageBytes() * PageBytes(); }

// Anonymous memory that grows by moving its pages (mremap), never by copying the bytes: the
// largest input needs its own size and no more at any moment.
class GrowingMemory {
 public:
  GrowingMemory() = default;
  ~GrowingMemory() {
    if (data_ != nullptr) munmap(data_, capacity_);
  }
  GrowingMemory(const GrowingMemory&) = delete;
  GrowingMemory& operator=(const GrowingMemory&) = delete;

  // At least capacity_bytes in all; false when the system has no more memory.  filled: the
  // bytes will all be written at once (a file of known size), so the pages are made in one
  // step rather than faulted in one by one.
  bool Reserve(std::size_t capacity_bytes, bool filled = false) {
    capacity_bytes = RoundUpToPage(capacity_bytes);
    if (capacity_bytes <= capacity_) return true;
    if (data_ == nullptr && filled && capacity_bytes >= kLargeFromBytes) return ReserveLarge(capacity_bytes);
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (filled ? MAP_POPULATE : 0);
    void* grown = data_ == nullptr ? mmap(nullptr, capacity_bytes, PROT_READ | PROT_WRITE, flags, -1, 0)
                                   : mremap(data_, capacity_, capacity_bytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return false;
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity_bytes;
    return true;
  }
  // A large file's room in large pages, left for the reads to fault in 2 MiB at a time.  In
  // small pages, each of its 4 KiB pages costs a fault when populated and, on a virtual
  // machine that shadows the page tables, again at the parse's first touch: 62 MB read took
  // about 400 ms in small pages against 50 ms in large ones on this kind of machine.
  bool ReserveLarge(std::size_t capacity_bytes) {
    if (capacity_bytes > static_cast<std::size_t>(-1) - kLargePageBytes) return false;
    capacity_bytes = (capacity_bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    void* memory = MapLargePages(capacity_bytes);
    if (memory == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(memory);
    capacity_ = capacity_bytes;
    return true;
  }

  std::uint8_t* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }

  // The first size bytes as a buffer that owns them; the pages past them go back.
  FileBuffer Release(std::size_t size) {
    if (size == 0) return FileBuffer(std::vector<std::uint8_t>());
    const std::size_t kept = RoundUpToPage(size);
    if (kept < capacity_ && mremap(data_, capacity_, kept, 0) != MAP_FAILED) capacity_ = kept;
    FileBuffer buffer(data_, size, capacity_);
    data_ = nullptr;
    capacity_ = 0;
    return buffer;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// Waits until fd can be read (or is at its end); false with errno set on a failure.
bool WaitReadable(int fd, bool& told, const std::function<void()>& waiting) {
  pollfd watch{fd, POLLIN, 0};
  while (true) {
    const int ready = poll(&watch, 1, told ? -1 : kQuietInputNoticeMs);
    if (ready > 0) return true;
    if (ready == 0) {
      told = true;
      if (waiting) waiting();
      continue;
    }
    if (errno != EINTR) return false;
  }
}

}  // namespace

StreamRead ReadToEnd(int fd, bool ordinary_file, std::size_t size_hint_bytes, std::size_t limit_bytes,
                     const std::function<void()>& waiting) {
  StreamRead result;
  if (ordinary_file && size_hint_bytes > limit_bytes) {
    result.too_large = true;
    return result;
  }
  GrowingMemory memory;
  // One byte past the file's size, so that its end is seen by a read that gives nothing.
  const std::size_t first = ordinary_file ? size_hint_bytes + 1 : kFirstStreamBytes;
  if (!memory.Reserve(first, ordinary_file)) {
    result.failure = Status::Failure(SystemErrorText(errno));
    return result;
  }
  std::size_t size = 0;
  bool told = false;
  while (true) {
    if (size == memory.capacity()) {
      if (size > limit_bytes) {
        result.too_large = true;
        return result;
      }
      // Never more than one byte past the limit: that byte is enough to refuse.
      const std::size_t wanted = size > limit_bytes / 2 ? limit_bytes + 1 : size * 2;
      if (!memory.Reserve(wanted)) {
        result.failure = Status::Failure(SystemErrorText(errno));
        return result;
      }
    }
    if (!ordinary_file && !WaitReadable(fd, told, waiting)) {
      result.failure = Status::Failure(SystemErrorText(errno));
      return result;
    }
    const ssize_t got = read(fd, memory.data() + size, memory.capacity() - size);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      result.failure = Status::Failure(SystemErrorText(errno));
      return result;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > limit_bytes) {
    result.too_large = true;
    return result;
  }
  result.bytes = memory.Release(size);
  return result;
}

}  // namespace platform
