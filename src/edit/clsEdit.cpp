#include "edit/clsEdit.h"

#include <array>
#include <cassert>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "edit/LayerCommit.h"
#include "edit/LayerNames.h"
#include "edit/LineSource.h"
#include "edit/TempPath.h"
#include "platform/FileSystem.h"
#include "platform/Messages.h"
#include "shape/ShapeLayout.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace {

constexpr std::string_view kMessageTitle = "図形編集";
constexpr std::string_view kMissingText = "ファイルが存在しません。[";
constexpr std::string_view kReadOnlyText = "ファイルが読取専用になっています。[";

constexpr std::string_view kLinesWaiting = "lines are already waiting to be written";

// The extensions a session works on, in the order every step visits them.
std::span<const std::string_view> Extensions(bool dbf_only) {
  return dbf_only ? std::span<const std::string_view>(edit::kLayerExtensions).subspan(2)
                  : std::span<const std::string_view>(edit::kLayerExtensions);
}

// Runs an operation that must not let a failure escape; what stopped it goes to *reason
// when given.
template <typename Result, typename Operation>
Result Guarded(Result on_failure, Operation operation, platform::Status* reason = nullptr) {
  const auto record = [&](std::string_view why) {
    if (reason != nullptr) *reason = platform::Status::Failure(std::string(why));
  };
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    record("not enough memory");
  } catch (const std::exception& error) {
    record(error.what());
  } catch (...) {
    record("an unexpected failure");
  }
  return on_failure;
}

}  // namespace

clsEdit::clsEdit() = default;

clsEdit::~clsEdit() {
  if (blnEditFlg) DropWorkingCopies();
  Clear();
}

void clsEdit::DropWorkingCopies() {
  if (WorkPath_.empty()) return;
  platform::FileSystem& files = platform::Files();
  for (const std::string_view ext : edit::kLayerExtensions) {
    const std::string path = WorkPath_ + std::string(ext);
    if (files.Kind(path) == platform::EntryKind::kFile) files.RemoveFile(path);
  }
}

void clsEdit::Clear() {
  state_ = SessionState::kClosed;
  committed_ = false;
  blnChangeFlg = false;
  blnEditFlg = false;
  lngCurrentRec = 0;
  WorkName_.clear();
  pending_lines_ = nullptr;
  cMainFile.reset();
  cIndexFile.reset();
  cDbfFile.reset();
}

void clsEdit::Enter(SessionState next) {
  [[maybe_unused]] const bool legal = [&] {
    switch (next) {
      case SessionState::kOpen:
        return state_ == SessionState::kClosed;
      case SessionState::kChanged:
      case SessionState::kLinesPending:
        return state_ == SessionState::kOpen || state_ == SessionState::kChanged;
      case SessionState::kClosed:
        return true;
    }
    return false;
  }();
  assert(legal);
  state_ = next;
  blnEditFlg = next != SessionState::kClosed;
  blnChangeFlg = next == SessionState::kChanged || next == SessionState::kLinesPending;
  assert((pending_lines_ != nullptr) == (next == SessionState::kLinesPending));
}

bool clsEdit::BeginEdit(const std::string& vstrLayerName, const std::string& vstrPath) {
  Clear();
  last_error_ = {};
  if (vstrLayerName.empty()) return Failed("no layer name given");
  const bool opened = Guarded(
      false, [&] { return BeginEditSteps(vstrLayerName, vstrPath); }, &last_error_);
  if (!opened) {
    DropWorkingCopies();
    Clear();
  }
  return opened;
}

bool clsEdit::Failed(platform::Status reason) {
  last_error_ = std::move(reason);
  return false;
}

bool clsEdit::BeginEditSteps(const std::string& vstrLayerName, const std::string& vstrPath) {
  WorkName_ = vstrLayerName;
  strPath = vstrPath;
  const edit::LayerNames names = Names();
  WorkPath_ = names.WorkingCopyBase();
  const std::string source = source_base_.empty() ? names.Base() : source_base_;
  const bool from_template = !source_base_.empty();
  if (!CheckFilesWritable(names, source)) return false;
  const platform::Status copy_failure =
      MakeWorkingCopies(source, from_template, std::exchange(working_copies_cleared_, false));
  backups_made_ = MakeBackups();
  if (!copy_failure.ok()) return Failed(copy_failure);
  if (!OpenFileObjects(names, source, from_template)) return false;
  working_copies_whole_ = !from_template;
  Enter(SessionState::kOpen);
  return true;
}

