// Disk full and I/O failure across a whole run of the driver (in-process, program folder a
// scratch copy): every write fails once N bytes in total were written, for N from 0 to all
// the bytes a run writes, with every file-size boundary included; and every single
// mutating operation failing in turn.  No case may leave the layer without a complete copy,
// Main may report success only when the layer holds the line, and the next run puts the
// folder right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/MessageLog.h"
#include "support/QuietStderr.h"
#include "support/ScratchDir.h"

namespace {

const std::string kExample = "a 4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481";
// Sweep points between the boundaries: enough to cut every file in its middle too.
constexpr std::size_t kSweepSteps = 60;

class DiskFull : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::support::CopyTree(SL_BIN_DIR "/NewData", P() + "/NewData"));
    // The user ran before: the layer holds an earlier line, kept aside to start every case from.
    ASSERT_EQ(Run(), basMain::kExitLineStored);
    ASSERT_TRUE(test::support::CopyTree(P() + "/a", P() + "/a.before"));
    expected_line_ = test::support::ReadShapeVertices(Layer() + ".shp");
    ASSERT_EQ(expected_line_.size(), 1u);
  }

  const std::string& P() const { return dir_.path(); }
  std::string Layer() const { return P() + "/a/kobrant"; }
  int Run() const {
    const test::support::MessageLog messages;  // message boxes go to the log, not the screen
    const test::support::QuietStderr quiet;
    return basMain::Main(kExample, P());
  }
  void ResetUserFolder() const {
    ASSERT_TRUE(test::support::RemoveTree(P() + "/a"));
    ASSERT_TRUE(test::support::CopyTree(P() + "/a.before", P() + "/a"));
  }

  // The outcome of one faulty run, checked against both rules.
  void Check(int status, const std::string& label) const {
    const test::support::LayerState layer = test::support::CheckLayer(Layer());
    const test::support::LayerState backup = test::support::CheckLayer(Layer() + "@");
    EXPECT_TRUE(layer.consistent || backup.consistent)
        << label << ": no complete copy; layer: " << layer.problem << ", backups: " << backup.problem;
    if (status == basMain::kExitLineStored) {
      ASSERT_TRUE(layer.consistent) << label << ": success reported, layer " << layer.problem;
      EXPECT_EQ(layer.records, 1) << label;
      EXPECT_EQ(test::support::ReadShapeVertices(Layer() + ".shp"), expected_line_) << label;
    } else {
      EXPECT_TRUE(layer.consistent) << label << ": nothing stored, yet the layer is " << layer.problem;
    }
    // The next run, with the disk well again, puts everything right and leaves no trace.
    ASSERT_EQ(Run(), basMain::kExitLineStored) << label;
    EXPECT_EQ(test::support::Leftovers(P() + "/a"), "") << label;
  }

  test::support::ScratchDir dir_;
  std::vector<std::vector<std::pair<double, double>>> expected_line_;
};

TEST_F(DiskFull, EveryWriteBudgetLeavesACompleteLayerAndAnHonestStatus) {
  ResetUserFolder();
  test::support::FaultyFileSystem counting;
  {
    const platform::ScopedFileSystem installed(counting);
    ASSERT_EQ(Run(), basMain::kExitLineStored);
  }
  const std::vector<std::size_t>& totals = counting.TotalsAfterEachWrite();
  ASSERT_FALSE(totals.empty());
  const std::size_t all_bytes = totals.back();

  std::set<std::size_t> budgets;
  for (std::size_t step = 0; step <= kSweepSteps; ++step) budgets.insert(all_bytes * step / kSweepSteps);
  std::size_t previous = 0;
  for (const std::size_t total : totals) {
    for (const std::size_t b : {previous, previous + 1, total - 1, total, total + 1}) budgets.insert(b);
    previous = total;
  }

  int stored = 0;
  for (const std::size_t budget : budgets) {
    ResetUserFolder();
    test::support::FaultyFileSystem faulty;
    faulty.SetWriteBudget(budget);
    int status = 0;
    {
      const platform::ScopedFileSystem installed(faulty);
      status = Run();
    }
    Check(status, "budget " + std::to_string(budget) + " of " + std::to_string(all_bytes));
    if (status == basMain::kExitLineStored) ++stored;
  }
  std::printf("%zu budgets from 0 to %zu bytes (%zu writes a run); line stored in %d\n", budgets.size(),
              all_bytes, totals.size(), stored);
  EXPECT_GE(stored, 1);  // the budgets at and above a whole run store the line
}

TEST_F(DiskFull, EachMutatingOperationFailingInTurn) {
  ResetUserFolder();
  test::support::FaultyFileSystem counting;
  {
    const platform::ScopedFileSystem installed(counting);
    ASSERT_EQ(Run(), basMain::kExitLineStored);
  }
  const int operations = counting.MutatingCalls();
  for (int n = 1; n <= operations; ++n) {
    ResetUserFolder();
    test::support::FaultyFileSystem faulty;
    faulty.FailNthMutating(n);
    int status = 0;
    {
      const platform::ScopedFileSystem installed(faulty);
      status = Run();
    }
    Check(status,
          "mutating operation " + std::to_string(n) + " of " + std::to_string(operations) + " failed");
  }
  std::printf("%d mutating operations failed in turn\n", operations);
}

}  // namespace
