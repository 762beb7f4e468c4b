#include "platform/ProgramImage.h"

#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {
namespace {

// The unit the kernel maps in; segments of an executable start and end on its multiples
// when rounded (ELF's p_align is at least this).
constexpr std::uintptr_t kPageBytes = 4096;

// How far below the caller's frame the stack is given at start: a plain run's deeper calls
// reach two to four pages below it (`perf record -e page-faults`).
constexpr std::uintptr_t kStackReachBytes = std::uintptr_t{32} << 10;

int MapCodeSegments(dl_phdr_info* info, std::size_t /*size*/, void* /*data*/) {
#ifdef MADV_POPULATE_READ
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    // Only the code: a run reads the constants in a few places only, and mapping all of
    // them cost more than those faults (measured); a writable segment is the program's own
    // copy of its pages, which would still fault at the first write to each.
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0 || (segment.p_flags & PF_W) != 0) continue;
    const std::uintptr_t start = (info->dlpi_addr + segment.p_vaddr) & ~(kPageBytes - 1);
    const std::uintptr_t end =
        (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + kPageBytes - 1) & ~(kPageBytes - 1);
    // Only an optimisation: a kernel without MADV_POPULATE_READ (before Linux 5.14) says
    // EINVAL and the pages come by faults as before.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the segment's address, as the loader gives it
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
  }
#else
  static_cast<void>(info);
#endif
  return 1;  // the executable is the first object listed; the C library's own are not ours
}

// Gives the pages a run writes first, each of which would fault alone, in one call each:
// the free top of the heap (where the next allocations go) and the stack below the caller.
// They are fresh zeroed pages either way; a range the system will not fill is left to
// faults.
void MapFirstWrittenMemory() {
#ifdef MADV_POPULATE_WRITE
  const auto heap_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t free_top = mallinfo2().keepcost;  // 0 where malloc is not the C library's
  const std::uintptr_t from = (heap_end - free_top + kPageBytes - 1) & ~(kPageBytes - 1);
  // NOLINTBEGIN(performance-no-int-to-ptr): addresses of this process's own heap and stack
  if (free_top != 0 && from < heap_end)
    madvise(reinterpret_cast<void*>(from), heap_end - from, MADV_POPULATE_WRITE);
  char frame = 0;
  const std::uintptr_t below = reinterpret_cast<std::uintptr_t>(&frame) & ~(kPageBytes - 1);
  madvise(reinterpret_cast<void*>(below - kStackReachBytes), kStackReachBytes, MADV_POPULATE_WRITE);
  // NOLINTEND(performance-no-int-to-ptr)
#endif
}

}  // namespace

void MapProgramImage() {
  dl_iterate_phdr(MapCodeSegments, nullptr);
  MapFirstWrittenMemory();
}

}  // namespace platform
