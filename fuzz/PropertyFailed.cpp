#include "PropertyFailed.h"

#include <cstdio>
#include <cstdlib>

namespace test::fuzz {

void PropertyFailed(const char* what) {
  std::fprintf(stderr, "round-trip property broken: %s\n", what);
  std::abort();
}

}  // namespace test::fuzz
