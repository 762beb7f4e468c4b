#pragma once
// Where the tests find the optional real-world corpus kept beside the project
// (../shared/corpus/shapefiles, or SURVEYLINE_CORPUS).  A fresh clone has none: the tests that
// read it skip with kCorpusHint.  SURVEYLINE_HIDE_SHARED=1 makes them see it absent, so CI can
// prove the suite passes as a newcomer's clone runs it.

#include <string>

namespace test::support {

// The corpus folder, or "" when it is absent or hidden.
std::string CorpusFolder();
// True when a missing corpus must fail the run rather than skip: only when
// SURVEYLINE_REQUIRE_CORPUS is set (and the corpus is not hidden), so a clone with nothing
// beside it passes its own tests, under CI=true too.
bool CorpusRequired();

inline constexpr const char* kCorpusHint =
    "the real-world corpus is not here: put it at ../shared/corpus/shapefiles beside the project "
    "or set SURVEYLINE_CORPUS to its folder";

}  // namespace test::support
