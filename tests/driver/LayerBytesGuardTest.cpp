// The bytes the program writes, pinned by hashes recorded from the program as it stood before
// the layer store was reorganised (commit a8b8ef3): the example, a 10,000-line batch of three
// users (names in Japanese too, so the code page encoder is in the path) and an append, to a
// layer and to a user that had none.  The .dbf's date of last update (bytes 1 to 3) is masked.  A change
// here is a change in what users get on disk: only ever on purpose, with new recordings.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using test::support::ReadBytes;
using test::support::ShellQuoted;

// FNV-1a, 64 bits: a fixed, dependency-free digest; collisions are no concern for a guard.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
// dBASE III header: bytes 1, 2, 3 are YY MM DD of the last update.
constexpr std::size_t kDbfDateFirst = 1;
constexpr std::size_t kDbfDateEnd = 4;

std::string Digest(std::vector<std::uint8_t> bytes, bool mask_dbf_date) {
  if (mask_dbf_date) {
    for (std::size_t i = kDbfDateFirst; i < kDbfDateEnd && i < bytes.size(); ++i) bytes[i] = 0;
  }
  std::uint64_t hash = kFnvOffset;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * kFnvPrime;
  char text[32];
  std::snprintf(text, sizeof text, "%016llx:%zu", static_cast<unsigned long long>(hash), bytes.size());
  return text;
}

// Millimetres as the metres text a surveyor types ("-66636.019").
std::string Metres(std::int64_t millimetres) {
  const char* sign = millimetres < 0 ? "-" : "";
  const std::uint64_t magnitude = static_cast<std::uint64_t>(millimetres < 0 ? -millimetres : millimetres);
  char text[48];
  std::snprintf(text, sizeof text, "%s%llu.%03llu", sign, static_cast<unsigned long long>(magnitude / 1000),
                static_cast<unsigned long long>(magnitude % 1000));
  return text;
}

// Line n of a deterministic survey: users a, b and c in turn (a twice as often), point names
// in ASCII and Japanese, legs of a few metres to a few hundred around the example's points.
std::string BatchLine(int n, const std::string& only_user = "") {
  static const char* const kUsers[] = {"a", "b", "a", "c"};
  const std::string user = only_user.empty() ? kUsers[n % 4] : only_user;
  const std::int64_t x = -66636019 + 13LL * n - 7LL * (n % 97);
  const std::int64_t y = -37586362 + 29LL * n + 11LL * (n % 89);
  const std::int64_t dx = 3500 + 17LL * (n % 311);
  const std::int64_t dy = -7250 + 23LL * (n % 193);
  const std::string start = n % 5 == 0 ? "境" + std::to_string(n) : "T" + std::to_string(n);
  const std::string end = n % 7 == 0 ? "点" + std::to_string(n + 1) : "U" + std::to_string(n + 1);
  return user + " " + start + " " + Metres(x) + " " + Metres(y) + " " + end + " " + Metres(x + dx) + " " +
         Metres(y + dy) + "\n";
}

struct Step {
  std::vector<std::string> args;
  std::string input;  // written to in.txt before the step when not empty
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  // user, then the digests of .shp, .shx, .dbf, .prj, .cpg
  std::vector<std::vector<std::string>> expected;
};

// Shown by name in test listings (gtest would dump the object's bytes).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Batch(int first, int last, const std::string& only_user = "") {
  std::string text;
  for (int n = first; n <= last; ++n) text += BatchLine(n, only_user);
  return text;
}

class LayerBytes : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::support::CopyProgramTo(dir_.path()));
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
    program_folder_ = real;
  }

  int Run(const Step& step, std::string* err) const {
    if (!step.input.empty()) {
      test::support::WriteBytes(io_ / "in.txt",
                                std::vector<std::uint8_t>(step.input.begin(), step.input.end()));
    }
    std::string command =
        "cd " + ShellQuoted(io_.path()) + " && " + ShellQuoted(program_folder_ + "/surveyline");
    for (const std::string& arg : step.args) command += " " + ShellQuoted(arg);
    command += " < /dev/null 2> " + ShellQuoted(io_ / "stderr.txt");
    const int status = test::support::RunCommand(command);
    const std::vector<std::uint8_t> text = ReadBytes(io_ / "stderr.txt");
    err->assign(text.begin(), text.end());
    return status;
  }

  test::support::ScratchDir dir_;
  test::support::ScratchDir io_;
  std::string program_folder_;
};

const std::vector<std::string> kExample = {"a",     "4B241",      "-66636.019", "-37586.362",
                                           "4B242", "-66645.173", "-37534.481"};

TEST_P(LayerBytes, AreThoseRecordedButTheDate) {
  const Case& c = GetParam();
  for (const Step& step : c.steps) {
    std::string err;
    ASSERT_EQ(Run(step, &err), 0) << err;
  }
  for (const std::vector<std::string>& row : c.expected) {
    const std::string base = program_folder_ + "/" + row[0] + "/kobrant";
    const char* const extensions[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};
    for (std::size_t i = 0; i < 5; ++i) {
      const std::string ext = extensions[i];
      EXPECT_EQ(Digest(ReadBytes(base + ext), ext == ".dbf"), row[i + 1]) << c.name << ": " << row[0] << ext;
    }
  }
}

constexpr int kBatchLines = 10000;

// A user's digests: .shp, .shx and .dbf as given, and the template's .prj and .cpg, which
// every layer gets.
std::vector<std::string> Layer(const char* user, const char* shp, const char* shx, const char* dbf) {
  return {user, shp, shx, dbf, "559c367d5f5b52c5:145", "8b988318401e6cb5:3"};
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LayerBytes,
    ::testing::Values(
        Case{"example",
             {{kExample, ""}},
             {Layer("a", "295f8f19a674ebca:188", "fb72b79c6a6fc83f:108", "e9e1568dcf9c6f9c:417")}},
        Case{"batch",
             {{{"--input", "in.txt"}, Batch(1, kBatchLines)}},
             {Layer("a", "3c8ba042f814e01b:440100", "694802b6bd56cb30:40100", "a5f725e4ed29993c:635290"),
              Layer("b", "f2c158182d873ac7:220100", "ebf876671d3a614f:20100", "9e3b44fa17dd0866:317790"),
              Layer("c", "00243e1095b45144:220100", "5bcbdc1cb9b35bcc:20100", "35972012f6c45daf:317790")}},
        // To the example's layer, and to a user who had none (started from the template).
        Case{"append",
             {{kExample, ""}, {{"--append", "--input", "in.txt"}, Batch(1, 300) + Batch(301, 320, "d")}},
             {Layer("a", "cbc48a3db9a3a3ff:13388", "0e3848edb0c3b5ed:1308", "b6e628ebf49613af:19467"),
              Layer("d", "481e91ac1f9e904c:1860", "3f8e17ebe9784570:260", "863e84c5ffe51f6c:2830")}}),
    [](const ::testing::TestParamInfo<Case>& run) { return std::string(run.param.name); });

}  // namespace
