// What a run says on a terminal and when redirected: the progress line (redrawn in place and
// cleared before anything else reaches the terminal, forced as lines of their own, as JSON
// objects, never in redirected output unasked), -q without warnings and -v with a line for
// each step.  The terminal is a pseudo-terminal made by script(1).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ShellQuoted;

const std::string kProgram = SL_BIN_DIR "/surveyline";
const std::string kProgressText = " lines computed, ";
const std::string kEraseLine = "\r\x1b[K";

// a: two good lines; b: coincident points (a warning); c: a point no number can convert (the
// conversion's own message, then errors).
const std::string kLegs =
    "a S1 -66636.019 -37586.362 E1 -66645.173 -37534.481\n"
    "a S2 -66636.019 -37586.362 E2 -66645.173 -37534.481\n"
    "b S3 -66636.019 -37586.362 S3 -66636.019 -37586.362\n"
    "c S4 1e308 -1e308 E4 -66645.173 -37534.481\n";
const std::string kWarning = "surveyline: warning: legs.txt:3: the start point \"S3\" and the end point";
const std::string kConversionMessage = "surveyline: 入力されたX,Yの値に問題があります。";
const std::string kError = "surveyline: not stored: legs.txt:4: the start direction angle cannot be computed";

class RunMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string legs = scratch_ / "legs.txt";
    test::support::WriteBytes(legs, std::vector<std::uint8_t>(kLegs.begin(), kLegs.end()));
  }

  // The command line, run in the scratch folder, with its data folder there.
  std::string Command(const std::string& options) const {
    return "cd " + ShellQuoted(scratch_.path()) + " && " + ShellQuoted(kProgram) + " --data-dir data " +
           options;
  }

  // Everything the run wrote to its terminal (standard output and error), line feeds as the
  // program wrote them.  Empty with a skip note when there is no script(1).
  std::string OnTerminal(const std::string& options) {
    std::string out;
    test::support::RunCommand("script -qec " + ShellQuoted(Command(options)) + " /dev/null < /dev/null",
                              &out);
    // The terminal turns each line feed into CR LF.
    for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at))
      out.erase(at, 1);
    return out;
  }

  // Standard output and standard error of the run, each into a file.
  void Redirected(const std::string& options, std::string& out, std::string& err) {
    test::support::RunCommand(Command(options) + " > out.txt 2> err.txt");
    const auto text = [&](const char* name) {
      const std::vector<std::uint8_t> bytes = test::support::ReadBytes(scratch_ / name);
      return std::string(bytes.begin(), bytes.end());
    };
    out = text("out.txt");
    err = text("err.txt");
  }

  test::support::ScratchDir scratch_;
};

bool HaveScript() {
  if (test::support::HaveTool("script")) return true;
  std::printf("skipped: script(1) (bsdutils) is not installed: no pseudo-terminal to run under\n");
  return false;
}

// Every line that text holds starts clean: at the start, after a line feed, or after the
// progress line was erased; none is written onto the end of a progress line.
void ExpectEveryLineStartsClean(const std::string& text, const std::string& what) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    const bool clean =
        at == 0 || text[at - 1] == '\n' ||
        (at >= kEraseLine.size() && text.compare(at - kEraseLine.size(), kEraseLine.size(), kEraseLine) == 0);
    EXPECT_TRUE(clean) << what << " at " << at << " in:\n" << text;
  }
}

TEST_F(RunMessages, OnATerminalTheProgressIsRedrawnInPlaceAndClearedBeforeAnythingElse) {
  if (!HaveScript()) GTEST_SKIP();
  // A run shorter than a second shows none of its own accord.
  const std::string quiet_run = OnTerminal("--input legs.txt");
  EXPECT_EQ(quiet_run.find(kProgressText), std::string::npos) << quiet_run;
  EXPECT_EQ(quiet_run.find('\x1b'), std::string::npos) << quiet_run;
  EXPECT_NE(quiet_run.find(kWarning), std::string::npos) << quiet_run;

  for (const char* report : {"--json", "--print"}) {
    const std::string run = OnTerminal(std::string("--progress ") + report + " --input legs.txt");
    SCOPED_TRACE(report);
    EXPECT_NE(run.find("\rsurveyline: 0 of 4 lines computed, 0 written (0%), 0 lines/s\x1b[K"),
              std::string::npos)
        << run;
    // The last state (c failed: 3 written) is drawn before the line goes.
    EXPECT_NE(run.find("\rsurveyline: 4 of 4 lines computed, 3 written (87%), "), std::string::npos) << run;
    // The progress line never ends with a line feed: each draw replaces the last.
    EXPECT_EQ(std::regex_search(run, std::regex("lines/s\x1b\\[K\n")), false) << run;
    for (const std::string& what :
         {kWarning, kConversionMessage, kError,
          std::string(report == std::string("--json") ? "{\"user\":\"a\"" : "line S1 -> E1")}) {
      EXPECT_NE(run.find(what), std::string::npos) << what << "\n" << run;
      ExpectEveryLineStartsClean(run, what);
    }
    ASSERT_GE(run.size(), kEraseLine.size());
    EXPECT_EQ(run.substr(run.size() - kEraseLine.size()), kEraseLine)
        << "the last progress line is left standing";
  }

  const std::string stopped = OnTerminal("--no-progress --input legs.txt");
  EXPECT_EQ(stopped.find(kProgressText), std::string::npos) << stopped;
}

