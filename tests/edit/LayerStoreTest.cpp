// The store's reason: each step clears it, so a refusal names the file that stopped it and
// a later success leaves none standing.  The lock is held for a store's life, so each Open
// refusal is met by a store of its own.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>

#include "common/PointCollection.h"
#include "edit/LayerStore.h"
#include "edit/TempPath.h"
#include "edit/TemplateFiles.h"
#include "support/Files.h"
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

// The run checks the template once and makes every user's layer from the bytes it checked:
// a template changed or gone since then changes nothing of what a session stores.
TEST_F(Store, ASessionOnTheTemplateStoresTheBytesTheRunChecked) {
  const std::string base = dir_ / "NewData/kobrant";
  test::support::WriteBytes(base + ".prj", {'G', 'E', 'O'});
  test::support::WriteBytes(base + ".cpg", {'9', '3', '2'});
  const std::shared_ptr<const edit::TemplateFiles> kept = edit::ReadTemplateFiles(base);
  ASSERT_NE(kept, nullptr);
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"another layer in its place",
       [&] {
         test::support::CopyTemplateLayer(dir_ / "NewData", "kobrant", 5);
         test::support::WriteBytes(base + ".prj", {'p'});
         test::support::WriteBytes(base + ".cpg", {'8', '6', '6'});
       }},
      {"its files gone",
       [&] {
         for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) std::filesystem::remove(base + ext);
       }},
  };
  // A session that ends without writing its change commits the template as it was read.
  {
    std::filesystem::remove_all(data_ + "/u");
    cases[0].change();
    edit::LayerStore store({data_, base, kept}, "u", "kobrant");
    ASSERT_TRUE(store.Open(edit::StoreMode::kReplace)) << store.Reason();
    basMain::strTempPath = store.Names().TempFolder();
    ASSERT_TRUE(store.BeginSession()) << store.Reason();
    const PointCollection line{{137.0, 36.0}, {137.001, 36.002}};
    ASSERT_TRUE(store.Session().AddLine(&line, "S_KIJYUN=A")) << store.Session().LastError();
    ASSERT_TRUE(store.Session().EndEdit(false)) << store.Session().LastError();
    for (std::size_t i = 0; i < kept->layer.size(); ++i) {
      EXPECT_EQ(test::support::ReadBytes(data_ + "/u/kobrant" + std::string(edit::kLayerExtensions[i])),
                kept->layer[i])
          << edit::kLayerExtensions[i];
    }
  }
  for (const auto& c : cases) {
    std::filesystem::remove_all(data_ + "/u");
    c.change();
    edit::LayerStore store({data_, base, kept}, "u", "kobrant");
    ASSERT_TRUE(store.Open(edit::StoreMode::kReplace)) << c.what << ": " << store.Reason();
    basMain::strTempPath = store.Names().TempFolder();
    ASSERT_TRUE(store.BeginSession()) << c.what << ": " << store.Reason();
    const PointCollection line{{137.0, 36.0}, {137.001, 36.002}};
    ASSERT_TRUE(store.Session().AddLine(&line, "S_KIJYUN=A"))
        << c.what << ": " << store.Session().LastError();
    ASSERT_TRUE(store.Commit()) << c.what << ": " << store.Reason();
    const std::string layer = data_ + "/u/kobrant";
    // A polyline layer of the template's table, with the template's companions.
    EXPECT_EQ(test::support::ReadBytes(layer + ".shp").at(32), 3) << c.what;
    EXPECT_EQ(test::support::ReadBytes(layer + ".shx").at(32), 3) << c.what;
    const std::vector<std::uint8_t>& dbf = kept->layer[2];
    EXPECT_TRUE(
        std::equal(dbf.begin() + 32, dbf.end() - 1, test::support::ReadBytes(layer + ".dbf").begin() + 32))
        << c.what;
    EXPECT_EQ(test::support::ReadBytes(layer + ".prj"), std::vector<std::uint8_t>({'G', 'E', 'O'})) << c.what;
    EXPECT_EQ(test::support::ReadBytes(layer + ".cpg"), std::vector<std::uint8_t>({'9', '3', '2'})) << c.what;
  }
}

}  // namespace
