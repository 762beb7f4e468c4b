#include "driver/basMain.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/MessageText.h"
#include "common/NumberText.h"
#include "driver/BatchCompute.h"
#include "driver/ConversionMessages.h"
#include "driver/DataFolder.h"
#include "driver/KeptLines.h"
#include "driver/LayerCheck.h"
#include "driver/LayerPicture.h"
#include "driver/LayerSchema.h"
#include "driver/LineReport.h"
#include "driver/LineRows.h"
#include "driver/Options.h"
#include "driver/PointNameClash.h"
#include "driver/ProgressRows.h"
#include "driver/ReportOutput.h"
#include "driver/RunLines.h"
#include "driver/RunProgress.h"
#include "driver/ShownText.h"
#include "driver/StepLog.h"
#include "driver/SurveyInput.h"
#include "driver/SurveyLine.h"
#include "driver/UserLayer.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/LargeMemory.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/ProgramImage.h"
#include "platform/Status.h"
#include "platform/StatusLine.h"
#include "platform/Translation.h"
#include "survey/PlaneToGeographic.h"

namespace basMain {

std::string strUser;

namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

std::string ProgramName() {
  std::string name = platform::ExecutableName();
  return name.empty() ? std::string("surveyline") : name;
}

// Messages of the run on standard error, one line each; with --quiet no warnings.
class Teller {
 public:
  explicit Teller(bool quiet) : quiet_(quiet) {}
  void Error(std::string_view text) const { Line(text); }
  // Where a failure of any layer below, file system to layer store, reaches the user.
  void Error(const platform::Status& failure) const { Line(failure.Message()); }
  void Warning(std::string_view text) const {
    if (!quiet_) Line(Format(Tr("warning: {1}"), {std::string(text)}));
  }
  static void Line(std::string_view text) {
    std::string line = ProgramName();
    line.append(": ").append(text);
    platform::WriteErrorLine(line);
  }

 private:
  bool quiet_;
};

void Report(std::string_view text) { Teller::Line(text); }

// failure said within a sentence of the run (pattern, marked with N_, holds its words as
// {1}); its file, record and byte stay.
platform::Status Within(const char* pattern, const platform::Status& failure) {
  return failure.Reworded(Format(Tr(pattern), {failure.Message()}));
}

void Print(std::string_view text, std::FILE* stream) { std::fwrite(text.data(), 1, text.size(), stream); }

// The lines of one user, in input order, as indexes into the run's lines.
struct UserBatch {
  std::string user;
  platform::LargeVector<std::size_t> lines;
};

// Users in the order first seen; a survey of many users costs one lookup a line.
std::vector<UserBatch> GroupByUser(const RunLines& lines) {
  std::vector<UserBatch> batches;
  std::unordered_map<std::string_view, std::size_t> batch_of_user;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    const std::string_view user = lines.User(i);
    const auto [found, is_new] = batch_of_user.try_emplace(user, batches.size());
    if (is_new) {
      batches.push_back(UserBatch{std::string(user), {}});
      // Most runs are of one user: room for every line, never copied as it grows.  Room
      // the lines do not fill is never touched, so it takes no memory.
      if (batches.size() == 1) batches.back().lines.reserve(lines.Count());
    }
    batches[found->second].lines.push_back(i);
  }
  return batches;
}

// At most this many warnings of one kind for one user; one more line counts the rest.
constexpr std::size_t kMaxWarningsOfAKind = 20;
constexpr double kMetresPerKilometre = 1000.0;
// Below this many lines of a user the points given apart are found before the computation
// rather than beside it: a thread costs more than they take.
constexpr std::size_t kLinesForAClashThreadAtLeast = 8192;

// what() names the rest; built only when there is a rest to tell of, so that a run with
// nothing to say looks no message up.
template <typename What>
void ReportRest(const Teller& tell, std::size_t total, const What& what) {
  if (total <= kMaxWarningsOfAKind) return;
  tell.Warning(
      Format(Tr("{1} more {2}"), {std::to_string(total - kMaxWarningsOfAKind), std::string(what())}));
}

// Points of one name given apart in the lines of one user, as told.
PointClashes FindUserPointClashes(const RunLines& lines, const UserBatch& batch) {
  return FindPointClashes(
      batch.lines.size(), [&](std::size_t k) { return lines.Line(batch.lines[k]); }, kMaxWarningsOfAKind);
}

