// Faults injected into the built program's own system calls by strace: every invocation of
// each call that changes the disk or ends a file's writing (openat with O_CREAT, write,
// fsync, close, linkat, renameat, unlinkat, mkdirat, copy_file_range) in turn fails with
// EIO, or the program is killed by SIGKILL as it makes it.  The invariant: every line a run
// reported stored (exit 0), before the fault or by the faulty run itself, is in the layer
// after the next clean run, which exits 0 and leaves nothing behind; right after the fault
// the layer's names or the backups hold a whole layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"

namespace {

using test::support::RunCommand;

// strace traces the program with ptrace, under which the sanitizer build's leak check cannot
// run and ends the program; the traced program is checked for leaks by the other tests.
const std::string kStrace = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace";

// The calls swept; openat only where it creates, close only of a file created (the reads
// cannot lose a line).
const std::vector<std::string> kCalls = {"openat",   "write",    "fsync",   "close",          "linkat",
                                         "renameat", "unlinkat", "mkdirat", "copy_file_range"};
const std::string kFaultyLine = "F1 -66000 -37000 F2 -66100 -37100";
const std::string kNextLine = "N1 -66010 -37010 N2 -66110 -37110";

// The start point names of a layer's rows, in order (blanks trimmed).
std::vector<std::string> StartNames(const std::string& base) {
  std::vector<std::string> names;
  for (const auto& row : test::support::ReadTableRows(base + ".dbf")) {
    std::string name = row.at("S_KIJYUN");
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name);
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

class InjectedSyscall : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!test::support::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    // strace needs ptrace, which a container may refuse.
    if (RunCommand("strace -f -qq -o /dev/null true 2>/dev/null") != 0)
      GTEST_SKIP() << "strace cannot trace here";
    ASSERT_TRUE(test::support::CopyProgramTo(P()));
    if (GetParam()) {
      // A layer whose lines were reported stored: the earlier run's lines.
      ASSERT_EQ(RunCommand("printf 'S%d -66636.019 -37586.362 E%d -66645.173 -37534.481\\n' 1 1 2 2 3 3 | '" +
                           P() + "/surveyline' --input - a"),
                0);
      earlier_ = StartNames(Base());
      ASSERT_EQ(earlier_.size(), 3u);
      ASSERT_EQ(RunCommand("cp -a '" + P() + "/a' '" + P() + "/a.before'"), 0);
    }
  }

  std::string P() const { return dir_.path(); }
  std::string Base() const { return P() + "/a/kobrant"; }
  std::string Append(const std::string& line) const {
    return "'" + P() + "/surveyline' --append a " + line + " 2>/dev/null";
  }
  void Reset() const {
    ASSERT_EQ(RunCommand("rm -rf '" + P() + "/a' && { [ ! -d '" + P() + "/a.before' ] || cp -a '" + P() +
                         "/a.before' '" + P() + "/a'; }"),
              0);
  }

  // The invocations of each swept call that a clean append makes, counted from 1 per call
  // as strace's `when` counts them.
  std::map<std::string, std::vector<int>> Invocations() {
    Reset();
    const std::string trace = P() + "/trace";
    std::string calls;
    for (const std::string& call : kCalls) calls += (calls.empty() ? "" : ",") + call;
    EXPECT_EQ(RunCommand(kStrace + " -qq -o '" + trace + "' -e trace=" + calls + " " + Append(kFaultyLine)),
              0);
    std::map<std::string, int> seen;
    std::map<std::string, std::vector<int>> sweep;
    std::ifstream in(trace);
    const std::regex call_pattern(R"(^(\w+)\((\d*).*= (-?\d+))");
    std::set<std::string> created;  // descriptors of files being written
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      if (!std::regex_search(line, match, call_pattern)) continue;
      const std::string call = match[1];
      const int n = ++seen[call];
      bool swept = true;
      if (call == "openat") {
        swept = line.find("O_CREAT") != std::string::npos;
        if (swept) created.insert(match[3]);
      } else if (call == "close") {
        swept = created.erase(match[2]) != 0;
      }
      if (swept) sweep[call].push_back(n);
    }
    return sweep;
  }

  test::support::ScratchDir dir_;
  std::vector<std::string> earlier_;
};

