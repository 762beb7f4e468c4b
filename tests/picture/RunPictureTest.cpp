// surveyline --svg DIR: a picture of each user's layer right after its lines are stored, and
// a picture that cannot be written after that is exit 1 saying the lines are stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ReadBytes;
using test::support::RunProgram;
using test::support::ScratchDir;

// Reads the whole file through ReadBytes and turns its bytes into a string, so the picture's text
// can be searched with find.
std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Input for two users: a gets two legs that share T2, so three stations and two features, while b
// gets one leg and one feature; each user's picture is expected at pictures/<user>.svg.
TEST(RunPictureTest, EachUserStoredGetsAPictureOfTheLayer) {
  ScratchDir scratch;
  // Each input line is the user, then a station name with its x and y, then the other station with
  // its x and y.
  const std::string legs =
      "a T1 1000 2000 T2 1080.5 2065.3\n"
      "a T2 1080.5 2065.3 T3 1150.2 2010.7\n"
      "b K1 -35925.123 -6245.456 K2 -36016.981 -5871.355\n";
  test::support::WriteBytes(scratch / "legs.txt", std::vector<std::uint8_t>(legs.begin(), legs.end()));
  // The --zone 9 given here is expected to show up in a's picture as "zone IX".
  ASSERT_EQ(RunProgram(SL_BIN_DIR "/surveyline", {"--data-dir", scratch / "data", "--zone", "9", "--svg",
                                                  scratch / "pictures", "--input", scratch / "legs.txt"}),
            0);
  const std::string a = Text(scratch / "pictures/a.svg");
  const std::string b = Text(scratch / "pictures/b.svg");
  for (const char* name : {">T1<", ">T2<", ">T3<", "kobrant \u2014 2 features", "zone IX"})
    EXPECT_NE(a.find(name), std::string::npos) << name;
  for (const char* name : {">K1<", ">K2<", "kobrant \u2014 1 feature"})
    EXPECT_NE(b.find(name), std::string::npos) << name;
  // Pictures are drawn per user layer, so none of a's stations may appear in b's picture.
  EXPECT_EQ(b.find(">T1<"), std::string::npos);
}

TEST(RunPictureTest, APictureThatCannotBeWrittenSaysTheLinesAreStored) {
  ScratchDir scratch;
  // A plain file sits where the --svg folder is named, so the picture cannot be written even
  // though the data folder is fine.
  test::support::WriteBytes(scratch / "in-the-way", {'x'});
  std::string err;
  EXPECT_EQ(RunProgram(SL_BIN_DIR "/surveyline",
                       {"--data-dir", scratch / "data", "--svg", scratch / "in-the-way", "a", "4B241",
                        "-66636.019", "-37586.362", "4B242", "-66645.173", "-37534.481"},
                       &err),
            1);
  // The message starts with this fixed prefix and then gives the reason, which is checked
  // separately on the next line.
  EXPECT_NE(err.find("surveyline: the lines are stored, but their picture could not be written: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("in-the-way: not a folder"), std::string::npos) << err;
  // The line is in the layer all the same.
  std::string dump;
  // surveyline-dump reads user a's kobrant layer back; both paths are wrapped in single quotes for
  // the shell that RunCommand uses.
  ASSERT_EQ(test::support::RunCommand(
                "'" SL_BIN_DIR "/../tools/surveyline-dump' '" + scratch / "data/a/kobrant" + "'", &dump),
            0);
  EXPECT_NE(dump.find("4B241"), std::string::npos) << dump;
}

TEST(RunPictureTest, DumpToolPictureOptions) {
  ScratchDir scratch;
  ASSERT_EQ(RunProgram(SL_BIN_DIR "/surveyline", {"--data-dir", scratch / "data", "a", "4B241", "-66636.019",
                                                  "-37586.362", "4B242", "-66645.173", "-37534.481"}),
            0);
  const std::string layer = scratch / "data/a/kobrant";
  const std::string dump = SL_BIN_DIR "/../tools/surveyline-dump";
  // Each case holds the arguments, the exit status expected and a piece of stderr; the empty
  // string is found in any output, so cases that succeed only check the status.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string stderr_has;
  } cases[] = {
      {{"--svg"}, 2, "surveyline-dump: --svg needs a value"},
      {{"--zone", "9", layer}, 2, "--zone and --label go with --svg"},
      {{"--svg", scratch / "x.svg", "--zone", "20", layer},
       2,
       "--zone: a zone from 1 to 19 expected, got '20'"},
      {{"--svg", scratch / "x.svg", "--zone", "9x", layer}, 2, "got '9x'"},
      {{"--svg", scratch / "x.svg", "--label", "NOPE", layer}, 2, "--label: the table has no field 'NOPE'"},
      {{"--svg", scratch / "x.svg", "--label", "user", layer}, 0, ""},
      {{"--svg", scratch / "x.svg", "--zone", "7", layer + ".dbf"}, 0, ""},
      {{"--svg", scratch / "no/such/folder/x.svg", layer}, 1, "surveyline-dump: "},
  };
  for (const auto& c : cases) {
    std::string err;
    // The last argument is printed to tell a failing case from the others.
    EXPECT_EQ(RunProgram(dump, c.args, &err), c.status) << c.args.back() << err;
    EXPECT_NE(err.find(c.stderr_has), std::string::npos) << err;
  }
  // --svg - writes the picture to standard output, the same bytes as to a file.
  std::string out;
  // The dump tool runs twice on the same layer, once with "-" and once with a file, and the two
  // outputs must match byte for byte.
  ASSERT_EQ(test::support::RunCommand("'" + dump + "' --svg - '" + layer + "'", &out), 0);
  ASSERT_EQ(RunProgram(dump, {"--svg", scratch / "y.svg", layer}), 0);
  EXPECT_EQ(out, Text(scratch / "y.svg"));
  EXPECT_NE(out.find(">4B241<"), std::string::npos);
}

}  // namespace
