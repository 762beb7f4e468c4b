// What a batch computed comes back for its messages and its report exactly as computed:
// through memory, through the spool file (which never shows in its folder), and, where no
// spool file can be had, computed again to the same lines.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/BatchCompute.h"
#include "driver/KeptLines.h"
#include "driver/LineSpool.h"
#include "support/ScratchDir.h"
#include "survey/PlaneToGeographic.h"

namespace {

using basMain::LineInput;
using basMain::LinePoint;
using basMain::LineSpool;
using basMain::SurveyLine;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSamePoint(const LinePoint& got, const LinePoint& want) {
  EXPECT_EQ(got.name, want.name);
  for (const auto member : {&LinePoint::northing_m, &LinePoint::easting_m, &LinePoint::latitude_deg,
                            &LinePoint::longitude_deg, &LinePoint::true_north_angle_deg}) {
    EXPECT_TRUE(SameBits(got.*member, want.*member)) << got.*member << " " << want.*member;
  }
  EXPECT_EQ(got.converted, want.converted);
  EXPECT_EQ(got.passes, want.passes);
  EXPECT_EQ(got.fault, want.fault);
}

void ExpectSameLine(const SurveyLine& got, const SurveyLine& want) {
  EXPECT_EQ(got.zone, want.zone);
  ExpectSamePoint(got.start, want.start);
  ExpectSamePoint(got.end, want.end);
  for (const auto member :
       {&SurveyLine::start_angle_deg, &SurveyLine::end_angle_deg, &SurveyLine::start_scale,
        &SurveyLine::end_scale, &SurveyLine::reduced_distance_m, &SurveyLine::side_length_m}) {
    EXPECT_TRUE(SameBits(got.*member, want.*member)) << got.*member << " " << want.*member;
  }
  EXPECT_EQ(got.coincident_points, want.coincident_points);
  ASSERT_EQ(got.geographic.Count(), want.geographic.Count());
  for (long p = 1; p <= got.geographic.Count(); ++p) {
    EXPECT_TRUE(SameBits(got.geographic.Item(p).X, want.geographic.Item(p).X));
    EXPECT_TRUE(SameBits(got.geographic.Item(p).Y, want.geographic.Item(p).Y));
  }
  EXPECT_EQ(got.failed, want.failed);
  EXPECT_EQ(got.failures, want.failures);
  EXPECT_EQ(got.warnings, want.warnings);
}

// TMPDIR as a test sets it, put back afterwards.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& folder) {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (previous_) {
      setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Lines of every kind a run tells or reports: plain, coincident points, outside JGD2011's
// area, a name cut to its field, a conversion that fails, and one with odd numbers.
std::vector<SurveyLine> KindsOfLines() {
  const std::string long_name(40, 'N');
  const LineInput inputs[] = {
      {"a", "4B241", -66636.019, -37586.362, "4B242", -66645.173, -37534.481},
      {"a", "S", -66636.019, -37586.362, "S", -66636.019, -37586.362},
      {"a", "S", -66636.019, -37586.362, "E", -9966645.173, -37534.481},
      {"山田", long_name, -66636.019, -37586.362, "終点", -66645.173, -37534.481},
      {"a", "S", 1e308, -1e308, "E", -66645.173, -37534.481},
  };
  std::vector<SurveyLine> lines;
  for (const LineInput& input : inputs) lines.push_back(basMain::ComputeSurveyLine(input, 7));
  SurveyLine odd = lines[0];
  odd.start.latitude_deg = std::numeric_limits<double>::quiet_NaN();
  odd.end.true_north_angle_deg = -0.0;
  odd.start.passes = survey::kMaxFootpointPasses;
  odd.end.fault = survey::ArithmeticFault::kDivisionByZero;
  lines.push_back(odd);
  return lines;
}

TEST(LineSpool, GivesBackEveryLineBitForBitFromMemoryAndFromItsFile) {
  const std::vector<SurveyLine> lines = KindsOfLines();
  test::support::ScratchDir scratch;
  const ScopedTmpdir tmpdir(scratch.path());
  // 0 bytes in memory: every line goes to the file; the default keeps them all in memory.
  for (const std::size_t memory_bytes : {std::size_t{0}, LineSpool::kMemoryBytes}) {
    SCOPED_TRACE(memory_bytes);
    LineSpool spool(memory_bytes);
    for (std::size_t k = 0; k < lines.size(); ++k) ASSERT_TRUE(spool.Add(k * 3, lines[k]));
    // The file has no name in the folder, even while it is written.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
    for (int pass = 0; pass < 2; ++pass) {  // read as often as asked
      ASSERT_TRUE(spool.Rewind());
      SurveyLine got;
      std::size_t k = 0;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(spool.Next(k, got));
        EXPECT_EQ(k, i * 3);
        ExpectSameLine(got, lines[i]);
      }
      EXPECT_FALSE(spool.Next(k, got));
      EXPECT_TRUE(spool.usable());
    }
  }
}

