// The built program and its driver, run in a scratch copy of the program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "common/NumberText.h"
#include "driver/ConversionMessages.h"
#include "driver/basMain.h"
#include "support/DbfBytes.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/MessageLog.h"
#include "support/ScratchDir.h"

namespace {

using test::support::CheckLayer;
using test::support::Exists;
using test::support::ReadBytes;

// Seven tokens in the order the program reads them: user, start name, start X, start Y, end name,
// end X, end Y (the fourth token is the one reported as START_Y).
const std::vector<std::string> kExample = {"a",     "4B241",      "-66636.019", "-37586.362",
                                           "4B242", "-66645.173", "-37534.481"};

// Puts one blank between tokens and none before the first, so Join(kExample) is the command line a
// user would type.
std::string Join(const std::vector<std::string>& tokens) {
  std::string text;
  for (const std::string& token : tokens) text += (text.empty() ? "" : " ") + token;
  return text;
}

// Pads on the left with blanks to width, as the table stores numbers; text must be no longer than
// width, since the subtraction is unsigned.
std::string RightAligned(const std::string& text, std::size_t width) {
  return std::string(width - text.size(), ' ') + text;
}
// Each test gets its own scratch copy of the program folder; a failed copy in SetUp stops the test
// before it runs.
class Program : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::support::CopyProgramTo(P())); }

  const std::string& P() const { return dir_.path(); }
  // The layer path without extension; callers append .shp, .shx, .dbf and the others. The default
  // user "a" matches kExample.
  std::string Layer(const std::string& user = "a") const { return P() + "/" + user + "/kobrant"; }
  int Run(const std::vector<std::string>& args, std::string* errors = nullptr) const {
    return test::support::RunProgram(P() + "/surveyline", args, errors);
  }
  // Everything in the program folder, for "nothing was touched".
  std::string Listing() const {
    // A sorted list of every path, so two listings are equal only when nothing was added or
    // removed; file contents are not compared here.
    std::string listing;
    test::support::RunCommand("cd '" + P() + "' && find . | sort", &listing);
    return listing;
  }

  test::support::ScratchDir dir_;
};

