#pragma once
// The edit session over one layer (.shp, .shx, .dbf with a common base name): opens the
// three files on working copies in the temp folder with backups beside the layer, applies
// every feature operation to all three in step, and writes everything back at the end.
//
// Writing back is one durable commit, with backups made at BeginEdit (the commit syncs
// them with the working copies); the commit and the recovery that undoes one cut short are
// in LayerCommit.h, every name in LayerNames.h, and a user's layer from lock to commit in
// LayerStore.h.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/MapPoint.h"
#include "common/PointCollection.h"
#include "edit/TemplateFiles.h"
#include "platform/Status.h"

class clsMainFile;
class clsIndexFile;
class clsDbfFile;
namespace edit {
class LineSource;
class LayerNames;
}  // namespace edit

class clsEdit {
 public:
  clsEdit();
  ~clsEdit();
  clsEdit(const clsEdit&) = delete;
  clsEdit& operator=(const clsEdit&) = delete;

  // Write-only switches, set before BeginEdit; they keep their values across sessions.
  // DbfFlg: work on the attribute table alone.  NotIDFlg: handed to the table's Add and
  // Edit (false lets the table number its first field itself).
  void DbfFlg(bool vblnDbfFlg) { dbf_flg_ = vblnDbfFlg; }
  void NotIDFlg(bool vblnNotIDFlg) { not_id_flg_ = vblnNotIDFlg; }
  // When not empty, BeginEdit reads the files base + ".shp" (and the others) instead of the
  // layer's, which then need not exist, and the working copies are made as the session
  // writes them (at the commit, copies of those files for any it did not write): the session
  // replaces the layer with the template plus its changes.  Kept across sessions.
  void SourceBase(const std::string& base) { source_base_ = base; }
  // The files of the SourceBase as read already (null: read from the files): the session
  // starts from these bytes, and the template is not looked at again.
  void SourceFiles(std::shared_ptr<const edit::TemplateFiles> files) { source_files_ = std::move(files); }
  // The temp folder holds no working copy of the layer: the caller has just cleared it, under
  // the lock that keeps other runs out.  The next BeginEdit does not look for leftovers.
  void WorkingCopiesCleared() { working_copies_cleared_ = true; }
  // Base path of the working copies (temp folder + layer name); kept after the session,
  // whose end removes the working copies themselves.
  const std::string& WorkPath() const { return WorkPath_; }
  // The open layer's name; empty when no session is open.
  const std::string& WorkName() const { return WorkName_; }

  bool BeginEdit(const std::string& vstrLayerName, const std::string& vstrPath);
  bool EndEdit(bool vblnWriteFlg);

  // Feature operations; each needs an open session and changes all three files or none.
  bool AddPoint(const MapPoint& emoPoint, const std::string& strAttr);
  bool EditPoint(const MapPoint& vemoPoint, const std::string& strAttr, std::int32_t vlngEditIndex);
  bool AddLine(const PointCollection* colPoint, const std::string& strAttr);
  bool EditLine(const PointCollection* colPoint, const std::string& strAttr, std::int32_t vlngEditIndex);
  bool AddPolygon(const PointCollection* colPoint, const std::string& strAttr);
  bool EditPolygon(const PointCollection* colPoint, const std::string& strAttr, std::int32_t vlngEditIndex);
  // Adds the polylines of lines, each with its attribute values, as AddLine would one by
  // one, without holding them: the session's write asks lines for each as it writes the
  // files, so that a batch of millions of lines costs no memory of its own.  Polyline
  // layers only; lines must last until the session ends, and no other feature operation is
  // taken until then.  first_id: the automatic number the first line gets (the others
  // follow it), when the table numbers its rows.
  bool AddLines(const edit::LineSource& lines, std::int64_t* first_id = nullptr);
  bool SelectFeature(const std::string& sKey, const std::string& sVal);
  bool Delete();
  bool FileWrite();
  std::int32_t GetCurrentRec(const std::string& vstrKey, const std::string& vstrKeyData) const;

