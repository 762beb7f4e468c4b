#pragma once
// The real-world corpus for the corpus tests (found by support/SharedFolder.h): which layers it holds, and
// the checked-in table of expected refusals and remaining differences (expected_refusals.tsv: layer, what,
// why).  Shared by the geometry test here and a table test beside it.

#include <map>
#include <string>
#include <vector>

namespace test::corpus {

// Base names (no extension) of the files with the given extension, sorted.
std::vector<std::string> Layers(const std::string& folder, const std::string& extension);
// layer -> what -> why, from expected_refusals.tsv.
std::map<std::string, std::map<std::string, std::string>> Expected();

}  // namespace test::corpus