TEST_F(Program, ExampleLineIsStoredConsistentAndExact) {
  std::string errors;
  ASSERT_EQ(Run(kExample, &errors), 0) << errors;
  EXPECT_EQ(errors, "");

  const test::support::LayerState state = CheckLayer(Layer());
  ASSERT_TRUE(state.consistent) << state.problem;
  EXPECT_EQ(state.records, 1);

  // The expected vertices come from the same conversion the program calls, so the vertices below
  // must match exactly, not just nearly; the two EXPECT_NEAR lines then pin the absolute values.
  double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0, conv = 0;
  ASSERT_TRUE(basMain::SD0_TKXY2BL(-66636.019, -37586.362, lat1, lon1, conv, 7));
  ASSERT_TRUE(basMain::SD0_TKXY2BL(-66645.173, -37534.481, lat2, lon2, conv, 7));
  const auto shapes = test::support::ReadShapeVertices(Layer() + ".shp");
  ASSERT_EQ(shapes.size(), 1u);
  // Vertices are stored as (longitude, latitude), that is x then y.
  EXPECT_EQ(shapes[0], (std::vector<std::pair<double, double>>{{lon1, lat1}, {lon2, lat2}}));
  EXPECT_NEAR(lat1, 35.39865486, 5e-9);
  EXPECT_NEAR(lon2, 136.75344823, 5e-9);

  const std::vector<std::uint8_t> shp = ReadBytes(Layer() + ".shp");
  const std::vector<std::uint8_t> shx = ReadBytes(Layer() + ".shx");
  // 100-byte file header, 8-byte record header, then 80 bytes of content: type 4, box 32, part and
  // point counts 8, one part index 4, two points 32; 40 words of 16 bits.
  EXPECT_EQ(shp.size(), 100u + 8 + 80);  // one record of content length 40 words
  EXPECT_EQ(shx.size(), 108u);
  // The .shx offset is a big-endian word count in bytes 100 to 103; 50 words is 100 bytes, the
  // record right after the .shp header.
  EXPECT_EQ(shx[103], 50);  // offset 50 words
  EXPECT_EQ(shx[107], 40);  // content length 40 words
  double bounds[4];
  // The header's bounding box holds four doubles from byte 36: x minimum, y minimum, x maximum, y
  // maximum.
  for (std::size_t i = 0; i < 4; ++i) std::memcpy(&bounds[i], &shp[36 + 8 * i], 8);
  EXPECT_EQ(bounds[0], std::min(lon1, lon2));
  EXPECT_EQ(bounds[1], std::min(lat1, lat2));
  EXPECT_EQ(bounds[2], std::max(lon1, lon2));
  EXPECT_EQ(bounds[3], std::max(lat1, lat2));

  const auto rows = test::support::ReadTableRows(Layer() + ".dbf");
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  // Numeric fields are right-aligned with blanks and character fields left-aligned, each to its
  // field width.
  EXPECT_EQ(row.at("ID"), RightAligned("1", 10));
  EXPECT_EQ(row.at("S_KIJYUN"), test::table::LeftAligned("4B241", 20));
  EXPECT_EQ(row.at("E_KIJYUN"), test::table::LeftAligned("4B242", 20));
  EXPECT_EQ(row.at("HENCYO"), RightAligned("52.682", 12));
  EXPECT_EQ(row.at("KYUMEN"), RightAligned("52.687", 12));
  EXPECT_EQ(row.at("USER"), test::table::LeftAligned("a", 20));
  EXPECT_EQ(row.at("S_HEIKIN"), RightAligned("100.0064050134", 16));
  // Only the first 13 characters are compared, so the last digits of E_HEIKIN are left free.
  EXPECT_EQ(row.at("E_HEIKIN").substr(0, 13), "  280.0064045");

  // Neither the @ backups nor the Temp copies may remain; the Temp files are moved into the layer.
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    EXPECT_FALSE(Exists(P() + "/a/kobrant@" + ext)) << ext;
    EXPECT_FALSE(Exists(P() + "/a/Temp/kobrant" + ext)) << ext;  // moved into the layer
  }
  const std::vector<std::uint8_t> cpg = ReadBytes(Layer() + ".cpg");
  EXPECT_EQ(std::string(cpg.begin(), cpg.end()), "932");
  // The .prj is the template's, byte for byte.
  EXPECT_EQ(ReadBytes(Layer() + ".prj"), ReadBytes(P() + "/NewData/kobrant.prj"));
}

