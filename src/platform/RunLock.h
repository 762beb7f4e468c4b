#pragma once
// An advisory lock (flock) on a lock file, held until the object goes.  Serialises runs
// that work on the same folder; runs holding different lock files never wait for each other.

#include <string>

namespace platform {

class RunLock {
 public:
  // Creates the lock file if needed and waits until the lock is ours.
  explicit RunLock(const std::string& lock_file_path);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
