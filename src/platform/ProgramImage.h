#pragma once
// The program's code in memory, and the first memory a run writes: mapped at once at the
// start of a run, instead of one page fault for each part of it the run touches.

namespace platform {

// Maps every page of the program's code into the process in one call, and the heap's free
// top and the stack's next pages in one call each.  A plain run touches some part of most
// 64 KiB stretches of the code (the kernel maps that much around a fault) and a few fresh
// pages of heap and stack, and on a virtual machine each page fault (about 14 us on the
// build machine) costs far more than mapping its pages in one call.  Nothing when the system cannot (an older
// kernel, Windows).
void MapProgramImage();

}  // namespace platform
