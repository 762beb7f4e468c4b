// A table is read only up to 4 GiB: no write may leave a larger one, which the next run
// would refuse.  The limit is met with wide rows and a feed that only counts its rows; a
// write budget stands in for the 4 GiB a table that fits would take on disk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/DbfBytes.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "table/clsDbfFile.h"

namespace {

using test::table::FieldSpec;
using test::table::RowSpec;
using test::table::TableLayout;

// 128 text fields of 255 bytes: 32 641 bytes a row, flag included.
constexpr std::size_t kFieldCount = 128;
constexpr std::uint8_t kFieldWidth = 255;
constexpr std::uint64_t kRowBytes = 1 + kFieldCount * kFieldWidth;
// Header, descriptors, terminator and the end-of-file mark.
constexpr std::uint64_t kFixedBytes = 32 + 32 * kFieldCount + 1 + 1;
// The largest table the reader takes, bytes.
constexpr std::uint64_t kReadableBytes = 0xFFFFFFFFULL;
constexpr std::uint64_t kMostRows = (kReadableBytes - kFixedBytes) / kRowBytes;
// Far less than any table of these rows: the write that fits stops here.
constexpr std::size_t kWriteBudgetBytes = std::size_t{1} << 20;

// The real file system, where the bytes of a file being written may total at most a
// budget: the write past it fails, without the bytes ever being held.
class BudgetFileSystem final : public platform::FileSystem {
 public:
  explicit BudgetFileSystem(std::size_t budget_bytes) : budget_bytes_(budget_bytes) {}
  const std::vector<std::string>& CreatedPaths() const { return created_paths_; }

  platform::EntryKind Kind(const std::string& path) override { return os_.Kind(path); }
  bool IsReadOnly(const std::string& path) override { return os_.IsReadOnly(path); }
  std::optional<platform::FileIdentity> Identity(const std::string& path) override {
    return os_.Identity(path);
  }
  std::optional<std::vector<std::string>> ListFolder(const std::string& path) override {
    return os_.ListFolder(path);
  }
  std::optional<platform::FileBuffer> ReadFile(const std::string& path) override {
    return os_.ReadFile(path);
  }
  bool CreateFolder(const std::string& path) override { return os_.CreateFolder(path); }
  std::unique_ptr<platform::NewFile> OpenNewFile(const std::string& path) override {
    created_paths_.push_back(path);
    // The file's bytes may total budget_bytes_; the write past it fails.
    class Budget final : public platform::NewFile {
     public:
      Budget(std::unique_ptr<platform::NewFile> file, std::string path, std::size_t left)
          : file_(std::move(file)), path_(std::move(path)), left_(left) {}
      bool Put(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > left_) return Fail(path_ + ": over the budget");
        left_ -= bytes.size();
        return file_->Put(bytes) || Fail(file_->LastError());
      }
      bool Sync() override { return file_->Sync() || Fail(file_->LastError()); }
      bool Close() override { return file_->Close() || Fail(file_->LastError()); }

     private:
      std::unique_ptr<platform::NewFile> file_;
      std::string path_;
      std::size_t left_;
    };
    std::unique_ptr<platform::NewFile> file = os_.OpenNewFile(path);
    if (!file) {
      FailWith(os_.LastError());
      return nullptr;
    }
    return std::make_unique<Budget>(std::move(file), path, budget_bytes_);
  }
  bool SyncFile(const std::string& path) override { return os_.SyncFile(path); }
  bool RemoveFile(const std::string& path) override { return os_.RemoveFile(path); }
  bool RenameFile(const std::string& from, const std::string& to) override {
    return os_.RenameFile(from, to);
  }
  bool LinkFile(const std::string& existing, const std::string& new_name) override {
    return os_.LinkFile(existing, new_name);
  }
  bool SyncFolder(const std::string& path) override { return os_.SyncFolder(path); }
  std::unique_ptr<platform::FileLock> LockFile(const std::string& path) override {
    return os_.LockFile(path);
  }
  bool Confine(const std::string& root_folder) override { return os_.Confine(root_folder); }

 private:
  platform::OsFileSystem os_;
  std::size_t budget_bytes_;
  std::vector<std::string> created_paths_;
};

// Rows that give no value: the table writes them as blanks.
class CountedRows final : public table::RowFeed {
 public:
  explicit CountedRows(std::size_t count) : count_(count) {}
  std::size_t FedRowCount() const override { return count_; }
  std::span<const std::string_view> RowKeys() const override { return {}; }
  void RowValues(std::size_t, std::span<table::FedValue>) const override {}

 private:
  std::size_t count_;
};

TEST(DbfSizeLimit, WritesThatWouldPassTheReadableSizeAreRefusedFirst) {
  test::support::ScratchDir dir;
  const std::string path = dir / "wide.dbf";
  TableLayout layout;
  for (std::size_t f = 0; f < kFieldCount; ++f)
    layout.fields.push_back({"F" + std::to_string(f), 'C', kFieldWidth, 0});
  const std::uint64_t held_rows = 2;
  for (std::uint64_t r = 0; r < held_rows; ++r) layout.rows.push_back({' ', std::string(kRowBytes - 1, 'x')});
  test::support::WriteBytes(path, test::table::Build(layout));
  const std::vector<std::uint8_t> before = test::support::ReadBytes(path);

  const struct {
    const char* what;
    std::uint64_t more_rows;
    bool refused_for_size;
  } cases[] = {
      {"the last row that fits", kMostRows - held_rows, false},
      {"one row more", kMostRows - held_rows + 1, true},
      {"a count no size holds", ~std::uint64_t{0} / 2, true},
  };
  for (const auto& c : cases) {
    clsDbfFile table;
    ASSERT_TRUE(table.Init(path));
    ASSERT_TRUE(table.FileRead());
    EXPECT_EQ(!table.SizeProblem(c.more_rows).ok(), c.refused_for_size) << c.what;
    BudgetFileSystem files(kWriteBudgetBytes);
    platform::ScopedFileSystem installed(files);
    EXPECT_FALSE(table.FileWriteWith(CountedRows(c.more_rows), false)) << c.what;
    if (c.refused_for_size) {
      EXPECT_NE(table.LastError().Message().find("4 GiB"), std::string::npos)
          << c.what << ": " << table.LastError().Message();
      EXPECT_TRUE(files.CreatedPaths().empty()) << c.what << ": refused before a byte is written";
    } else {
      EXPECT_EQ(table.LastError().Message().find("4 GiB"), std::string::npos)
          << c.what << ": " << table.LastError().Message();
      EXPECT_FALSE(files.CreatedPaths().empty()) << c.what << ": written until the budget ran out";
    }
    EXPECT_EQ(test::support::ReadBytes(path), before) << c.what;
  }
}

}  // namespace
