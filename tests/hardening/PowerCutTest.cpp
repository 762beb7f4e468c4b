// A power cut at every point of a whole run, on a file system that keeps what was synced
// apart from what was only written (support/PowerCutFileSystem.h).  For every cut point,
// once with everything unsynced lost and once with only the unsynced data lost:
//   - a layer that was there before is whole under its own names or its backup names, and
//     that layer is the old one or the new one, never a mix;
//   - a run that reported success has its line in the layer the disk kept;
//   - the next run, powered on again, stores its line, durably, and leaves no temporary,
//     staging or backup file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/LayerSchema.h"
#include "driver/LineRows.h"
#include "driver/SurveyLine.h"
#include "driver/UserLayer.h"
#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/MessageLog.h"
#include "support/PowerCutFileSystem.h"
#include "support/QuietStderr.h"
#include "support/ScratchDir.h"

namespace {

using test::support::CutLoss;
using test::support::PowerCutFileSystem;

// The program folder on the double, and the user's work folder in it.
const std::string kProgramFolder = "/p";
const std::string kWorkFolder = "/p/a";
const std::string kOldLine = "a P1 -66000 -37000 P2 -66100 -37100";
const std::string kNewLine = "a 4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481";

// One run of the program against the installed file system; returns its exit status.
using Job = std::function<int()>;

// A layer as the records it holds, each its start point's name and its vertices; nothing
// when the three files are not one whole layer.
using Records = std::vector<std::string>;

std::optional<Records> WholeLayer(const std::string& base, std::string& problem) {
  const test::support::LayerState state = test::support::CheckLayer(base);
  if (!state.consistent) {
    problem = state.problem;
    return std::nullopt;
  }
  const auto shapes = test::support::ReadShapeVertices(base + ".shp");
  const auto rows = test::support::ReadTableRows(base + ".dbf");
  Records records;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    std::string record = rows.at(i).at("S_KIJYUN");
    record.erase(record.find_last_not_of(' ') + 1);
    for (const auto& [x, y] : shapes[i]) {
      char text[64];
      std::snprintf(text, sizeof text, " (%.17g %.17g)", x, y);
      record += text;
    }
    records.push_back(std::move(record));
  }
  return records;
}

const char* LossName(CutLoss loss) {
  switch (loss) {
    case CutLoss::kUnsynced:
      return "power cut, everything unsynced lost,";
    case CutLoss::kUnsyncedData:
      return "power cut, unsynced data lost,";
    case CutLoss::kNothing:
      return "killed";
  }
  return "";
}

std::string Describe(const Records& records) {
  std::string text;
  for (const std::string& record : records) text += "[" + record + "] ";
  return text;
}

class PowerCut : public ::testing::Test {
 protected:
  // The program folder as the build makes it: the template, durable.
  static PowerCutFileSystem FreshInstall() {
    PowerCutFileSystem files;
    files.SeedFromDisk(SL_BIN_DIR "/NewData", kProgramFolder + "/NewData");
    return files;
  }

 public:
  static int RunOn(PowerCutFileSystem& files, const Job& job) {
    const platform::ScopedFileSystem installed(files);
    const test::support::MessageLog messages;
    const test::support::QuietStderr quiet;
    return job();
  }

 protected:
  // The work folder's files as the disk holds them, in a fresh real folder.
  std::string Dump(const PowerCutFileSystem& files) {
    const std::string folder = scratch_ / ("case" + std::to_string(dumps_++));
    EXPECT_EQ(mkdir(folder.c_str(), 0777), 0) << folder;
    files.DumpToDisk(kWorkFolder, folder);
    return folder;
  }

  // What the layer of the work folder holds in this state ("" with the problem when not whole).
  std::optional<Records> LayerIn(const PowerCutFileSystem& files, const std::string& suffix,
                                 std::string& problem) {
    return WholeLayer(Dump(files) + "/" + std::string(basMain::kLayerName) + suffix, problem);
  }

