#pragma once
// The process-wide temp folder path: program folder + "/" + user + "/Temp/".  The run
// driver sets it before any edit session; BeginEdit places its working copies there.  It
// lives with the edit session, its only reader, so that nothing depends on the driver.

#include <string>

namespace basMain {

extern std::string strTempPath;

}  // namespace basMain
