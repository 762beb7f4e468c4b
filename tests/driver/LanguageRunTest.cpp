// The program speaks the language the locale asks for: Japanese under ja_JP.UTF-8 (LANG,
// LC_MESSAGES or LC_ALL), English otherwise, from the catalogue beside the program.  The
// numbers it writes are the same bytes under every locale, a German one included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/SurveyLine.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "survey/AreaOfUse.h"

namespace {

using test::support::RunCommand;
using test::support::ScratchDir;
using test::support::ShellQuoted;

// The seven arguments are a user, then a start name with its two coordinates, then an end name
// with its two, matching "7 arguments expected (USER first)".
const std::vector<std::string> kLine = {"a",     "4B241",      "-66636.019", "-37586.362",
                                        "4B242", "-66645.173", "-37534.481"};

// What one run wrote.
struct Output {
  // Stays -1 until RunCommand reports a status.
  int status = -1;
  std::string out;
  std::string err;
};

class LanguageRunTest : public testing::Test {
 protected:
  // The locales are made once for the whole suite: localedef takes a few seconds each.
  static void SetUpTestSuite() {
    // The folder is made before any check that can skip, so TearDownTestSuite has one object to
    // delete whichever path was taken. A static pointer keeps it alive across every test of the
    // suite.
    locales_ = new ScratchDir();
    // Setting skip_reason_ here makes each test's SetUp skip, instead of every test failing.
    if (!test::support::HaveTool("localedef")) {
      skip_reason_ = "localedef not found (the locales package)";
      return;
    }
    for (const char* locale : {"ja_JP", "de_DE"}) {
      const std::string made = locales_->path() + "/" + locale + ".UTF-8";
      // Statuses 0 and 1 both count as made. The output is named like "ja_JP.UTF-8" in the folder
      // that LOCPATH later points at.
      if (RunCommand("localedef -i " + std::string(locale) + " -f UTF-8 " + ShellQuoted(made) +
                     " >/dev/null 2>&1") > 1) {  // 1: made, with warnings
        skip_reason_ = std::string("localedef cannot make ") + locale + ".UTF-8 (the locales package)";
        return;
      }
    }
    // This is checked only after both locales were made. A missing catalogue skips the suite
    // rather than letting the Japanese cases fail.
    if (!test::support::Exists(SL_BIN_DIR "/locale/ja/LC_MESSAGES/surveyline.mo"))
      skip_reason_ = "no Japanese catalogue beside the program (the build had no msgfmt)";
  }
  static void TearDownTestSuite() {
    delete locales_;
    locales_ = nullptr;
  }
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
  }

  // Runs program with exactly the environment given (and PATH, HOME, the scratch LOCPATH).
  Output Run(const std::string& environment, const std::vector<std::string>& args,
             const std::string& program = SL_BIN_DIR "/surveyline") {
    // env -i drops the caller's locale variables, so only the words in environment choose the
    // language. environment is pasted unquoted so it can hold several NAME=value words, or none at
    // all.
    std::string command = "env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(data_.path()) +
                          " LOCPATH=" + ShellQuoted(locales_->path()) + " " + environment + " " +
                          ShellQuoted(program);
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    // Standard error goes to a file in this test's folder, and standard output comes back through
    // RunCommand's out argument.
    const std::string err_file = data_ / "stderr.txt";
    Output output;
    output.status = RunCommand(command + " 2>" + ShellQuoted(err_file), &output.out);
    const std::vector<std::uint8_t> err = test::support::ReadBytes(err_file);
    output.err.assign(err.begin(), err.end());
    return output;
  }
  std::vector<std::string> WithDataDir(std::vector<std::string> args) {
    // --data-dir goes first so every run writes under this test's own scratch folder.
    args.insert(args.begin(), {"--data-dir", data_ / "data"});
    return args;
  }

  static ScratchDir* locales_;
  static std::string skip_reason_;
  ScratchDir data_;
};