bool clsEdit::CheckFilesWritable(const edit::LayerNames& names, const std::string& source) {
  platform::FileSystem& files = platform::Files();
  // A source read already is in hand, whatever became of its files since.
  for (const std::string_view ext :
       KeptSource() != nullptr ? Extensions(dbf_flg_).first(0) : Extensions(dbf_flg_)) {
    const std::string path = source + std::string(ext);
    if (!files.FileExists(path)) {
      platform::ShowMessage(std::string(kMissingText) + path + "]", kMessageTitle,
                            platform::MessageIcon::kExclamation);
      return Failed(platform::Status::InFile(path, "missing"));
    }
  }
  // Only the layer's own files are written, so only they must be writable.  Asked in this
  // order, a writable file (the usual case) costs one look, not two.
  for (const std::string_view ext : Extensions(dbf_flg_)) {
    const std::string path = names.File(ext);
    if (files.IsReadOnly(path) && files.FileExists(path)) {
      platform::ShowMessage(std::string(kReadOnlyText) + path + "]", kMessageTitle,
                            platform::MessageIcon::kExclamation);
      return Failed(platform::Status::InFile(path, "read-only"));
    }
  }
  return true;
}

platform::Status clsEdit::MakeWorkingCopies(const std::string& source, bool from_template, bool cleared) {
  // The working copies need not be durable: the commit syncs them before they count.  The
  // layer's own files start as second names where the file system allows, so no bytes are
  // copied however large the layer; every write replaces a working copy by rename and never
  // writes into it, and the session ends with none of them left in the temp folder.  A
  // session on the template reads the template itself and makes no working copy until it
  // writes one (or, unwritten, until its commit copies the template): a second name of the
  // template in the temp folder would let anything that writes there change the template of
  // every user, and a copy made only to be replaced costs a file for nothing.  What an
  // earlier session left there goes first (looked at before: a clean folder has none, and a
  // failed removal costs the system's text).  A failed copy shows up as a working copy that
  // Init cannot find.
  platform::FileSystem& files = platform::Files();
  for (const std::string_view ext : cleared ? Extensions(dbf_flg_).first(0) : Extensions(dbf_flg_)) {
    const std::string path = WorkPath_ + std::string(ext);
    if (files.Kind(path) != platform::EntryKind::kMissing) files.RemoveFile(path);
  }
  platform::Status copy_failure;
  for (const std::string_view ext : Extensions(dbf_flg_)) {
    if (from_template) break;
    const std::string from = source + std::string(ext);
    const std::string to = WorkPath_ + std::string(ext);
    // A source that is a symbolic link is copied: a hard link would name the link itself.
    const bool linked = files.Kind(from) == platform::EntryKind::kFile && files.LinkFile(from, to);
    if (!linked && !files.CopyFile(from, to, platform::Sync::kNone) && copy_failure.ok()) {
      copy_failure = files.LastError().Prefixed("cannot make the working copy: ");
    }
  }
  return copy_failure;
}

