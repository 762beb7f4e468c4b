// A report that cannot be written (a full disk, a reader that went away, a closed standard
// output) never stops the storing: every user's lines are stored, the run ends with exit 1
// and says which users' lines are stored, so that no one records them a second time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"

extern char** environ;

namespace {

// Two users, so the second is stored after the report of the first has failed.
const std::string kTwoUsers =
    "a S1 -66636.019 -37586.362 E1 -66645.173 -37534.481\n"
    "a S2 -66636.019 -37586.362 E2 -66645.173 -37534.481\n"
    "b S3 -66636.019 -37586.362 E3 -66645.173 -37534.481\n";

enum class Output { kFullDisk, kReaderGone, kClosed };

struct Result {
  int status = -1;
  std::string err;
};

// Runs the program with its standard output as the case says and its standard error into
// a file.
Result RunWithOutput(const std::vector<std::string>& args, Output output, const std::string& scratch) {
  const std::string err_path = scratch + "/stderr.txt";
  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  int pipe_fds[2] = {-1, -1};
  switch (output) {
    case Output::kFullDisk:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case Output::kReaderGone:
      // The read end is closed before the program starts: every write to the pipe fails.
      EXPECT_EQ(pipe(pipe_fds), 0);
      close(pipe_fds[0]);
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
      break;
    case Output::kClosed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
  }
  std::vector<char*> argv;
  const std::string program = SL_BIN_DIR "/surveyline";
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(err_fd);
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  Result result;
  int wait_status = 0;
  if (spawned == 0 && waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  }
  const std::vector<std::uint8_t> err = test::support::ReadBytes(err_path);
  result.err.assign(err.begin(), err.end());
  return result;
}

TEST(ReportOutput, ALostReportStoresEveryUserAndSaysWhichAreStored) {
  struct Case {
    Output output;
    const char* reason;
  };
  const Case cases[] = {{Output::kFullDisk, "No space left on device"},
                        {Output::kReaderGone, "Broken pipe"},
                        {Output::kClosed, "the standard output is closed"}};
  for (const Case& c : cases) {
    for (const char* report : {"--json", "--print"}) {
      test::support::ScratchDir scratch;
      const std::string input = scratch / "legs.txt";
      test::support::WriteBytes(input, std::vector<std::uint8_t>(kTwoUsers.begin(), kTwoUsers.end()));
      const std::string data = scratch / "data";
      const Result run =
          RunWithOutput({"--data-dir", data, report, "--input", input}, c.output, scratch.path());
      SCOPED_TRACE(std::string(c.reason) + " " + report);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.err, std::string("surveyline: the report could not be written to the standard output (") +
                             c.reason +
                             "); the lines of users \"a\", \"b\" are stored: do not record them again\n");
      EXPECT_EQ(test::support::CheckLayer(data + "/a/kobrant").records, 2);
      EXPECT_EQ(test::support::CheckLayer(data + "/b/kobrant").records, 1);
    }
  }
}

TEST(ReportOutput, WithoutAReportAClosedOutputIsNoFailure) {
  test::support::ScratchDir scratch;
  const std::string data = scratch / "data";
  const Result run = RunWithOutput(
      {"--data-dir", data, "a", "4B241", "-66636.019", "-37586.362", "4B242", "-66645.173", "-37534.481"},
      Output::kClosed, scratch.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(test::support::CheckLayer(data + "/a/kobrant").records, 1);
}

}  // namespace