  // Cuts the power at (or kills) every mutating operation of job, run on a copy of before,
  // with each of losses.  old_records: the layer before (empty: none); new_records: the layer after
  // a clean run.  rerun_records(committed) is what the layer holds after the next run,
  // when the cut run's lines are (true) or are not (false) in the layer it starts from.
  void SweepEveryCut(const PowerCutFileSystem& before, const Job& job,
                     const std::optional<Records>& old_records,
                     const std::function<Records(bool committed)>& rerun_records,
                     const std::vector<CutLoss>& losses = {CutLoss::kUnsynced, CutLoss::kUnsyncedData,
                                                           CutLoss::kNothing}) {
    PowerCutFileSystem clean = before;
    ASSERT_EQ(RunOn(clean, job), basMain::kExitLineStored);
    const int operations = clean.MutatingOperations();
    clean.PowerOn(CutLoss::kUnsynced);  // a cut just after a clean run loses nothing
    std::string problem;
    const std::optional<Records> new_records = LayerIn(clean, "", problem);
    ASSERT_TRUE(new_records) << problem;

    int stored = 0;
    for (int cut = 0; cut <= operations; ++cut) {
      for (const CutLoss loss : losses) {
        const std::string label = std::string(LossName(loss)) + " before operation " +
                                  std::to_string(cut + 1) + " of " + std::to_string(operations);
        PowerCutFileSystem files = before;
        files.CutPowerAfter(cut);
        const int status = RunOn(files, job);
        files.PowerOn(loss);

        const std::string cut_base = Dump(files) + "/" + std::string(basMain::kLayerName);
        std::string layer_problem, backup_problem;
        const std::optional<Records> layer = WholeLayer(cut_base, layer_problem);
        if (old_records) {
          const std::optional<Records> backup = WholeLayer(cut_base + "@", backup_problem);
          const auto old_or_new = [&](const std::optional<Records>& r) {
            return r && (*r == *old_records || *r == *new_records);
          };
          EXPECT_TRUE(old_or_new(layer) || old_or_new(backup))
              << label << ": neither the layer (" << (layer ? Describe(*layer) : layer_problem)
              << ") nor the backups (" << (backup ? Describe(*backup) : backup_problem)
              << ") hold the old or the new layer";
        }
        const bool committed = status == basMain::kExitLineStored;
        if (committed) {
          ++stored;
          EXPECT_TRUE(layer && *layer == *new_records) << label << ": success reported, but the disk kept "
                                                       << (layer ? Describe(*layer) : layer_problem);
        }

        // Powered on again: the next run puts everything right and stores its line durably.
        ASSERT_EQ(RunOn(files, job), basMain::kExitLineStored) << label;
        files.PowerOn(CutLoss::kUnsynced);
        const std::string folder = Dump(files);
        const std::optional<Records> after =
            WholeLayer(folder + "/" + std::string(basMain::kLayerName), problem);
        // A cut after the commit but before the report may have kept the new layer too.
        const bool as_expected =
            after && (*after == rerun_records(true) || (!committed && *after == rerun_records(false)));
        EXPECT_TRUE(as_expected) << label << ": after the next run the layer is "
                                 << (after ? Describe(*after) : problem);
        EXPECT_EQ(test::support::Leftovers(folder), "") << label;
      }
    }
    std::printf("%d cut points, line stored and reported in %d of %zu runs\n", operations + 1, stored,
                losses.size() * static_cast<std::size_t>(operations + 1));
  }

  test::support::ScratchDir scratch_;
  int dumps_ = 0;
};

TEST_F(PowerCut, PlainRunOverAnEarlierLayer) {
  PowerCutFileSystem before = FreshInstall();
  ASSERT_EQ(RunOn(before, [] { return basMain::Main(kOldLine, kProgramFolder); }), basMain::kExitLineStored);
  before.MakeDurable();
  before.PowerOn(CutLoss::kUnsynced);
  std::string problem;
  const std::optional<Records> old_records = LayerIn(before, "", problem);
  ASSERT_TRUE(old_records) << problem;

  PowerCutFileSystem clean = before;
  RunOn(clean, [] { return basMain::Main(kNewLine, kProgramFolder); });
  const std::optional<Records> new_records = LayerIn(clean, "", problem);
  ASSERT_TRUE(new_records) << problem;
  ASSERT_NE(*new_records, *old_records);

  // Each plain run replaces the layer: after the next run it holds the new line alone.
  SweepEveryCut(
      before, [] { return basMain::Main(kNewLine, kProgramFolder); }, old_records,
      [&](bool) { return *new_records; });
}

