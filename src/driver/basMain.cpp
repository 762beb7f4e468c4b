#include "driver/basMain.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "driver/CommandLine.h"
#include "driver/SurveyLine.h"
#include "driver/LayerSchema.h"
#include "driver/UserLayer.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace basMain {

std::string strUser;

namespace {

constexpr std::string_view kTemplateFolder = "/NewData/";

constexpr std::string_view kUsage =
    "usage: surveyline USER START_NAME START_X START_Y END_NAME END_X END_Y\n"
    "  X is the plane northing and Y the plane easting in metres (zone VII); the line is\n"
    "  appended to the layer kobrant in the folder USER beside the program.\n";

void Report(std::string_view text) {
  std::string line = platform::ExecutableName();
  if (line.empty()) line = "surveyline";
  line.append(": ").append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int Main(const std::string& argument_text, const std::string& program_folder) {
  // A bad command line ends the run before anything else.
  const std::vector<std::string> tokens = SplitTokens(argument_text);
  CommandLine command;
  if (const auto error = ParseCommandLine(tokens, command)) {
    Report(*error);
    std::fputs(kUsage.data(), stderr);
    return kExitBadCommandLine;
  }
  strUser = command.user;
  if (program_folder.empty()) {
    Report("cannot tell the program's folder: the system does not give the executable's path");
    return kExitLineNotStored;
  }

  // Everything is computed and checked before any file is touched: a line that cannot be
  // stored leaves the layer as it was.
  const SurveyLine line = ComputeSurveyLine(command, strUser);
  if (!line.failed.empty()) {
    Report("not stored: the " + line.failed + " failed");
    return kExitLineNotStored;
  }

  const DataPlace place{program_folder, program_folder + std::string(kTemplateFolder) + std::string(kLayerName)};
  platform::FileSystem& files = platform::Files();
  if (!files.Confine(place.data_folder)) {
    Report("cannot open the data folder: " + files.LastError());
    return kExitLineNotStored;
  }
  const StoreOutcome outcome = StoreLines(place, strUser, std::span(&line, 1), LayerMode::kReplace);
  if (!outcome.stored) {
    Report("not stored: " + outcome.reason);
    return kExitLineNotStored;
  }
  if (!outcome.reason.empty()) Report("warning: " + outcome.reason);
  return kExitLineStored;
}

int RunProcess(int argc, char** argv) {
  platform::EnsureStandardDescriptors();
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage.data(), stdout);
    return kExitLineStored;
  }
  std::string argument_text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) argument_text.push_back(' ');
    argument_text.append(argv[i]);
  }
  return Main(argument_text, platform::ExecutableFolder());
}

}  // namespace basMain
