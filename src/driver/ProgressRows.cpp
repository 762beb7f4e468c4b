/*
 * Passes each row through to the wrapped rows. On the creating thread, from the second pass on, it
 * advances the progress every 1024 rows.
 */
#include "driver/ProgressRows.h"

namespace basMain {

void ProgressRows::RowValues(std::size_t k, std::span<table::FedValue> values) const {
  rows_.RowValues(k, values);
  if (std::this_thread::get_id() != owner_) return;
  if (k == 0) ++passes_;
  if (passes_ < 2 || (k + 1) % kRowsPerTick != 0) return;
  progress_.SetWritten(written_before_ + k + 1);
  progress_.Tick();
}

}  // namespace basMain
