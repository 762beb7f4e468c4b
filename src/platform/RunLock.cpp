/*
 * Takes the lock once; on failure keeps Files().LastError() as Reason().
 */
#include "platform/RunLock.h"

namespace platform {

RunLock::RunLock(const std::string& lock_file_path) : lock_(Files().LockFile(lock_file_path)) {
  if (!lock_) reason_ = Files().LastError();
}

}  // namespace platform
