// Outside readers and writers of dBASE tables as oracles: what we write must read right in
// GDAL, Python shapefile and shapelib, and what shapelib writes must read right in ours.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/DbfBytes.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "table/clsDbfFile.h"

namespace {

using test::table::TableLayout;

constexpr const char* kSystemPython = "/usr/bin/python3";

class DbfPeers : public ::testing::Test {
 protected:
  // The product's empty table (language driver 0x13: code page 932) with two rows added.
  void SetUp() override {
    TableLayout layout;
    layout.fields = test::table::ProductFields();
    test::support::WriteBytes(path_, test::table::Build(layout));
    ASSERT_TRUE(table_.Init(path_));
    ASSERT_TRUE(table_.FileRead());
    ASSERT_TRUE(
        table_.Add("S_KIJYUN=山田\tS_HEIKIN=12.3456789\tE_KIJYUN=髙﨑\tE_HEIKIN=-0.5\tHENCYO=123.4567\t"
                   "KYUMEN=99.9999\tUSER=①～"));
    ASSERT_TRUE(table_.Add("S_KIJYUN=P1\tE_KIJYUN=P2\tUSER=taro"));
    ASSERT_TRUE(table_.FileWrite());
  }

  test::support::ScratchDir dir_;
  std::string path_ = dir_ / "kobrant.dbf";
  clsDbfFile table_;
};

TEST_F(DbfPeers, GdalReadsJapaneseValuesThroughTheLanguageDriver) {
  if (!test::support::HaveTool("ogrinfo")) GTEST_SKIP() << "GDAL ogrinfo is not installed";
  std::string out;
  ASSERT_EQ(test::support::RunCommand("ogrinfo -ro -al '" + path_ + "' 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("Feature Count: 2"), std::string::npos) << out;
  EXPECT_NE(out.find("S_KIJYUN (String) = 山田"), std::string::npos) << out;
  EXPECT_NE(out.find("E_KIJYUN (String) = 髙﨑"), std::string::npos) << out;
  EXPECT_NE(out.find("USER (String) = ①～"), std::string::npos) << out;
  EXPECT_NE(out.find("S_HEIKIN (Real) = 12.3456789000"), std::string::npos) << out;
  EXPECT_NE(out.find("HENCYO (Real) = 123.457"), std::string::npos) << out;
  EXPECT_NE(out.find("KYUMEN (Real) = (null)"), std::string::npos) << "blank numeric field: " << out;
  EXPECT_NE(out.find("ID (Integer64) = 2"), std::string::npos) << out;
}

TEST_F(DbfPeers, PythonShapefileReadsJapaneseValuesInCodePage932) {
  if (!test::support::Exists(kSystemPython) ||
      test::support::RunCommand(std::string(kSystemPython) + " -c 'import shapefile' 2>/dev/null") != 0) {
    GTEST_SKIP() << "Python shapefile (pyshp) is not installed for " << kSystemPython;
  }
  const std::string script = dir_ / "read.py";
  test::support::WriteBytes(script, [] {
    const std::string text =
        "import sys, shapefile\n"
        "r = shapefile.Reader(dbf=open(sys.argv[1], 'rb'), encoding='cp932')\n"
        "print(len(r.fields) - 1)\n"
        "for rec in r.records():\n"
        "    print('|'.join(str(v) for v in rec))\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }());
  std::string out;
  ASSERT_EQ(test::support::RunCommand("PYTHONIOENCODING=utf-8 " + std::string(kSystemPython) + " '" + script +
                                          "' '" + path_ + "' 2>&1",
                                      &out),
            0)
      << out;
  EXPECT_EQ(out,
            "8\n"
            "1|山田|12.3456789|髙﨑|-0.5|123.457|100.0|①～\n"
            "2|P1|None|P2|None|None|None|taro\n");
}

TEST_F(DbfPeers, ShapelibDumpsTheFieldsAndValues) {
  if (!test::support::HaveTool("dbfdump")) GTEST_SKIP() << "shapelib dbfdump is not installed";
  std::string raw;
  ASSERT_EQ(test::support::RunCommand("dbfdump -m '" + path_ + "' 2>&1", &raw), 0) << raw;
  // dbfdump pads with runs of blanks and prints the code page 932 bytes as they are.
  std::string out;
  for (char c : raw) {
    if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
  }
  EXPECT_NE(out.find("Record: 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("Record: 2"), std::string::npos) << "two rows only (from 0): " << out;
  EXPECT_NE(out.find("S_KIJYUN: " + test::table::kYamadaSjis + " \n"), std::string::npos) << out;
  EXPECT_NE(out.find("USER: " + test::table::kCircledOneSjis + test::table::kWaveSjis + " \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("S_KIJYUN: P1 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("HENCYO: 123.457\n"), std::string::npos) << out;
  std::string header;
  ASSERT_EQ(test::support::RunCommand("dbfdump -h '" + path_ + "' 2>&1", &header), 0) << header;
  int fields = 0;
  for (std::size_t at = header.find("Field "); at != std::string::npos; at = header.find("Field ", at + 1))
    ++fields;
  EXPECT_EQ(fields, 8) << header;
}

TEST_F(DbfPeers, TableWrittenByShapelibReadsInOurs) {
  if (!test::support::HaveTool("dbfcreate") || !test::support::HaveTool("dbfadd")) {
    GTEST_SKIP() << "shapelib dbfcreate/dbfadd are not installed";
  }
  const std::string other = dir_ / "other.dbf";
  ASSERT_EQ(test::support::RunCommand("cd '" + dir_.path() +
                                      "' && dbfcreate other.dbf -n ID 10 0 -s NAME 20 -n KYUMEN 12 3 && "
                                      "dbfadd other.dbf 41 'abc def' 1.5 && dbfadd other.dbf -3 x 2.25 2>&1"),
            0);
  clsDbfFile table;
  ASSERT_TRUE(table.Init(other));
  ASSERT_TRUE(table.FileRead());
  ASSERT_EQ(table.Fields().size(), 3u);
  EXPECT_EQ(table.Fields()[2].SyosuLength, 3);
  ASSERT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.Value(1, "ID"), "        41");
  EXPECT_EQ(table.Value(1, "NAME"), "abc def             ");
  EXPECT_EQ(table.Value(2, "KYUMEN"), "       2.250");
  ASSERT_TRUE(table.Add("NAME=new\tKYUMEN=7"));
  EXPECT_EQ(table.Value(3, "ID"), "        -2");
  EXPECT_EQ(table.CurrentRec("NAME", "abc def"), 1);
}

}  // namespace