class FirstRun : public PowerCut {
 protected:
  void Sweep(const std::vector<CutLoss>& losses) {
    const PowerCutFileSystem before = FreshInstall();
    PowerCutFileSystem clean = before;
    ASSERT_EQ(RunOn(clean, [] { return basMain::Main(kNewLine, kProgramFolder); }), basMain::kExitLineStored);
    std::string problem;
    const std::optional<Records> new_records = LayerIn(clean, "", problem);
    ASSERT_TRUE(new_records) << problem;
    SweepEveryCut(
        before, [] { return basMain::Main(kNewLine, kProgramFolder); }, std::nullopt,
        [&](bool) { return *new_records; }, losses);
  }
};

TEST_F(FirstRun, PowerCutAtEveryPoint) { Sweep({CutLoss::kUnsynced, CutLoss::kUnsyncedData}); }

// A run killed between creating the user's folder and syncing the data folder leaves that
// folder's name in the page cache only; the next run must sync it before it reports success.
TEST_F(FirstRun, KilledAtEveryPointThenPowerCutAfterTheNextRun) { Sweep({CutLoss::kNothing}); }

// Several lines in one session appended to an earlier layer, as a batch stores them: all of
// them or none survive a cut.
TEST_F(PowerCut, BatchOfLinesAppendedToAnEarlierLayer) {
  PowerCutFileSystem before = FreshInstall();
  ASSERT_EQ(RunOn(before, [] { return basMain::Main(kOldLine, kProgramFolder); }), basMain::kExitLineStored);
  before.MakeDurable();
  std::string problem;
  const std::optional<Records> old_records = LayerIn(before, "", problem);
  ASSERT_TRUE(old_records) << problem;

  std::vector<basMain::SurveyLine> computed;  // the rows' names are views of these
  for (int i = 0; i < 3; ++i) {
    const std::string start = "B" + std::to_string(i);
    const basMain::LineInput input{"a", start, -66636.019 + 10 * i, -37586.362, "E", -66645.173, -37534.481};
    computed.push_back(basMain::ComputeSurveyLine(input, basMain::kDefaultZone));
    ASSERT_TRUE(computed.back().storable());
  }
  std::vector<basMain::StoredLine> batch;
  for (const basMain::SurveyLine& line : computed) batch.push_back(basMain::KeepForStoring(line));
  const basMain::DataPlace place{kProgramFolder,
                                 kProgramFolder + "/NewData/" + std::string(basMain::kLayerName)};
  const basMain::LineRows rows("a", batch);
  const Job job = [&] {
    return basMain::StoreLines(place, "a", rows, basMain::LayerMode::kAppend).stored
               ? basMain::kExitLineStored
               : basMain::kExitLineNotStored;
  };
  PowerCutFileSystem clean = before;
  ASSERT_EQ(RunOn(clean, job), basMain::kExitLineStored);
  const std::optional<Records> once = LayerIn(clean, "", problem);
  ASSERT_TRUE(once) << problem;
  ASSERT_EQ(once->size(), old_records->size() + batch.size());
  Records twice = *once;
  twice.insert(twice.end(), once->begin() + static_cast<std::ptrdiff_t>(old_records->size()), once->end());

  // The next run appends the batch again: once after a cut that lost the batch, twice
  // after one that kept it.
  SweepEveryCut(before, job, old_records, [&](bool committed) { return committed ? twice : *once; });
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// The layer's three files as bytes, compared whole: a second sweep inside the first is too
// many cases to check on a real folder.
using LayerBytes = std::array<std::optional<std::vector<std::uint8_t>>, 3>;

LayerBytes BytesOf(const PowerCutFileSystem& files, const std::string& base) {
  return {files.Bytes(base + ".shp"), files.Bytes(base + ".shx"), files.Bytes(base + ".dbf")};
}

// Names in the work folder (and its Temp) beyond what a finished run leaves there.
std::string LeftoverNames(PowerCutFileSystem& files) {
  std::string unexpected;
  for (const std::string& folder : {kWorkFolder, kWorkFolder + "/Temp"}) {
    for (const std::string& name : files.ListFolder(folder).value_or(std::vector<std::string>{})) {
      const bool layer_file = name == "kobrant.shp" || name == "kobrant.shx" || name == "kobrant.dbf";
      const bool expected = folder == kWorkFolder &&
                            (layer_file || name == "kobrant.prj" || name == "kobrant.cpg" || name == "Temp");
      if (!expected) unexpected += folder + "/" + name + " ";
    }
  }
  return unexpected;
}

// What any cut must leave, given the files as the power came back: the layer (or its
// backups) whole, the reported line in it; then the next run stores its line and leaves
// nothing behind.
struct CutLayers {
  const std::string& base;
  const LayerBytes& old_layer;  // before the cut run
  const LayerBytes& once;       // with the cut run's line
  const LayerBytes& twice;      // with the next run's line too
};
void ExpectWholeThenStoredByTheNextRun(PowerCutFileSystem& files, const CutLayers& layers, bool reported,
                                       const Job& next_run, const std::string& label) {
  const LayerBytes layer = BytesOf(files, layers.base);
  LayerBytes backup = BytesOf(files, layers.base + "@");
  for (auto& file : backup) {
    if (file && file->empty()) file.reset();  // a placeholder: the layer had no such file
  }
  const auto whole = [&](const LayerBytes& l) { return l == layers.old_layer || l == layers.once; };
  EXPECT_TRUE(whole(layer) || whole(backup)) << label;
  EXPECT_TRUE(!reported || layer == layers.once) << label << "\nthe reported line is not in the layer";

  ASSERT_EQ(PowerCut::RunOn(files, next_run), basMain::kExitLineStored) << label;
  files.PowerOn(CutLoss::kUnsynced);
  const LayerBytes after = BytesOf(files, layers.base);
  EXPECT_TRUE(after == layers.twice || (!reported && after == layers.once))
      << label << "\nlines lost by the next run";
  EXPECT_EQ(LeftoverNames(files), "") << label;
}

// A second cut during the next run, for every state the first cut left backups in: the
// run that recovers (and a commit that rolls back) can itself be cut at any point.  With
// hard links, and without them (backups are copies and restoring renames them back).
class CutAgain : public PowerCut, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(HardLinks, CutAgain, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& test_info) {
                           return test_info.param ? "WithHardLinks" : "WithoutHardLinks";
                         });

