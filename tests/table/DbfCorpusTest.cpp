// Every table (.dbf) of the corpus of real layers, read by the engine and compared with
// pyshp and GDAL told the code page the engine chose: field names, types, widths and
// decimals, the rows and every value.  What the engine refuses and where it still differs
// from a peer is the checked-in table expected_dbf_differences.tsv (file, what, why); the
// test fails on any difference not in it, and on any entry that no longer happens.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/ScratchDir.h"
#include "support/SharedFolder.h"
#include "table/clsDbfFile.h"

namespace {

constexpr const char* kSystemPython = "/usr/bin/python3";

std::string Hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    hex += {kDigits[byte >> 4], kDigits[byte & 0x0F]};
  }
  return hex;
}

// (file, what) -> why, from the checked-in table; lines starting with "#" are comments.
std::map<std::pair<std::string, std::string>, std::string> ExpectedDifferences() {
  std::ifstream in(SL_SOURCE_DIR "/tests/table/expected_dbf_differences.tsv");
  std::map<std::pair<std::string, std::string>, std::string> expected;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file, what, why;
    std::getline(fields, file, '\t');
    std::getline(fields, what, '\t');
    std::getline(fields, why);
    expected[{file, what}] = why;
  }
  return expected;
}

TEST(DbfCorpus, EveryTableReadsAsThePeersReadIt) {
  const std::string corpus = test::support::CorpusFolder();
  if (corpus.empty()) {
    if (test::support::CorpusRequired()) FAIL() << "CI requires the corpus: " << test::support::kCorpusHint;
    GTEST_SKIP() << test::support::kCorpusHint;
  }
  if (test::support::RunCommand(std::string(kSystemPython) + " -c 'import shapefile' 2>/dev/null") != 0) {
    GTEST_SKIP() << "pyshp is not installed";
  }
  std::vector<std::string> tables;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() == ".dbf") tables.push_back(entry.path().string());
  }
  std::sort(tables.begin(), tables.end());
  ASSERT_FALSE(tables.empty()) << corpus;

  // What the engine read, for the comparison script; refusals straight into the result.
  test::support::ScratchDir dir;
  std::ofstream dump(dir / "dump.tsv");
  std::set<std::pair<std::string, std::string>> found;
  std::map<std::pair<std::string, std::string>, std::string> details;
  for (const std::string& path : tables) {
    const std::string name = std::filesystem::path(path).filename().string();
    clsDbfFile table;
    if (!table.Init(path) || !table.FileRead()) {
      EXPECT_EQ(table.LastError().Message().rfind(path + ": ", 0), 0u)
          << "a refusal names the file: " << table.LastError();
      found.insert({name, "refused"});
      details[{name, "refused"}] = table.LastError().Message();
      continue;
    }
    if (!table.Warnings().empty()) {
      found.insert({name, "warning"});
      details[{name, "warning"}] = table.Warnings().front();
    }
    dump << "T\t" << path << '\t' << table.EncodingName() << '\n';
    for (const clsDbfField& field : table.Fields()) {
      dump << "F\t" << Hex(field.FieldName) << '\t' << static_cast<char>(field.FieldType) << '\t'
           << int{field.FieldLength} << '\t' << int{field.SyosuLength} << '\n';
    }
    for (int32_t row = 1; row <= table.RowCount(); ++row) {
      std::string line = "R";
      for (const clsDbfField& field : table.Fields()) {
        const std::optional<std::string> value = table.Value(row, field.FieldName);
        if (!value) {
          line = "R\t-";  // a row deleted in the file
          break;
        }
        line += '\t' + Hex(*value);
      }
      dump << line << '\n';
    }
  }
  dump.close();

  std::string out;
  ASSERT_EQ(test::support::RunCommand("PYTHONIOENCODING=utf-8 " + std::string(kSystemPython) +
                                          " '" SL_SOURCE_DIR "/tests/table/dbf_peer_compare.py' '" +
                                          (dir / "dump.tsv") + "'",
                                      &out),
            0)
      << out;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string file, what, detail;
    std::getline(fields, file, '\t');
    std::getline(fields, what, '\t');
    std::getline(fields, detail);
    found.insert({file, what});
    details[{file, what}] = detail;
  }

  const auto expected = ExpectedDifferences();
  for (const auto& key : found) {
    EXPECT_TRUE(expected.count(key)) << "unexpected difference: " << key.first << '\t' << key.second << '\t'
                                     << details[key];
  }
  for (const auto& [key, why] : expected) {
    EXPECT_TRUE(found.count(key)) << "no longer happens, take it out of the table: " << key.first << '\t'
                                  << key.second << " (" << why << ")";
  }
}

}  // namespace
