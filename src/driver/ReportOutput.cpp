/*
 * The first failed write is stored and ends all writing. A stream marked unusable fails at its
 * first write without being touched.
 */
#include "driver/ReportOutput.h"

#include <cerrno>
#include <cstring>

#include "platform/StandardStream.h"
#include "platform/Translation.h"

namespace basMain {

ReportOutput::ReportOutput(std::FILE* stream, bool usable) : stream_(stream), usable_(usable) {}

bool ReportOutput::Write(std::string_view text) {
  if (failed()) return false;
  if (!usable_) {
    failure_ = platform::Status::Failure(platform::Tr("the standard output is closed"));
    return false;
  }
  // Clearing errno first means a failed write that sets no errno is reported as a plain failure
  // instead of a stale error.
  errno = 0;
  if (platform::WriteText(stream_, text)) return true;
  const int error = errno;
  failure_ = platform::Status::Failure(error != 0 ? platform::SystemErrorText(error)
                                                  : platform::Tr("the write failed"));
  return false;
}

}  // namespace basMain
