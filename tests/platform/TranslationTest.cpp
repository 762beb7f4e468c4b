// Tr and SystemErrorText: the catalogue beside the program is read by MoCatalogue and chosen
// from LC_ALL, LC_MESSAGES or LANG as gettext chooses it; the system's error words come in
// the same language.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Translation.h"
#include "support/Files.h"

namespace {

constexpr const char* kProgramFolder = SL_BIN_DIR;

// Sets an environment variable; an empty value clears it (Windows keeps no empty ones).
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

class TranslationTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::support::Exists(SL_BIN_DIR "/locale/ja/LC_MESSAGES/surveyline.mo"))
      GTEST_SKIP() << "no Japanese catalogue beside the program (the build had no msgfmt)";
  }
};

TEST_F(TranslationTest, ChoosesTheLanguageAsGettextDoes) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    bool japanese;
  };
  const Case cases[] = {
      {"", "", "ja_JP.UTF-8", true},
      {"", "ja_JP.eucJP", "C.UTF-8", true},  // the language, whatever the character set
      {"ja", "", "", true},
      {"C", "", "ja_JP.UTF-8", false},  // LC_ALL outranks LANG
      {"", "", "C.UTF-8", false},
      {"", "", "de_DE.UTF-8", false},  // no catalogue: English
      {"", "", "en_US.UTF-8", false},  // English itself
      {"en", "", "ja_JP.UTF-8", false},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    SetVariable("LC_ALL", c.lc_all);
    SetVariable("LC_MESSAGES", c.lc_messages);
    SetVariable("LANG", c.lang);
    platform::StartTranslation(kProgramFolder);
    const std::string text = platform::Tr("warning: {1}");
    EXPECT_EQ(text, c.japanese ? "警告: {1}" : "warning: {1}")
        << c.lc_all << "/" << c.lc_messages << "/" << c.lang;
    EXPECT_STREQ(platform::Tr("a text no catalogue has"), "a text no catalogue has");
  }
  // A folder without catalogues leaves the English text.
  SetVariable("LC_ALL", "");
  SetVariable("LC_MESSAGES", "");
  SetVariable("LANG", "ja_JP.UTF-8");
  platform::StartTranslation("/nonexistent");
  EXPECT_STREQ(platform::Tr("warning: {1}"), "warning: {1}");
}

// The C library loads no locale, so its error words are translated by the catalogue: in
// Japanese under a Japanese locale, the C library's own English otherwise.
TEST_F(TranslationTest, SystemErrorsInTheMessageLanguage) {
  SetVariable("LC_ALL", "");
  SetVariable("LC_MESSAGES", "");
  SetVariable("LANG", "C.UTF-8");
  platform::StartTranslation(kProgramFolder);
  const std::string english = platform::SystemErrorText(ENOENT);
  EXPECT_EQ(english, std::strerror(ENOENT));
  SetVariable("LANG", "ja_JP.UTF-8");
  platform::StartTranslation(kProgramFolder);
  EXPECT_EQ(std::string(platform::SystemErrorText(ENOENT)), "そのようなファイルやディレクトリはありません");
  EXPECT_EQ(std::string(platform::SystemErrorText(ENOSPC)), "デバイスに空き領域がありません");
}

}  // namespace
