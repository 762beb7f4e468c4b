// Crash survival: runs killed with SIGKILL at a random moment (seeded, from 0 to a run's
// median duration) must never cost the layer its last complete copy: at every kill the
// layer's names or the backup names hold one whole layer; and the next normal run must
// succeed and leave nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "edit/LayerCommit.h"
#include "edit/TempPath.h"
#include "edit/clsEdit.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr int kKilledRuns = 200;
constexpr int kTimingRuns = 9;
constexpr unsigned kSeed = 20261213;
const std::vector<std::string> kExample = {"a",     "4B241",      "-66636.019", "-37586.362",
                                           "4B242", "-66645.173", "-37534.481"};

Micros Median(std::vector<Micros> durations) {
  std::sort(durations.begin(), durations.end());
  return durations[durations.size() / 2];
}

// Waits for the child and says whether it ran to its end with status 0.
bool WaitFinishedCleanly(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class KilledProgram : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::support::CopyProgramTo(P())); }
  const std::string& P() const { return dir_.path(); }

  // Starts the program on the example line with its messages discarded.
  pid_t Start() const {
    const std::string program = P() + "/surveyline";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : kExample) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
  }

  test::support::ScratchDir dir_;
};

TEST_F(KilledProgram, NextRunSucceedsAndLeavesAConsistentLayer) {
  std::vector<Micros> durations;
  for (int i = 0; i < kTimingRuns; ++i) {
    const auto start = Clock::now();
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFinishedCleanly(pid));
    durations.push_back(std::chrono::duration_cast<Micros>(Clock::now() - start));
  }
  const Micros median = Median(durations);

  std::mt19937 random(kSeed);
  std::uniform_int_distribution<long> delay_us(0, median.count());
  int killed_mid_run = 0;
  int layer_split = 0;  // the layer's names not whole right after the kill, the backups whole
  for (int run = 0; run < kKilledRuns; ++run) {
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(Micros(delay_us(random)));
    kill(pid, SIGKILL);
    if (!WaitFinishedCleanly(pid)) ++killed_mid_run;
    const test::support::LayerState layer = test::support::CheckLayer(P() + "/a/kobrant");
    if (!layer.consistent) {
      ++layer_split;
      const test::support::LayerState backup = test::support::CheckLayer(P() + "/a/kobrant@");
      std::string listing;
      test::support::RunCommand("cd '" + P() + "/a' && ls -A | tr '\\n' ' '", &listing);
      ASSERT_TRUE(backup.consistent) << "kill " << run << " left no whole layer: layer " << layer.problem
                                     << ", backups " << backup.problem << "; folder: " << listing;
    }

    const pid_t next = Start();
    ASSERT_GT(next, 0);
    ASSERT_TRUE(WaitFinishedCleanly(next)) << "run after kill " << run;
    const test::support::LayerState state = test::support::CheckLayer(P() + "/a/kobrant");
    ASSERT_TRUE(state.consistent) << "after kill " << run << ": " << state.problem;
    ASSERT_EQ(state.records, 1) << "after kill " << run;
    ASSERT_EQ(test::support::Leftovers(P() + "/a"), "") << "after kill " << run;
  }
  std::printf("median run %lld us; killed mid-run %d of %d; layer names split (backups whole) %d\n",
              static_cast<long long>(median.count()), killed_mid_run, kKilledRuns, layer_split);
  EXPECT_GT(killed_mid_run, kKilledRuns / 10) << "the delays hardly ever hit a running program";
}

// The edit session as a library, in a forked child that appends one line and ends.
class KilledEditSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((dir_ / "Temp").c_str(), 0777), 0);
    test::support::CopyTemplateLayer(dir_.path());
    basMain::strTempPath = dir_.path() + "/Temp/";
  }
  std::string Base() const { return dir_ / "kobrant"; }

  pid_t StartSession() const {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    clsEdit edit;
    const PointCollection line{{136.7534, 35.3986}, {136.7535, 35.3987}};
    if (!edit.BeginEdit("kobrant", dir_.path() + "/")) _exit(2);
    if (!edit.AddLine(&line, "S_KIJYUN=4B241\tE_KIJYUN=4B242\tUSER=a")) _exit(3);
    _exit(edit.EndEdit(true) ? 0 : 4);
  }

  // What the next run does first: put the folder right.
  void Recover() const {
    const platform::Status reason = edit::RecoverLayer(dir_.path() + "/", "kobrant", dir_.path() + "/Temp/");
    ASSERT_TRUE(reason.ok()) << reason;
  }

  test::support::ScratchDir dir_;
};

TEST_F(KilledEditSession, LayerOrBackupsAlwaysHoldACompleteLayer) {
  std::vector<Micros> durations;
  for (int i = 0; i < kTimingRuns; ++i) {
    const auto start = Clock::now();
    const pid_t pid = StartSession();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFinishedCleanly(pid));
    durations.push_back(std::chrono::duration_cast<Micros>(Clock::now() - start));
  }
  const Micros median = Median(durations);

  std::mt19937 random(kSeed + 1);
  std::uniform_int_distribution<long> delay_us(0, median.count());
  int killed_mid_session = 0;
  int layer_split = 0;  // the layer's names not whole right after the kill
  for (int run = 0; run < kKilledRuns; ++run) {
    const test::support::LayerState before = test::support::CheckLayer(Base());
    ASSERT_TRUE(before.consistent) << before.problem;
    const pid_t pid = StartSession();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(Micros(delay_us(random)));
    kill(pid, SIGKILL);
    const bool finished = WaitFinishedCleanly(pid);
    if (!finished) ++killed_mid_session;

    const test::support::LayerState layer = test::support::CheckLayer(Base());
    const test::support::LayerState backup = test::support::CheckLayer(Base() + "@");
    const bool layer_whole =
        layer.consistent && (layer.records == before.records || layer.records == before.records + 1);
    const bool backup_whole = backup.consistent && backup.records == before.records;
    ASSERT_TRUE(layer_whole || backup_whole)
        << "kill " << run << ": layer " << layer.problem << " (" << layer.records << " records), backups "
        << backup.problem << " (" << backup.records << " records), " << before.records << " before";
    if (finished) {
      ASSERT_TRUE(layer.consistent && layer.records == before.records + 1) << "kill " << run;
    }
    if (!layer_whole) ++layer_split;
    Recover();
    const test::support::LayerState recovered = test::support::CheckLayer(Base());
    ASSERT_TRUE(recovered.consistent) << "kill " << run << ": " << recovered.problem;
    for (const char* ext : {".shp", ".shx", ".dbf"}) ASSERT_FALSE(test::support::Exists(Base() + "@" + ext));
  }
  std::printf("median session %lld us; killed mid-session %d of %d; layer names split %d\n",
              static_cast<long long>(median.count()), killed_mid_session, kKilledRuns, layer_split);
  EXPECT_GT(killed_mid_session, kKilledRuns / 10) << "the delays hardly ever hit a running session";
}

}  // namespace
