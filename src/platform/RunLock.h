#pragma once
// An advisory lock on a lock file, held until the object goes.  Serialises runs that work
// on the same folder; runs holding different lock files never wait for each other.  Taken
// through platform::Files(), so a confined lock file is never reached through a link.

#include <memory>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace platform {

class RunLock {
 public:
  // Creates the lock file if needed and waits until the lock is ours.
  explicit RunLock(const std::string& lock_file_path);

  bool held() const { return lock_ != nullptr; }
  // Why the lock could not be taken (the path and the system's reason); ok() when held.
  const Status& Reason() const { return reason_; }

 private:
  std::unique_ptr<FileLock> lock_;
  Status reason_;
};

}  // namespace platform
