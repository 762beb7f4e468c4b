// The store's reason: each step clears it, so a refusal names the file that stopped it and
// a later success leaves none standing.  The lock is held for a store's life, so each Open
// refusal is met by a store of its own.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>

#include "edit/LayerStore.h"
#include "edit/TempPath.h"
#include "support/LayerCheck.h"
#include "support/MessageLog.h"
#include "support/ScratchDir.h"

namespace {

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "NewData");
    test::support::CopyTemplateLayer(dir_ / "NewData");
    std::filesystem::create_directory(data_);
  }
  edit::StorePlace Place() const { return {data_, dir_ / "NewData/kobrant"}; }

  test::support::ScratchDir dir_;
  test::support::MessageLog log_;  // the session's refusal is shown as well
  std::string data_ = dir_ / "data";
};

TEST_F(Store, ASuccessLeavesNoEarlierReason) {
  const std::string work = data_ + "/u";
  const struct {
    const char* what;
    std::function<void()> spoil;  // makes the first Open fail
    std::function<void()> mend;   // lets the second succeed
    const char* reason;           // in the refusal's words
    std::string file;             // the file the refusal names
  } cases[] = {
#ifndef _WIN32  // Windows' reparse points are refused by ReparsePointTest's decision table
      {"the work folder a link", [&] { ASSERT_EQ(symlink(dir_.path().c_str(), work.c_str()), 0); },
       [&] { std::filesystem::remove(work); }, "a symbolic link, not a folder", work + "/"},
#endif
      {"the layer's table a folder", [&] { std::filesystem::create_directories(work + "/kobrant.dbf"); },
       [&] { std::filesystem::remove(work + "/kobrant.dbf"); }, "not an ordinary file",
       work + "/kobrant.dbf"},
  };
  for (const auto& c : cases) {
    c.spoil();
    {
      edit::LayerStore refused(Place(), "u", "kobrant");
      ASSERT_FALSE(refused.Open(edit::StoreMode::kReplace)) << c.what;
      EXPECT_NE(refused.Reason().Message().find(c.reason), std::string::npos)
          << c.what << ": " << refused.Reason();
      EXPECT_EQ(refused.Reason().file(), c.file) << c.what;
    }
    c.mend();
    edit::LayerStore store(Place(), "u", "kobrant");
    ASSERT_TRUE(store.Open(edit::StoreMode::kReplace)) << c.what << ": " << store.Reason();
    EXPECT_TRUE(store.Reason().ok()) << c.what << ": " << store.Reason();
    basMain::strTempPath = store.Names().TempFolder();
    // The template's table gone: the session is refused, naming it; back, the same store
    // begins and commits with no reason left standing.
    std::filesystem::rename(dir_ / "NewData/kobrant.dbf", dir_ / "NewData/aside.dbf");
    ASSERT_FALSE(store.BeginSession()) << c.what;
    EXPECT_EQ(store.Reason().file(), dir_ / "NewData/kobrant.dbf") << c.what << ": " << store.Reason();
    std::filesystem::rename(dir_ / "NewData/aside.dbf", dir_ / "NewData/kobrant.dbf");
    ASSERT_TRUE(store.BeginSession()) << c.what << ": " << store.Reason();
    EXPECT_TRUE(store.Reason().ok()) << c.what << ": " << store.Reason();
    ASSERT_TRUE(store.Commit()) << c.what << ": " << store.Reason();
    EXPECT_TRUE(store.Reason().ok()) << c.what << ": " << store.Reason();
  }
}

}  // namespace