// Points of one name given apart in the lines of one user: told, then stored as given.
void TellPointClashes(const Teller& tell, const RunLines& lines, const UserBatch& batch,
                      const PointClashes& clashes) {
  for (const PointClash& clash : clashes.first) {
    const std::string where = lines.Where(batch.lines[clash.line]);
    const std::string distance = numtext::FormatFixed(clash.distance_m, 3);
    std::string name(1, '"');  // appended, not added: GCC 12 at -O3 warns on "\"" + text
    name.append(clash.name).push_back('"');
    std::string text;
    if (clash.first_line == clash.line) {
      text = Format(
          Tr(clash.at_end ? N_("{1}end point {2} lies {3} m from the point of that name at the start "
                               "of the line; one name should be one point")
                          : N_("{1}start point {2} lies {3} m from the point of that name at the start "
                               "of the line; one name should be one point")),
          {where, name, distance});
    } else {
      std::string first = lines.Where(batch.lines[clash.first_line]);
      first.resize(first.size() - 2);  // without ": "
      text =
          Format(Tr(clash.at_end ? N_("{1}end point {2} lies {3} m from the point of that name in {4}; one "
                                      "name should be one point")
                                 : N_("{1}start point {2} lies {3} m from the point of that name in {4}; one "
                                      "name should be one point")),
                 {where, name, distance, first});
    }
    tell.Warning(text);
  }
  ReportRest(tell, clashes.count, [&] {
    return Format(Tr("points of user \"{1}\" lie apart from the point of their name"), {batch.user});
  });
}