TEST_P(CutAgain, WhileTheNextRunRecovers) {
  PowerCutFileSystem before = FreshInstall();
  if (!GetParam()) before.WithoutHardLinks();
  const Job job = [] { return basMain::Main(kNewLine, kProgramFolder); };
  ASSERT_EQ(RunOn(before, [] { return basMain::Main(kOldLine, kProgramFolder); }), basMain::kExitLineStored);
  before.MakeDurable();
  const std::string base = kWorkFolder + "/" + std::string(basMain::kLayerName);
  const LayerBytes old_layer = BytesOf(before, base);
  PowerCutFileSystem clean = before;
  ASSERT_EQ(RunOn(clean, job), basMain::kExitLineStored);
  const int operations = clean.MutatingOperations();
  const LayerBytes new_layer = BytesOf(clean, base);
  ASSERT_NE(old_layer, new_layer);
  const auto whole = [&](const LayerBytes& layer) { return layer == old_layer || layer == new_layer; };

  int states = 0, cases = 0;
  for (int first_cut = 0; first_cut < operations; ++first_cut) {
    for (const CutLoss first_loss : {CutLoss::kUnsynced, CutLoss::kUnsyncedData, CutLoss::kNothing}) {
      PowerCutFileSystem cut_once = before;
      cut_once.CutPowerAfter(first_cut);
      RunOn(cut_once, job);
      const std::string first_log = Join(cut_once.OperationLog());
      cut_once.PowerOn(first_loss);
      if (!cut_once.Bytes(base + "@.shp") && !cut_once.Bytes(base + "@.shx") &&
          !cut_once.Bytes(base + "@.dbf")) {
        continue;  // nothing for the next run to restore
      }
      ++states;
      PowerCutFileSystem probe = cut_once;
      ASSERT_EQ(RunOn(probe, job), basMain::kExitLineStored);
      const int next_operations = probe.MutatingOperations();
      for (int second_cut = 0; second_cut < next_operations; ++second_cut) {
        for (const CutLoss second_loss : {CutLoss::kUnsynced, CutLoss::kNothing}) {
          ++cases;
          const std::string label = std::string(LossName(first_loss)) + " before operation " +
                                    std::to_string(first_cut + 1) + ", then " + LossName(second_loss) +
                                    " before operation " + std::to_string(second_cut + 1) +
                                    " of the next run";
          PowerCutFileSystem files = cut_once;
          files.CutPowerAfter(second_cut);
          RunOn(files, job);
          const std::string second_log = Join(files.OperationLog());
          files.PowerOn(second_loss);
          EXPECT_TRUE(whole(BytesOf(files, base)) || whole(BytesOf(files, base + "@")))
              << label << ": neither the layer nor the backups hold a whole layer\nfirst run:\n"
              << first_log << "next run:\n"
              << second_log;
          ASSERT_EQ(RunOn(files, job), basMain::kExitLineStored) << label;
          EXPECT_EQ(LeftoverNames(files), "") << label;
          files.PowerOn(CutLoss::kUnsynced);
          EXPECT_TRUE(BytesOf(files, base) == new_layer) << label << ": the line is not in the layer";
        }
      }
    }
  }
  std::printf("%d states with backups after a first cut, %d second cuts\n", states, cases);
}

