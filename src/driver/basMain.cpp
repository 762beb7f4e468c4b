#include "driver/basMain.h"

namespace basMain {

int RunProcess(int, char**) { return 1; }

}  // namespace basMain
