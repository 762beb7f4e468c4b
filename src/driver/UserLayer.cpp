#include "driver/UserLayer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "driver/LayerCheck.h"
#include "driver/LayerSchema.h"
#include "driver/LineRows.h"
#include "driver/ShownText.h"
#include "edit/LayerNames.h"
#include "edit/LayerRecovery.h"
#include "edit/TempPath.h"
#include "edit/clsEdit.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/RunLock.h"
#include "shape/clsMainFile.h"
#include "table/TableEncoding.h"
#include "table/clsDbfFile.h"

namespace basMain {
namespace {

// Makes sure path is a folder of our own: created when missing (its name made durable in
// parent), refused when it is a link or anything but a folder.
std::optional<std::string> EnsureFolder(const std::string& path, const std::string& parent) {
  platform::FileSystem& files = platform::Files();
  switch (files.Kind(path)) {
    case platform::EntryKind::kFolder:
      return std::nullopt;
    case platform::EntryKind::kMissing:
      if (!files.CreateFolder(path)) return "cannot create the folder: " + files.LastError();
      if (!files.SyncFolder(parent)) return "cannot sync the folder: " + files.LastError();
      return std::nullopt;
    case platform::EntryKind::kLink:
      return "refused: " + path + ": a symbolic link, not a folder";
    default:
      return "refused: " + path + ": not a folder";
  }
}

// A layer file, backup or companion must be an ordinary file or absent.
std::optional<std::string> CheckFileKinds(const edit::LayerNames& names) {
  platform::FileSystem& files = platform::Files();
  std::array<std::string, 8> paths;
  std::size_t n = 0;
  for (const std::string_view ext : edit::kLayerExtensions) {
    paths[n++] = names.File(ext);
    paths[n++] = names.Backup(ext);
  }
  for (const std::string_view ext : edit::kCompanionExtensions) paths[n++] = names.File(ext);
  for (const std::string& path : paths) {
    const platform::EntryKind kind = files.Kind(path);
    if (kind == platform::EntryKind::kLink) return "refused: " + path + ": a symbolic link, not a file";
    if (kind != platform::EntryKind::kMissing && kind != platform::EntryKind::kFile) {
      return "refused: " + path + ": not an ordinary file";
    }
  }
  return std::nullopt;
}

// The layer's files that are missing, in the order of kLayerExtensions.
std::vector<std::string> MissingLayerFiles(const std::string& layer_base) {
  std::vector<std::string> missing;
  for (const std::string_view ext : edit::kLayerExtensions) {
    const std::string path = layer_base + std::string(ext);
    if (!platform::Files().FileExists(path)) missing.push_back(path);
  }
  return missing;
}

// The lock folder is shared by the runs of every user and no lock covers its creation: when
// another run creates it between the look and the creation, it is there all the same.
std::optional<std::string> EnsureSharedFolder(const std::string& path, const std::string& parent) {
  std::optional<std::string> problem = EnsureFolder(path, parent);
  platform::FileSystem& files = platform::Files();
  if (problem && files.FolderExists(path) && files.SyncFolder(parent)) return std::nullopt;
  return problem;
}

// The first text the lines would store that the table's code page has no code for, as the
// reason to store none of them: the table would keep "?" in its place.
std::optional<std::string> UnstorableText(const clsDbfFile& table, const std::string& layer_dbf,
                                          const edit::LineSource& lines) {
  const std::optional<platform::CodePage> code_page = platform::CodePage::Open(table.EncodingName());
  if (!code_page) return "cannot check the names against code page " + table.EncodingName();
  const std::span<const std::string_view> keys = lines.RowKeys();
  std::vector<table::FedValue> values(keys.size());
  for (std::size_t k = 0; k < lines.FedRowCount(); ++k) {
    lines.RowValues(k, values);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto* text = std::get_if<std::string_view>(&values[i]);
      if (text == nullptr || code_page->CanEncode(*text)) continue;
      return std::string(keys[i]) + " " + ShownText(*text) + " cannot be stored in code page " +
             code_page->Name() + ", the code page of " + layer_dbf;
    }
  }
  return std::nullopt;
}

// True when the .cpg text names the code page the table is in, so writing it beside the
// table tells readers what the table's own language-driver byte (or default) says.
bool CpgAgrees(std::span<const std::uint8_t> cpg, const std::string& table_code_page) {
  const std::optional<std::string> named =
      table::CodePageFromCpg({reinterpret_cast<const char*>(cpg.data()), cpg.size()});
  if (!named) return false;
  const std::optional<platform::CodePage> opened = platform::CodePage::Open(*named);
  return opened && opened->Name() == table_code_page;
}

void AddWarning(std::string& warnings, const std::string& warning) {
  if (!warnings.empty()) warnings += "; ";
  warnings += warning;
}

}  // namespace