TEST_F(Program, PeersReadTheStoredLine) {
  ASSERT_EQ(Run(kExample), 0);
  bool any_peer = false;
  // Each reader is optional; the test is skipped only when none of them is installed.
  if (test::support::HaveTool("ogrinfo")) {
    any_peer = true;
    std::string out;
    ASSERT_EQ(test::support::RunCommand("ogrinfo -ro -al '" + Layer() + ".shp' 2>&1", &out), 0);
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    EXPECT_NE(out.find("Feature Count: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("LINESTRING (136.75287666"), std::string::npos) << out;
    EXPECT_NE(out.find("JGD2011"), std::string::npos) << out;
    EXPECT_NE(out.find("S_KIJYUN (String) = 4B241"), std::string::npos) << out;
    EXPECT_NE(out.find("HENCYO (Real) = 52.682"), std::string::npos) << out;
    EXPECT_NE(out.find("USER (String) = a"), std::string::npos) << out;
  }
  if (test::support::HaveTool("shpdump") && test::support::HaveTool("dbfdump")) {
    any_peer = true;
    std::string out;
    ASSERT_EQ(test::support::RunCommand("shpdump '" + Layer() + ".shp' 2>&1", &out), 0);
    EXPECT_NE(out.find("Shape:0 (Arc)  nVertices=2, nParts=1"), std::string::npos) << out;
    out.clear();
    ASSERT_EQ(test::support::RunCommand("dbfdump '" + Layer() + ".dbf' 2>&1", &out), 0);
    EXPECT_NE(out.find("4B241"), std::string::npos) << out;
    EXPECT_NE(out.find("52.687"), std::string::npos) << out;
  }
  if (test::support::Exists("/usr/bin/python3") &&
      test::support::RunCommand("/usr/bin/python3 -c 'import shapefile' 2>/dev/null") == 0) {
    any_peer = true;
    std::string out;
    // pyshp reads the table as cp932; shape type 3 is the shapefile polyline, so the expected
    // output reads: one record, polyline, two points, ID 1, then the fields.
    const std::string script = "import shapefile; r = shapefile.Reader('" + Layer() +
                               "', encoding='cp932'); "
                               "s = r.shape(0); rec = r.record(0); "
                               "print(len(r), s.shapeType, len(s.points), rec['ID'], rec['S_KIJYUN'], "
                               "rec['E_KIJYUN'], rec['HENCYO'], "
                               "rec['KYUMEN'], rec['USER'])";
    ASSERT_EQ(test::support::RunCommand("/usr/bin/python3 -c \"" + script + "\" 2>&1", &out), 0) << out;
    EXPECT_EQ(out, "1 3 2 1 4B241 4B242 52.682 52.687 a\n");
  }
  if (!any_peer) GTEST_SKIP() << "no peer tool installed (ogrinfo, shpdump/dbfdump, python3-pyshp)";
}

TEST_F(Program, ExitStatusesAndHelp) {
  std::string errors;
  EXPECT_EQ(Run({"--help"}, &errors), 0);
  // Too few tokens or a token that is not a number give 2; a line the conversion rejects gives 1.
  EXPECT_EQ(Run({"a", "S", "1"}, &errors), 2);
  EXPECT_NE(errors.find("usage:"), std::string::npos) << errors;
  EXPECT_EQ(Run({"a", "S", "1", "x", "E", "3", "4"}, &errors), 2);
  EXPECT_NE(errors.find("START_Y: \"x\" is not a number"), std::string::npos) << errors;
  EXPECT_EQ(Run({"b", "S", "1e308", "0", "E", "0", "0"}, &errors), 1);  // the conversion fails
  EXPECT_NE(errors.find("not stored"), std::string::npos) << errors;
}

// Runs the driver in this process against the scratch program folder.
class Driver : public Program {
 protected:
  // Runs the driver in this process on one command line, with the scratch folder as the program
  // folder.
  int Main(const std::string& text) { return basMain::Main(text, P()); }
};

TEST_F(Driver, TwoBlanksShiftEveryLaterToken) {
  // The two blanks make an empty second token, so the tokens are "a", "", -66636.019, -37586.362,
  // -66645.173, -37534.481, 9: the start name is empty and -66645.173 becomes the end name.
  ASSERT_EQ(Main("a  -66636.019 -37586.362 -66645.173 -37534.481 9"), 0);
  const auto rows = test::support::ReadTableRows(Layer() + ".dbf");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("S_KIJYUN"), test::table::LeftAligned("", 20));
  EXPECT_EQ(rows[0].at("E_KIJYUN"), test::table::LeftAligned("-66645.173", 20));
}

TEST_F(Driver, ShortOrUnsafeCommandLinesTouchNothing) {
  const std::string before = Listing();
  // An empty line, six tokens, the user names "..", "a/b", empty and one holding a tab, a tab
  // inside a name, and a nan coordinate; each must leave the listing as it was.
  const std::vector<std::string> lines = {
      "",
      "a 4B241 -66636.019 -37586.362 4B242 -66645.173",
      ".. S 1 2 E 3 4",
      "a/b S 1 2 E 3 4",
      " S 1 2 E 3 4",
      "a\tb S 1 2 E 3 4",
      "a x\tHENCYO=999 1 2 E 3 4",
      "a S 1 2 E nan 4",
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(Main(line), basMain::kExitBadCommandLine) << line;
    EXPECT_EQ(Listing(), before) << line;
  }
}

TEST_F(Driver, EighthTokenIsIgnored) {
  ASSERT_EQ(Main(Join(kExample) + " extra"), 0);
  EXPECT_EQ(CheckLayer(Layer()).records, 1);
}

// A run killed between creating the work folder and its Temp must not break the user.
TEST_F(Driver, ExistingWorkFolderWithoutTempGetsItBack) {
  // The user folder exists without its Temp; the mkdir result is not checked.
  mkdir((P() + "/a").c_str(), 0777);
  EXPECT_EQ(Main(Join(kExample)), basMain::kExitLineStored);
  EXPECT_TRUE(Exists(P() + "/a/Temp"));
  EXPECT_EQ(CheckLayer(Layer()).records, 1);
}

TEST_F(Driver, EqualPointsGiveZeroLength) {
  ASSERT_EQ(Main("a P -66636.019 -37586.362 Q -66636.019 -37586.362"), 0);
  const auto rows = test::support::ReadTableRows(Layer() + ".dbf");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("HENCYO"), RightAligned("0.000", 12));
  EXPECT_EQ(rows[0].at("KYUMEN"), RightAligned("0.000", 12));
  EXPECT_EQ(rows[0].at("S_HEIKIN"), RightAligned("0.0000000000", 16));
}

TEST_F(Driver, EachRunStartsFromTheTemplate) {
  ASSERT_EQ(Main(Join(kExample)), 0);
  // A second plain run replaces the layer with a fresh one from the template: one record, P1, not
  // two.
  ASSERT_EQ(Main("a P1 -66000 -37000 P2 -66100 -37100"), 0);
  ASSERT_EQ(CheckLayer(Layer()).records, 1);
  EXPECT_EQ(test::support::ReadTableRows(Layer() + ".dbf")[0].at("S_KIJYUN"),
            test::table::LeftAligned("P1", 20));
}

TEST_F(Driver, FailedConversionLeavesTheLayerAsItWas) {
  ASSERT_EQ(Main(Join(kExample)), basMain::kExitLineStored);
  const std::string before = Listing();
  const std::vector<std::uint8_t> shp = ReadBytes(Layer() + ".shp");
  // The log captures the driver's messages while it is in scope; the first must be the
  // conversion's own text.
  test::support::MessageLog log;
  EXPECT_EQ(Main("a S 1e308 0 E 0 0"), basMain::kExitLineNotStored);
  ASSERT_FALSE(log.messages.empty());
  EXPECT_EQ(log.messages[0].text, "入力されたX,Yの値に問題があります。計算は行いません。 in SD0_TKXY2BL");
  EXPECT_EQ(ReadBytes(Layer() + ".shp"), shp);  // not replaced by the empty template
  EXPECT_EQ(Listing(), before);
  // A new user's failed line creates nothing at all.
  EXPECT_EQ(Main("n S 1e308 0 E 0 0"), basMain::kExitLineNotStored);
  // A failed line for a user with no folder yet must not create that folder.
  EXPECT_FALSE(Exists(P() + "/n"));
}

// An append to a layer missing one or two of its three files is refused, naming a missing
// one, and touches nothing: what is left is the user's to look at, never replaced by the
// template.
TEST_F(Program, AppendToAnIncompleteLayerIsRefusedAndTouchesNothing) {
  std::vector<std::string> append = kExample;
  append.insert(append.begin(), "--append");
  // Every set of one or two of the three files; each pass rebuilds the layer from nothing first.
  const std::vector<std::vector<std::string>> removed = {
      {".dbf"}, {".shx"}, {".shp"}, {".shp", ".dbf"}, {".shx", ".dbf"}, {".shp", ".shx"}};
  for (const std::vector<std::string>& gone : removed) {
    test::support::RunCommand("rm -rf '" + P() + "/a'");
    ASSERT_EQ(Run(kExample), basMain::kExitLineStored);
    for (const std::string& ext : gone) ASSERT_EQ(std::remove((Layer() + ext).c_str()), 0);
    std::string state;
    // md5sum makes this state cover file contents, not just names.
    test::support::RunCommand("cd '" + P() + "' && find . -type f -exec md5sum {} + | sort", &state);
    std::string errors;
    EXPECT_EQ(Run(append, &errors), basMain::kExitLineNotStored) << gone[0];
    // Sets are written in the order .shp, .shx, .dbf, and the message expected is the one for the
    // first of them.
    EXPECT_NE(errors.find(Layer() + gone[0] + ": missing"), std::string::npos) << errors;
    std::string after;
    test::support::RunCommand("cd '" + P() + "' && find . -type f -exec md5sum {} + | sort", &after);
    EXPECT_EQ(after, state) << gone[0];
  }
  // With none of the three, the template starts the layer.
  for (const char* ext : {".shp", ".shx", ".dbf"}) std::remove((Layer() + ext).c_str());
  EXPECT_EQ(Run(append), basMain::kExitLineStored);
  EXPECT_EQ(CheckLayer(Layer()).records, 1);
}

// No name in Temp shares a file with the template or the layer once a run has ended,
// whether it stored its lines or failed: every file of both has one name.
TEST_F(Program, NoRunLeavesASecondNameOfTheTemplateOrTheLayer) {
  // The file's link count, or -1 when it does not exist, so 1 checks that the file exists and has
  // one name.
  const auto names = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_nlink) : -1L;
  };
  std::vector<std::string> append = kExample;
  append.insert(append.begin(), "--append");
  std::vector<std::string> failing = append;
  // After the insert, index 3 is the start X.
  failing[3] = "1e308";  // computed before anything is touched: nothing to clean
  // The runs share the layer and go in this order; exit statuses are not checked, only link counts
  // and Temp.
  const std::vector<std::pair<const char*, std::function<int()>>> runs = {
      {"plain run", [&] { return Run(kExample); }},
      {"append", [&] { return Run(append); }},
      {"failed conversion", [&] { return Run(failing); }},
      {"refused append to a damaged layer",
       [&] {
         std::vector<std::uint8_t> shx = ReadBytes(Layer() + ".shx");
         // 60 bytes is shorter than the 100-byte header, so the append is refused; the next plain
         // run replaces the damaged layer.
         shx.resize(60);
         test::support::WriteBytes(Layer() + ".shx", shx);
         return Run(append);
       }},
      {"plain run over the damaged layer", [&] { return Run(kExample); }},
  };
  for (const auto& [what, run] : runs) {
    run();
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
      EXPECT_EQ(names(P() + "/NewData/kobrant" + ext), 1) << what << ": template " << ext;
      EXPECT_EQ(names(Layer() + ext), 1) << what << ": layer " << ext;
      EXPECT_FALSE(Exists(P() + "/a/Temp/kobrant" + ext)) << what << ": " << ext;
    }
  }
}

