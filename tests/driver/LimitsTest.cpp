// The program under the limits of an ordinary machine and an ordinary user, end to end with
// the built program in a scratch folder: many users in one batch under the usual limit of
// open files, data folders reached through links, user names as long as a file name can
// be, IDs that go on after a damaged last one, and warnings about points given by mistake.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"

namespace {

using test::support::CheckLayer;
using test::support::ReadBytes;
using test::support::RunCommand;

const std::string kLine = "4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481";

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct RunResult {
  int status = -1;
  std::string err;
};

class Limits : public ::testing::Test {
 protected:
  void SetUp() override {
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
    root_ = real;
    ASSERT_EQ(RunCommand("mkdir -p " + Quoted(P())), 0);
    ASSERT_TRUE(test::support::CopyProgramTo(P()));
  }

  // The program folder (a copy with the template beside it) and the scratch root.
  std::string P() const { return root_ + "/P"; }
  const std::string& Root() const { return root_; }

  // Runs the program (P's unless given) with args from the scratch root through a shell,
  // without the data folder variables; env: more "NAME=value" words, shell: words before
  // it ("ulimit -n 1024 &&").  Standard error is kept.
  RunResult Run(const std::string& args, const std::string& env = "", const std::string& program = "",
                const std::string& shell = "") const {
    const std::string err = root_ + "/stderr.txt";
    RunResult result;
    result.status =
        RunCommand("cd " + Quoted(root_) + " && " + shell + " env -u SURVEYLINE_DATA_DIR -u XDG_DATA_HOME " +
                   env + " " + Quoted(program.empty() ? P() + "/surveyline" : program) + " " + args +
                   " < /dev/null 2> " + Quoted(err));
    const std::vector<std::uint8_t> bytes = ReadBytes(err);
    result.err.assign(bytes.begin(), bytes.end());
    return result;
  }
  void Write(const std::string& name, const std::string& text) const {
    test::support::WriteBytes(root_ + "/" + name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }

 private:
  test::support::ScratchDir dir_;
  std::string root_;
};

// Each user's folders used to stay open to the end of the run: past about 500 users a
// batch failed with "Too many open files" under the usual limit of 1024.
TEST_F(Limits, SixHundredUsersInOneBatchUnderTheUsualLimitOfOpenFiles) {
  constexpr int kUsers = 600;
  std::string input;
  for (int u = 0; u < kUsers; ++u) input += "u" + std::to_string(u) + " " + kLine + "\n";
  Write("users.txt", input);
  // On a memory file system where there is one: the 600 commits' syncs cost nothing there.
  const std::string data = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : Root()) +
                           "/sl-limits-" + std::to_string(getpid());
  const RunResult run = Run("--data-dir " + Quoted(data) + " --input users.txt", "", "", "ulimit -n 1024 &&");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(CheckLayer(data + "/u0/kobrant").records, 1);
  EXPECT_EQ(CheckLayer(data + "/u" + std::to_string(kUsers - 1) + "/kobrant").records, 1);
  RunCommand("rm -rf " + Quoted(data));
}

// A link at or above the data folder is where the user keeps the data (a moved HOME, a
// dot-file manager's ~/.local/share); below it, nothing is followed.
TEST_F(Limits, LinksAtOrAboveTheDataFolderAreFollowed) {
  // An installed layout: the template under share/, none beside the program.
  const std::string installed = Root() + "/usr/bin/surveyline";
  ASSERT_EQ(
      RunCommand("cd " + Quoted(Root()) +
                 " && mkdir -p usr/bin usr/share/surveyline && cp P/surveyline usr/bin/ && cp -r P/NewData "
                 "usr/share/surveyline/"),
      0);
  const struct {
    const char* what;
    const char* setup;  // shell commands in the scratch root
    std::string args;
    std::string env;  // "HOME" or "XDG": the installed program, with HOME or XDG_DATA_HOME set
    int status;
    const char* layer;   // the layer stored, relative to the scratch root
    const char* reason;  // in standard error
  } cases[] = {
      {"--data-dir is a link", "mkdir real && ln -s real link", "--data-dir link a " + kLine, "", 0,
       "real/a/kobrant", ""},
      {"--data-dir is a link to a link", "mkdir real && ln -s real link1 && ln -s link1 link",
       "--data-dir link a " + kLine, "", 0, "real/a/kobrant", ""},
      {"a link above a data folder to create", "mkdir real && ln -s real link",
       "--data-dir link/new/data a " + kLine, "", 0, "real/new/data/a/kobrant", ""},
      {"HOME's .local/share is a link",
       "mkdir -p home/.local elsewhere && ln -s ../../elsewhere home/.local/share", "a " + kLine, "HOME", 0,
       "elsewhere/surveyline/a/kobrant", ""},
      {"XDG_DATA_HOME is a link", "mkdir real && ln -s real xdg", "a " + kLine, "XDG", 0,
       "real/surveyline/a/kobrant", ""},
      {"a link that leads nowhere", "ln -s missing link", "--data-dir link a " + kLine, "", 1, nullptr,
       "cannot open the data folder"},
      {"a work folder that is a link, below", "mkdir real other && ln -s real link && ln -s ../other real/a",
       "--data-dir link a " + kLine, "", 1, nullptr, "a symbolic link"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(RunCommand("cd " + Quoted(Root()) + " && rm -rf real other link link1 home elsewhere xdg && " +
                         c.setup),
              0)
        << c.what;
    const std::string env = c.env == "HOME"  ? "HOME=" + Quoted(Root() + "/home")
                            : c.env == "XDG" ? "XDG_DATA_HOME=" + Quoted(Root() + "/xdg")
                                             : std::string();
    const RunResult result = Run(c.args, env, env.empty() ? std::string() : installed);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    if (c.layer != nullptr) {
      EXPECT_EQ(CheckLayer(Root() + "/" + c.layer).records, 1) << c.what;
    }
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.what << ": " << result.err;
  }
  EXPECT_FALSE(test::support::Exists(Root() + "/other/kobrant.shp"))
      << "nothing written through the link below";
}

// A name past 250 bytes makes a lock file name past the 255 bytes a file name can hold: it
// failed at the lock after earlier users of the batch were stored.  Now the check refuses
// it with the rest of the command line, before anything is touched.
TEST_F(Limits, UserNamesAsLongAsTheLockFileNameAllows) {
  const std::string kanji = "\xE5\xB1\xB1";  // 山, three bytes
  std::string kanji_252;
  for (int i = 0; i < 84; ++i) kanji_252 += kanji;
  const struct {
    const char* what;
    std::string user;
    int status;
  } cases[] = {
      {"250 bytes", std::string(250, 'u'), 0},
      {"251 bytes", std::string(251, 'u'), 2},
      {"255 bytes, a folder name but no lock name", std::string(255, 'u'), 2},
      {"252 bytes of three-byte characters", kanji_252, 2},
      {"a name no file system holds", std::string(5000, 'u'), 2},
  };
  for (const auto& c : cases) {
    const RunResult run = Run("--data-dir data " + Quoted(c.user) + " " + kLine);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    if (c.status == 0) continue;
    EXPECT_NE(run.err.find("bytes long; at most 250"), std::string::npos) << c.what << ": " << run.err;
    EXPECT_LT(run.err.size(), 1000u) << c.what << ": the name is not echoed";
  }
  // In a batch, before the first user is stored.
  Write("batch.txt", "first " + kLine + "\n" + std::string(251, 'u') + " " + kLine + "\n");
  const RunResult batch = Run("--data-dir batch-data --input batch.txt");
  EXPECT_EQ(batch.status, 2) << batch.err;
  EXPECT_NE(batch.err.find("batch.txt:2"), std::string::npos) << batch.err;
  EXPECT_FALSE(test::support::Exists(Root() + "/batch-data")) << "nothing touched";
}

// The automatic number goes on from the last row's; a blank or text last ID went back to 1
// and gave numbers twice.  The table's ID field is N(10).
TEST_F(Limits, IdsGoOnFromTheHighestAfterABlankOrTextLastId) {
  const struct {
    const char* what;
    std::string last_id;  // written over the third row's ID, 10 bytes
    int status;
    const char* new_id;  // the appended row's, trimmed; or the reason in standard error
  } cases[] = {
      {"a number", "         3", 0, "4"},
      {"blank", "          ", 0, "3"},
      {"text", "abc       ", 0, "3"},
      {"too large for the field", "9999999999", 1, "automatic number 10000000000 does not fit"},
  };
  Write("three.txt",
        "a 1 -66636.019 -37586.362 2 -66645.173 -37534.481\n"
        "a 2 -66645.173 -37534.481 3 -66650.2 -37480.1\n"
        "a 3 -66650.2 -37480.1 4 -66660.2 -37470.1\n");
  for (const auto& c : cases) {
    ASSERT_EQ(Run("--data-dir ids --input three.txt").status, 0) << c.what;
    const std::string dbf = Root() + "/ids/a/kobrant.dbf";
    std::vector<std::uint8_t> bytes = ReadBytes(dbf);
    const std::size_t header_bytes = bytes[8] | static_cast<std::size_t>(bytes[9]) << 8;
    const std::size_t row_bytes = bytes[10] | static_cast<std::size_t>(bytes[11]) << 8;
    std::copy(c.last_id.begin(), c.last_id.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(header_bytes + 2 * row_bytes + 1));
    test::support::WriteBytes(dbf, bytes);
    const RunResult run = Run("--data-dir ids --append a 4 -66660.2 -37470.1 5 -66670.2 -37460.1");
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    if (c.status != 0) {
      EXPECT_NE(run.err.find(c.new_id), std::string::npos) << c.what << ": " << run.err;
      continue;
    }
    const auto rows = test::support::ReadTableRows(dbf);
    ASSERT_EQ(rows.size(), 4u) << c.what;
    std::string id = rows[3].at("ID");
    id.erase(0, id.find_first_not_of(' '));
    EXPECT_EQ(id, c.new_id) << c.what;
  }
}

// Warnings, not refusals: the lines are stored as given.
TEST_F(Limits, PointsGivenByMistakeAreToldAndStored) {
  ASSERT_EQ(Run("--data-dir w a " + kLine).status, 0);
  const struct {
    const char* what;
    std::string args;
    std::vector<std::string> told;  // in standard error, in order; empty: no warning at all
  } cases[] = {
      {"an append in the layer's zone", "--append a 4B242 -66645.173 -37534.481 4B243 -66650.2 -37480.1", {}},
      // Zone IX's origin lies some 240 km east of zone VII's.
      {"an append in another zone",
       "--zone 9 --append a 4B242 -66645.173 -37534.481 4B243 -66650.2 -37480.1",
       {"warning: the line lies 24", " km outside the bounding box", "check --zone (zone 9 was used)"}},
      {"a new layer has no box to leave", "--zone 9 b " + kLine, {}},
      {"one name, two points",
       "--input clash.txt",
       {"warning: clash.txt:3: start point \"T2\" lies 0.250 m from the point of that name in clash.txt:1",
        "warning: clash.txt:4: end point \"T5\" lies 5.000 m from the point of that name at the start of the "
        "line"}},
  };
  Write("clash.txt",
        "c T1 -66636.019 -37586.362 T2 -66645.173 -37534.481\n"
        "c T2 -66645.1735 -37534.481 T3 -66650.2 -37480.1\n"
        "c T2 -66645.173 -37534.731 T4 -66660.2 -37470.1\n"
        "c T5 -66660.2 -37470.1 T5 -66663.2 -37466.1\n"
        "d T2 -60000 -30000 T9 -60010 -30010\n");
  for (const auto& c : cases) {
    const RunResult run = Run("--data-dir w " + c.args);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    if (c.told.empty()) {
      EXPECT_EQ(run.err, "") << c.what;
    }
    std::size_t at = 0;
    for (const std::string& told : c.told) {
      at = run.err.find(told, at);
      EXPECT_NE(at, std::string::npos) << c.what << ": " << told << "\n" << run.err;
      if (at == std::string::npos) break;
    }
  }
  EXPECT_EQ(CheckLayer(Root() + "/w/a/kobrant").records, 3);
  EXPECT_EQ(CheckLayer(Root() + "/w/c/kobrant").records, 4);
}

}  // namespace