// Lines appended far outside the layer's box: most likely surveyed in another zone.
void TellDistantLines(const Teller& tell, const RunLines& lines, const UserBatch& batch,
                      const StoreOutcome& outcome, std::int32_t zone) {
  const std::vector<DistantLine>& distant = outcome.distant_lines;
  for (std::size_t d = 0; d < distant.size() && d < kMaxWarningsOfAKind; ++d) {
    tell.Warning(
        Format(Tr("{1}the line lies {2} km outside the bounding box of the layer it was added to; "
                  "check --zone (zone {3} was used)"),
               {lines.Where(batch.lines[distant[d].line]),
                numtext::FormatFixed(distant[d].distance_m / kMetresPerKilometre, 0), std::to_string(zone)}));
  }
  ReportRest(tell, distant.size(), [&] {
    return Format(Tr("lines of user \"{1}\" lie more than {2} km outside their layer"),
                  {batch.user, numtext::FormatFixed(kDistantLineThresholdM / kMetresPerKilometre, 0)});
  });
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
std::optional<int> GatherLines(const Teller& tell, const Options& options, std::optional<RunLines>& out) {
  // A FIFO with no writer, or a terminal, waits: said at once rather than a silent hang.
  GatheredLines gathered = GatherRunLines(options, [](const std::string& notice) { Report(notice); });
  for (const std::string& warning : gathered.warnings) tell.Warning(warning);
  if (!gathered.errors.empty()) {
    for (const std::string& error : gathered.errors) Report(error);
    return kExitBadCommandLine;
  }
  out = std::move(gathered.lines);
  return std::nullopt;
}

// Where the data folder came from, as the verbose run says it.
const char* OriginText(DataFolderOrigin origin) {
  switch (origin) {
    case DataFolderOrigin::kOption:
      return Tr("given by --data-dir");
    case DataFolderOrigin::kVariable:
      return Tr("given by SURVEYLINE_DATA_DIR");
    case DataFolderOrigin::kBesideProgram:
      return Tr("the program's own folder");
    case DataFolderOrigin::kUserDataHome:
      return Tr("the user's data folder");
  }
  return "";
}

// A report kept in memory no longer than this before it goes to the standard output.
constexpr std::size_t kReportChunkBytes = std::size_t{64} << 10;

// The run after its lines are gathered and its data folder is ready: each user's lines
// computed once, told about, stored with one commit, then reported.
class UserRuns {
 public:
  UserRuns(const Options& options, RunLines& lines, const DataPlace& place, const Teller& tell)
      : options_(options),
        lines_(lines),
        place_(place),
        tell_(tell),
        report_output_(stdout, !platform::StandardOutputWasClosed()),
        report_to_terminal_(options.report != ReportFormat::kNone && platform::StandardOutputIsTerminal()),
        progress_(options.progress, platform::StandardErrorIsTerminal(), lines.Count(), ProgramName(),
                  [](std::string_view text, bool in_place) {
                    if (!in_place) {
                      platform::WriteErrorLine(text);
                    } else if (text.empty()) {
                      platform::ClearStatusLine();
                    } else {
                      platform::DrawStatusLine(text);
                    }
                  }) {}

  int Run() {
    progress_.Tick();  // --progress and --progress=json start from nothing done
    for (const UserBatch& batch : GroupByUser(lines_)) {
      strUser = batch.user;
      RunUser(batch);
      progress_.Tick();
    }
    progress_.Finish();
    if (report_output_.failed()) TellReportLost();
    return status_;
  }

 private:
  void RunUser(const UserBatch& batch) {
    // A failed line stores nothing of its user's lines; the other users go on.  Every line
    // is told about before any file of its user is touched.
    platform::Status failure;
    // The points given apart are found beside the computation (both only read the lines),
    // and told first, as before any line.
    PointClashes clashes;
    std::exception_ptr clash_failure;
    const auto find_clashes = [&] {
      try {
        clashes = FindUserPointClashes(lines_, batch);
      } catch (...) {
        clash_failure = std::current_exception();
      }
    };
    std::optional<ComputedBatch> computed;
    {
      std::optional<std::jthread> clash_finder;  // joined on the way out, also by a throw
      try {
        if (batch.lines.size() >= kLinesForAClashThreadAtLeast) clash_finder.emplace(find_clashes);
      } catch (const std::system_error&) {
      }
      if (!clash_finder) find_clashes();  // few lines, or no thread to be had: found here first
      const auto input_at = [&](std::size_t k) { return lines_.Line(batch.lines[k]); };
      // Lines computed as the input was parsed are every line of the run, in order: of this
      // batch only when it is the run's one batch.
      EarlyComputed* early = lines_.Computed();
      if (early != nullptr && early->tell.size() == batch.lines.size()) {
        kept_ = early->kept;
        computed.emplace(ComputedBatchOf(batch.lines.size(), input_at, options_.zone, early->kept,
                                         std::move(early->tell), &progress_));
      } else {
        const std::span<StoredLine> kept = kept_room_.Resize(batch.lines.size());
        kept_ = kept;
        computed.emplace(ComputeBatch(batch.lines.size(), input_at, options_.zone,
                                      options_.report != ReportFormat::kNone, kept, &progress_));
      }
    }
    if (clash_failure) std::rethrow_exception(clash_failure);
    TellPointClashes(tell_, lines_, batch, clashes);
    computed->ForEachToTell(
        [&](std::size_t k, const SurveyLine& line) { TellLine(batch.lines[k], line, failure); });
    StoreOutcome outcome;
    outcome.layer_path = LayerPath(place_, batch.user);
    if (failure.ok()) {
      outcome = Store(batch);
      if (!outcome.stored) failure = outcome.failure;
    } else {
      failure = Within(N_("not stored: a line of this user failed: {1}"), failure);
    }
    // The user's folders are done with: a batch of many users must not hold a descriptor
    // for each of them until the end.
    platform::Files().ReleaseFolders();
    if (!failure.ok()) status_ = kExitLineNotStored;
    if (failure.ok()) stored_users_.push_back(batch.user);
    WriteReport(batch, *computed, outcome, failure);
  }

  // The conversion's own messages, the line's warnings and why it cannot be stored.
  void TellLine(std::size_t i, const SurveyLine& line, platform::Status& failure) const {
    for (const LinePoint* point : {&line.start, &line.end}) ShowNoConvergence(point->passes);
    if (!HasSomethingToTell(line)) return;
    const std::string where = lines_.Where(i);
    ShowConversionFailures(line);
    for (const std::string& warning : line.warnings) tell_.Warning(std::string(where).append(warning));
    for (const std::string& problem : line.failures) {
      tell_.Error(Format(Tr("not stored: {1}"), {where + problem}));
      if (failure.ok()) failure = platform::Status::Failure(where + problem);
    }
  }

  StoreOutcome Store(const UserBatch& batch) {
    const LineRows rows(batch.user, kept_);
    const ProgressRows counted(rows, progress_, written_);
    StoreOutcome outcome =
        StoreLines(place_, batch.user, counted, options_.append ? LayerMode::kAppend : LayerMode::kReplace);
    if (!outcome.stored) {
      tell_.Error(Within(N_("not stored: {1}"), outcome.failure));
      return outcome;
    }
    written_ += batch.lines.size();
    progress_.SetWritten(written_);
    if (Steps().on()) {
      Steps().Step(
          Format(Tr(batch.lines.size() == 1 ? N_("user {1}: {2} line committed to {3}.shp, .shx, .dbf")
                                            : N_("user {1}: {2} lines committed to {3}.shp, .shx, .dbf")),
                 {ShownText(batch.user), std::to_string(batch.lines.size()),
                  outcome.layer_path.substr(0, outcome.layer_path.size() - 4)}));
    }
    if (!outcome.warning.empty()) tell_.Warning(outcome.warning);
    TellDistantLines(tell_, lines_, batch, outcome, options_.zone);
    if (options_.svg_dir) {
      const std::string layer_base = LayerBase(place_, batch.user);
      if (const platform::Status problem =
              WriteLayerPicture(layer_base, *options_.svg_dir + "/" + batch.user + ".svg", options_.zone);
          !problem.ok()) {
        tell_.Error(Within(N_("the lines are stored, but their picture could not be written: {1}"), problem));
        status_ = kExitLineNotStored;
      }
    }
    return outcome;
  }

  // The user's lines as stored (or not), from what was computed for storing; a report that
  // cannot be written stops being built, and the storing goes on.
  void WriteReport(const UserBatch& batch, ComputedBatch& computed, const StoreOutcome& outcome,
                   const platform::Status& failure) {
    if (options_.report == ReportFormat::kNone || report_output_.failed()) return;
    const bool stored = failure.ok();
    std::string report;
    computed.ForEachLine([&](std::size_t k, const SurveyLine& line) {
      if (report_output_.failed()) return;
      const LineOutcome line_outcome{
          batch.user, outcome.layer_path,
          stored ? std::optional<std::int64_t>(outcome.first_id + static_cast<std::int64_t>(k))
                 : std::nullopt,
          stored, stored ? std::string_view() : std::string_view(failure.Message())};
      if (options_.report == ReportFormat::kJson) {
        AppendJsonLine(line, line_outcome, report);
      } else {
        AppendTextReport(line, line_outcome, report);
      }
      if (report.size() >= kReportChunkBytes) Flush(report);
    });
    Flush(report);
  }

  void Flush(std::string& report) {
    if (report.empty()) return;
    // The report shares the terminal with the progress line: the line goes first.
    if (report_to_terminal_) platform::ClearStatusLine();
    report_output_.Write(report);
    report.clear();
  }

  // The lines are where the user expects them; only what the run says of them is lost, and
  // running again with --append would store them twice: say which are stored.
  void TellReportLost() {
    std::string stored;
    for (const std::string& user : stored_users_)
      stored.append(stored.empty() ? "" : ", ").append(ShownText(user));
    const char* pattern = stored.empty()
                              ? N_("the report could not be written to the standard output ({1}); no user's "
                                   "lines were stored")
                          : stored_users_.size() == 1
                              ? N_("the report could not be written to the standard output ({1}); the lines "
                                   "of user {2} are stored: do not record them again")
                              : N_("the report could not be written to the standard output ({1}); the lines "
                                   "of users {2} are stored: do not record them again");
    const platform::Status& lost = report_output_.failure();
    tell_.Error(lost.Reworded(Format(Tr(pattern), {lost.Message(), stored})));
    status_ = kExitLineNotStored;
  }

  const Options& options_;
  RunLines& lines_;  // read, but for the lines computed early, taken once
  const DataPlace& place_;
  const Teller& tell_;
  ReportOutput report_output_;
  bool report_to_terminal_;
  RunProgress progress_;
  KeptLines kept_room_;
  std::span<const StoredLine> kept_;       // what the lines of the user at hand store
  std::vector<std::string> stored_users_;  // for the message when the report is lost
  std::size_t written_ = 0;                // lines of the run stored so far
  int status_ = kExitLineStored;
};

// The data folder and the template: chosen, checked and made ready; the exit status when
// they cannot be.
std::optional<int> PrepareDataFolder(const Options& options, const std::string& program_folder,
                                     const Teller& tell, DataPlace& place) {
  if (program_folder.empty()) {
    tell.Error(Tr("cannot tell the program's folder: the system does not give the executable's path"));
    return kExitLineNotStored;
  }
  DataFolderSettings settings = ProcessDataFolderSettings(options.data_dir);
  settings.executable_folder = program_folder;
  const DataFolderChoice choice = ChooseDataFolder(settings);
  if (!choice.folder) {
    tell.Error(choice.failure);
    return kExitLineNotStored;
  }
  // Each step's text only when asked for: a quiet run looks no message up.
  if (Steps().on()) {
    Steps().Step(
        Format(Tr("data folder {1} ({2})"), {choice.folder->path, OriginText(choice.folder->origin)}));
  }
  // A damaged template ends the run before anything is created.  The files checked are kept
  // (when small, as a template is) and every user's layer is made from them.
  std::shared_ptr<const edit::TemplateFiles> template_files =
      edit::ReadTemplateFiles(choice.folder->template_base);
  if (const platform::Status problem =
          template_files ? CheckLayerFiles(*template_files) : CheckLayerFiles(choice.folder->template_base);
      !problem.ok()) {
    tell.Error(Within(N_("not stored: cannot use the template: {1}"), problem));
    return kExitLineNotStored;
  }
  if (Steps().on()) {
    Steps().Step(Format(Tr("template {1}.shp, .shx, .dbf (checked)"), {choice.folder->template_base}));
  }
  platform::FileSystem& files = platform::Files();
  // The data folder and its parents; the lock folder is the user's run's to make.  Another
  // run may make the same folders at the same moment, which is no failure.
  for (const std::string& folder : MissingFolders(*choice.folder)) {
    if (folder == choice.folder->lock_folder) continue;
    if (!files.CreateFolder(folder)) {
      // Taken before the look below, which clears the reason.
      const platform::Status failure = files.LastError();
      if (!files.FolderExists(folder)) {
        tell.Error(Within(N_("cannot create the data folder: {1}"), failure));
        return kExitLineNotStored;
      }
    }
    const std::size_t slash = folder.find_last_of('/');
    files.SyncFolder(slash == 0 ? std::string("/") : folder.substr(0, slash));
  }
  place = DataPlace{choice.folder->path, choice.folder->template_base, std::move(template_files)};
  if (!files.Confine(place.data_folder)) {
    tell.Error(Within(N_("cannot open the data folder: {1}"), files.LastError()));
    return kExitLineNotStored;
  }
  return std::nullopt;
}

}  // namespace

