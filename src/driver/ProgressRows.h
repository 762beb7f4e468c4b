#pragma once
// A user's lines as the edit session asks for them, counted for the run's progress: the
// rows the session writes into the table, the last of its passes over them (the first pass
// only checks the names against the table's code page).

#include <cstddef>
#include <span>
#include <string_view>
#include <thread>

#include "driver/RunProgress.h"
#include "edit/LineSource.h"

namespace basMain {

class ProgressRows final : public edit::LineSource {
 public:
  // rows must outlive the object; written_before: the run's lines written before these.
  ProgressRows(const edit::LineSource& rows, RunProgress& progress, std::size_t written_before)
      : rows_(rows),
        progress_(progress),
        written_before_(written_before),
        owner_(std::this_thread::get_id()) {}

  std::size_t LineCount() const override { return rows_.LineCount(); }
  std::span<const MapPoint> LinePoints(std::size_t k) const override { return rows_.LinePoints(k); }
  std::size_t FedRowCount() const override { return rows_.FedRowCount(); }
  std::span<const std::string_view> RowKeys() const override { return rows_.RowKeys(); }
  void RowValues(std::size_t k, std::span<table::FedValue> values) const override;
  // As the rows do; only the rows given on the thread that made this object are counted, as
  // the progress is drawn from that thread alone (the table builds its first rows there).
  bool RowsFromAnyThread() const override { return rows_.RowsFromAnyThread(); }

 private:
  // Updates are looked for every this many rows: a clock read costs more than a row.
  static constexpr std::size_t kRowsPerTick = 1024;

  const edit::LineSource& rows_;
  RunProgress& progress_;
  std::size_t written_before_;
  std::thread::id owner_;
  mutable std::size_t passes_ = 0;  // over the rows, counted at row 0
};

}  // namespace basMain
