// The driver's checks answer with a Status: success says nothing and carries nothing from an
// earlier failure, a failure says why in the words users see, and what a call fills is left
// as it was (or as the design says) when it fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/KnownPoints.h"
#include "driver/ReportOutput.h"
#include "driver/TextFields.h"
#include "driver/basMain.h"
#include "platform/Status.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

TEST(SplitTextFields, SplitsOrSaysWhatIsWrongWithTheQuotes) {
  const struct {
    const char* line;
    bool csv;
    std::vector<std::string> fields;  // on success, or those before the fault
    const char* reason;               // empty for success
  } cases[] = {
      {"T1 \t T2  T3", false, {"T1", "T2", "T3"}, ""},
      {"   ", false, {}, ""},
      {" T1 , T2 ,T3", true, {"T1", "T2", "T3"}, ""},
      {"T1,", true, {"T1", ""}, ""},
      {"\"a, b\" , \"say \"\"x\"\"\"", true, {"a, b", "say \"x\""}, ""},
      {"T1,\"T2", true, {"T1"}, "a quoted field is not closed on its line"},
      {"T1,\"T2\"x,T3", true, {"T1"}, "text after the closing quote of a field"},
  };
  for (const auto& c : cases) {
    // A failure before must leave nothing behind: fields and reason come from this line alone.
    std::vector<std::string> fields = {"left", "over"};
    ASSERT_FALSE(basMain::SplitTextFields("\"open", true, fields).ok());
    const platform::Status status = basMain::SplitTextFields(c.line, c.csv, fields);
    EXPECT_EQ(status.ok(), *c.reason == '\0') << c.line;
    EXPECT_EQ(status.Message(), c.reason) << c.line;
    EXPECT_EQ(fields, c.fields) << c.line;
  }
}

TEST(ParseCommandLine, AFailureLeavesTheLineAsItWasAndASuccessReplacesIt) {
  basMain::CommandLine line;
  ASSERT_TRUE(basMain::ParseCommandLine({"a", "S", "1", "2", "E", "3", "4"}, line).ok());
  const struct {
    std::vector<std::string> tokens;
    const char* reason;
  } refused[] = {
      {{"b", "S", "x", "2", "E", "3", "4"}, "START_X: \"x\" is not a number"},
      {{"b", "S", "1", "2", "E=", "3", "4"}, "END_NAME: \"E=\" contains a tab, \"=\" or a control character"},
      {{"-b", "S", "1", "2", "E", "3", "4"}, "USER: \"-b\" starts with \"-\"; a user name may not"},
  };
  for (const auto& c : refused) {
    const platform::Status status = basMain::ParseCommandLine(c.tokens, line);
    EXPECT_EQ(status.Message(), c.reason);
    EXPECT_EQ(line.user, "a") << c.reason;
    EXPECT_EQ(line.start.northing_m, 1.0) << c.reason;
  }
  EXPECT_TRUE(basMain::ParseCommandLine({"b", "S", "5", "2", "E", "3", "4"}, line).ok());
  EXPECT_EQ(line.user, "b");
  EXPECT_EQ(line.start.northing_m, 5.0);
}

TEST(KnownPoints, ARefusedPointLeavesNoReasonForTheNext) {
  basMain::KnownPoints points;
  points.AddFile("job.sim");
  const auto point = [](const char* number, double northing_m) {
    basMain::KnownPoint p;
    p.number = number;
    p.northing_m = northing_m;
    p.line = 1;
    return p;
  };
  const struct {
    basMain::KnownPoint point;
    bool added;
  } steps[] = {{point("1", 0), true}, {point("1", 5), false}, {point("2", 0), true}, {point("1", 0), true}};
  for (const auto& step : steps) {
    const platform::Status status = points.Add(step.point);
    EXPECT_EQ(status.ok(), step.added) << step.point.number << ": " << status;
    EXPECT_EQ(status.Message().empty(), step.added) << step.point.number;
  }
}

// A report that could not be written stays failed with its first reason: nothing more is
// written, so no later write may look like a success.
TEST(ReportOutput, KeepsTheFirstReasonAndWritesNothingMore) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr) << "no temporary file";
  const struct {
    bool usable;
    const char* reason;  // after the first write; empty: it was written
  } cases[] = {{true, ""}, {false, "the standard output is closed"}};
  for (const auto& c : cases) {
    basMain::ReportOutput output(file, c.usable);
    EXPECT_FALSE(output.failed());
    EXPECT_TRUE(output.failure().ok());
    EXPECT_EQ(output.Write("line\n"), c.usable);
    EXPECT_EQ(output.failure().Message(), c.reason);
    EXPECT_EQ(output.Write("more\n"), c.usable);
    EXPECT_EQ(output.failed(), !c.usable);
    EXPECT_EQ(output.failure().Message(), c.reason);
  }
  std::fclose(file);
}

// A data folder that cannot be made says why: the reason of the failed creation, not that of
// the look that follows it (each file-system call starts with no reason).
TEST(DataFolder, ACreationThatFailsSaysWhy) {
  const test::support::ScratchDir dir;
  test::support::WriteBytes(dir.path() + "/file", {'x'});
  const std::string data = dir.path() + "/file/data";
  std::string shown;
  EXPECT_EQ(test::support::RunProgram(SL_BIN_DIR "/surveyline",
                                      {"--data-dir", data, "a", "4B241", "-66636.019", "-37586.362", "4B242",
                                       "-66645.173", "-37534.481"},
                                      &shown),
            basMain::kExitLineNotStored);
  const std::string expected = "cannot create the data folder: ";
  const std::size_t at = shown.find(expected);
  ASSERT_NE(at, std::string::npos) << shown;
  const std::string reason = shown.substr(at + expected.size(), shown.find('\n', at) - at - expected.size());
  // The folder that could not be made (the file on the way; on Windows after its drive),
  // then the system's words for why.
  const std::string folder = dir.path() + "/file: ";
  const std::size_t folder_at = reason.find(folder);
  ASSERT_NE(folder_at, std::string::npos) << shown;
  EXPECT_GT(reason.size(), folder_at + folder.size()) << shown;
}

}  // namespace
