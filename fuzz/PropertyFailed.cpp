#include <cstdio>
#include <cstdlib>

#include "PropertyFailed.h"

namespace fuzzing {

void PropertyFailed(const char* what) {
  std::fprintf(stderr, "round-trip property broken: %s\n", what);
  std::abort();
}

}  // namespace fuzzing