int Run(std::span<const std::string> args, const std::string& program_folder) {
  // A bad command line ends the run before anything else.
  const std::optional<std::string> zone_variable = platform::EnvironmentVariable(kZoneVariable);
  const ParsedOptions parsed = ParseOptions(args, zone_variable);
  if (!parsed.errors.empty()) {
    for (const std::string& error : parsed.errors) Report(error);
    Print(UsageText(), stderr);
    return kExitBadCommandLine;
  }
  const Options& options = parsed.options;
  if (options.help) {
    Print(HelpText(), stdout);
    return kExitLineStored;
  }
  if (options.version) {
    std::string text(VersionText());
    text.push_back('\n');
    Print(text, stdout);
    return kExitLineStored;
  }
  const Teller tell(options.quiet);
  for (const std::string& warning : parsed.warnings) tell.Warning(warning);
  const ScopedStepLog steps(options.verbose ? StepLog::Sink([](std::string_view text) { Teller::Line(text); })
                                            : StepLog::Sink());
  // Read only for the step log's time taken: the first reading of the monotonic clock costs
  // a run a page fault (the clock's page mapped into the process).
  const double started_s = Steps().on() ? platform::MonotonicSeconds() : 0.0;

  // Every line is read before any file is touched, and a user's lines are computed and
  // checked before any file of the user is: a line that cannot be stored leaves its user's
  // layer as it was.
  platform::Files().Confine(std::string());
  std::optional<RunLines> gathered;
  if (const std::optional<int> status = GatherLines(tell, options, gathered)) return *status;
  DataPlace place;
  if (const std::optional<int> status = PrepareDataFolder(options, program_folder, tell, place))
    return *status;
  const int status = UserRuns(options, *gathered, place, tell).Run();
  if (Steps().on()) {
    Steps().Step(
        Format(Tr("time taken {1} s"), {numtext::FormatFixed(platform::MonotonicSeconds() - started_s, 3)}));
  }
  return status;
}

int Main(const std::string& argument_text, const std::string& program_folder) {
  const std::string whole_line[] = {argument_text};
  return Run(whole_line, program_folder);
}

int RunProcess(int argc, char** argv) {
  platform::MapProgramImage();
  platform::EnsureStandardDescriptors();
  platform::IgnoreBrokenPipe();
  const std::string program_folder = platform::ExecutableFolder();
  platform::StartTranslation(program_folder);
  return Run(platform::ProgramArguments(argc, argv), program_folder);
}

}  // namespace basMain
