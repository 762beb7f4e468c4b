#pragma once
// Computed survey lines kept, in the order computed, to be told about and reported once
// they are stored: the first megabyte in memory, the rest in a platform::Spool, so a batch
// of any size holds no more than that.  What comes back is, bit for bit, the SurveyLine
// that went in.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/SurveyLine.h"
#include "platform/Spool.h"

namespace basMain {

class LineSpool {
 public:
  // Bytes kept in memory before the spool file is made; a run of a few lines makes none.
  static constexpr std::size_t kMemoryBytes = std::size_t{1} << 20;

  explicit LineSpool(std::size_t memory_bytes = kMemoryBytes) : memory_bytes_(memory_bytes) {}

  // Keeps line k.  False once anything could not be kept (no spool file to be had, a full
  // disk): from then on the spool is unusable and its lines must be computed again.
  bool Add(std::size_t k, const SurveyLine& line);
  bool usable() const { return usable_; }

  // From the first line kept again; false when the spool is unusable.
  bool Rewind();
  // The next line kept and its k; false at the end, or when the spool failed (usable()
  // then says so).
  bool Next(std::size_t& k, SurveyLine& line);

 private:
  bool Spill();
  bool Fill(std::size_t bytes);

  std::size_t memory_bytes_;
  bool usable_ = true;
  std::vector<std::uint8_t> buffer_;  // written: the tail not yet spilled; reading: the bytes at hand
  std::optional<platform::Spool> file_;
  std::size_t read_at_ = 0;  // in buffer_ while reading
  bool reading_ = false;
};

}  // namespace basMain
