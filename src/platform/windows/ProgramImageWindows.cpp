#include "platform/ProgramImage.h"

namespace platform {

// Windows maps an executable's pages as they are touched, with no call to map them ahead.
void MapProgramImage() {}

}  // namespace platform
