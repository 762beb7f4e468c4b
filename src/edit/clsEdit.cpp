#include "edit/clsEdit.h"

#include <array>
#include <optional>
#include <span>

#include "edit/TempPath.h"
#include "platform/FileSystem.h"
#include "platform/Messages.h"
#include "shape/clsIndexFile.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace {

constexpr std::string_view kMessageTitle = "図形編集";
constexpr std::string_view kMissingText = "ファイルが存在しません。[";
constexpr std::string_view kReadOnlyText = "ファイルが読取専用になっています。[";

constexpr std::array<std::string_view, 3> kAllExtensions = {".shp", ".shx", ".dbf"};

// The extensions a session works on, in the order every step visits them.
std::span<const std::string_view> Extensions(bool dbf_only) {
  return dbf_only ? std::span<const std::string_view>(kAllExtensions).subspan(2)
                  : std::span<const std::string_view>(kAllExtensions);
}

// Runs an operation that must not let a failure escape.
template <typename Result, typename Operation>
Result Guarded(Result on_failure, Operation operation) {
  try {
    return operation();
  } catch (...) {
    return on_failure;
  }
}

}  // namespace

clsEdit::clsEdit() = default;

clsEdit::~clsEdit() { Clear(); }

void clsEdit::Clear() {
  blnChangeFlg = false;
  blnEditFlg = false;
  lngCurrentRec = 0;
  WorkName_.clear();
  cMainFile.reset();
  cIndexFile.reset();
  cDbfFile.reset();
}

bool clsEdit::BeginEdit(const std::string& vstrLayerName, const std::string& vstrPath) {
  Clear();
  if (vstrLayerName.empty()) return false;
  const bool opened = Guarded(false, [&] { return BeginEditSteps(vstrLayerName, vstrPath); });
  if (!opened) Clear();
  return opened;
}

bool clsEdit::BeginEditSteps(const std::string& vstrLayerName, const std::string& vstrPath) {
  platform::FileSystem& files = platform::Files();
  WorkName_ = vstrLayerName;
  WorkPath_ = basMain::strTempPath + vstrLayerName;
  strPath = vstrPath;
  const std::string layer = strPath + vstrLayerName;
  const std::string backup = layer + "@";

  for (const std::string_view ext : Extensions(dbf_flg_)) {
    if (!files.FileExists(layer + std::string(ext))) {
      platform::ShowMessage(std::string(kMissingText) + layer + std::string(ext) + "]", kMessageTitle,
                            platform::MessageIcon::kExclamation);
      return false;
    }
  }
  for (const std::string_view ext : Extensions(dbf_flg_)) {
    if (files.IsReadOnly(layer + std::string(ext))) {
      platform::ShowMessage(std::string(kReadOnlyText) + layer + std::string(ext) + "]", kMessageTitle,
                            platform::MessageIcon::kExclamation);
      return false;
    }
  }

  // A failed deletion or copy here shows up below as a working copy that Init cannot find.
  for (const std::string_view ext : Extensions(dbf_flg_)) files.RemoveFile(WorkPath_ + std::string(ext));
  for (const std::string_view ext : Extensions(dbf_flg_)) {
    files.CopyFile(layer + std::string(ext), WorkPath_ + std::string(ext));
  }
  backups_made_ = true;
  for (const std::string_view ext : Extensions(dbf_flg_)) {
    backups_made_ = files.CopyFile(layer + std::string(ext), backup + std::string(ext)) && backups_made_;
  }

  if (!dbf_flg_) {
    cMainFile = std::make_unique<clsMainFile>();
    cIndexFile = std::make_unique<clsIndexFile>();
  }
  cDbfFile = std::make_unique<clsDbfFile>();
  if (!dbf_flg_) {
    if (!cMainFile->Init(WorkPath_ + ".shp")) return false;
    if (!cIndexFile->Init(WorkPath_ + ".shx")) return false;
  }
  if (!cDbfFile->Init(WorkPath_ + ".dbf")) return false;
  if (!FileRead()) return false;
  blnEditFlg = true;
  return true;
}