TEST_F(RunMessages, RedirectedOutputGetsNoProgressUnlessAskedAndThenWholeLines) {
  std::string out;
  std::string err;
  Redirected("--json --input legs.txt", out, err);
  EXPECT_EQ(err.find(kProgressText), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  EXPECT_EQ(err.find('\r'), std::string::npos) << err;

  Redirected("--progress --json --input legs.txt", out, err);
  EXPECT_EQ(out.find(kProgressText), std::string::npos) << out;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  EXPECT_EQ(err.find('\r'), std::string::npos) << err;
  EXPECT_NE(err.find("surveyline: 0 of 4 lines computed, 0 written (0%), 0 lines/s\n"), std::string::npos)
      << err;
  EXPECT_TRUE(std::regex_search(
      err, std::regex("surveyline: 4 of 4 lines computed, 3 written \\(87%\\), [0-9,]+ lines/s\n$")))
      << err;
}

// Each update one JSON object on a line of its own, read by Python's json module: the counts
// of the run, never going back, the last one the whole run.
TEST_F(RunMessages, ProgressJsonIsOneObjectPerLineForAProgramToRead) {
  if (!test::support::Exists("/usr/bin/python3")) {
    std::printf("skipped: /usr/bin/python3 is not installed to read the JSON\n");
    GTEST_SKIP();
  }
  const std::string good = "u S1 -66636.019 -37586.362 E1 -66645.173 -37534.481\n";
  std::string many;
  for (int i = 0; i < 3000; ++i) many += good;
  test::support::WriteBytes(scratch_ / "many.txt", std::vector<std::uint8_t>(many.begin(), many.end()));
  const std::string check =
      "import json, sys\n"
      "updates = []\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    if line.startswith('{'):\n"
      "        updates.append(json.loads(line))\n"
      "    else:\n"
      "        sys.exit('not progress: ' + line)\n"
      "assert len(updates) >= 2, updates\n"
      "for a, b in zip(updates, updates[1:]):\n"
      "    assert b['computed'] >= a['computed'] and b['written'] >= a['written'], (a, b)\n"
      "    assert b['percent'] >= a['percent'] and b['seconds'] >= a['seconds'], (a, b)\n"
      "for u in updates:\n"
      "    assert set(u) == {'lines', 'computed', 'written', 'percent', 'lines_per_second', 'seconds'}, u\n"
      "    assert u['lines'] == 3000 and 0 <= u['written'] <= u['computed'] <= 3000, u\n"
      "assert updates[0]['computed'] == 0 and updates[0]['percent'] == 0, updates[0]\n"
      "last = updates[-1]\n"
      "assert last['computed'] == last['written'] == 3000 and last['percent'] == 100, last\n"
      "print('ok')\n";
  test::support::WriteBytes(scratch_ / "check.py", std::vector<std::uint8_t>(check.begin(), check.end()));
  std::string out;
  std::string err;
  Redirected("--progress=json --json --input many.txt", out, err);
  EXPECT_EQ(out.find("lines_per_second"), std::string::npos);
  std::string verdict;
  test::support::RunCommand("/usr/bin/python3 " + ShellQuoted(scratch_ / "check.py") + " " +
                                ShellQuoted(scratch_ / "err.txt") + " 2>&1",
                            &verdict);
  EXPECT_EQ(verdict, "ok\n") << err;
}

// -q: no warning, wherever the messages go; the errors and the conversion's own message stay.
TEST_F(RunMessages, QuietDropsWarningsOnly) {
  std::string out;
  std::string err;
  Redirected("-q --input legs.txt", out, err);
  std::vector<std::string> runs = {err};
  if (HaveScript()) runs.push_back(OnTerminal("--quiet --input legs.txt"));
  for (const std::string& run : runs) {
    EXPECT_EQ(run.find("warning"), std::string::npos) << run;
    EXPECT_NE(run.find(kConversionMessage), std::string::npos) << run;
    EXPECT_NE(run.find(kError), std::string::npos) << run;
  }
}

// -v: a line for each step, in the order taken; an interrupted run's backups are recovered
// and said to be.
TEST_F(RunMessages, VerboseSaysEachStep) {
  ASSERT_EQ(test::support::RunCommand(Command("a S1 -66636.019 -37586.362 E1 -66645.173 -37534.481")), 0);
  test::support::WriteBytes(scratch_ / "data/a/kobrant@.shp", {});
  std::string out;
  std::string err;
  Redirected("-v --input legs.txt", out, err);
  const std::string data = scratch_ / "data";
  std::string expected_start =
      "surveyline: data folder " + data +
      " (given by --data-dir)\n"
      "surveyline: template " SL_BIN_DIR
      "/NewData/kobrant.shp, .shx, .dbf (checked)\n"
      "surveyline: user \"a\": lock taken (" +
      data +
      "/.locks/a.lock)\n"
      "surveyline: user \"a\": recovery done (an interrupted run had left backups of the layer)\n"
      "surveyline: user \"a\": 2 lines committed to " +
      data + "/a/kobrant.shp, .shx, .dbf\n" + kWarning;
  EXPECT_EQ(err.substr(0, expected_start.size()), expected_start) << err;
  EXPECT_NE(err.find("surveyline: user \"b\": recovery not needed\n"), std::string::npos) << err;
  EXPECT_NE(err.find("surveyline: user \"b\": 1 line committed to "), std::string::npos) << err;
  EXPECT_EQ(err.find("user \"c\": lock taken"), std::string::npos)
      << "c has a failed line: no lock is taken\n"
      << err;
  EXPECT_TRUE(std::regex_search(err, std::regex("\nsurveyline: time taken [0-9]+\\.[0-9]{3} s\n$"))) << err;
  EXPECT_FALSE(test::support::Exists(scratch_ / "data/a/kobrant@.shp"));
  if (!HaveScript()) return;
  const std::string run = OnTerminal("--verbose --input legs.txt");
  EXPECT_NE(run.find("surveyline: user \"a\": recovery not needed\n"), std::string::npos) << run;
}

}  // namespace
