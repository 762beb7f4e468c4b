#pragma once
// The real-world corpus for the corpus tests: where it is, which layers it holds, and the
// checked-in table of expected refusals and remaining differences (expected_refusals.tsv:
// layer, what, why).  Shared by the geometry test here and a table test beside it.

#include <map>
#include <string>
#include <vector>

namespace test::corpus {

// SURVEYLINE_CORPUS, or ../shared/corpus/shapefiles from the project root; empty when the
// folder is missing.
std::string Folder();
// True when a missing corpus must fail the run (CI is set) rather than skip.
bool Required();
// Base names (no extension) of the files with the given extension, sorted.
std::vector<std::string> Layers(const std::string& folder, const std::string& extension);
// layer -> what -> why, from expected_refusals.tsv.
std::map<std::string, std::map<std::string, std::string>> Expected();

}  // namespace test::corpus