bool clsEdit::OpenFileObjects(const edit::LayerNames& names, const std::string& source, bool from_template) {
  if (!dbf_flg_) {
    cMainFile = std::make_unique<clsMainFile>();
    cIndexFile = std::make_unique<clsIndexFile>();
  }
  cDbfFile = std::make_unique<clsDbfFile>();
  // The commit syncs each working copy once, just before it takes a layer name, whatever
  // wrote it (a write, or the copy of the template a session that is not written keeps):
  // a sync here as well would make the same bytes durable twice.
  if (!dbf_flg_) {
    cMainFile->SetWriteSync(platform::Sync::kNone);
    cIndexFile->SetWriteSync(platform::Sync::kNone);
  }
  cDbfFile->SetWriteSync(platform::Sync::kNone);
  // The objects work on the copies but speak of the files the copies were made from, and
  // the table is decoded as its own .cpg says (the copy in the temp folder has none).
  if (!dbf_flg_) {
    cMainFile->SetReportPath(source + std::string(edit::kShpExtension));
    cIndexFile->SetReportPath(source + std::string(edit::kShxExtension));
  }
  cDbfFile->SetReportPath(source + std::string(edit::kDbfExtension));
  cDbfFile->SetCpgPath(source + std::string(edit::kCpgExtension));
  const std::string read_base = from_template ? source : names.WorkingCopyBase();
  if (const edit::TemplateFiles* kept = from_template ? KeptSource() : nullptr; kept != nullptr) {
    if (!ReadKept(*kept, read_base)) return false;
  } else {
    if (!dbf_flg_) {
      if (!cMainFile->Init(read_base + std::string(edit::kShpExtension)))
        return Failed(cMainFile->LastError());
      if (!cIndexFile->Init(read_base + std::string(edit::kShxExtension)))
        return Failed(cIndexFile->LastError());
    }
    if (!cDbfFile->Init(read_base + std::string(edit::kDbfExtension))) return Failed(cDbfFile->LastError());
    if (!FileRead()) return false;
  }
  if (from_template) {
    // No working copy exists yet (what an earlier session left went above): the first write
    // of each fills its name directly.  Until the commit syncs it, a working copy counts for
    // nothing, and what a cut write leaves there recovery removes like any working copy.  A
    // name that is taken after all is replaced as ever, never written through.
    if (!dbf_flg_) {
      cMainFile->SetWritePath(names.WorkingCopy(edit::kShpExtension));
      cIndexFile->SetWritePath(names.WorkingCopy(edit::kShxExtension));
      cMainFile->SetWritePlacing(platform::Placing::kScratch);
      cIndexFile->SetWritePlacing(platform::Placing::kScratch);
    }
    cDbfFile->SetWritePath(names.WorkingCopy(edit::kDbfExtension));
    cDbfFile->SetWritePlacing(platform::Placing::kScratch);
  }
  return true;
}

const edit::TemplateFiles* clsEdit::KeptSource() const {
  return source_files_ != nullptr && !source_base_.empty() && source_files_->base == source_base_
             ? source_files_.get()
             : nullptr;
}

bool clsEdit::ReadKept(const edit::TemplateFiles& kept, const std::string& base) {
  using edit::TemplateFiles;
  if (!dbf_flg_) {
    if (!cMainFile->ReadBytes(base + std::string(edit::kShpExtension), TemplateFiles::Copy(kept.layer[0]),
                              TemplateFiles::Copy(kept.layer[1]))) {
      return Failed(cMainFile->LastError());
    }
    if (!cIndexFile->ReadBytes(base + std::string(edit::kShxExtension), kept.layer[1]))
      return Failed(cIndexFile->LastError());
  }
  const auto& cpg = kept.companions[1];
  return cDbfFile->ReadBytes(base + std::string(edit::kDbfExtension), TemplateFiles::Copy(kept.layer[2]),
                             cpg ? std::optional<std::span<const std::uint8_t>>(*cpg) : std::nullopt) ||
         Failed(cDbfFile->LastError());
}

bool clsEdit::MakeMissingWorkingCopies() {
  // A session on the template that was not written (or whose write stopped part way) commits
  // the template's bytes where it wrote nothing, as if it had copied them at the start.
  if (working_copies_whole_) return true;
  platform::FileSystem& files = platform::Files();
  const edit::TemplateFiles* kept = KeptSource();
  const std::span<const std::string_view> extensions = Extensions(dbf_flg_);
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    const std::string_view ext = extensions[i];
    const std::string to = WorkPath_ + std::string(ext);
    if (files.Kind(to) != platform::EntryKind::kMissing) continue;
    // The bytes the session started from (and the run checked) when it holds them.
    // (extensions is a part of kLayerExtensions: its place there is the file's in kept.)
    const auto layer_index = static_cast<std::size_t>(&extensions[i] - edit::kLayerExtensions.data());
    const bool made = kept != nullptr
                          ? files.WriteFile(to, kept->layer[layer_index], platform::Sync::kNone)
                          : files.CopyFile(source_base_ + std::string(ext), to, platform::Sync::kNone);
    if (!made) {
      return Failed(files.LastError().Prefixed("cannot make the working copy: "));
    }
  }
  working_copies_whole_ = true;
  return true;
}