// A whole batch run of the program: the input file read, every line computed, the layer
// replaced by the template plus the batch in one commit.
TEST_F(PowerCut, BatchRunOfTheProgram) {
  PowerCutFileSystem before = FreshInstall();
  const std::string input =
      "# legs of a traverse\n"
      "a B1 -66636.019 -37586.362 B2 -66645.173 -37534.481\n"
      "a B2 -66645.173 -37534.481 B3 -66650.200 -37480.100\n"
      "a B3 -66650.200 -37480.100 B4 -66640.000 -37420.000\n";
  before.Seed(kProgramFolder + "/legs.txt", std::vector<std::uint8_t>(input.begin(), input.end()));
  ASSERT_EQ(RunOn(before, [] { return basMain::Main(kOldLine, kProgramFolder); }), basMain::kExitLineStored);
  before.MakeDurable();
  before.PowerOn(CutLoss::kUnsynced);
  std::string problem;
  const std::optional<Records> old_records = LayerIn(before, "", problem);
  ASSERT_TRUE(old_records) << problem;

  const Job job = [] {
    const std::vector<std::string> args = {"--input", kProgramFolder + "/legs.txt"};
    return basMain::Run(args, kProgramFolder);
  };
  PowerCutFileSystem clean = before;
  ASSERT_EQ(RunOn(clean, job), basMain::kExitLineStored);
  const std::optional<Records> new_records = LayerIn(clean, "", problem);
  ASSERT_TRUE(new_records) << problem;
  ASSERT_EQ(new_records->size(), 3u);
  SweepEveryCut(before, job, old_records, [&](bool) { return *new_records; });
}

// A power cut keeps any subset of the name operations no folder sync has made durable yet
// (PowerCutFileSystem::PowerOnKeeping), not only none or all of them.  For every cut point
// of an append and every such subset (all of them up to kMaxEnumeratedOperations unsynced
// operations, a seeded sample beyond): the layer's names or the backups hold the old or the
// new layer; a run that exited 0 has its lines in the layer; and the next append puts
// everything right, keeps every line a run reported stored, and leaves nothing behind.
class AnySubset : public PowerCut {
 protected:
  static constexpr std::size_t kMaxEnumeratedOperations = 10;
  static constexpr int kSampledSubsets = 512;

