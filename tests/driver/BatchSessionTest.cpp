// A large batch through the driver in this process, over the fault-injecting file system:
// each user's layer is written in one edit session, so each of its files once.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/LayerCheck.h"
#include "support/ScratchDir.h"

namespace {

std::uintmax_t SizeOf(const std::string& path) { return test::support::ReadBytes(path).size(); }

// The plain run and then --append of the same lines: two users, 5,000 lines each per run.
TEST(BatchSession, TenThousandLinesWriteEachLayerFileOnce) {
  test::support::ScratchDir dir;
  ASSERT_TRUE(test::support::CopyTree(SL_BIN_DIR "/NewData", dir / "NewData"));
  constexpr int kLines = 10000;
  const std::vector<std::string> users = {"a", "b"};
  std::string input;
  char line[160];
  for (int k = 0; k < kLines; ++k) {
    std::snprintf(line, sizeof line, "%s T%d %.3f %.3f T%d %.3f %.3f\n",
                  users[static_cast<std::size_t>(k % 2)].c_str(), k, -66636.019 + 0.25 * k,
                  -37586.362 + 0.5 * k, k + 1, -66636.019 + 0.25 * (k + 1), -37586.362 + 0.5 * (k + 1));
    input += line;
  }
  test::support::WriteBytes(dir / "lines.txt", std::vector<std::uint8_t>(input.begin(), input.end()));
  const std::string template_base = dir / "NewData/kobrant";

  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "--append" : "plain");
    std::map<std::string, std::uintmax_t> before;  // sizes of the users' layer files
    for (const std::string& user : users) {
      for (const char* ext : {".shp", ".shx", ".dbf"}) {
        const std::string path = dir / (user + "/kobrant" + ext);
        before[path] = test::support::Exists(path) ? SizeOf(path) : 0;
      }
    }
    test::support::FaultyFileSystem files;
    {
      platform::ScopedFileSystem installed(files);
      std::vector<std::string> args = {"--input", dir / "lines.txt"};
      if (append) args.insert(args.begin(), "--append");
      ASSERT_EQ(basMain::Run(args, dir.path()), basMain::kExitLineStored);
    }

    // Every file name that a rename gave a file, with how often.
    std::map<std::string, int> renamed_onto;
    for (const auto& [from, to] : files.Renames()) ++renamed_onto[to];
    std::uintmax_t layers_bytes = 0;
    std::uintmax_t sources_bytes = 0;  // what the working copies start from: the template or the layer
    for (const std::string& user : users) {
      const test::support::LayerState state = test::support::CheckLayer(dir / (user + "/kobrant"));
      ASSERT_TRUE(state.consistent) << user << ": " << state.problem;
      EXPECT_EQ(state.records, append ? kLines : kLines / 2) << user;
      for (const char* ext : {".shp", ".shx", ".dbf"}) {
        const std::string layer_file = dir / (user + "/kobrant" + ext);
        EXPECT_EQ(renamed_onto[layer_file], 1) << layer_file;
        // The working copy is made from its source, then written back once at the end.
        EXPECT_LE(renamed_onto[dir / (user + "/Temp/kobrant" + ext)], 2) << ext;
        layers_bytes += SizeOf(layer_file);
        sources_bytes += append ? before[layer_file] : SizeOf(template_base + ext);
      }
      if (!append) sources_bytes += SizeOf(template_base + ".prj") + SizeOf(template_base + ".cpg");
    }
    // No file was written line by line: the data written is the layers once, plus their sources.
    ASSERT_FALSE(files.TotalsAfterEachWrite().empty());
    EXPECT_GE(files.TotalsAfterEachWrite().back(), layers_bytes);
    EXPECT_LE(files.TotalsAfterEachWrite().back(), layers_bytes + sources_bytes);
  }
}

}  // namespace