edit::LayerNames clsEdit::Names() const { return {strPath, WorkName_, basMain::strTempPath}; }

bool clsEdit::MakeBackups() {
  // Made once the working copies exist, so a failure here leaves nothing to undo; a session
  // whose backups could not be made tries again at the commit, which touches nothing
  // without them.
  return edit::MakeBackups(Names(), Extensions(dbf_flg_)).ok();
}

bool clsEdit::HasFileObjects() const {
  if (!dbf_flg_ && (!cMainFile || !cIndexFile)) return false;
  return cDbfFile != nullptr;
}

bool clsEdit::FileRead() {
  if (!HasFileObjects()) return Failed("no layer is open");
  if (!dbf_flg_ && !cMainFile->FileRead()) return Failed(cMainFile->LastError());
  if (!dbf_flg_ && !cIndexFile->FileReadAlong(*cMainFile)) return Failed(cIndexFile->LastError());
  return cDbfFile->FileRead() || Failed(cDbfFile->LastError());
}

bool clsEdit::FileWrite() {
  last_error_ = {};
  return Guarded(
      false,
      [&] {
        if (!HasFileObjects()) return Failed("no layer is open");
        if (pending_lines_ != nullptr) {
          // The lines go after the features held, the header box and lengths taking them in.
          if (!cMainFile->FileWriteWith(*pending_lines_)) return Failed(cMainFile->LastError());
          if (!cIndexFile->SetOffset() || !cIndexFile->SetBound(cMainFile->FileHeader()) ||
              !cIndexFile->FileWriteWith(*pending_lines_)) {
            return Failed(cIndexFile->LastError());
          }
          if (!cDbfFile->FileWriteWith(*pending_lines_, not_id_flg_)) return Failed(cDbfFile->LastError());
          working_copies_whole_ = true;
          return true;
        }
        if (!dbf_flg_) {
          // Bounds that cover every record, also when the write comes from EditPolygon rather
          // than EndEdit: a header box that misses a shape makes readers skip it.  A layer
          // whose last feature was deleted gets the empty box and is stored.
          if (!cMainFile->GetBound() && cMainFile->RecordCount() > 0) return Failed(cMainFile->LastError());
          if (!cMainFile->FileWrite()) return Failed(cMainFile->LastError());
          if (!cIndexFile->SetOffset() || !cIndexFile->SetBound(cMainFile->FileHeader()) ||
              !cIndexFile->FileWrite()) {
            return Failed(cIndexFile->LastError());
          }
        }
        if (!cDbfFile->FileWrite()) return Failed(cDbfFile->LastError());
        working_copies_whole_ = true;
        return true;
      },
      &last_error_);
}

bool clsEdit::EndEdit(bool vblnWriteFlg) {
  last_error_ = {};
  warning_.clear();
  const bool stored = Guarded(
      false, [&] { return EndEditSteps(vblnWriteFlg); }, &last_error_);
  // Whatever the outcome, no name in the temp folder outlives the session: after a commit
  // they would be second names of the layer's files.  A commit that went through moved them
  // all, so there is nothing left to look for.
  if (blnEditFlg && !committed_) DropWorkingCopies();
  Clear();
  return stored;
}

bool clsEdit::EndEditSteps(bool vblnWriteFlg) {
  if (!blnChangeFlg) return true;  // nothing to store; the backups stay where they are
  if (vblnWriteFlg && !FileWrite()) return false;
  return CommitWorkingCopies();
}

bool clsEdit::CommitWorkingCopies() {
  const edit::LayerNames names = Names();
  const std::span<const std::string_view> extensions = Extensions(dbf_flg_);
  if (!MakeMissingWorkingCopies()) return false;
  if (!backups_made_) {
    if (platform::Status made = edit::MakeBackups(names, extensions); !made.ok())
      return Failed(std::move(made));
  }
  platform::Status committed = edit::CommitWorkingCopies(names, extensions, warning_);
  committed_ = committed.ok();
  return committed_ || Failed(std::move(committed));
}

