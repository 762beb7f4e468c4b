#include "PropertyFailed.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

void PropertyFailed(const char* what) {
  std::fprintf(stderr, "round-trip property broken: %s\n", what);
  std::abort();
}

}  // namespace fuzzing
