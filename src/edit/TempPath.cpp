#include "edit/TempPath.h"

namespace basMain {

std::string strTempPath;

}  // namespace basMain