bool clsEdit::AddPoint(const MapPoint& emoPoint, const std::string& strAttr) {
  return AddShape(Shape::kPoint, &emoPoint, nullptr, strAttr);
}
bool clsEdit::AddLine(const PointCollection* colPoint, const std::string& strAttr) {
  return AddShape(Shape::kLine, nullptr, colPoint, strAttr);
}
bool clsEdit::AddPolygon(const PointCollection* colPoint, const std::string& strAttr) {
  return AddShape(Shape::kPolygon, nullptr, colPoint, strAttr);
}
bool clsEdit::EditPoint(const MapPoint& vemoPoint, const std::string& strAttr, std::int32_t vlngEditIndex) {
  return EditShape(Shape::kPoint, &vemoPoint, nullptr, strAttr, vlngEditIndex);
}
bool clsEdit::EditLine(const PointCollection* colPoint, const std::string& strAttr,
                       std::int32_t vlngEditIndex) {
  return EditShape(Shape::kLine, nullptr, colPoint, strAttr, vlngEditIndex);
}
bool clsEdit::EditPolygon(const PointCollection* colPoint, const std::string& strAttr,
                          std::int32_t vlngEditIndex) {
  return EditShape(Shape::kPolygon, nullptr, colPoint, strAttr, vlngEditIndex);
}

bool clsEdit::AddLines(const edit::LineSource& lines, std::int64_t* first_id) {
  last_error_ = {};
  return Guarded(
      false,
      [&] {
        if (!blnEditFlg) return Failed("no layer is open");
        if (!cMainFile || !cIndexFile || !cDbfFile) return Failed("a table-only session holds no lines");
        if (pending_lines_ != nullptr) return Failed(std::string(kLinesWaiting));
        if (cMainFile->FileHeader()->ShapeType != shape::layout::kShapePolyline) {
          return Failed("lines can be added to a polyline layer only");
        }
        if (lines.LineCount() != lines.FedRowCount()) return Failed("as many rows as lines are needed");
        // Refused before any file is written: a table the next run could not read back.
        if (platform::Status problem = cDbfFile->SizeProblem(lines.FedRowCount()); !problem.ok()) {
          return Failed(std::move(problem));
        }
        if (first_id != nullptr) {
          platform::Status reason;
          const std::optional<std::int64_t> next =
              not_id_flg_ ? std::nullopt : cDbfFile->NextAutomaticNumber(&reason);
          if (!not_id_flg_ && !next) return Failed(reason.Prefixed("the table cannot number the lines: "));
          *first_id = next.value_or(0);
        }
        if (lines.LineCount() == 0) return true;
        pending_lines_ = &lines;
        Enter(SessionState::kLinesPending);
        return true;
      },
      &last_error_);
}

bool clsEdit::AddShape(Shape shape, const MapPoint* point, const PointCollection* points,
                       const std::string& strAttr) {
  last_error_ = {};
  return Guarded(
      false,
      [&] {
        if (!blnEditFlg) return Failed("no layer is open");
        if (pending_lines_ != nullptr) return Failed(std::string(kLinesWaiting));
        if (shape != Shape::kPoint && (points == nullptr || points->Count() == 0))
          return Failed("no points given");
        if (!cMainFile || !cIndexFile || !cDbfFile) return Failed("a table-only session adds no features");

        std::int32_t data_length = 0;
        switch (shape) {
          case Shape::kPoint:
            data_length = cMainFile->AddPoint(*point);
            break;
          case Shape::kLine:
            data_length = cMainFile->AddLine(*points);
            break;
          case Shape::kPolygon:
            data_length = cMainFile->AddPolygon(*points);
            break;
        }
        if (data_length == 0) return Failed(cMainFile->LastError());
        // Each refusal undoes what the files before it accepted, so the three stay in step.
        if (!cIndexFile->Add(data_length)) {
          cMainFile->DropLast();
          return Failed(cIndexFile->LastError());
        }
        if (!cDbfFile->Add(strAttr, not_id_flg_)) {
          cIndexFile->DropLast();
          cMainFile->DropLast();
          return Failed(cDbfFile->LastError());
        }
        Enter(SessionState::kChanged);
        return true;
      },
      &last_error_);
}

