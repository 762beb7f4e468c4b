#pragma once
// A scratch file for bytes a run writes once and reads back in order later (a report held
// until the lines it speaks of are stored): unlinked from the start, so it never shows in a
// folder and goes with the process however the process ends.  It lies in $TMPDIR (else
// /tmp), where a system keeps such files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

class Spool {
 public:
  // A new empty spool, or nothing with the system's reason in error.
  static std::optional<Spool> Create(std::string& error);

  Spool(Spool&& other) noexcept;
  Spool& operator=(Spool&& other) noexcept;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool();

  // Appends bytes whole; false (the reason in error()) when the disk took less.
  bool Write(std::span<const std::uint8_t> bytes);
  // Reads from the start again.
  bool Rewind();
  // Up to out.size() bytes from where the last read stopped; 0 at the end or on a failure
  // (then error() is not empty).
  std::size_t Read(std::span<std::uint8_t> out);
  const std::string& error() const { return error_; }

 private:
  explicit Spool(int fd) : fd_(fd) {}
  // Closes the descriptor (the system's part, SpoolFile.cpp and its Windows counterpart).
  static void CloseDescriptor(int fd);
  int fd_ = -1;
  std::string error_;
};

}  // namespace platform
