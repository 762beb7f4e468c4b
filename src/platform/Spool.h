#pragma once
// A scratch file for bytes a run writes once and reads back in order later (a report held
// until the lines it speaks of are stored): unlinked from the start, so it never shows in a
// folder and goes with the process however the process ends.  It lies in $TMPDIR (else
// /tmp), where a system keeps such files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/Status.h"

namespace platform {

struct SpoolCreation;

class Spool {
 public:
  // A new empty spool, or nothing and why (naming the folder or file it concerns).
  static SpoolCreation Create();

  Spool(Spool&& other) noexcept;
  Spool& operator=(Spool&& other) noexcept;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool();

  // Appends bytes whole; false (the reason in LastError()) when the disk took less.
  bool Write(std::span<const std::uint8_t> bytes);
  // Reads from the start again.
  bool Rewind();
  // Up to out.size() bytes from where the last read stopped; 0 at the end or on a failure
  // (then LastError() is not ok()).
  std::size_t Read(std::span<std::uint8_t> out);
  // Why the last call failed, in the system's words (the spool has no name to give); each
  // call clears it first, so after a success it is ok().
  const Status& LastError() const { return last_error_; }

 private:
  explicit Spool(int fd) : fd_(fd) {}
  // Closes the descriptor (the system's part, SpoolFile.cpp and its Windows counterpart).
  static void CloseDescriptor(int fd);
  bool Fail(int error);
  void ClearError() noexcept {
    if (!last_error_.ok()) last_error_ = Status();
  }
  int fd_ = -1;
  Status last_error_;
};

// What Spool::Create gives: the spool, or nothing and the failure.
struct SpoolCreation {
  std::optional<Spool> spool;
  Status failure;
};

}  // namespace platform