// input_at for a batch of generated legs: every 997th with coincident points (a warning).
struct Legs {
  explicit Legs(std::size_t count) {
    // Appended, not added: GCC 12 at -O3 warns (-Wrestrict) on "T" + text.
    for (std::size_t k = 0; k <= count; ++k) names.push_back(std::string("T").append(std::to_string(k)));
  }
  LineInput operator()(std::size_t k) const {
    const double x = -66636.019 + 0.01 * static_cast<double>(k);
    const double y = -37586.362 + 0.02 * static_cast<double>(k);
    const bool same = k % 997 == 0;
    return {"a", names[k], x, y, names[k + 1], same ? x : x + 3.5, same ? y : y + 7.25};
  }
  std::vector<std::string> names;
};

// A batch large enough for several threads and a spool file each: what it tells and reports
// is what computing each line on its own gives, in input order; where no spool file can be
// made the lines are computed again, to the same.
TEST(ComputedBatch, TellsAndReportsEachLineAsComputedInInputOrder) {
  constexpr std::size_t kCount = 20000;
  const Legs legs(kCount);
  test::support::ScratchDir scratch;
  for (const bool spool_possible : {true, false}) {
    SCOPED_TRACE(spool_possible);
    const ScopedTmpdir tmpdir(spool_possible ? scratch.path() : scratch / "missing");
    basMain::KeptLines room;
    const std::span<basMain::StoredLine> kept = room.Resize(kCount);
    basMain::ComputedBatch batch = basMain::ComputeBatch(kCount, legs, 7, true, kept);
    ASSERT_EQ(kept.size(), kCount);
    std::vector<std::size_t> told;
    batch.ForEachToTell([&](std::size_t k, const SurveyLine& line) {
      told.push_back(k);
      EXPECT_TRUE(line.coincident_points) << k;
    });
    std::vector<std::size_t> expected_told;
    for (std::size_t k = 0; k < kCount; k += 997) expected_told.push_back(k);
    EXPECT_EQ(told, expected_told);
    std::size_t next = 0;
    batch.ForEachLine([&](std::size_t k, const SurveyLine& line) {
      ASSERT_EQ(k, next++);
      if (k % 101 != 0) return;  // a sample: the round trip itself is checked above
      ExpectSameLine(line, basMain::ComputeSurveyLine(legs(k), 7));
    });
    EXPECT_EQ(next, kCount);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  }
}

}  // namespace

namespace {

// A thread that fails (out of memory) part-way through its share: its lines are computed
// again when told, and what is stored of each is what computing it on its own gives.
TEST(ComputedBatch, LinesAThreadFailedToComputeAreKeptForStoringWhenTold) {
  constexpr std::size_t kCount = 20000;
  const Legs legs(kCount);
  for (const std::size_t failing : {std::size_t{0}, std::size_t{7}, kCount / 2 + 3, kCount - 1}) {
    SCOPED_TRACE(failing);
    std::atomic<bool> failed{false};
    const basMain::BatchInput input_at = [&](std::size_t k) {
      if (k == failing && !failed.exchange(true)) throw std::bad_alloc();
      return legs(k);
    };
    // Room never filled: the lines the failed thread left are written when told.
    basMain::KeptLines room;
    const std::span<basMain::StoredLine> kept = room.Resize(kCount);
    basMain::ComputedBatch batch = basMain::ComputeBatch(kCount, input_at, 7, false, kept);
    batch.ForEachToTell([](std::size_t, const SurveyLine&) {});
    ASSERT_EQ(kept.size(), kCount);
    for (std::size_t k = 0; k < kCount; ++k) {
      const basMain::StoredLine expected =
          basMain::KeepForStoring(basMain::ComputeSurveyLine(legs(k), 7), legs(k));
      ASSERT_EQ(kept[k].geographic[0].X, expected.geographic[0].X) << k;
      ASSERT_EQ(kept[k].geographic[1].Y, expected.geographic[1].Y) << k;
      ASSERT_EQ(kept[k].side_length_m, expected.side_length_m) << k;
      ASSERT_EQ(kept[k].end_name, expected.end_name) << k;
    }
  }
}

}  // namespace
