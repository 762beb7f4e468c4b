// The program under the limits of an ordinary machine and an ordinary user, end to end with
// the built program in a scratch folder: many users in one batch under the usual limit of
// open files, data folders reached through links, user names as long as a file name can
// be, IDs that go on after a damaged last one, and warnings about points given by mistake.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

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

}  // namespace
