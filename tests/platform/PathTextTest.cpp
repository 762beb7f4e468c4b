#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/CommandLineText.h"
#include "platform/PathText.h"
#include "platform/PortableName.h"

namespace {

using platform::PathStyle;

TEST(PathText, PosixPathsNormalLikeTheStandardLibrary) {
  // The data folder's rules were written against std::filesystem's lexical form: the POSIX
  // rules here must give the same (less the trailing separator).
  for (const char* path : {"/", "/a", "/a/", "a/./b/../c", "/..", "/../a", "a/..", "../a/..", "a//b///c",
                           "./a", "/a/b/../../..", "a/b/../../../c", "/a/./", "//a"}) {
    std::string expected = std::filesystem::path(path).lexically_normal().generic_string();
    while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
    EXPECT_EQ(platform::NormalPath(path, PathStyle::kPosix), expected) << path;
  }
}

TEST(PathText, WindowsRootsAndNormalForms) {
  const struct {
    const char* path;
    const char* normal;
    const char* parent;
    bool absolute;
  } cases[] = {
      {"C:\\Users\\a\\..\\b", "C:/Users/b", "C:/Users", true},
      {"c:/x/", "c:/x", "c:/", true},
      {"C:\\", "C:/", "C:/", true},
      {"C:\\..\\x", "C:/x", "C:/", true},
      {"\\\\?\\C:\\long\\path", "C:/long/path", "C:/long", true},
      {"\\\\?\\UNC\\server\\share\\x", "//server/share/x", "//server/share/", true},
      {"\\\\server\\share\\a\\b", "//server/share/a/b", "//server/share/a", true},
      {"\\\\server\\share", "//server/share/", "//server/share/", true},
      {"\\x", "/x", "/", false},    // the current drive's root
      {"C:x", "C:x", "C:", false},  // the current folder of drive C
      {"a\\.\\b", "a/b", "a", false},
      {"測量\\a", "測量/a", "測量", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::NormalPath(c.path, PathStyle::kWindows), c.normal) << c.path;
    EXPECT_EQ(platform::ParentPath(c.path, PathStyle::kWindows), c.parent) << c.path;
    EXPECT_EQ(platform::IsAbsolutePath(c.path, PathStyle::kWindows), c.absolute) << c.path;
  }
  EXPECT_EQ(platform::JoinPath("C:/data", "../x/./y", PathStyle::kWindows), "C:/x/y");
  // On POSIX a backslash is part of a name, and a drive is a relative name.
  EXPECT_EQ(platform::NormalPath("a\\b/../c", PathStyle::kPosix), "c");
  EXPECT_FALSE(platform::IsAbsolutePath("C:/x", PathStyle::kPosix));
  EXPECT_EQ(platform::ParentPath("/", PathStyle::kPosix), "/");
  EXPECT_EQ(platform::ParentPath("a", PathStyle::kPosix), ".");
}

TEST(PathText, ResolvedFromTheCurrentFolderAsTheSystemDoes) {
  const struct {
    PathStyle style;
    const char* path;
    const char* current;
    const char* resolved;
  } cases[] = {
      {PathStyle::kPosix, "/data", "/home/a", "/data"},
      {PathStyle::kPosix, "data/../x", "/home/a", "/home/a/x"},
      {PathStyle::kPosix, "C:x", "/home/a", "/home/a/C:x"},
      {PathStyle::kWindows, "D:\\data", "C:/Users/a", "D:/data"},
      {PathStyle::kWindows, "data\\x", "C:/Users/a", "C:/Users/a/data/x"},
      // Rooted on the current drive or share, not below the current folder.
      {PathStyle::kWindows, "\\data", "C:/Users/a", "C:/data"},
      {PathStyle::kWindows, "/data/..", "Z:/work", "Z:/"},
      {PathStyle::kWindows, "\\data", "//server/share/a", "//server/share/data"},
      // A drive's current folder: this program's own when it is on that drive (either case).
      {PathStyle::kWindows, "c:data", "C:/Users/a", "C:/Users/a/data"},
      {PathStyle::kWindows, "D:data", "C:/Users/a", "D:/data"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ResolvePath(c.path, c.current, c.style), c.resolved)
        << c.path << " from " << c.current;
  }
}

// What confinement takes for a path below its folder, and the folders it opens on the way.
TEST(PathText, PathsBelowAFolderAndTheirParts) {
  const struct {
    const char* path;
    const char* root;
    std::optional<std::string> below;
  } below_cases[] = {
      {"/data/a/b", "/data", "a/b"},
      {"/data", "/data", ""},
      {"/data/", "/data", ""},
      {"/database/a", "/data", std::nullopt},  // a name that only begins like the folder
      {"/dat", "/data", std::nullopt},
      {"/other", "/data", std::nullopt},
      {"/a", "/", "a"},
      {"C:/x/y", "C:/", "x/y"},
      {"C:/x", "C:/x", ""},
      {"C:/xy", "C:/x", std::nullopt},
      {"//server/share/x", "//server/share/", "x"},
  };
  for (const auto& c : below_cases) EXPECT_EQ(platform::PathBelow(c.path, c.root), c.below) << c.path;

  using Parts = std::vector<std::string>;
  const struct {
    const char* relative;
    std::optional<Parts> parts;
  } part_cases[] = {
      {"", Parts{}},
      {"a", Parts{"a"}},
      {"a/b/c", Parts{"a", "b", "c"}},
      {"./a//b/.", Parts{"a", "b"}},
      {"a/../b", std::nullopt},
      {"..", std::nullopt},
      {"a/..", std::nullopt},
      {"..a/b..", Parts{"..a", "b.."}},
      {"測量/Temp", Parts{"測量", "Temp"}},
  };
  for (const auto& c : part_cases) EXPECT_EQ(platform::DescendingParts(c.relative), c.parts) << c.relative;
}

TEST(SplitWindowsCommandLine, FollowsTheMicrosoftRuntimeRules) {
  const struct {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\s.exe\" x", {"C:\\Program Files\\s.exe", "x"}},
      {"p \"a b\"  \tc", {"p", "a b", "c"}},
      {"p a\\\\b", {"p", "a\\\\b"}},         // backslashes before no quote are themselves
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},     // 3 backslashes and a quote: one, and a quote
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},  // 2 backslashes before a closing quote: one
      {"p \"a\"\"b\"", {"p", "a\"b"}},       // "" inside quotes: a quote
      {"p \"\"", {"p", ""}},                 // an empty argument
      {"p -37586.362 測量", {"p", "-37586.362", "測量"}},
      {"p ", {"p"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SplitWindowsCommandLine(c.line), c.args) << c.line;
}

TEST(WindowsNameProblem, CountsUtf16UnitsNotBytes) {
  EXPECT_EQ(platform::Utf16Units("a測😀"), 4u);  // the emoji is a surrogate pair
  EXPECT_EQ(platform::WindowsNameProblem(std::string(255, 'a')), std::nullopt);
  EXPECT_TRUE(platform::WindowsNameProblem(std::string(256, 'a')).has_value());
  std::string japanese;
  for (int i = 0; i < 255; ++i) japanese += "測";  // 765 bytes, 255 units: NTFS holds it
  EXPECT_EQ(platform::WindowsNameProblem(japanese), std::nullopt);
  EXPECT_TRUE(platform::WindowsNameProblem(japanese + "😀").has_value());
}

}  // namespace
