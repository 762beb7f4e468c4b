// The progress of a run on a driven clock: when it shows (a terminal after about a second,
// forced from the start, never when stopped), in which form (redrawn in place, lines of
// their own, JSON objects), how often, and what it says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ProgressRows.h"
#include "driver/RunProgress.h"
#include "platform/Clock.h"

namespace {

using basMain::ProgressMode;
using basMain::RunProgress;

// What the sink was given: "~text" redrawn in place ("~" alone: cleared), "|text" a line.
struct Shown {
  std::vector<std::string> items;
  RunProgress::Sink Sink() {
    return [this](std::string_view text, bool in_place) {
      // Appended, not added: GCC 12 at -O3 warns (-Wrestrict) on "~" + text.
      items.push_back(std::string(in_place ? "~" : "|").append(text));
    };
  }
};

constexpr std::size_t kLines = 4000;

// Ticks at the given seconds (from the start at 0) with the counts advancing as a run's would,
// then finishes at the last second.
std::vector<std::string> Timeline(ProgressMode mode, bool terminal, const std::vector<double>& ticks_s) {
  double now_s = 100.0;
  const platform::ScopedClock clock([&] { return now_s; });
  Shown shown;
  RunProgress progress(mode, terminal, kLines, "surveyline", shown.Sink());
  const double start_s = now_s;
  for (const double at_s : ticks_s) {
    now_s = start_s + at_s;
    progress.AddComputed(1000);
    progress.Tick();
  }
  progress.SetWritten(kLines);
  progress.Finish();
  return shown.items;
}

TEST(RunProgress, ShowsWhenAndWhereTheModeSays) {
  const std::vector<double> ticks = {0.0, 0.5, 1.0, 1.1, 1.5};
  const std::string first_on = "surveyline: 1,000 of 4,000 lines computed, 0 written (12%), 0 lines/s";
  const std::string at_0_5 = "surveyline: 2,000 of 4,000 lines computed, 0 written (25%), 2,000 lines/s";
  const std::string at_1 = "surveyline: 3,000 of 4,000 lines computed, 0 written (37%), 1,500 lines/s";
  const std::string at_1_5 = "surveyline: 4,000 of 4,000 lines computed, 0 written (50%), 1,333 lines/s";
  const std::string last = "surveyline: 4,000 of 4,000 lines computed, 4,000 written (100%), 2,667 lines/s";
  const struct {
    ProgressMode mode;
    bool terminal;
    std::vector<std::string> shown;
  } cases[] = {
      // A terminal: nothing in the first second, then at most every kUpdateSeconds, cleared at the end.
      {ProgressMode::kAuto, true, {"~" + at_1, "~" + at_1_5, "~"}},
      // Redirected: nothing at all.
      {ProgressMode::kAuto, false, {}},
      {ProgressMode::kOff, true, {}},
      {ProgressMode::kOff, false, {}},
      // Forced: from the start; on a terminal in place, elsewhere lines that end with the last state.
      {ProgressMode::kOn, true, {"~" + first_on, "~" + at_0_5, "~" + at_1, "~" + at_1_5, "~" + last, "~"}},
      {ProgressMode::kOn, false, {"|" + first_on, "|" + at_0_5, "|" + at_1, "|" + at_1_5, "|" + last}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode) * 2 + (c.terminal ? 1 : 0));
    EXPECT_EQ(Timeline(c.mode, c.terminal, ticks), c.shown);
  }
}

TEST(RunProgress, JsonIsOneObjectALineEvenOnATerminal) {
  for (const bool terminal : {false, true}) {
    EXPECT_EQ(
        Timeline(ProgressMode::kJson, terminal, {0.0, 2.0}),
        (std::vector<std::string>{
            "|{\"lines\":4000,\"computed\":1000,\"written\":0,\"percent\":12,\"lines_per_second\":0,"
            "\"seconds\":0.000}",
            "|{\"lines\":4000,\"computed\":2000,\"written\":0,\"percent\":25,\"lines_per_second\":500,"
            "\"seconds\":2.000}",
            "|{\"lines\":4000,\"computed\":2000,\"written\":4000,\"percent\":75,\"lines_per_second\":1500,"
            "\"seconds\":2.000}"}));
  }
}

// Counts from threads may run past the run's lines (a share counted in blocks); what is shown
// never does, and a run of no lines is whole at once.
TEST(RunProgress, CountsStayWithinTheRun) {
  const platform::ScopedClock clock([] { return 5.0; });
  Shown shown;
  RunProgress progress(ProgressMode::kOn, false, 10, "p", shown.Sink());
  progress.AddComputed(1024);
  progress.SetWritten(11);
  progress.Tick();
  ASSERT_EQ(shown.items.size(), 1U);
  EXPECT_EQ(shown.items[0], "|p: 10 of 10 lines computed, 10 written (100%), 0 lines/s");
  Shown none;
  RunProgress empty(ProgressMode::kJson, false, 0, "p", none.Sink());
  empty.Finish();
  ASSERT_EQ(none.items.size(), 1U);
  EXPECT_NE(none.items[0].find("\"percent\":100"), std::string::npos) << none.items[0];
}

// Rows the edit session asks for: the first pass over them checks the names, the next
// writes the table; only that one counts as written, after the lines written before.
TEST(ProgressRows, CountsTheRowsOfTheTableAsWritten) {
  class Rows final : public edit::LineSource {
   public:
    std::size_t LineCount() const override { return 3000; }
    std::span<const MapPoint> LinePoints(std::size_t) const override { return points_; }
    std::size_t FedRowCount() const override { return 3000; }
    std::span<const std::string_view> RowKeys() const override { return {}; }
    void RowValues(std::size_t, std::span<table::FedValue>) const override {}

   private:
    std::array<MapPoint, 2> points_{};
  };
  double now_s = 0.0;
  const platform::ScopedClock clock([&] { return now_s; });
  Shown shown;
  RunProgress progress(ProgressMode::kOn, false, 5000, "p", shown.Sink());
  const Rows rows;
  const basMain::ProgressRows counted(rows, progress, 2000);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < counted.FedRowCount(); ++k) {
      now_s += 0.001;  // a row a millisecond
      counted.RowValues(k, {});
    }
  }
  // Ticks every 1,024 rows of the second pass, at 4.024 s and 5.048 s.
  EXPECT_EQ(shown.items,
            (std::vector<std::string>{"|p: 0 of 5,000 lines computed, 3,024 written (30%), 376 lines/s",
                                      "|p: 0 of 5,000 lines computed, 4,048 written (40%), 401 lines/s"}));
}

}  // namespace