INSTANTIATE_TEST_SUITE_P(Layer, InjectedSyscall, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return param_info.param ? "OverAnEarlierLayer" : "FirstRun";
                         });

TEST_P(InjectedSyscall, EveryReportedLineSurvivesAFailedCallOrAKillAtAnyCall) {
  const std::map<std::string, std::vector<int>> sweep = Invocations();
  ASSERT_FALSE(sweep.empty());
  int cases = 0, reported = 0;
  for (const auto& [call, invocations] : sweep) {
    for (const int n : invocations) {
      for (const std::string action : {"error=EIO", "signal=KILL"}) {
        // A kill as write or close begins stops the run between the same name operations
        // as a kill at the call before.
        if (action == "signal=KILL" && (call == "write" || call == "close")) continue;
        ++cases;
        const std::string label = call + " " + std::to_string(n) + " " + action;
        Reset();
        const int status =
            RunCommand(kStrace + " -qq -o /dev/null -e trace=" + call + " -e inject=" + call + ":" + action +
                       ":when=" + std::to_string(n) + " " + Append(kFaultyLine));
        const bool stored = status == 0;
        reported += stored ? 1 : 0;
        const test::support::LayerState layer = test::support::CheckLayer(Base());
        std::vector<std::string> want = earlier_;
        if (stored) {
          want.push_back("F1");
          ASSERT_TRUE(layer.consistent) << label << ": reported stored, but the layer is " << layer.problem;
          EXPECT_EQ(StartNames(Base()), want) << label;
        } else if (!earlier_.empty() && !layer.consistent) {
          const test::support::LayerState backup = test::support::CheckLayer(Base() + "@");
          EXPECT_TRUE(backup.consistent)
              << label << ": no whole layer: " << layer.problem << "; " << backup.problem;
        }

        ASSERT_EQ(RunCommand(Append(kNextLine)), 0) << label << ": the next run failed";
        const std::vector<std::string> names = StartNames(Base());
        std::vector<std::string> with_faulty = earlier_;
        with_faulty.push_back("F1");
        with_faulty.push_back("N1");
        std::vector<std::string> without_faulty = earlier_;
        without_faulty.push_back("N1");
        EXPECT_TRUE(names == with_faulty || (!stored && names == without_faulty))
            << label << ": after the next run the layer holds " << Joined(names);
        EXPECT_EQ(test::support::Leftovers(P() + "/a"), "") << label;
        if (HasFailure()) return;
      }
    }
  }
  std::string calls;
  for (const auto& [call, invocations] : sweep)
    calls += call + " x" + std::to_string(invocations.size()) + " ";
  std::printf("%d faults (%s), %d runs reported stored\n", cases, calls.c_str(), reported);
}

// The reproduction: the removal of the first backup fails after the layer is durable (a clean
// append removes nothing before it: no name it would remove is there, and each is looked at
// first).  The run stores its line and says so with a warning; the next run keeps it, and
// every later append goes on.
class InjectedSyscallOverALayer : public InjectedSyscall {};

INSTANTIATE_TEST_SUITE_P(Layer, InjectedSyscallOverALayer, ::testing::Values(true));

TEST_P(InjectedSyscallOverALayer, BackupLeftByAFailedRemovalNeverRevertsTheLayer) {
  Reset();
  std::string errors;
  const std::string faulty = kStrace +
                             " -qq -o /dev/null -e trace=unlinkat -e inject=unlinkat:error=EIO:when=1 '" +
                             P() + "/surveyline' --append a " + kFaultyLine + " 2>&1";
  ASSERT_EQ(RunCommand(faulty, &errors), 0) << errors;
  EXPECT_NE(errors.find("warning"), std::string::npos) << errors;
  EXPECT_TRUE(test::support::Exists(Base() + "@.shp")) << "the injected call was not the backup's removal";
  for (int run = 0; run < 2; ++run) ASSERT_EQ(RunCommand(Append(kNextLine)), 0) << run;
  std::vector<std::string> want = earlier_;
  for (const char* name : {"F1", "N1", "N1"}) want.emplace_back(name);
  EXPECT_EQ(StartNames(Base()), want);
  EXPECT_EQ(test::support::Leftovers(P() + "/a"), "");
}

}  // namespace