std::string LayerPath(const DataPlace& place, const std::string& user) {
  return edit::WorkFolder(place.data_folder, user) + "/" + std::string(kLayerName) +
         std::string(edit::kShpExtension);
}

StoreOutcome StoreLines(const DataPlace& place, const std::string& user, std::span<const SurveyLine> lines,
                        LayerMode mode) {
  std::vector<StoredLine> kept;
  kept.reserve(lines.size());
  for (const SurveyLine& line : lines) kept.push_back(KeepForStoring(line));
  return StoreLines(place, user, LineRows(user, kept), mode);
}

StoreOutcome StoreLines(const DataPlace& place, const std::string& user, const edit::LineSource& lines,
                        LayerMode mode) {
  platform::FileSystem& files = platform::Files();
  StoreOutcome outcome;
  const std::string work_folder = edit::WorkFolder(place.data_folder, user) + "/";
  const std::string temp_folder = edit::TempFolder(edit::WorkFolder(place.data_folder, user));
  const edit::LayerNames names(work_folder, std::string(kLayerName), temp_folder);
  const std::string& layer_base = names.Base();
  outcome.layer_path = names.File(edit::kShpExtension);
  const auto refuse = [&](std::string reason) {
    outcome.reason = std::move(reason);
    return outcome;
  };

  // 1. A damaged template must not become the user's layer: checked before anything is
  //    touched.
  if (!place.template_checked) {
    if (auto problem = CheckLayerFiles(place.template_base))
      return refuse("cannot use the template: " + *problem);
  }

  // 2. The user's lock, in a folder of its own so that no user folder can meet it.
  const std::string lock_folder = edit::LockFolder(place.data_folder);
  if (auto problem = EnsureSharedFolder(lock_folder, place.data_folder)) return refuse(*problem);
  const std::string lock_path = edit::LockFile(lock_folder, user);
  const platform::RunLock lock(lock_path);
  if (!lock.held()) return refuse("cannot lock the work folder of user \"" + user + "\": " + lock.Reason());

  // 3. The work folder and its temp folder are folders of ours; the layer's files are files.
  if (auto problem = EnsureFolder(work_folder, place.data_folder)) return refuse(*problem);
  // A run killed between creating the work folder and syncing its name left a folder the
  // disk may not keep: until a layer is stored in it, its name is synced again.
  if (!files.FileExists(outcome.layer_path) && !files.SyncFolder(place.data_folder)) {
    return refuse("cannot sync the folder: " + files.LastError());
  }
  if (auto problem = EnsureFolder(temp_folder, work_folder)) return refuse(*problem);
  if (auto problem = CheckFileKinds(names)) return refuse(*problem);

  // 4. What an interrupted run left: the layer made whole again, its leftovers removed.
  std::string recovery_failure;
  if (!edit::RecoverLayer(work_folder, std::string(kLayerName), temp_folder, recovery_failure)) {
    return refuse(recovery_failure);
  }

  // 5. An append goes to the layer when it has all three files, and to the template when it
  //    has none; what is left of a layer missing one or two is the user's to look at, never
  //    replaced by the template.
  const std::vector<std::string> missing = MissingLayerFiles(layer_base);
  if (mode == LayerMode::kAppend && !missing.empty() && missing.size() != edit::kLayerExtensions.size()) {
    return refuse("cannot append to the layer: " + missing.front() + ": missing (the layer is incomplete)");
  }
  const bool from_layer = mode == LayerMode::kAppend && missing.empty();

  // 6. One session: every line added to the working copies, then one commit.  A layer to
  //    append to must be one layer of ours: checked as the session read it, before any line
  //    is added (the layer itself is not touched until the commit).
  strTempPath = temp_folder;
  const auto clean_up = [&](std::string reason) {
    std::string ignored;
    edit::RecoverLayer(work_folder, std::string(kLayerName), temp_folder, ignored);
    return refuse(std::move(reason));
  };
  std::string table_code_page;  // of the table written
  {
    clsEdit edit;
    edit.SourceBase(from_layer ? std::string() : place.template_base);
    if (!edit.BeginEdit(std::string(kLayerName), work_folder)) {
      return clean_up(
          (from_layer ? "cannot append to the layer: " : "the layer could not be opened for editing: ") +
          edit.LastError());
    }
    if (from_layer) {
      if (auto problem = CheckLayer(*edit.MainFile(), *edit.IndexFile(), *edit.Table(), layer_base)) {
        edit.EndEdit(false);
        return clean_up("cannot append to the layer: " + *problem);
      }
      const clsMainFileHeader& header = *edit.MainFile()->FileHeader();
      if (edit.MainFile()->RecordCount() > 0) {
        outcome.distant_lines =
            LinesFarOutside(lines, GeographicBox{header.Xmin, header.Ymin, header.Xmax, header.Ymax});
      }
    }
    // Names are checked against the table they go into (the layer's, or the template's),
    // before any line is added: one the code page cannot hold stores nothing.
    table_code_page = edit.Table()->EncodingName();
    if (auto problem = UnstorableText(
            *edit.Table(), (from_layer ? layer_base : place.template_base) + std::string(edit::kDbfExtension),
            lines)) {
      edit.EndEdit(false);
      return clean_up(*problem);
    }
    if (!edit.AddLines(lines, &outcome.first_id)) {
      return clean_up("the lines could not be added to " + outcome.layer_path + ": " + edit.LastError());
    }
    if (!edit.EndEdit(true)) return clean_up("the layer could not be written: " + edit.LastError());
    outcome.reason = edit.Warning();
  }

  // 7. The companions follow the layer; without them GIS programs guess, but the lines are
  //    stored, so a failure here is only reported.
  for (const std::string_view ext : edit::kCompanionExtensions) {
    const std::string source = place.template_base + std::string(ext);
    const std::string target = layer_base + std::string(ext);
    if (mode == LayerMode::kAppend && files.FileExists(target)) continue;
    const std::optional<platform::FileBuffer> wanted = files.ReadFile(source);
    if (!wanted) {
      AddWarning(outcome.reason,
                 "cannot copy " + std::string(ext) + " beside the layer: " + files.LastError());
      continue;
    }
    // A .cpg naming another code page than the table's would make every reader decode it wrong.
    if (ext == edit::kCpgExtension && !CpgAgrees(wanted->Bytes(), table_code_page)) continue;
    // Most runs find the same file there already: rewriting it would cost a sync for nothing.
    const std::optional<platform::FileBuffer> present = files.ReadFile(target);
    if (present && std::ranges::equal(present->Bytes(), wanted->Bytes())) continue;
    if (!files.WriteFile(target, wanted->Bytes())) {
      AddWarning(outcome.reason,
                 "cannot copy " + std::string(ext) + " beside the layer: " + files.LastError());
    }
  }
  // Makes the companions and the removal of the session's backups durable: otherwise a
  // power cut after the report could bring the backups back for the next run to clear.
  files.SyncFolder(work_folder);
  outcome.stored = true;
  return outcome;
}

}  // namespace basMain