bool clsEdit::HasFileObjects() const {
  if (!dbf_flg_ && (!cMainFile || !cIndexFile)) return false;
  return cDbfFile != nullptr;
}

bool clsEdit::FileRead() {
  if (!HasFileObjects()) return false;
  if (!dbf_flg_ && (!cMainFile->FileRead() || !cIndexFile->FileRead())) return false;
  return cDbfFile->FileRead();
}

bool clsEdit::FileWrite() {
  return Guarded(false, [&] {
    if (!HasFileObjects()) return false;
    if (!dbf_flg_) {
      // Bounds that cover every record, also when the write comes from EditPolygon rather
      // than EndEdit: a header box that misses a shape makes readers skip it.
      if (cMainFile->RecordCount() > 0) cMainFile->GetBound();
      if (!cMainFile->FileWrite()) return false;
      if (!cIndexFile->SetOffset()) return false;
      if (!cIndexFile->SetBound(cMainFile->FileHeader())) return false;
      if (!cIndexFile->FileWrite()) return false;
    }
    return cDbfFile->FileWrite();
  });
}

bool clsEdit::EndEdit(bool vblnWriteFlg) {
  const bool stored = Guarded(false, [&] { return EndEditSteps(vblnWriteFlg); });
  Clear();
  return stored;
}

