// The spool: bytes written once come back in order, and a spool that cannot be made says
// why, naming the folder it was to be made in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Spool.h"
#include "support/ScratchDir.h"

namespace {

// The variable that names the folder of temporary files, set for the life of this object.
class ScopedTemporaryFolder {
 public:
#ifdef _WIN32
  static constexpr const char* kVariable = "TMP";
#else
  static constexpr const char* kVariable = "TMPDIR";
#endif
  explicit ScopedTemporaryFolder(const std::string& folder) {
    if (const char* old = std::getenv(kVariable)) previous_ = old;
    setenv(kVariable, folder.c_str(), 1);
  }
  ~ScopedTemporaryFolder() {
    if (previous_) {
      setenv(kVariable, previous_->c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }
  ScopedTemporaryFolder(const ScopedTemporaryFolder&) = delete;
  ScopedTemporaryFolder& operator=(const ScopedTemporaryFolder&) = delete;

 private:
  std::optional<std::string> previous_;
};

TEST(Spool, GivesBackWhatWasWritten) {
  test::support::ScratchDir dir;
  const ScopedTemporaryFolder temporary(dir.path());
  platform::SpoolCreation made = platform::Spool::Create();
  ASSERT_TRUE(made.spool) << made.failure;
  EXPECT_TRUE(made.failure.ok());
  platform::Spool& spool = *made.spool;
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  ASSERT_TRUE(spool.Write(bytes)) << spool.LastError();
  ASSERT_TRUE(spool.Rewind()) << spool.LastError();
  std::vector<std::uint8_t> back(8);
  ASSERT_EQ(spool.Read(back), bytes.size()) << spool.LastError();
  back.resize(bytes.size());
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(spool.Read(back), 0u);
  EXPECT_TRUE(spool.LastError().ok()) << "the end is no failure: " << spool.LastError();
}

TEST(Spool, ACreationThatFailsNamesTheFolder) {
  test::support::ScratchDir dir;
  const std::string missing = dir / "missing";
  const ScopedTemporaryFolder temporary(missing);
  const platform::SpoolCreation made = platform::Spool::Create();
  ASSERT_FALSE(made.spool);
  ASSERT_FALSE(made.failure.ok());
  // The folder as the system gives it back (on Windows with its separators and a final one).
  EXPECT_NE(made.failure.file().find("missing"), std::string::npos) << made.failure;
  EXPECT_EQ(made.failure.Message().rfind(made.failure.file() + ": ", 0), 0u) << made.failure;
}

}  // namespace
