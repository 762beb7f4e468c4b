// surveyline-dump as a command: its own name in every message, --help and --version, a path
// to any of the layer's files taken for the layer, exit 2 for a bad command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

const std::string kDump = SL_BIN_DIR "/../tools/surveyline-dump";

// Standard output of the dump of path, and its exit status.
int Dump(const std::string& path, std::string& out) {
  std::string ignored;
  return test::support::RunProgram(kDump, {path}, &ignored, &out);
}

TEST(DumpToolTest, AnyFileOfTheLayerNamesTheLayer) {
  test::support::ScratchDir scratch;
  const std::string data = scratch / "データ";  // a name the ANSI code page cannot hold
  ASSERT_EQ(test::support::RunProgram(SL_BIN_DIR "/surveyline",
                                      {"--data-dir", data, "a", "4B241", "-66636.019", "-37586.362", "4B242",
                                       "-66645.173", "-37534.481"}),
            0);
  const std::string base = data + "/a/kobrant";
  std::string expected;
  ASSERT_EQ(Dump(base, expected), 0);
  EXPECT_NE(expected.find("feature 1: 1 parts,"), std::string::npos) << expected;
  // An upper-case extension names the layer too, as on file systems that fold case.
  for (const char* extension : {".shp", ".shx", ".dbf", ".SHP"}) {
    std::string out;
    EXPECT_EQ(Dump(base + extension, out), 0) << extension;
    EXPECT_EQ(out, expected) << extension;
  }
}

TEST(DumpToolTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string stderr_has;
  };
  const Case cases[] = {
      {{}, 2, "surveyline-dump: a layer expected\nusage: surveyline-dump"},
      {{"--help"}, 0, ""},
      {{"-h"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"--bogus", "x"}, 2, "surveyline-dump: unknown option '--bogus'\nusage:"},
      {{"a", "b"}, 2, "surveyline-dump: one layer expected, more given"},
      {{"/nonexistent/kobrant.shp"}, 1, "surveyline-dump: /nonexistent/kobrant: neither"},
      {{"--", "/nonexistent/-x"}, 1, "surveyline-dump: /nonexistent/-x: neither"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(test::support::RunProgram(kDump, c.args, &err), c.status) << c.args.size() << err;
    EXPECT_NE(err.find(c.stderr_has), std::string::npos) << err;
    EXPECT_EQ(err.find("layerdump"), std::string::npos) << err;
  }
  std::string out;
  std::string err;
  ASSERT_EQ(test::support::RunProgram(kDump, {"--help"}, &err, &out), 0);
  EXPECT_EQ(out.rfind("usage: surveyline-dump", 0), 0u) << out;
  std::string version;
  ASSERT_EQ(test::support::RunProgram(kDump, {"--version"}, &err, &version), 0);
  EXPECT_EQ(version.rfind("surveyline-dump ", 0), 0u) << version;
}

}  // namespace