bool clsEdit::EditShape(Shape shape, const MapPoint* point, const PointCollection* points,
                        const std::string& strAttr, std::int32_t vlngEditIndex) {
  last_error_ = {};
  return Guarded(
      false,
      [&] {
        if (!blnEditFlg || !cDbfFile) return Failed("no layer is open");
        if (pending_lines_ != nullptr) return Failed(std::string(kLinesWaiting));

        std::optional<clsMainFile::RecordSnapshot> saved_record;
        std::int32_t saved_data_length = 0;
        if (!dbf_flg_) {
          if (!cMainFile || !cIndexFile) return Failed("no layer is open");
          saved_record = cMainFile->Snapshot(vlngEditIndex);
          saved_data_length = cIndexFile->DataLengthAt(vlngEditIndex);
          std::int32_t data_length = 0;
          switch (shape) {
            case Shape::kPoint:
              data_length = cMainFile->EditPoint(*point, vlngEditIndex);
              break;
            case Shape::kLine:
              if (points == nullptr) return Failed("no points given");
              data_length = cMainFile->EditLine(*points, vlngEditIndex);
              break;
            case Shape::kPolygon:
              if (points == nullptr) return Failed("no points given");
              data_length = cMainFile->EditPolygon(*points, vlngEditIndex);
              break;
          }
          if (data_length == 0) return Failed(cMainFile->LastError());
          if (!cIndexFile->Edit(data_length, vlngEditIndex)) {
            if (saved_record) cMainFile->Restore(vlngEditIndex, *saved_record);
            return Failed(cIndexFile->LastError());
          }
        }
        if (!cDbfFile->Edit(strAttr, vlngEditIndex, not_id_flg_)) {
          if (!dbf_flg_) {
            if (saved_record) cMainFile->Restore(vlngEditIndex, *saved_record);
            if (saved_data_length != 0) cIndexFile->Edit(saved_data_length, vlngEditIndex);
          }
          return Failed(cDbfFile->LastError());
        }
        if (shape == Shape::kPolygon && !FileWrite()) return false;  // FileWrite gave the reason
        Enter(SessionState::kChanged);
        return true;
      },
      &last_error_);
}

bool clsEdit::SelectFeature(const std::string& sKey, const std::string& sVal) {
  last_error_ = {};
  lngCurrentRec = 0;
  if (!blnEditFlg || !cDbfFile) return Failed("no layer is open");
  lngCurrentRec = Guarded(
      std::int32_t{0}, [&] { return cDbfFile->CurrentRec(sKey, sVal); }, &last_error_);
  if (lngCurrentRec > 0) return true;
  // The table's own reason when it has one (a failure), else simply no such row.
  if (last_error_.ok()) last_error_ = cDbfFile->LastError();
  if (last_error_.ok())
    last_error_ = platform::Status::Failure("no row holds \"" + sVal + "\" in field " + sKey);
  return false;
}

bool clsEdit::Delete() {
  last_error_ = {};
  if (!blnEditFlg) return Failed("no layer is open");
  if (pending_lines_ != nullptr) return Failed(std::string(kLinesWaiting));
  if (lngCurrentRec <= 0) return Failed("no feature is selected");
  const std::int32_t position = lngCurrentRec;
  lngCurrentRec = 0;  // the selection is consumed whatever happens
  return Guarded(
      false,
      [&] {
        if (!cMainFile || !cIndexFile || !cDbfFile) return Failed("a table-only session deletes no features");
        // Checked up front so that a position one file lacks cannot delete from the others.
        if (position > cMainFile->RecordCount() || position > cIndexFile->EntryCount() ||
            position > cDbfFile->RowCount()) {
          return Failed("feature " + std::to_string(position) + " is not in all three files");
        }
        if (!cMainFile->Delete(position)) return Failed(cMainFile->LastError());
        if (!cIndexFile->Delete(position)) return Failed(cIndexFile->LastError());
        if (!cDbfFile->Delete(position)) return Failed(cDbfFile->LastError());
        Enter(SessionState::kChanged);
        return true;
      },
      &last_error_);
}

std::int32_t clsEdit::GetCurrentRec(const std::string& vstrKey, const std::string& vstrKeyData) const {
  if (!blnEditFlg || !cDbfFile) return 0;
  return Guarded(std::int32_t{0}, [&] { return cDbfFile->CurrentRec(vstrKey, vstrKeyData); });
}
