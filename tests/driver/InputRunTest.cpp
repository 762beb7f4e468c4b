// What the program makes of its input, run whole in a scratch copy of the program folder:
// options typed after the line, names against the table's code page, inputs from FIFOs and
// process substitution, inputs past the size limit.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ShellQuoted;

using test::support::ReadBytes;
using test::support::WriteBytes;

const std::vector<std::string> kLine = {"4B241", "-66636.019", "-37586.362",
                                        "4B242", "-66645.173", "-37534.481"};
// Three lines, S1-E1 to S3-E3, for a layer to append to.
const std::string kThreeLines =
    "S1 -66636.019 -37586.362 E1 -66645.173 -37534.481\n"
    "S2 -66636.019 -37586.362 E2 -66645.173 -37534.481\n"
    "S3 -66636.019 -37586.362 E3 -66645.173 -37534.481\n";

struct RunResult {
  int status = -1;
  std::string err;
};

class InputRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::support::CopyProgramTo(dir_.path()));
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
    program_ = real;
    Write("three.txt", kThreeLines);
  }

  std::string In(const std::string& name) const { return io_ / name; }
  std::string Layer(const std::string& user) const { return program_ + "/" + user + "/kobrant"; }
  void Write(const std::string& name, const std::string& text) const {
    WriteBytes(In(name), std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  // Runs the program under bash from the input folder; the arguments are shell words as given
  // (quote them with ShellQuoted where needed), so "<(cmd)" works; before: shell commands
  // run first.
  RunResult RunShell(const std::string& words, const std::string& before = "") const {
    const std::string command = "cd " + ShellQuoted(io_.path()) + " && bash -c " +
                                ShellQuoted(before + ShellQuoted(program_ + "/surveyline") + " " + words +
                                            " < /dev/null 2> " + ShellQuoted(In("stderr.txt")));
    RunResult result;
    result.status = test::support::RunCommand(command);
    const std::vector<std::uint8_t> err = ReadBytes(In("stderr.txt"));
    result.err.assign(err.begin(), err.end());
    return result;
  }
  RunResult Run(const std::vector<std::string>& args) const {
    std::string words;
    for (const std::string& arg : args) words += ShellQuoted(arg) + " ";
    return RunShell(words);
  }
  std::vector<std::string> LineOf(const std::string& user, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args = {user};
    args.insert(args.end(), kLine.begin(), kLine.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  int Records(const std::string& user) const {
    const test::support::LayerState state = test::support::CheckLayer(Layer(user));
    EXPECT_TRUE(state.consistent) << state.problem;
    return state.records;
  }
  // The user's work folder, names and bytes, for "nothing was touched".
  std::string Snapshot(const std::string& user) const {
    std::string listing;
    test::support::RunCommand("cd " + ShellQuoted(program_ + "/" + user) +
                                  " && find . | sort && find . -type f | sort | xargs md5sum",
                              &listing);
    return listing;
  }

  test::support::ScratchDir dir_;
  test::support::ScratchDir io_;
  std::string program_;
};

// An option typed after the line is applied (or refused), never ignored: "--append" there
// used to replace a three-line layer by a one-line one.
TEST_F(InputRun, OptionsAfterTheLineAreApplied) {
  ASSERT_EQ(Run({"--input", "three.txt", "a"}).status, 0);
  ASSERT_EQ(Records("a"), 3);
  const RunResult append = Run(LineOf("a", {"--append"}));
  EXPECT_EQ(append.status, 0) << append.err;
  EXPECT_EQ(append.err, "");
  EXPECT_EQ(Records("a"), 4);

  const std::string before = Snapshot("a");
  const RunResult unknown = Run(LineOf("a", {"--apend"}));
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err.substr(0, unknown.err.find('\n')),
            "surveyline: unknown option '--apend' (see surveyline --help)");
  EXPECT_EQ(Snapshot("a"), before);

  // In zone IX the same plane coordinates are another place: the stored longitude differs.
  ASSERT_EQ(Run(LineOf("vii")).status, 0);
  ASSERT_EQ(Run(LineOf("ix", {"--zone", "9"})).status, 0);
  EXPECT_NE(ReadBytes(Layer("vii") + ".shp"), ReadBytes(Layer("ix") + ".shp"));
}

// A name is checked against the code page of the table it goes into: a layer whose .cpg or
// language-driver byte says Windows-1252 cannot hold "測点１", and nothing is stored (it was
// stored as "???").  No .cpg is written that disagrees with the table's driver byte.
TEST_F(InputRun, NamesAreCheckedAgainstTheLayersCodePage) {
  const std::vector<std::string> japanese = {"--append", "a",  "測点１", "-66000",
                                             "-37000",   "P2", "-66100", "-37100"};
  for (const bool by_cpg : {true, false}) {
    SCOPED_TRACE(by_cpg ? ".cpg" : "language driver");
    ASSERT_EQ(Run({"--input", "three.txt", "a"}).status, 0);
    if (by_cpg) {
      Write("cpg", "1252");
      ASSERT_EQ(
          test::support::RunCommand("cp " + ShellQuoted(In("cpg")) + " " + ShellQuoted(Layer("a") + ".cpg")),
          0);
    } else {
      std::vector<std::uint8_t> dbf = ReadBytes(Layer("a") + ".dbf");
      dbf[29] = 0x57;  // ANSI: Windows-1252
      WriteBytes(Layer("a") + ".dbf", dbf);
      ASSERT_EQ(unlink((Layer("a") + ".cpg").c_str()), 0);
    }
    const std::string before = Snapshot("a");
    const RunResult refused = Run(japanese);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("\"測点１\" cannot be stored in code page CP1252"), std::string::npos)
        << refused.err;
    EXPECT_EQ(Snapshot("a"), before);

    ASSERT_EQ(Run(LineOf("a", {"--append"})).status, 0);
    EXPECT_EQ(Records("a"), 4);
    if (!by_cpg) {
      EXPECT_FALSE(test::support::Exists(Layer("a") + ".cpg"));
    }
  }
  // The template's table is code page 932: the same name is stored in a plain run.
  EXPECT_EQ(Run({"b", "測点１", "-66000", "-37000", "P2", "-66100", "-37100"}).status, 0);
}

// A FIFO and "<(cmd)" are read as streams; a FIFO no program writes to yet is waited on with
// a word, not in silence.
TEST_F(InputRun, FifoAndProcessSubstitutionAreReadAsStreams) {
  const RunResult substituted = RunShell("--input <(cat three.txt) a");
  EXPECT_EQ(substituted.status, 0) << substituted.err;
  EXPECT_EQ(Records("a"), 3);

  ASSERT_EQ(mkfifo(In("fifo").c_str(), 0600), 0);
  const RunResult fifo = RunShell("--input fifo b", "(sleep 2; cat three.txt > fifo) & ");
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(fifo.err, "surveyline: fifo: waiting for a program to write into it (a FIFO or pipe)\n");
  EXPECT_EQ(Records("b"), 3);
}

// An input past the size limit is refused by its size, not read whole first.
TEST_F(InputRun, InputPastTheLimitIsRefusedWithExitTwo) {
  ASSERT_EQ(test::support::RunCommand("truncate -s 3G " + ShellQuoted(In("big.txt"))), 0);
  const RunResult run = Run({"--input", "big.txt", "a"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "surveyline: big.txt: larger than 2 GiB, the most one run reads; split it\n");
  EXPECT_FALSE(test::support::Exists(program_ + "/a"));
}

}  // namespace