ScratchDir* LanguageRunTest::locales_ = nullptr;
std::string LanguageRunTest::skip_reason_;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every number of a text, in order: what must not change with the language.
std::vector<std::string> Numbers(const std::string& text) {
  // A number is any run of digits, '.', '-' and ',' that holds at least one digit. For example, "X
  // -66636.019, Y" gives "-66636.019,", while a lone "-" is dropped.
  std::vector<std::string> numbers;
  std::string current;
  // The extra space closes a run that reaches the end of the text.
  for (const char c : text + " ") {
    // The comma is kept inside a number, so a decimal comma would show up as a different number
    // and not as two numbers.
    if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == ',') {
      current.push_back(c);
    } else if (!current.empty()) {
      if (current.find_first_of("0123456789") != std::string::npos) numbers.push_back(current);
      current.clear();
    }
  }
  return numbers;
}

TEST_F(LanguageRunTest, JapaneseLocaleGivesJapaneseHelpAndMessagesEnglishOtherwise) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    bool on_stdout;
    const char* japanese;  // a phrase of the Japanese text
    const char* english;   // the same place in English
  };
  const std::string bad_input = data_ / "legs.csv";
  // A single line whose seventh field is "4x", so the error is expected on END_Y.
  test::support::WriteBytes(bad_input,
                            {'a', ',', 'A', ',', '1', ',', '2', ',', 'B', ',', '3', ',', '4', 'x', '\n'});
  // The default zone is put into the translated text as into the English.
  const std::string zone = std::to_string(basMain::kDefaultZone);
  // Both zone phrases are built from kDefaultZone, so the cases follow whatever the default zone
  // is.
  const std::string numeral = survey::ZoneNumeral(basMain::kDefaultZone);
  const std::string japanese_zone = "なければ " + zone + " (第" + numeral + "系))";
  const std::string english_zone = "else " + zone + ", zone " + numeral + ")";
  const Case cases[] = {
      {"--help", {"--help"}, 0, true, "使い方: surveyline [オプション]", "usage: surveyline [OPTION]"},
      {"--help's default zone", {"--help"}, 0, true, japanese_zone.c_str(), english_zone.c_str()},
      {"--help's options",
       {"--help"},
       0,
       true,
       "(緯度・経度、縮尺係数、方向角、",
       "(latitude/longitude, scale factors,"},
      {"a short command line",
       {"a", "b", "1"},
       2,
       false,
       "引数は 7 個必要です (先頭は USER) が、3 個でした",
       "7 arguments expected (USER first), 3 given"},
      {"the usage after it",
       {"a", "b", "1"},
       2,
       false,
       "オプションは 'surveyline --help' で確認できます",
       "Try 'surveyline --help' for the options."},
      {"an unknown option",
       {"--zonee", "9"},
       2,
       false,
       "不明なオプション '--zonee'",
       "unknown option '--zonee'"},
      {"a bad input line",
       {"--input", bad_input},
       2,
       false,
       "END_Y: \"4x\" は数値ではありません",
       "END_Y: \"4x\" is not a number"},
  };
  for (const Case& c : cases) {
    // Japanese is asked for in three ways: LANG alone, LC_MESSAGES over a C LANG, and LC_ALL.
    for (const char* environment :
         {"LANG=ja_JP.UTF-8", "LANG=C.UTF-8 LC_MESSAGES=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"}) {
      const Output output = Run(environment, WithDataDir(c.args));
      EXPECT_EQ(output.status, c.status) << c.what << " under " << environment;
      EXPECT_TRUE(Has(c.on_stdout ? output.out : output.err, c.japanese))
          << c.what << " under " << environment << ":\n"
          << output.out << output.err;
    }
    // LC_ALL outranks LANG, as everywhere; C.UTF-8 and a locale without a catalogue are English.
    for (const char* environment :
         {"LANG=C.UTF-8", "LANG=de_DE.UTF-8", "LANG=ja_JP.UTF-8 LC_ALL=C.UTF-8", ""}) {
      // The empty environment leaves only PATH, HOME and LOCPATH set.
      const Output output = Run(environment, WithDataDir(c.args));
      EXPECT_EQ(output.status, c.status) << c.what << " under " << environment;
      EXPECT_TRUE(Has(c.on_stdout ? output.out : output.err, c.english))
          << c.what << " under '" << environment << "':\n"
          << output.out << output.err;
    }
  }
}

