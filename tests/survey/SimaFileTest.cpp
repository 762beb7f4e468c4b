/*
 * Tests the SIMA reader: text holding points (A01), blocks (D00, its B01 vertices, D99) and header
 * records goes into ReadSimaRecords, and the two helpers flatten its points, blocks, errors and
 * warnings into strings so each case compares whole strings. The first test covers line endings,
 * padding, blank lines, a byte-order mark and unknown record types. It reads each case twice, once
 * keeping points and once handing them to a callback, and checks CountSimaPoints against the kept
 * count. The second test checks the line and field each error names, and the third checks how
 * LooksLikeSima judges a text by its opening record.
 */
#include <gtest/gtest.h>

#include <string>

#include "survey/SimaFile.h"

namespace {

using namespace std::string_literals;
using survey::ReadSimaRecords;
using survey::SimaRecords;

// "LINE FIELD: what" a problem, one a line.
std::string Problems(const std::vector<survey::SimaProblem>& problems) {
  std::string all;
  // Every problem ends in a newline, so an empty list gives "", the value each clean case expects.
  for (const auto& p : problems) all += std::to_string(p.line) + " " + p.field + ": " + p.what + "\n";
  return all;
}

// "number|name|x|y|h@line" a point, then "D number|name@line: v1|name@line v2..." a block.
std::string Records(const SimaRecords& records) {
  std::string all;
  // All points come before any block whatever their order in the file; std::to_string prints six
  // decimals, so -100.5 becomes "-100.500000", and a point without H prints "-".
  for (const auto& p : records.points) {
    all += std::string(p.number) + "|" + std::string(p.name) + "|" + std::to_string(p.northing_m) + "|" +
           std::to_string(p.easting_m) + "|" + (p.height_m ? std::to_string(*p.height_m) : "-") + "@" +
           std::to_string(p.line) + "\n";
  }
  for (const auto& b : records.blocks) {
    all += "D " + std::string(b.number) + "|" + std::string(b.name) + "@" + std::to_string(b.line) + ":";
    for (const auto& v : b.vertices)
      all += " " + std::string(v.number) + "|" + std::string(v.name) + "@" + std::to_string(v.line);
    all += "\n";
  }
  return all;
}

TEST(ReadSimaRecords, ReadsPointsAndBlocksAsInstrumentsWriteThem) {
  const struct {
    const char* what;
    std::string text;
    std::string records;
    std::string warnings;
  } cases[] = {
      {"CR LF, header records skipped silently, H empty and given",
       "G00,01,job,\r\nZ00,coords,\r\nA00,\r\nA01,1,T1,-100.5,200.25,12.5,\r\nA01,2,T2,1,2,,\r\nA99,\r\n",
       "1|T1|-100.500000|200.250000|12.500000@4\n2|T2|1.000000|2.000000|-@5\n", ""},
      {"LF, padded fields trimmed, no trailing comma, no H field",
       "A00,\nA01, 7 ,  P 7  , 1.0 ,\t2.0\n A99 \n", "7|P 7|1.000000|2.000000|-@2\n", ""},
      {"an empty name is kept empty (the number names the point)", "A01,3,,1,2,\n",
       "3||1.000000|2.000000|-@1\n", ""},
      {"blocks with and without names, blank lines between records",
       "A01,1,a,0,0,\nD00,1,lot 1,1,\nB01,1,a,\n\nB01,2,,\nD99,\nD00,2,\nB01,3,c,\nD99,\n",
       "1|a|0.000000|0.000000|-@1\nD 1|lot 1@2: 1|a@3 2|@5\nD 2|@7: 3|c@8\n", ""},
      {"an unknown type is one warning naming its first line", "C00,1,x,\nA01,1,a,0,0,\nC00,2,y,\nF00,\n",
       "1|a|0.000000|0.000000|-@2\n",
       "1 C00: records of this type are skipped (the first is on this line)\n"
       "4 F00: records of this type are skipped (the first is on this line)\n"},
      {"a UTF-8 byte-order mark before the first record",
       "\xEF\xBB\xBF"
       "A01,1,a,3,4,\n",
       "1|a|3.000000|4.000000|-@1\n", ""},
  };
  // Each case is checked three ways: the errors, which must stay empty, the records, and the
  // warnings; an unknown type gives one warning per type at its first line, however often it
  // recurs.
  for (const auto& c : cases) {
    const SimaRecords records = ReadSimaRecords(c.text);
    EXPECT_EQ(Problems(records.errors), "") << c.what;
    EXPECT_EQ(Records(records), c.records) << c.what;
    EXPECT_EQ(Problems(records.warnings), c.warnings) << c.what;
    // Handed over as read, the points are the same ones, in order, and none is kept.
    SimaRecords handed;
    // With a callback the reader passes each point out as it reads it instead of storing it, which
    // is why read.points must stay empty.
    SimaRecords read =
        ReadSimaRecords(c.text, [&](const survey::SimaPoint& p) { handed.points.push_back(p); });
    EXPECT_TRUE(read.points.empty()) << c.what;
    // The blocks are still kept by the reader, so they are moved in beside the handed points and
    // the same Records string can be compared.
    handed.blocks = std::move(read.blocks);
    EXPECT_EQ(Records(handed), c.records) << c.what;
    EXPECT_EQ(Problems(read.warnings), c.warnings) << c.what;
    // CountSimaPoints must agree with the number of points a full read keeps.
    EXPECT_EQ(survey::CountSimaPoints(c.text), records.points.size()) << c.what;
  }
}

TEST(ReadSimaRecords, NamesTheLineOfEveryBadRecord) {
  const struct {
    const char* what;
    std::string text;
    std::string errors;
  } cases[] = {
      {"a NUL byte", "A01,1,a,0,0,\nA01,2,b\0,0,0,\n"s,
       "2 record: holds a NUL byte: this is no SIMA text file\n"},
      {"an over-long line", "A01,1,a,0,0,\n" + std::string(survey::kSimaMaxLineBytes + 1, 'x') + "\n",
       "2 record: is longer than 4096 bytes: this is no SIMA record\n"},
      {"D00 without D99 at the end", "D00,1,a,\nB01,1,a,\n", "1 D00: block \"1\" has no D99\n"},
      {"D00 without D99 before the next D00", "D00,1,a,\nB01,1,a,\nD00,2,b,\nB01,1,a,\nD99,\n",
       "1 D00: block \"1\" has no D99\n"},
      {"B01 outside a block", "A01,1,a,0,0,\nB01,1,a,\n",
       "2 B01: a vertex outside a block (no D00 before it)\n"},
      {"D99 without D00", "D99,\n", "1 D99: the end of a block that was not begun (no D00 before it)\n"},
      {"A01 with too few fields", "A01,1,a,0,\n", "1 A01: too few fields: the record holds 4, 5 needed\n"},
      {"B01 with too few fields", "D00,1,\nB01,\nD99,\n",
       "2 B01: too few fields: the record holds 1, 2 needed\n"},
      {"D00 with too few fields", "D00\n", "1 D00: too few fields: the record holds 1, 2 needed\n"},
      {"B01 without a number", "D00,1,\nB01,,a,\nD99,\n",
       "2 B01 number: empty: a vertex names its point by number\n"},
      {"a coordinate that is no number", "A01,1,a,1e,0,\nA01,2,b,0,0x1,\nA01,3,c,0,0,h,\n",
       "1 A01 X: \"1e\" is not a number\n2 A01 Y: \"0x1\" is not a number\n3 A01 H: \"h\" is not a number\n"},
      {"a number beyond the range of doubles", "A01,1,a,1e999,0,\n", "1 A01 X: \"1e999\" is not a number\n"},
      {"a point with neither number nor name", "A01,,,0,0,\n",
       "1 A01 number: empty, and so is the name: the point cannot be named\n"},
  };
  // Only the errors are compared; a bad number includes forms strtod-like parsers might take, such
  // as "0x1", and "1e999", whose value overflows a double.
  for (const auto& c : cases) {
    const SimaRecords records = ReadSimaRecords(c.text);
    EXPECT_EQ(Problems(records.errors), c.errors) << c.what;
  }
}

TEST(LooksLikeSima, TellsByTheFirstRecord) {
  EXPECT_TRUE(survey::LooksLikeSima("G00,01,job,\r\n"));
  // A byte-order mark, a blank line and leading blanks before the first record do not stop it
  // being recognised.
  EXPECT_TRUE(survey::LooksLikeSima("\xEF\xBB\xBF\r\n  Z00,x,\n"));
  EXPECT_TRUE(survey::LooksLikeSima("A00,\nA01,1,a,0,0,\n"));
  EXPECT_FALSE(survey::LooksLikeSima("A01,1,a,0,0,\n"));  // a point list may name a point A01
  // G00 on the second line does not count, since the first record here is a column heading.
  EXPECT_FALSE(survey::LooksLikeSima("NAME,X,Y\nG00,1,2\n"));
  EXPECT_FALSE(survey::LooksLikeSima(""));
}

}  // namespace