  // The open session's table (null when none is open), for reading what the operations
  // stored, such as the automatic number of the row just added.
  const clsDbfFile* Table() const { return blnEditFlg ? cDbfFile.get() : nullptr; }
  // The same for the main file and the index (null also in a table-only session), for
  // checking a layer as the session read it.
  const clsMainFile* MainFile() const { return blnEditFlg ? cMainFile.get() : nullptr; }
  const clsIndexFile* IndexFile() const { return blnEditFlg ? cIndexFile.get() : nullptr; }

  // Why the last operation (BeginEdit, EndEdit, FileWrite, an Add, an Edit, SelectFeature,
  // Delete, AddLines) failed, naming the layer's file (not the working copy) where a file
  // failed; each of them clears it first, so it is ok() after success.  A SelectFeature
  // that finds no row says so here too.
  const platform::Status& LastError() const { return last_error_; }
  // After an EndEdit that stored the changes: what was left undone that loses nothing (a
  // backup that could not be removed); empty when nothing.
  const std::string& Warning() const { return warning_; }

 private:
  enum class Shape { kPoint, kLine, kPolygon };

  // Where a session stands.  blnEditFlg means "not kClosed" and blnChangeFlg "kChanged or
  // kLinesPending"; pending_lines_ is set in kLinesPending only.  The legal moves (Enter
  // asserts them):
  //   kClosed       -> kOpen          BeginEdit has read the files
  //   kOpen         -> kChanged       AddPoint/Line/Polygon, Edit..., Delete changed a feature
  //   kChanged      -> kChanged       another of them
  //   kOpen/Changed -> kLinesPending  AddLines took at least one line (nothing else after it)
  //   any           -> kClosed        EndEdit, a failed BeginEdit, the destructor
  enum class SessionState { kClosed, kOpen, kChanged, kLinesPending };
  void Enter(SessionState next);

  bool FileRead();
  void Clear();
  bool BeginEditSteps(const std::string& vstrLayerName, const std::string& vstrPath);
  // BeginEdit's steps: the layer's files are there and writable; the working copies (the
  // first failure, if any); the file objects read from them (or from the template).
  bool CheckFilesWritable(const edit::LayerNames& names, const std::string& source);
  platform::Status MakeWorkingCopies(const std::string& source, bool from_template, bool cleared);
  bool OpenFileObjects(const edit::LayerNames& names, const std::string& source, bool from_template);
  // The source's files as read already, when they are the SourceBase's; else null.
  const edit::TemplateFiles* KeptSource() const;
  // The file objects read from kept, bound to base's files.
  bool ReadKept(const edit::TemplateFiles& kept, const std::string& base);
  bool EndEditSteps(bool vblnWriteFlg);
  bool AddShape(Shape shape, const MapPoint* point, const PointCollection* points,
                const std::string& strAttr);
  bool EditShape(Shape shape, const MapPoint* point, const PointCollection* points,
                 const std::string& strAttr, std::int32_t vlngEditIndex);
  bool HasFileObjects() const;
  edit::LayerNames Names() const;
  bool MakeBackups();
  bool MakeMissingWorkingCopies();
  bool CommitWorkingCopies();
  void DropWorkingCopies();
  bool Failed(platform::Status reason);
  bool Failed(std::string reason) { return Failed(platform::Status::Failure(std::move(reason))); }

  std::unique_ptr<clsMainFile> cMainFile;
  std::unique_ptr<clsIndexFile> cIndexFile;
  std::unique_ptr<clsDbfFile> cDbfFile;
  SessionState state_ = SessionState::kClosed;
  bool blnChangeFlg = false;
  bool blnEditFlg = false;
  std::int32_t lngCurrentRec = 0;
  std::string WorkName_;
  std::string WorkPath_;
  std::string strPath;
  std::string source_base_;
  std::shared_ptr<const edit::TemplateFiles> source_files_;
  platform::Status last_error_;
  std::string warning_;
  const edit::LineSource* pending_lines_ = nullptr;  // AddLines's, written by FileWrite
  bool backups_made_ = false;                        // every layer file that exists has its backup
  bool working_copies_cleared_ = false;              // WorkingCopiesCleared, for the next BeginEdit only
  bool working_copies_whole_ = false;  // every working copy exists (made at BeginEdit, or written since)
  bool committed_ = false;             // the commit moved every working copy out of the temp folder
  bool not_id_flg_ = false;
  bool dbf_flg_ = false;
};