TEST_F(LanguageRunTest, PrintSpeaksJapaneseWithTheSameNumbersUnderEveryLocale) {
  std::vector<std::string> args = {"--print"};
  args.insert(args.end(), kLine.begin(), kLine.end());
  const Output english = Run("LANG=C.UTF-8", WithDataDir(args));
  const Output japanese = Run("LANG=ja_JP.UTF-8", WithDataDir(args));
  // LC_ALL sets the numeric category too, which is what would turn a decimal point into a comma.
  const Output german = Run("LC_ALL=de_DE.UTF-8", WithDataDir(args));
  ASSERT_EQ(english.status, 0) << english.err;
  ASSERT_EQ(japanese.status, 0) << japanese.err;
  ASSERT_EQ(german.status, 0) << german.err;
  for (const char* term : {"測線 4B241 -> 4B242", "始点 4B241", "終点 4B242", "緯度", "経度", "真北方向角",
                           "縮尺係数", "方向角", "辺長", "球面距離", "として記録しました"}) {
    EXPECT_TRUE(Has(japanese.out, term)) << term << " in:\n" << japanese.out;
  }
  // Pins one known value so that equality with the German output cannot pass on two empty or
  // broken outputs.
  EXPECT_TRUE(Has(english.out, "true north angle 0.2396956449 (0°14'22.904\")")) << english.out;
  // A German locale writes its decimal mark as a comma; the program's numbers keep the point.
  EXPECT_EQ(german.out, english.out);
  EXPECT_FALSE(Has(german.out, "0,2396956449")) << german.out;
  const std::vector<std::string> numbers = Numbers(english.out);
  // At least 20 numbers are required so the comparison with the Japanese output checks real
  // content.
  EXPECT_GE(numbers.size(), 20U);
  EXPECT_EQ(Numbers(japanese.out), numbers) << japanese.out;
}

TEST_F(LanguageRunTest, JsonIsTheSameBytesUnderEveryLocale) {
  std::vector<std::string> args = {"--json"};
  args.insert(args.end(), kLine.begin(), kLine.end());
  const Output english = Run("LANG=C.UTF-8", WithDataDir(args));
  ASSERT_EQ(english.status, 0) << english.err;
  EXPECT_TRUE(Has(english.out, "\"scale_factor\":")) << english.out;
  // Only the bytes on standard output are compared against the English run.
  for (const char* environment : {"LANG=ja_JP.UTF-8", "LC_ALL=de_DE.UTF-8"}) {
    EXPECT_EQ(Run(environment, WithDataDir(args)).out, english.out) << environment;
  }
}

TEST_F(LanguageRunTest, CopiedProgramFolderFindsItsCatalogue) {
  ScratchDir copy;
  // The run uses the copy's program, so the catalogue must be found beside that copy, not under
  // SL_BIN_DIR.
  ASSERT_TRUE(test::support::CopyProgramTo(copy.path()));
  const Output output = Run("LANG=ja_JP.UTF-8", {"--help"}, copy / "surveyline");
  EXPECT_EQ(output.status, 0);
  EXPECT_TRUE(Has(output.out, "使い方")) << output.out;
}

TEST_F(LanguageRunTest, TheConversionsFixedMessageIsTheSameInBothLanguages) {
  // A point far outside every zone: the conversion's own message, word for word, whatever
  // the locale; only the line's own failure around it is translated.
  const std::vector<std::string> far = {"a", "S", "1e300", "0", "E", "1", "1"};
  // The conversion fails at this northing, and both runs must end with the same status.
  const Output english = Run("LANG=C.UTF-8", WithDataDir(far));
  const Output japanese = Run("LANG=ja_JP.UTF-8", WithDataDir(far));
  EXPECT_EQ(english.status, japanese.status);
  std::string fixed;
  // Lines are picked by Japanese phrases even in the English run, because the conversion's message
  // is the same text in every locale.
  for (std::size_t at = 0; at < english.err.size();) {
    const std::size_t end = english.err.find('\n', at);
    const std::string line = english.err.substr(at, end - at);
    if (Has(line, "収束しません") || Has(line, "計算は行いません")) fixed += line + "\n";
    // The last line may have no newline. Then end is npos, substr takes the rest and the loop
    // stops.
    at = end == std::string::npos ? english.err.size() : end + 1;
  }
  // Without this, an empty fixed would be found in any text and the check below would pass
  // vacuously.
  ASSERT_FALSE(fixed.empty()) << english.err;
  EXPECT_TRUE(Has(japanese.err, fixed)) << japanese.err;
  // The line's own failure around the fixed message is the translated part.
  EXPECT_TRUE(Has(japanese.err, "記録しませんでした")) << japanese.err;
}

}  // namespace
