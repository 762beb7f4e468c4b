#include "edit/LayerStore.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>
#include <utility>
#include <vector>

#include "common/MessageText.h"
#include "edit/LayerCommit.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/RunLock.h"
#include "platform/Translation.h"
#include "table/TableEncoding.h"
#include "table/clsDbfFile.h"

namespace edit {
namespace {

using msgtext::Format;
using platform::N_;
using platform::Tr;

// The failure inner said in a translated sentence whose {1} takes inner's words.
platform::Status Translated(std::string_view sentence, const platform::Status& inner) {
  return inner.Reworded(Format(sentence, {inner.Message()}));
}

// Makes sure path is a folder of our own: created when missing (its name made durable in
// parent), refused when it is a link or anything but a folder.
platform::Status EnsureFolder(const std::string& path, const std::string& parent) {
  platform::FileSystem& files = platform::Files();
  switch (files.Kind(path)) {
    case platform::EntryKind::kFolder:
      return {};
    case platform::EntryKind::kMissing:
      if (!files.CreateFolder(path))
        return Translated(Tr("cannot create the folder: {1}"), files.LastError());
      if (!files.SyncFolder(parent)) return Translated(Tr("cannot sync the folder: {1}"), files.LastError());
      return {};
    case platform::EntryKind::kLink:
      return platform::Status::Failure(Format(Tr("refused: {1}: a symbolic link, not a folder"), {path}),
                                       path);
    default:
      return platform::Status::Failure(Format(Tr("refused: {1}: not a folder"), {path}), path);
  }
}

// The lock folder is shared by the runs of every user and no lock covers its creation: when
// another run creates it between the look and the creation, it is there all the same.
platform::Status EnsureSharedFolder(const std::string& path, const std::string& parent) {
  platform::Status problem = EnsureFolder(path, parent);
  platform::FileSystem& files = platform::Files();
  if (!problem.ok() && files.FolderExists(path) && files.SyncFolder(parent)) return {};
  return problem;
}

// A layer file, backup or companion must be an ordinary file or absent.  has_backup: which
// backups are there, as the recovery asks.
platform::Status CheckFileKinds(const LayerNames& names,
                                std::array<bool, kLayerExtensions.size()>& has_backup) {
  platform::FileSystem& files = platform::Files();
  std::array<std::string, 2 * kLayerExtensions.size() + kCompanionExtensions.size()> paths;
  std::size_t n = 0;
  for (const std::string_view ext : kLayerExtensions) {
    paths[n++] = names.File(ext);
    paths[n++] = names.Backup(ext);
  }
  for (const std::string_view ext : kCompanionExtensions) paths[n++] = names.File(ext);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const platform::EntryKind kind = files.Kind(path);
    // The backups sit at odd places among the first 2 * kLayerExtensions.size().
    if (i % 2 == 1 && i < 2 * kLayerExtensions.size()) has_backup[i / 2] = kind == platform::EntryKind::kFile;
    if (kind == platform::EntryKind::kLink)
      return platform::Status::Failure(Format(Tr("refused: {1}: a symbolic link, not a file"), {path}), path);
    if (kind != platform::EntryKind::kMissing && kind != platform::EntryKind::kFile) {
      return platform::Status::Failure(Format(Tr("refused: {1}: not an ordinary file"), {path}), path);
    }
  }
  return {};
}

// The layer's files that are missing, in the order of kLayerExtensions.
std::vector<std::string> MissingLayerFiles(const LayerNames& names) {
  std::vector<std::string> missing;
  for (const std::string_view ext : kLayerExtensions) {
    std::string path = names.File(ext);
    if (!platform::Files().FileExists(path)) missing.push_back(std::move(path));
  }
  return missing;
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

}  // namespace

LayerStore::LayerStore(StorePlace place, const std::string& user, const std::string& layer_name)
    : place_(std::move(place)),
      user_(user),
      work_folder_(WorkFolder(place_.data_folder, user)),
      names_(work_folder_ + "/", layer_name, TempFolder(work_folder_)) {}

LayerStore::~LayerStore() = default;

bool LayerStore::Refuse(platform::Status reason) {
  reason_ = std::move(reason);
  return false;
}

void LayerStore::PutRight() {
  // What cannot be put right now, the next run's recovery meets again.
  static_cast<void>(RecoverLayer(names_.Folder(), names_.Name(), names_.TempFolder()));
}

bool LayerStore::Open(StoreMode mode) {
  platform::FileSystem& files = platform::Files();
  reason_ = {};
  mode_ = mode;
  working_copies_cleared_ = false;
  // The user's lock, in a folder of its own so that no user folder can meet it.
  const std::string lock_folder = LockFolder(place_.data_folder);
  if (platform::Status problem = EnsureSharedFolder(lock_folder, place_.data_folder); !problem.ok()) {
    return Refuse(std::move(problem));
  }
  lock_ = std::make_unique<platform::RunLock>(LockFile(lock_folder, user_));
  if (!lock_->held()) {
    const platform::Status& why = lock_->Reason();
    return Refuse(
        why.Reworded(Format(Tr("cannot lock the work folder of user \"{1}\": {2}"), {user_, why.Message()})));
  }

  // The work folder and its temp folder are folders of ours; the layer's files are files.
  if (platform::Status problem = EnsureFolder(names_.Folder(), place_.data_folder); !problem.ok()) {
    return Refuse(std::move(problem));
  }
  // A run killed between creating the work folder and syncing its name left a folder the
  // disk may not keep: until a layer is stored in it, its name is synced again.
  if (!files.FileExists(names_.File(kShpExtension)) && !files.SyncFolder(place_.data_folder)) {
    return Refuse(Translated(Tr("cannot sync the folder: {1}"), files.LastError()));
  }
  if (platform::Status problem = EnsureFolder(names_.TempFolder(), names_.Folder()); !problem.ok()) {
    return Refuse(std::move(problem));
  }
  std::array<bool, kLayerExtensions.size()> has_backup{};
  if (platform::Status problem = CheckFileKinds(names_, has_backup); !problem.ok())
    return Refuse(std::move(problem));

  // What an interrupted run left: the layer made whole again, its leftovers removed.
  if (platform::Status recovered =
          RecoverLayer(names_.Folder(), names_.Name(), names_.TempFolder(), has_backup);
      !recovered.ok()) {
    return Refuse(std::move(recovered));
  }

  // An append goes to the layer when it has all three files, and to the template when it
  // has none; what is left of a layer missing one or two is the user's to look at, never
  // replaced by the template.  A replacement starts from the template whatever is there.
  if (mode != StoreMode::kAppend) {
    from_layer_ = false;
    working_copies_cleared_ = true;
    return true;
  }
  const std::vector<std::string> missing = MissingLayerFiles(names_);
  if (!missing.empty() && missing.size() != kLayerExtensions.size()) {
    return Refuse(platform::Status::Failure(
        Format(Tr("cannot append to the layer: {1}: missing (the layer is incomplete)"), {missing.front()}),
        missing.front()));
  }
  from_layer_ = missing.empty();
  working_copies_cleared_ = true;
  return true;
}

bool LayerStore::BeginSession() {
  assert(lock_ != nullptr && lock_->held());
  reason_ = {};
  edit_.SourceBase(from_layer_ ? std::string() : place_.template_base);
  edit_.SourceFiles(from_layer_ ? nullptr : place_.template_files);
  // Open's recovery has just removed every working copy; a later session (after a refusal)
  // looks again.
  if (std::exchange(working_copies_cleared_, false)) edit_.WorkingCopiesCleared();
  if (!edit_.BeginEdit(names_.Name(), names_.Folder())) {
    PutRight();
    return Refuse(Translated(Tr(from_layer_ ? N_("cannot append to the layer: {1}")
                                            : N_("the layer could not be opened for editing: {1}")),
                             edit_.LastError()));
  }
  return true;
}

void LayerStore::Abandon() {
  edit_.EndEdit(false);
  PutRight();
}

bool LayerStore::Commit() {
  assert(edit_.Table() != nullptr);
  reason_ = {};
  const std::string table_code_page = edit_.Table()->EncodingName();
  if (!edit_.EndEdit(true)) {
    PutRight();
    return Refuse(Translated(Tr("the layer could not be written: {1}"), edit_.LastError()));
  }
  warning_ = edit_.Warning();
  CopyCompanions(table_code_page);
  // Makes the companions' names and the removal of the session's backups durable.  The
  // stored line needs neither (the renames were synced), but without this sync the next
  // run's backups would share one unsynced window with these removals: a power cut before
  // that run's backups are synced could keep some of its new backups and bring back some of
  // these old ones, a mix the recovery takes for a commit cut between its renames, and it
  // would give the layer old files back, losing the line stored here.  So it is made on
  // every commit, companions written or not.
  platform::Files().SyncFolder(names_.Folder());
  return true;
}

void LayerStore::AddWarning(const std::string& warning) {
  if (!warning_.empty()) warning_ += "; ";
  warning_ += warning;
}

void LayerStore::CopyCompanions(const std::string& table_code_page) {
  // Without them GIS programs guess, but the lines are stored, so a failure here is only
  // reported.
  platform::FileSystem& files = platform::Files();
  for (std::size_t i = 0; i < kCompanionExtensions.size(); ++i) {
    const std::string_view ext = kCompanionExtensions[i];
    const std::string source = place_.template_base + std::string(ext);
    const std::string target = names_.File(ext);
    if (mode_ == StoreMode::kAppend && files.FileExists(target)) continue;
    // The template's as read at the start of the run when it was kept, else read now.
    std::optional<platform::FileBuffer> read;
    std::span<const std::uint8_t> wanted;
    const TemplateFiles* kept = place_.template_files.get();
    if (kept != nullptr && !kept->companions[i]) {
      AddWarning(
          Format(Tr("cannot copy {1} beside the layer: {2}"), {ext, kept->companion_failures[i].Message()}));
      continue;
    }
    if (kept != nullptr) {
      wanted = *kept->companions[i];
    } else {
      read = files.ReadFile(source);
      if (!read) {
        AddWarning(Format(Tr("cannot copy {1} beside the layer: {2}"), {ext, files.LastError().Message()}));
        continue;
      }
      wanted = read->Bytes();
    }
    // A .cpg naming another code page than the table's would make every reader decode it wrong.
    if (ext == kCpgExtension && !CpgAgrees(wanted, table_code_page)) continue;
    // Most runs find the same file there already: rewriting it would cost a sync for nothing.
    const std::optional<platform::FileBuffer> present = files.ReadFile(target);
    if (present && std::ranges::equal(present->Bytes(), wanted)) continue;
    if (!files.WriteFile(target, wanted)) {
      AddWarning(Format(Tr("cannot copy {1} beside the layer: {2}"), {ext, files.LastError().Message()}));
    }
  }
}

}  // namespace edit
