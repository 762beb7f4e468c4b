#pragma once
// Standard error off for the life of the object: a test that runs the program many times
// over (every cut, every full disk) reports only its own failures.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace test::support {

class QuietStderr {
 public:
  QuietStderr() : saved_(dup(2)) {
    std::fflush(stderr);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace test::support
