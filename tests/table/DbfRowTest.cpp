// Rows from attribute strings: the automatic number, numeric conversion, the key rules
// that differ between Add and Edit, Delete bounds and CurrentRec.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/DbfBytes.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "table/clsDbfFile.h"

namespace {

using test::table::LeftAligned;
using test::table::RightAligned;
using test::table::RowSpec;
using test::table::TableLayout;

// A product row: ID N(10), S_KIJYUN C(20), S_HEIKIN N(16,10), E_KIJYUN C(20),
// E_HEIKIN N(16,10), HENCYO N(12,3), KYUMEN N(12,3), USER C(20).
RowSpec ProductRow(const std::string& id, const std::string& start, const std::string& user,
                   char flag = ' ') {
  return {flag, RightAligned(id, 10) + LeftAligned(start, 20) + RightAligned("1.0000000000", 16) +
                    LeftAligned("B", 20) + RightAligned("2.0000000000", 16) + RightAligned("3.000", 12) +
                    RightAligned("4.000", 12) + LeftAligned(user, 20)};
}

class DbfRows : public ::testing::Test {
 protected:
  void Load(const std::vector<RowSpec>& rows) {
    TableLayout layout;
    layout.fields = test::table::ProductFields();
    layout.rows = rows;
    LoadSpec(layout);
  }
  void LoadSpec(const TableLayout& layout) {
    test::support::WriteBytes(path_, test::table::Build(layout));
    ASSERT_TRUE(table_.Init(path_));
    ASSERT_TRUE(table_.FileRead());
  }
  std::optional<std::string> Value(int32_t row, const std::string& field) const {
    return table_.Value(row, field);
  }

  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "kobrant.dbf";
  clsDbfFile table_;
};

TEST_F(DbfRows, AutomaticNumber) {
  struct NumberCase {
    const char* what;
    std::vector<RowSpec> rows;
    std::string expected;  // the new row's ID
  };
  const std::vector<NumberCase> cases = {
      {"padded 41 gives 42", {ProductRow("7", "A", "u"), ProductRow("41", "A", "u")}, "        42"},
      {"first row of an empty table", {}, "         1"},
      {"text that is not a number", {ProductRow("abc", "A", "u")}, "         1"},
      {"the last row's number, whatever the order",
       {ProductRow("99", "A", "u"), ProductRow("5", "A", "u")},
       "         6"},
      {"decimals are kept", {ProductRow("2.5", "A", "u")}, "       3.5"},
      // A last number that is blank or text would count from 1 again: the highest goes on.
      {"blank last number goes on from the highest",
       {ProductRow("7", "A", "u"), ProductRow("41", "A", "u"), ProductRow("", "A", "u")},
       "        42"},
      {"text last number goes on from the highest",
       {ProductRow("41", "A", "u"), ProductRow("-3", "A", "u"), ProductRow("12a", "A", "u")},
       "        42"},
      {"highest passes over blank and text rows",
       {ProductRow("x", "A", "u"), ProductRow("9", "A", "u"), ProductRow("", "A", "u")},
       "        10"},
  };
  for (const NumberCase& c : cases) {
    Load(c.rows);
    ASSERT_TRUE(table_.Add("USER=x")) << c.what;
    const int32_t added = table_.RowCount();
    EXPECT_EQ(added, static_cast<int32_t>(c.rows.size()) + 1) << c.what;
    EXPECT_EQ(table_.Header()->RecordCount, added) << c.what;
    EXPECT_EQ(Value(added, "ID"), c.expected) << c.what;
  }
}

TEST_F(DbfRows, NextAutomaticNumberSaysWhyThereIsNone) {
  const struct {
    const char* what;
    std::vector<RowSpec> rows;
    const char* reason;
  } cases[] = {
      {"too large for its field",
       {ProductRow("9999999999", "A", "u")},
       "automatic number 10000000000 does not fit"},
      {"last row deleted in the file",
       {ProductRow("1", "A", "u"), ProductRow("2", "A", "u", '*')},
       "no number"},
  };
  for (const auto& c : cases) {
    Load(c.rows);
    platform::Status reason;
    EXPECT_EQ(table_.NextAutomaticNumber(&reason), std::nullopt) << c.what;
    EXPECT_NE(reason.Message().find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
  Load({ProductRow("5", "A", "u"), ProductRow(" ", "A", "u")});
  EXPECT_EQ(table_.NextAutomaticNumber(), 6) << "what Add gives";
}

TEST_F(DbfRows, NumberIsGivenAgainAfterDeletingTheLastRow) {
  Load({ProductRow("1", "A", "u"), ProductRow("2", "A", "u")});
  ASSERT_TRUE(table_.Add(""));  // an empty string: just the number
  EXPECT_EQ(Value(3, "ID"), "         3");
  EXPECT_EQ(Value(3, "USER"), std::nullopt);
  ASSERT_TRUE(table_.Delete(3));
  ASSERT_TRUE(table_.Add(""));
  EXPECT_EQ(Value(3, "ID"), "         3");
}

TEST_F(DbfRows, AddFailsWithoutANumberToFollow) {
  Load({ProductRow("1", "A", "u"), ProductRow("2", "A", "u", '*')});  // last row deleted: empty
  EXPECT_FALSE(table_.Add("USER=x"));
  EXPECT_EQ(table_.RowCount(), 2);
  EXPECT_TRUE(table_.Add("USER=x", true)) << "no number needed";
  EXPECT_EQ(Value(3, "ID"), std::nullopt);
  EXPECT_EQ(Value(3, "USER"), "x");

  clsDbfFile unloaded;
  EXPECT_FALSE(unloaded.Add("USER=x"));
  EXPECT_FALSE(unloaded.Edit("USER=x", 1, false));
  EXPECT_FALSE(unloaded.Delete(1));
  EXPECT_EQ(unloaded.CurrentRec("USER", "x"), 0);
}

TEST_F(DbfRows, AddItems) {
  struct ItemCase {
    const char* what;
    std::string attr;
    std::string field;
    std::optional<std::string> expected;
  };
  const std::vector<ItemCase> cases = {
      {"character value as given", "S_KIJYUN=山田 ", "S_KIJYUN", "山田 "},
      {"key case ignored", "s_kijyun=A", "S_KIJYUN", "A"},
      {"first of two items counts", "S_KIJYUN=A\ts_kijyun=B", "S_KIJYUN", "A"},
      {"a blank before the key names no field", " USER=u", "USER", std::nullopt},
      {"two = change nothing", "USER=a=b", "USER", std::nullopt},
      {"no = changes nothing", "USER", "USER", std::nullopt},
      {"empty items between tabs", "\t\tUSER=u\t", "USER", "u"},
      {"empty character value", "USER=", "USER", ""},
      {"empty numeric value", "HENCYO=", "HENCYO", "       0.000"},
      {"numeric rounded and right-aligned", "HENCYO=12.3456", "HENCYO", "      12.346"},
      {"not a number gives 0", "HENCYO=abc", "HENCYO", "       0.000"},
      {"numeric overflow cut on the right", "HENCYO=123456789012.5", "HENCYO", "123456789012"},
      {"ten decimals", "S_HEIKIN=1.25", "S_HEIKIN", "    1.2500000000"},
      {"negative", "KYUMEN=-0.0005", "KYUMEN", "      -0.001"},
      {"the number field keeps the automatic number", "ID=77", "ID", "         2"},
  };
  for (const ItemCase& c : cases) {
    Load({ProductRow("1", "A", "u")});
    ASSERT_TRUE(table_.Add(c.attr)) << c.what;
    EXPECT_EQ(Value(2, c.field), c.expected) << c.what;
  }
}

TEST_F(DbfRows, AddWithTheNumberOffStoresTheIdItem) {
  Load({ProductRow("1", "A", "u")});
  ASSERT_TRUE(table_.Add("ID=77\tUSER=v", true));
  EXPECT_EQ(Value(2, "ID"), "        77");
  EXPECT_EQ(Value(2, "USER"), "v");
}

// A number whose sign and integer digits do not fit its field would be stored 10, 100...
// times too small if cut: Add and Edit refuse it, change nothing, and say why.  A cut that
// drops decimals only is kept.
TEST_F(DbfRows, NumbersWhoseIntegerDigitsDoNotFitAreRefused) {
  struct FitCase {
    const char* what;
    std::string last_id;  // the ID of the table's one row
    std::string attr;
    std::string reason;  // after the path; empty: accepted
  };
  const std::vector<FitCase> cases = {
      {"integer digits beyond the width", "1", "HENCYO=1234567890123.456",
       ": row 2: field HENCYO (N 12.3): value 1234567890123.456 does not fit"},
      {"the sign counts", "1", "KYUMEN=-123456789012",
       ": row 2: field KYUMEN (N 12.3): value -123456789012 does not fit"},
      {"beyond double range saturates and does not fit", "1", "HENCYO=1e999",
       ": row 2: field HENCYO (N 12.3): value 1e999 does not fit"},
      {"automatic number wider than the field", "9999999999", "USER=x",
       ": row 2: field ID (N 10): automatic number 10000000000 does not fit"},
      {"only decimals cut: kept", "1", "HENCYO=123456789012.5", ""},
      {"the point itself cut: kept", "1", "HENCYO=12345678901.25", ""},
      {"a negative that just fits: kept", "1", "KYUMEN=-12345678901", ""},
  };
  for (const FitCase& c : cases) {
    Load({ProductRow(c.last_id, "A", "u")});
    const bool added = table_.Add(c.attr);
    EXPECT_EQ(added, c.reason.empty()) << c.what;
    EXPECT_EQ(table_.LastError().Message(), c.reason.empty() ? "" : path_ + c.reason) << c.what;
    EXPECT_EQ(table_.RowCount(), added ? 2 : 1) << c.what;
    if (c.reason.empty() || c.attr == "USER=x") continue;
    // Edit refuses the same value and keeps the row as it was.
    EXPECT_FALSE(table_.Edit(c.attr, 1, false)) << c.what;
    EXPECT_NE(table_.LastError().Message().find(": row 1: field "), std::string::npos)
        << table_.LastError().Message();
    EXPECT_EQ(Value(1, "USER"), LeftAligned("u", 20)) << c.what;
  }
  Load({ProductRow("1", "A", "u")});
  ASSERT_TRUE(table_.Add("HENCYO=123456789012.5\tKYUMEN=12345678901.25"));
  EXPECT_EQ(Value(2, "HENCYO"), "123456789012");
  EXPECT_EQ(Value(2, "KYUMEN"), "12345678901.");
}

TEST_F(DbfRows, EditReplacesTheRowWhole) {
  Load({ProductRow("  41", "A", "u"), ProductRow("42", "B", "w"), ProductRow("43", "C", "z")});
  ASSERT_TRUE(table_.Edit(" user =new", 2, false));
  EXPECT_EQ(table_.RowCount(), 3);
  EXPECT_EQ(table_.Header()->RecordCount, 3);
  EXPECT_EQ(Value(2, "USER"), "new");
  EXPECT_EQ(Value(2, "ID"), "        42");  // kept as it stands
  EXPECT_EQ(Value(2, "S_KIJYUN"), std::nullopt) << "unnamed fields are blanked";
  EXPECT_EQ(Value(3, "S_KIJYUN"), LeftAligned("C", 20));
  EXPECT_EQ(Value(1, "USER"), LeftAligned("u", 20));

  ASSERT_TRUE(table_.Edit("USER=n\tHENCYO=5", 3, true));
  EXPECT_EQ(Value(3, "ID"), std::nullopt) << "number switched off";
  EXPECT_EQ(Value(3, "HENCYO"), "       5.000");

  ASSERT_TRUE(table_.Edit("ID=9", 1, true));
  EXPECT_EQ(Value(1, "ID"), "         9");
}

TEST_F(DbfRows, EditRightAlignsTheKeptNumberInCharacters) {
  TableLayout layout;
  layout.fields = {{"ID", 'C', 6, 0}, {"NAME", 'C', 4, 0}};
  layout.rows = {{' ', "ab" + test::table::kYamadaSjis + "xxxx"}};
  LoadSpec(layout);
  // A character first field set with the number off can hold any length.
  ASSERT_TRUE(table_.Add("ID=abcdefghij\tNAME=x", true));
  ASSERT_TRUE(table_.Edit("NAME=q", 2, false));
  EXPECT_EQ(Value(2, "ID"), "abcdef") << "leftmost characters of a longer text";
  ASSERT_TRUE(table_.Edit("NAME=q", 1, false));
  EXPECT_EQ(Value(1, "ID"), "  ab山田") << "four characters, six bytes, aligned in six characters";
}

TEST_F(DbfRows, EditFailures) {
  struct EditCase {
    const char* what;
    std::string attr;
    int32_t index;
    bool not_id;
  };
  const std::vector<EditCase> cases = {
      {"empty string", "", 1, false},
      {"index 0", "USER=x", 0, false},
      {"index past the end", "USER=x", 4, false},
      {"negative index", "USER=x", -1, false},
      {"a field named twice", "S_KIJYUN=A\ts_kijyun=B", 1, false},
      {"a field named twice after trimming", "USER=A\t USER =B", 1, false},
      {"the kept number named", "ID=5", 1, false},
      {"deleted row has no number", "USER=x", 3, true},
  };
  for (const EditCase& c : cases) {
    Load({ProductRow("1", "A", "u"), ProductRow("2", "B", "v"), ProductRow("3", "C", "w", '*')});
    EXPECT_FALSE(table_.Edit(c.attr, c.index, c.not_id)) << c.what;
    EXPECT_EQ(Value(1, "USER"), LeftAligned("u", 20)) << c.what;
    EXPECT_EQ(table_.RowCount(), 3) << c.what;
  }
  Load({});
  EXPECT_FALSE(table_.Edit("USER=x", 1, false)) << "no rows";
}

TEST_F(DbfRows, DeleteBounds) {
  Load({ProductRow("1", "A", "u"), ProductRow("2", "B", "v"), ProductRow("3", "C", "w")});
  EXPECT_FALSE(table_.Delete(0));
  EXPECT_FALSE(table_.Delete(4));
  EXPECT_FALSE(table_.Delete(-1));
  EXPECT_EQ(table_.RowCount(), 3);
  ASSERT_TRUE(table_.Delete(2));
  EXPECT_EQ(table_.RowCount(), 2);
  EXPECT_EQ(table_.Header()->RecordCount, 2);
  EXPECT_EQ(Value(2, "S_KIJYUN"), LeftAligned("C", 20)) << "later rows move up";
  ASSERT_TRUE(table_.Delete(1));
  ASSERT_TRUE(table_.Delete(1));
  EXPECT_FALSE(table_.Delete(1));
  EXPECT_EQ(table_.RowCount(), 0);
}

TEST_F(DbfRows, CurrentRec) {
  Load({ProductRow("1", "A", "u"), ProductRow("2", "Kita", "v"), ProductRow("3", "B", "w", '*'),
        ProductRow("4", "Minami", "x")});
  EXPECT_EQ(table_.CurrentRec("S_KIJYUN", "Kita"), 2) << "stored value padded with blanks";
  EXPECT_EQ(table_.CurrentRec("s_kijyun", "  Kita "), 2) << "key case and blanks around the value";
  EXPECT_EQ(table_.CurrentRec("S_KIJYUN", "kita"), 0) << "value case counts";
  EXPECT_EQ(table_.CurrentRec("S_KIJYUN", "Minami"), 0) << "stops at the deleted row";
  EXPECT_EQ(table_.CurrentRec("ID", "1"), 1);
  EXPECT_EQ(table_.CurrentRec("S_KIJYUN", ""), 0);
  EXPECT_EQ(table_.CurrentRec("", "A"), 0);
  EXPECT_EQ(table_.CurrentRec("NOFIELD", "A"), 0);

  Load({ProductRow("1", "A", "u")});
  ASSERT_TRUE(table_.Add("USER=late"));  // no S_KIJYUN
  ASSERT_TRUE(table_.Add("S_KIJYUN=Z"));
  EXPECT_EQ(table_.CurrentRec("S_KIJYUN", "Z"), 0) << "stops at a row without the value";
  EXPECT_EQ(table_.CurrentRec("USER", "late"), 2);
}

TEST_F(DbfRows, ManyEditsKeepValuesIntact) {
  // Replaced text is reclaimed now and then; the values must survive it.
  Load({ProductRow("1", "A", "u"), ProductRow("2", "B", "v")});
  const std::string long_value(2000, 'q');
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(table_.Edit("USER=" + long_value + std::to_string(i), 1 + i % 2, false));
  }
  EXPECT_EQ(Value(1, "USER"), long_value + "1998");
  EXPECT_EQ(Value(2, "USER"), long_value + "1999");
  EXPECT_EQ(Value(2, "ID"), "         2");
}

}  // namespace

namespace {

// Each public call clears the reason: a success after a failure leaves none, and a failure
// about a row names it beside the words.
TEST_F(DbfRows, ASuccessLeavesNoEarlierReason) {
  Load({ProductRow("1", "A", "u"), ProductRow("2", "B", "u")});
  using Call = std::function<bool()>;
  const struct {
    const char* what;
    Call fail;
    Call succeed;
    std::optional<std::int64_t> row;
  } cases[] = {
      {"edit of a missing row, then an add", [&] { return table_.Edit("S_KIJYUN=C", 9, false); },
       [&] { return table_.Add("S_KIJYUN=C"); }, 9},
      {"field given twice, then an edit", [&] { return table_.Edit("ID=5\tID=6", 1, true); },
       [&] { return table_.Edit("S_KIJYUN=D", 1, false); }, 1},
      {"delete of a missing row, then a find", [&] { return table_.Delete(0); },
       [&] { return table_.CurrentRec("S_KIJYUN", "B") == 2; }, 0},
      {"empty attributes, then a write", [&] { return table_.Edit("", 1, false); },
       [&] { return table_.FileWrite(); }, std::nullopt},
      {"bind of a missing file, then a read", [&] { return table_.Init(dir_ / "missing.dbf"); },
       [&] { return table_.Init(path_) && table_.FileRead(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.fail()) << c.what;
    EXPECT_FALSE(table_.LastError().ok()) << c.what;
    EXPECT_EQ(table_.LastError().record(), c.row) << c.what << ": " << table_.LastError();
    ASSERT_TRUE(c.succeed()) << c.what << ": " << table_.LastError();
    EXPECT_TRUE(table_.LastError().ok()) << c.what << ": " << table_.LastError();
  }
}

}  // namespace