  void Sweep(const PowerCutFileSystem& before) {
    const std::string base = kWorkFolder + "/" + std::string(basMain::kLayerName);
    const Job append = [] { return basMain::Main("--append " + kNewLine, kProgramFolder); };
    const LayerBytes old_layer = BytesOf(before, base);
    PowerCutFileSystem clean = before;
    ASSERT_EQ(RunOn(clean, append), basMain::kExitLineStored);
    const int operations = clean.MutatingOperations();
    const LayerBytes once = BytesOf(clean, base);
    ASSERT_EQ(RunOn(clean, append), basMain::kExitLineStored);
    const LayerBytes twice = BytesOf(clean, base);
    ASSERT_NE(once, twice);

    std::mt19937 random(20261213);
    std::size_t cases = 0, most_unsynced = 0;
    for (int cut = before.MutatingOperations(); cut <= operations; ++cut) {
      PowerCutFileSystem cut_run = before;
      cut_run.CutPowerAfter(cut);
      const bool reported = RunOn(cut_run, append) == basMain::kExitLineStored;
      const std::vector<std::string> unsynced = cut_run.UnsyncedNameOperations();
      most_unsynced = std::max(most_unsynced, unsynced.size());
      std::vector<std::vector<bool>> subsets;
      if (unsynced.size() <= kMaxEnumeratedOperations) {
        for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << unsynced.size()); ++mask) {
          std::vector<bool>& kept = subsets.emplace_back(unsynced.size());
          for (std::size_t i = 0; i < unsynced.size(); ++i) kept[i] = ((mask >> i) & 1) != 0;
        }
      } else {
        subsets.emplace_back(unsynced.size(), false);
        subsets.emplace_back(unsynced.size(), true);
        std::bernoulli_distribution coin(0.5);
        for (int i = 0; i < kSampledSubsets; ++i) {
          std::vector<bool>& kept = subsets.emplace_back(unsynced.size());
          for (std::size_t k = 0; k < kept.size(); ++k) kept[k] = coin(random);
        }
      }
      for (const std::vector<bool>& kept : subsets) {
        ++cases;
        std::string label = "cut before operation " + std::to_string(cut + 1) + " of " +
                            std::to_string(operations) + (reported ? " (reported stored)" : "") +
                            ", kept of the unsynced name operations:";
        for (std::size_t i = 0; i < kept.size(); ++i) label += kept[i] ? "\n  " + unsynced[i] : "";
        PowerCutFileSystem files = cut_run;
        files.PowerOnKeeping(kept);
        ExpectWholeThenStoredByTheNextRun(files, {base, old_layer, once, twice}, reported, append, label);
        if (HasFailure()) return;
      }
    }
    std::printf("%d cut points, %zu subsets, at most %zu unsynced name operations\n",
                operations - before.MutatingOperations() + 1, cases, most_unsynced);
  }
};

// The earlier run's own unsynced name operations are among those a cut may keep or lose.
TEST_F(AnySubset, AppendToAnEarlierLayer) {
  PowerCutFileSystem before = FreshInstall();
  ASSERT_EQ(RunOn(before, [] { return basMain::Main(kOldLine, kProgramFolder); }), basMain::kExitLineStored);
  Sweep(before);
}

// The first commit has no old files: the placeholder backups undo a cut one.
TEST_F(AnySubset, FirstAppend) { Sweep(FreshInstall()); }

// A cut at every sync and every rename of a run, each before and after it, keeping any
// subset of the unsynced name operations (all of them up to kMaxEnumerated, a seeded
// sample beyond).  The earlier runs leave the state the run starts from: the last of them
// is not made durable beyond what it synced itself, so its own unsynced removals of its
// backups are among what the cut keeps or loses, beside the new backups of this run (a
// run that wrote no companion and left those removals unsynced lost the earlier line
// here, in the append after it).  The
// layer's names or the backups hold the old or the new layer; a run that reported its
// line stored has it in the layer; the next run keeps every line reported stored and
// leaves nothing behind.
struct SyncPointCase {
  const char* name;
  std::vector<std::string> earlier_runs;  // command lines, the last one not made durable
  std::string run;
};

class SyncPoint : public PowerCut, public ::testing::WithParamInterface<SyncPointCase> {
 protected:
  static constexpr std::size_t kMaxEnumerated = 10;
  static constexpr int kSampledSubsets = 256;
};

const std::string kSecondOldLine = "a Q1 -66200 -37200 Q2 -66300 -37300";

