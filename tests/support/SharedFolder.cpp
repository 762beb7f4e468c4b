#include "support/SharedFolder.h"

#include <cstdlib>
#include <filesystem>

namespace test::support {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool Hidden() { return Set("SURVEYLINE_HIDE_SHARED"); }

}  // namespace

std::string CorpusFolder() {
  if (Hidden()) return {};
  const std::string folder = Set("SURVEYLINE_CORPUS") ? std::getenv("SURVEYLINE_CORPUS")
                                                      : SL_SOURCE_DIR "/../shared/corpus/shapefiles";
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? folder : std::string{};
}

bool CorpusRequired() { return Set("SURVEYLINE_REQUIRE_CORPUS") && !Hidden(); }

}  // namespace test::support