TEST_F(Program, ConcurrentRunsForOneUserLeaveOneWholeLine) {
  constexpr int kRuns = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child runs the program with its own start name; _exit(127) on a failed exec keeps the
    // child out of the test framework and fails the status check.
    if (pid == 0) {
      const std::string name = "S" + std::to_string(i);
      const std::string exe = P() + "/surveyline";
      execl(exe.c_str(), exe.c_str(), "a", name.c_str(), "-66636.019", "-37586.362", "E", "-66645.173",
            "-37534.481", static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Each plain run replaces the layer, so whichever finished last leaves exactly one record.
  const test::support::LayerState state = CheckLayer(Layer());
  EXPECT_TRUE(state.consistent) << state.problem;
  EXPECT_EQ(state.records, 1);
}

}  // namespace

namespace {

TEST_F(Program, LocksLiveInTheirOwnFolderAndARefusedLockNamesItsPathAndReason) {
  ASSERT_EQ(Run(kExample), 0);
  EXPECT_TRUE(Exists(P() + "/.locks/a.lock"));
  EXPECT_FALSE(Exists(P() + "/.a.lock"));
  // A lock file that cannot be opened (here a folder took its name; permissions do not stop
  // root, who runs CI).
  ASSERT_EQ(mkdir((P() + "/.locks/b.lock").c_str(), 0777), 0);
  std::string errors;
  EXPECT_EQ(Run({"b", "S", "-66636.019", "-37586.362", "E", "-66645.173", "-37534.481"}, &errors), 1);
  EXPECT_NE(
      errors.find("cannot lock the work folder of user \"b\": " + P() + "/.locks/b.lock: Is a directory"),
      std::string::npos)
      << errors;
  // A refused lock must not create the user's folder.
  EXPECT_FALSE(Exists(P() + "/b"));
}

TEST_F(Program, MissingTemplateFileIsNamedAndNothingIsCreated) {
  // With the template's .shx gone, the run exits 1, names the path with the system's reason and
  // changes nothing.
  ASSERT_EQ(unlink((P() + "/NewData/kobrant.shx").c_str()), 0);
  const std::string before = Listing();
  std::string errors;
  EXPECT_EQ(Run(kExample, &errors), 1);
  EXPECT_NE(
      errors.find("cannot use the template: " + P() + "/NewData/kobrant.shx: No such file or directory"),
      std::string::npos)
      << errors;
  EXPECT_EQ(Listing(), before);
}

}  // namespace
