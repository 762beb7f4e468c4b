#pragma once
// The edit session over one layer (.shp, .shx, .dbf with a common base name): opens the
// three files on working copies in the temp folder with backups beside the layer, applies
// every feature operation to all three in step, and writes everything back at the end.

#include <cstdint>
#include <memory>
#include <string>

#include "common/MapPoint.h"
#include "common/PointCollection.h"

class clsMainFile;
class clsIndexFile;
class clsDbfFile;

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
  // Base path of the working copies (temp folder + layer name); kept after the session.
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
  bool SelectFeature(const std::string& sKey, const std::string& sVal);
  bool Delete();
  bool FileWrite();
  std::int32_t GetCurrentRec(const std::string& vstrKey, const std::string& vstrKeyData) const;

 private:
  enum class Shape { kPoint, kLine, kPolygon };

  bool FileRead();
  void Clear();
  bool BeginEditSteps(const std::string& vstrLayerName, const std::string& vstrPath);
  bool EndEditSteps(bool vblnWriteFlg);
  bool AddShape(Shape shape, const MapPoint* point, const PointCollection* points, const std::string& strAttr);
  bool EditShape(Shape shape, const MapPoint* point, const PointCollection* points, const std::string& strAttr,
                 std::int32_t vlngEditIndex);
  bool HasFileObjects() const;

  std::unique_ptr<clsMainFile> cMainFile;
  std::unique_ptr<clsIndexFile> cIndexFile;
  std::unique_ptr<clsDbfFile> cDbfFile;
  bool blnChangeFlg = false;
  bool blnEditFlg = false;
  std::int32_t lngCurrentRec = 0;
  std::string WorkName_;
  std::string WorkPath_;
  std::string strPath;
  bool backups_made_ = false;  // every backup of this session was copied
  bool not_id_flg_ = false;
  bool dbf_flg_ = false;
};
