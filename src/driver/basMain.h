#pragma once
// The run driver: one process records one survey line.

#include <string>
#include <vector>

namespace basMain {

// Process entry: maps the run's outcome to the exit status.
int RunProcess(int argc, char** argv);

}  // namespace basMain