bool clsEdit::EndEditSteps(bool vblnWriteFlg) {
  if (!blnChangeFlg) return true;  // nothing to store; the backups stay where they are
  if (vblnWriteFlg && !dbf_flg_) cMainFile->GetBound();
  if (vblnWriteFlg && !FileWrite()) return false;

  platform::FileSystem& files = platform::Files();
  const std::string layer = strPath + WorkName_;
  const std::string backup = layer + "@";
  const auto restore_from_backups = [&] {
    bool restored = true;
    for (const std::string_view ext : Extensions(dbf_flg_)) {
      restored = files.CopyFile(backup + std::string(ext), layer + std::string(ext)) && restored;
    }
    return restored;
  };
  const auto delete_backups = [&] {
    for (const std::string_view ext : Extensions(dbf_flg_)) files.RemoveFile(backup + std::string(ext));
  };

  // The layer files go only while a backup of each stands (a copy at BeginEdit may have
  // failed): without one, a failed copy-back below would leave no whole layer anywhere.
  if (!backups_made_) {
    for (const std::string_view ext : Extensions(dbf_flg_)) {
      if (!files.CopyFile(layer + std::string(ext), backup + std::string(ext))) return false;
    }
  }

  bool deleted = true;
  for (const std::string_view ext : Extensions(dbf_flg_)) {
    deleted = files.RemoveFile(layer + std::string(ext)) && deleted;
  }
  if (!deleted) {
    // A layer file could not be removed: put the layer back as it was.  The changes are
    // not stored, so the result says so; the backups go only once the layer is whole again.
    if (restore_from_backups()) delete_backups();
    return false;
  }

  bool copied = true;
  for (const std::string_view ext : Extensions(dbf_flg_)) {
    copied = files.CopyFile(WorkPath_ + std::string(ext), layer + std::string(ext)) && copied;
  }
  if (!copied) {
    // The layer files are gone and the new ones incomplete: bring the old layer back and
    // keep the backups, which are then the only sure copy.
    restore_from_backups();
    return false;
  }
  delete_backups();
  return true;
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
bool clsEdit::EditLine(const PointCollection* colPoint, const std::string& strAttr, std::int32_t vlngEditIndex) {
  return EditShape(Shape::kLine, nullptr, colPoint, strAttr, vlngEditIndex);
}
bool clsEdit::EditPolygon(const PointCollection* colPoint, const std::string& strAttr,
                          std::int32_t vlngEditIndex) {
  return EditShape(Shape::kPolygon, nullptr, colPoint, strAttr, vlngEditIndex);
}

bool clsEdit::AddShape(Shape shape, const MapPoint* point, const PointCollection* points,
                       const std::string& strAttr) {
  return Guarded(false, [&] {
    if (!blnEditFlg) return false;
    if (shape != Shape::kPoint && (points == nullptr || points->Count() == 0)) return false;
    if (!cMainFile || !cIndexFile || !cDbfFile) return false;  // table-only session

    std::int32_t data_length = 0;
    switch (shape) {
      case Shape::kPoint: data_length = cMainFile->AddPoint(*point); break;
      case Shape::kLine: data_length = cMainFile->AddLine(*points); break;
      case Shape::kPolygon: data_length = cMainFile->AddPolygon(*points); break;
    }
    if (data_length == 0) return false;
    // Each refusal undoes what the files before it accepted, so the three stay in step.
    if (!cIndexFile->Add(data_length)) {
      cMainFile->DropLast();
      return false;
    }
    if (!cDbfFile->Add(strAttr, not_id_flg_)) {
      cIndexFile->DropLast();
      cMainFile->DropLast();
      return false;
    }
    blnChangeFlg = true;
    return true;
  });
}

bool clsEdit::EditShape(Shape shape, const MapPoint* point, const PointCollection* points,
                        const std::string& strAttr, std::int32_t vlngEditIndex) {
  return Guarded(false, [&] {
    if (!blnEditFlg || !cDbfFile) return false;

    std::optional<clsMainFile::RecordSnapshot> saved_record;
    std::int32_t saved_data_length = 0;
    if (!dbf_flg_) {
      if (!cMainFile || !cIndexFile) return false;
      saved_record = cMainFile->Snapshot(vlngEditIndex);
      saved_data_length = cIndexFile->DataLengthAt(vlngEditIndex);
      std::int32_t data_length = 0;
      switch (shape) {
        case Shape::kPoint: data_length = cMainFile->EditPoint(*point, vlngEditIndex); break;
        case Shape::kLine:
          data_length = points != nullptr ? cMainFile->EditLine(*points, vlngEditIndex) : 0;
          break;
        case Shape::kPolygon:
          data_length = points != nullptr ? cMainFile->EditPolygon(*points, vlngEditIndex) : 0;
          break;
      }
      if (data_length == 0) return false;
      if (!cIndexFile->Edit(data_length, vlngEditIndex)) {
        if (saved_record) cMainFile->Restore(vlngEditIndex, *saved_record);
        return false;
      }
    }
    if (!cDbfFile->Edit(strAttr, vlngEditIndex, not_id_flg_)) {
      if (!dbf_flg_) {
        if (saved_record) cMainFile->Restore(vlngEditIndex, *saved_record);
        if (saved_data_length != 0) cIndexFile->Edit(saved_data_length, vlngEditIndex);
      }
      return false;
    }
    if (shape == Shape::kPolygon && !FileWrite()) return false;
    blnChangeFlg = true;
    return true;
  });
}

bool clsEdit::SelectFeature(const std::string& sKey, const std::string& sVal) {
  lngCurrentRec = 0;
  if (!blnEditFlg || !cDbfFile) return false;
  lngCurrentRec = Guarded(std::int32_t{0}, [&] { return cDbfFile->CurrentRec(sKey, sVal); });
  return lngCurrentRec > 0;
}

bool clsEdit::Delete() {
  if (!blnEditFlg || lngCurrentRec <= 0) return false;
  const std::int32_t position = lngCurrentRec;
  lngCurrentRec = 0;  // the selection is consumed whatever happens
  return Guarded(false, [&] {
    if (!cMainFile || !cIndexFile || !cDbfFile) return false;
    // Checked up front so that a position one file lacks cannot delete from the others.
    if (position > cMainFile->RecordCount() || position > cIndexFile->EntryCount() ||
        position > cDbfFile->RowCount()) {
      return false;
    }
    if (!cMainFile->Delete(position) || !cIndexFile->Delete(position) || !cDbfFile->Delete(position)) {
      return false;
    }
    blnChangeFlg = true;
    return true;
  });
}

std::int32_t clsEdit::GetCurrentRec(const std::string& vstrKey, const std::string& vstrKeyData) const {
  if (!blnEditFlg || !cDbfFile) return 0;
  return Guarded(std::int32_t{0}, [&] { return cDbfFile->CurrentRec(vstrKey, vstrKeyData); });
}
