#include "driver/basMain.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/NumberText.h"
#include "driver/BatchCompute.h"
#include "driver/ConversionMessages.h"
#include "driver/DataFolder.h"
#include "driver/LayerCheck.h"
#include "driver/LayerPicture.h"
#include "driver/LayerSchema.h"
#include "driver/LineReport.h"
#include "driver/LineRows.h"
#include "driver/Options.h"
#include "driver/PointNameClash.h"
#include "driver/ReportOutput.h"
#include "driver/RunLines.h"
#include "driver/ShownText.h"
#include "driver/SurveyInput.h"
#include "driver/SurveyLine.h"
#include "driver/UserLayer.h"
#include "platform/FileSystem.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "survey/PlaneToGeographic.h"

namespace basMain {

std::string strUser;

namespace {

std::string ProgramName() {
  std::string name = platform::ExecutableName();
  return name.empty() ? std::string("surveyline") : name;
}

void Report(std::string_view text) {
  std::string line = ProgramName();
  line.append(": ").append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void Print(std::string_view text, std::FILE* stream) { std::fwrite(text.data(), 1, text.size(), stream); }

// The lines of one user, in input order, as indexes into the run's lines.
struct UserBatch {
  std::string user;
  std::vector<std::size_t> lines;
};

// Users in the order first seen; a survey of many users costs one lookup a line.
std::vector<UserBatch> GroupByUser(const RunLines& lines) {
  std::vector<UserBatch> batches;
  std::unordered_map<std::string_view, std::size_t> batch_of_user;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    const std::string_view user = lines.User(i);
    const auto [found, is_new] = batch_of_user.try_emplace(user, batches.size());
    if (is_new) batches.push_back(UserBatch{std::string(user), {}});
    batches[found->second].lines.push_back(i);
  }
  return batches;
}

// At most this many warnings of one kind for one user; one more line counts the rest.
constexpr std::size_t kMaxWarningsOfAKind = 20;
constexpr double kMetresPerKilometre = 1000.0;

void ReportRest(std::size_t total, std::string_view what) {
  if (total <= kMaxWarningsOfAKind) return;
  Report("warning: " + std::to_string(total - kMaxWarningsOfAKind) + " more " + std::string(what));
}

// Points of one name given apart in the lines of one user: told, then stored as given.
void TellPointClashes(const RunLines& lines, const UserBatch& batch) {
  const PointClashes clashes = FindPointClashes(
      batch.lines.size(), [&](std::size_t k) { return lines.Line(batch.lines[k]); }, kMaxWarningsOfAKind);
  for (const PointClash& clash : clashes.first) {
    std::string text = "warning: " + lines.Where(batch.lines[clash.line]);
    text.append(clash.at_end ? "end" : "start").append(" point \"").append(clash.name).append("\" lies ");
    text.append(numtext::FormatFixed(clash.distance_m, 3)).append(" m from the point of that name ");
    if (clash.first_line == clash.line) {
      text.append("at the start of the line");
    } else {
      std::string first = lines.Where(batch.lines[clash.first_line]);
      first.resize(first.size() - 2);  // without ": "
      text.append("in ").append(first);
    }
    Report(text + "; one name should be one point");
  }
  ReportRest(clashes.count, "points of user \"" + batch.user + "\" lie apart from the point of their name");
}

// Lines appended far outside the layer's box: most likely surveyed in another zone.
void TellDistantLines(const RunLines& lines, const UserBatch& batch, const StoreOutcome& outcome,
                      std::int32_t zone) {
  const std::vector<DistantLine>& distant = outcome.distant_lines;
  for (std::size_t d = 0; d < distant.size() && d < kMaxWarningsOfAKind; ++d) {
    Report("warning: " + lines.Where(batch.lines[distant[d].line]) + "the line lies " +
           numtext::FormatFixed(distant[d].distance_m / kMetresPerKilometre, 0) +
           " km outside the bounding box of the layer it was added to; check --zone (zone " +
           std::to_string(zone) + " was used)");
  }
  ReportRest(distant.size(), "lines of user \"" + batch.user + "\" lie more than " +
                                 numtext::FormatFixed(kDistantLineThresholdM / kMetresPerKilometre, 0) +
                                 " km outside their layer");
}

// The conversion's own message, shown as the conversion always has.
void ShowConversionFailures(const SurveyLine& line) {
  for (const LinePoint* point : {&line.start, &line.end}) {
    if (point->fault) {
      platform::ShowMessage(survey::ConversionFailureMessage(survey::SurveyError(*point->fault)),
                            ProgramName(), platform::MessageIcon::kNone);
    }
  }
}

// The survey lines the run is asked to store, or the exit status of a bad command line or
// input.
std::optional<int> GatherLines(const Options& options, std::optional<RunLines>& out) {
  // A FIFO with no writer, or a terminal, waits: said at once rather than a silent hang.
  GatheredLines gathered = GatherRunLines(options, [](const std::string& notice) { Report(notice); });
  for (const std::string& warning : gathered.warnings) Report("warning: " + warning);
  if (!gathered.errors.empty()) {
    for (const std::string& error : gathered.errors) Report(error);
    return kExitBadCommandLine;
  }
  out = std::move(gathered.lines);
  return std::nullopt;
}

}  // namespace

int Run(std::span<const std::string> args, const std::string& program_folder) {
  // A bad command line ends the run before anything else.
  const std::optional<std::string> zone_variable = platform::EnvironmentVariable(kZoneVariable);
  const ParsedOptions parsed = ParseOptions(args, zone_variable);
  if (!parsed.errors.empty()) {
    for (const std::string& error : parsed.errors) Report(error);
    Print(kUsageText, stderr);
    return kExitBadCommandLine;
  }
  const Options& options = parsed.options;
  if (options.help) {
    Print(kHelpText, stdout);
    return kExitLineStored;
  }
  if (options.version) {
    std::string text(VersionText());
    text.push_back('\n');
    Print(text, stdout);
    return kExitLineStored;
  }
  for (const std::string& warning : parsed.warnings) Report("warning: " + warning);

  // Every line is read before any file is touched, and a user's lines are computed and
  // checked before any file of the user is: a line that cannot be stored leaves its user's
  // layer as it was.
  platform::Files().Confine(std::string());
  std::optional<RunLines> gathered;
  if (const std::optional<int> status = GatherLines(options, gathered)) return *status;
  const RunLines& lines = *gathered;
  if (program_folder.empty()) {
    Report("cannot tell the program's folder: the system does not give the executable's path");
    return kExitLineNotStored;
  }
  DataFolderSettings settings = ProcessDataFolderSettings(options.data_dir);
  settings.executable_folder = program_folder;
  const DataFolderChoice choice = ChooseDataFolder(settings);
  if (!choice.folder) {
    Report(choice.reason);
    return kExitLineNotStored;
  }
  // A damaged template ends the run before anything is created.
  if (const std::optional<std::string> problem = CheckLayerFiles(choice.folder->template_base)) {
    Report("not stored: cannot use the template: " + *problem);
    return kExitLineNotStored;
  }
  platform::FileSystem& files = platform::Files();
  // The data folder and its parents; the lock folder is the user's run's to make.  Another
  // run may make the same folders at the same moment, which is no failure.
  for (const std::string& folder : MissingFolders(*choice.folder)) {
    if (folder == choice.folder->lock_folder) continue;
    if (!files.CreateFolder(folder) && !files.FolderExists(folder)) {
      Report("cannot create the data folder: " + files.LastError());
      return kExitLineNotStored;
    }
    const std::size_t slash = folder.find_last_of('/');
    files.SyncFolder(slash == 0 ? std::string("/") : folder.substr(0, slash));
  }
  const DataPlace place{choice.folder->path, choice.folder->template_base, /*template_checked=*/true};
  if (!files.Confine(place.data_folder)) {
    Report("cannot open the data folder: " + files.LastError());
    return kExitLineNotStored;
  }

  int status = kExitLineStored;
  std::string report;
  ReportOutput report_output(stdout, !platform::StandardOutputWasClosed());
  std::vector<std::string> stored_users;  // for the message when the report is lost
  const LayerMode mode = options.append ? LayerMode::kAppend : LayerMode::kReplace;
  SurveyLine line;  // a line computed again, to tell about it or for its report
  // Computes line i again to tell about it, with the conversion's own message.
  const auto compute = [&](std::size_t i) -> const SurveyLine& {
    ComputeSurveyLine(lines.Line(i), options.zone, line);
    for (const LinePoint* point : {&line.start, &line.end}) ShowNoConvergence(point->passes);
    return line;
  };
  std::vector<StoredLine> kept;      // what the lines of the user at hand store
  std::vector<std::size_t> to_tell;  // those of them with something to tell, from 0
  for (const UserBatch& batch : GroupByUser(lines)) {
    strUser = batch.user;
    // A failed line stores nothing of its user's lines; the other users go on.  Every line
    // is told about before any file of its user is touched.
    std::string failure;
    // Before the batch is computed: its sort then costs no memory beside the lines kept.
    TellPointClashes(lines, batch);
    ComputeBatch(
        batch.lines.size(), [&](std::size_t k) { return lines.Line(batch.lines[k]); }, options.zone, kept,
        to_tell);
    for (const std::size_t k : to_tell) {
      const std::size_t i = batch.lines[k];
      compute(i);
      if (!HasSomethingToTell(line)) continue;
      const std::string where = lines.Where(i);
      ShowConversionFailures(line);
      for (const std::string& warning : line.warnings)
        Report(std::string("warning: ").append(where).append(warning));
      for (const std::string& problem : line.failures) {
        Report(std::string("not stored: ").append(where).append(problem));
        if (failure.empty()) failure = where + problem;
      }
    }
    StoreOutcome outcome;
    outcome.layer_path = place.data_folder + "/" + batch.user + "/" + std::string(kLayerName) + ".shp";
    if (failure.empty()) {
      outcome = StoreLines(place, batch.user, LineRows(batch.user, kept), mode);
      if (!outcome.stored) {
        Report("not stored: " + outcome.reason);
        failure = outcome.reason;
      } else if (!outcome.reason.empty()) {
        Report("warning: " + outcome.reason);
      }
      if (outcome.stored) TellDistantLines(lines, batch, outcome, options.zone);
      if (outcome.stored && options.svg_dir) {
        const std::string layer_base = outcome.layer_path.substr(0, outcome.layer_path.size() - 4);
        if (const auto problem =
                WriteLayerPicture(layer_base, *options.svg_dir + "/" + batch.user + ".svg", options.zone)) {
          Report("the lines are stored, but their picture could not be written: " + *problem);
          status = kExitLineNotStored;
        }
      }
    } else {
      failure.insert(0, "not stored: a line of this user failed: ");
    }
    // The user's folders are done with: a batch of many users must not hold a descriptor
    // for each of them until the end.
    files.ReleaseFolders();
    if (!failure.empty()) status = kExitLineNotStored;
    if (failure.empty()) stored_users.push_back(batch.user);

    // A report that cannot be written stops being built; the storing goes on.
    if (options.report == ReportFormat::kNone || report_output.failed()) continue;
    for (std::size_t k = 0; k < batch.lines.size(); ++k) {
      const bool stored = failure.empty();
      const LineOutcome line_outcome{
          batch.user, outcome.layer_path,
          stored ? std::optional<std::int64_t>(outcome.first_id + static_cast<std::int64_t>(k))
                 : std::nullopt,
          stored, stored ? std::string_view() : std::string_view(failure)};
      // Told about already: computed again for its figures only.
      ComputeSurveyLine(lines.Line(batch.lines[k]), options.zone, line);
      if (options.report == ReportFormat::kJson) {
        AppendJsonLine(line, line_outcome, report);
      } else {
        AppendTextReport(line, line_outcome, report);
      }
    }
    report_output.Write(report);
    report.clear();
  }
  if (report_output.failed()) {
    // The lines are where the user expects them; only what the run says of them is lost, and
    // running again with --append would store them twice: say which are stored.
    std::string stored;
    for (const std::string& user : stored_users) {
      stored.append(stored.empty() ? "" : ", ").append(ShownText(user));
    }
    Report("the report could not be written to the standard output (" + report_output.reason() + "); " +
           (stored.empty() ? std::string("no user's lines were stored")
                           : (stored_users.size() == 1 ? "the lines of user " : "the lines of users ") +
                                 stored + " are stored: do not record them again"));
    status = kExitLineNotStored;
  }
  return status;
}

int Main(const std::string& argument_text, const std::string& program_folder) {
  const std::string whole_line[] = {argument_text};
  return Run(whole_line, program_folder);
}

int RunProcess(int argc, char** argv) {
  platform::EnsureStandardDescriptors();
  platform::IgnoreBrokenPipe();
  return Run(platform::ProgramArguments(argc, argv), platform::ExecutableFolder());
}

}  // namespace basMain
