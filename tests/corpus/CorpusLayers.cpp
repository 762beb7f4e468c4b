#include "corpus/CorpusLayers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace test::corpus {

std::vector<std::string> Layers(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == extension) names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::map<std::string, std::string>> Expected() {
  std::map<std::string, std::map<std::string, std::string>> table;
  std::ifstream in(SL_SOURCE_DIR "/tests/corpus/expected_refusals.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    table[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
  }
  return table;
}

}  // namespace test::corpus