INSTANTIATE_TEST_SUITE_P(
    RunKinds, SyncPoint,
    ::testing::Values(
        SyncPointCase{"FirstPlainRun", {}, kNewLine},
        SyncPointCase{"PlainRunAfterARunWithoutCompanionsToWrite", {kOldLine, kSecondOldLine}, kNewLine},
        SyncPointCase{"FirstAppend", {}, "--append " + kNewLine},
        SyncPointCase{
            "AppendAfterARunWithoutCompanionsToWrite", {kOldLine, kSecondOldLine}, "--append " + kNewLine}),
    [](const ::testing::TestParamInfo<SyncPointCase>& kind) { return std::string(kind.param.name); });

TEST_P(SyncPoint, CutAtEverySyncAndRename) {
  const SyncPointCase& param = GetParam();
  PowerCutFileSystem before = FreshInstall();
  for (std::size_t i = 0; i < param.earlier_runs.size(); ++i) {
    if (i + 1 == param.earlier_runs.size()) before.MakeDurable();
    const std::string line = param.earlier_runs[i];
    ASSERT_EQ(RunOn(before, [&] { return basMain::Main(line, kProgramFolder); }), basMain::kExitLineStored);
  }
  const Job job = [&] { return basMain::Main(param.run, kProgramFolder); };
  const std::string base = kWorkFolder + "/" + std::string(basMain::kLayerName);
  const LayerBytes old_layer = BytesOf(before, base);
  PowerCutFileSystem clean = before;
  const int done_before = clean.MutatingOperations();
  ASSERT_EQ(RunOn(clean, job), basMain::kExitLineStored);
  const std::vector<std::string> log = clean.OperationLog();
  const LayerBytes once = BytesOf(clean, base);
  ASSERT_EQ(RunOn(clean, job), basMain::kExitLineStored);
  const LayerBytes twice = BytesOf(clean, base);  // a plain run replaces: the same as once

  std::vector<int> cuts;  // operations done before the cut
  for (std::size_t i = static_cast<std::size_t>(done_before); i < log.size(); ++i) {
    if (log[i].starts_with("fsync") || log[i].starts_with("renameat")) {
      for (const int cut : {static_cast<int>(i), static_cast<int>(i) + 1}) {
        if (cuts.empty() || cuts.back() != cut) cuts.push_back(cut);
      }
    }
  }
  ASSERT_FALSE(cuts.empty());
  std::mt19937 random(20261214);
  std::size_t cases = 0;
  for (const int cut : cuts) {
    PowerCutFileSystem cut_run = before;
    cut_run.CutPowerAfter(cut);
    const bool reported = RunOn(cut_run, job) == basMain::kExitLineStored;
    const std::vector<std::string> unsynced = cut_run.UnsyncedNameOperations();
    std::vector<std::vector<bool>> subsets;
    if (unsynced.size() <= kMaxEnumerated) {
      for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << unsynced.size()); ++mask) {
        std::vector<bool>& kept = subsets.emplace_back(unsynced.size());
        for (std::size_t k = 0; k < unsynced.size(); ++k) kept[k] = ((mask >> k) & 1) != 0;
      }
    } else {
      subsets.emplace_back(unsynced.size(), false);
      subsets.emplace_back(unsynced.size(), true);
      std::bernoulli_distribution coin(0.5);
      for (int i = 0; i < kSampledSubsets; ++i) {
        std::vector<bool>& kept = subsets.emplace_back(unsynced.size());
        for (std::size_t k = 0; k < kept.size(); ++k) kept[k] = coin(random);
      }
    }
    const std::string at = static_cast<std::size_t>(cut) < log.size()
                               ? "before " + log[static_cast<std::size_t>(cut)]
                               : "after the run";
    for (const std::vector<bool>& kept : subsets) {
      ++cases;
      std::string label = "cut " + at + (reported ? " (reported stored)" : "") + ", kept:";
      for (std::size_t k = 0; k < kept.size(); ++k) label += kept[k] ? "\n  " + unsynced[k] : "";
      PowerCutFileSystem files = cut_run;
      files.PowerOnKeeping(kept);
      ExpectWholeThenStoredByTheNextRun(files, {base, old_layer, once, twice}, reported, job, label);
      if (HasFailure()) return;
    }
  }
  std::printf("%zu cut points at syncs and renames, %zu subsets\n", cuts.size(), cases);
}

}  // namespace
