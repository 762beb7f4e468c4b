#include "driver/basMain.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "driver/CommandLine.h"
#include "driver/SurveyLine.h"
#include "driver/TemplateRefresh.h"
#include "edit/TempPath.h"
#include "edit/clsEdit.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/RunLock.h"

namespace basMain {

std::string strUser;

namespace {

constexpr std::string_view kLayerName = "kobrant";
constexpr std::string_view kTemplateFolder = "/NewData/";
// Companions copied after the layer so GIS programs know the coordinate system and encoding.
constexpr std::array<std::string_view, 2> kCompanionExtensions = {".prj", ".cpg"};

constexpr std::string_view kUsage =
    "usage: surveyline USER START_NAME START_X START_Y END_NAME END_X END_Y\n"
    "  X is the plane northing and Y the plane easting in metres (zone VII); the line is\n"
    "  appended to the layer kobrant in the folder USER beside the program.\n";

void Report(std::string_view text) {
  std::string line = platform::ExecutableName();
  line.append(": ").append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int Main(const std::string& argument_text, const std::string& program_folder) {
  // Strict part: a bad command line or missing folders end the run before anything else.
  const std::vector<std::string> tokens = SplitTokens(argument_text);
  CommandLine command;
  if (const auto error = ParseCommandLine(tokens, command)) {
    Report(*error);
    std::fputs(kUsage.data(), stderr);
    return kExitBadCommandLine;
  }
  strUser = command.user;

  // Runs for the same user wait for each other from here to the end of the process.
  const platform::RunLock lock(program_folder + "/." + strUser + ".lock");
  if (!lock.held()) {
    Report("cannot lock the work folder of user \"" + strUser + "\"");
    return kExitLineNotStored;
  }

  platform::FileSystem& files = platform::Files();
  const std::string work_folder = program_folder + "/" + strUser + "/";
  if (!files.FolderExists(work_folder)) {
    if (!files.CreateFolder(work_folder) || !files.CreateFolder(work_folder + "Temp/")) {
      Report("cannot create the work folder " + work_folder);
      return kExitLineNotStored;
    }
  }

  // Lenient part: a failing step is skipped and the run goes on.  The layer is replaced by
  // the template as one unit; when that cannot be done the old layer stays whole and the
  // line is not stored (appending it to the old layer would be a wrong result).
  const std::string layer = work_folder + std::string(kLayerName);
  const std::string template_layer = program_folder + std::string(kTemplateFolder) + std::string(kLayerName);
  const bool refreshed = RefreshLayerFromTemplate(template_layer, layer);
  for (const std::string_view ext : kCompanionExtensions) {
    files.CopyFile(template_layer + std::string(ext), layer + std::string(ext));
  }
  strTempPath = program_folder + "/" + strUser + "/Temp/";

  const SurveyLine line = ComputeSurveyLine(command, strUser);
  if (!line.failed.empty()) {
    // Storing the line with the numbers of a failed computation would be a wrong result.
    Report("not stored: the " + line.failed + " failed");
    return kExitLineNotStored;
  }

  if (!refreshed) {
    Report("not stored: the layer " + layer + " could not be refreshed from the template " + template_layer);
    return kExitLineNotStored;
  }

  clsEdit edit;
  if (!edit.BeginEdit(std::string(kLayerName), work_folder)) {
    Report("not stored: the layer " + layer + " could not be opened for editing");
    return kExitLineNotStored;
  }
  const bool added = edit.AddLine(&line.geographic, line.attributes);
  const bool written = edit.EndEdit(true);
  if (!added) {
    Report("not stored: the line could not be added to " + layer);
    return kExitLineNotStored;
  }
  if (!written) {
    Report("not stored: the layer " + layer + " could not be written");
    return kExitLineNotStored;
  }
  return kExitLineStored;
}

int RunProcess(int argc, char** argv) {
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
