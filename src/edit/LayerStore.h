#pragma once
// A user's layer in the data folder, from the lock to the commit: Open takes the user's
// lock, makes the work folder and its temp folder, checks that every name is of its kind and
// puts the folder right after an interrupted run (LayerCommit.h), so that no session starts
// on a folder that is not whole; BeginSession opens the edit session (clsEdit) on working
// copies of the layer, or on the template (working copies made as it writes); Commit stores
// it once and writes the companions.
// A refusal anywhere leaves the layer as it was.  Every name comes from LayerNames.

#include <memory>
#include <string>

#include "edit/LayerNames.h"
#include "edit/TemplateFiles.h"
#include "edit/clsEdit.h"
#include "platform/Status.h"

namespace platform {
class RunLock;
}

namespace edit {

struct StorePlace {
  std::string data_folder;    // holds the users' work folders and the lock folder; no trailing separator
  std::string template_base;  // the template layer's path without extension, checked by the caller
  // The template's files as the caller's check read them; null when they are read here.
  std::shared_ptr<const TemplateFiles> template_files = nullptr;
};

enum class StoreMode {
  kReplace,  // the layer becomes the template plus the session's changes
  kAppend,   // the session starts from the layer (from the template when it has none of its files)
};

class LayerStore {
 public:
  LayerStore(StorePlace place, const std::string& user, const std::string& layer_name);
  ~LayerStore();
  LayerStore(const LayerStore&) = delete;
  LayerStore& operator=(const LayerStore&) = delete;

  const LayerNames& Names() const { return names_; }

  // The lock, the folders, the kinds, the recovery, and for an append a layer with all
  // three files or none.  False, with Reason(), when any of them fails; nothing of the
  // layer is touched then.
  bool Open(StoreMode mode);
  // After Open: true when the session starts from the layer's own files (an append to a
  // whole layer), false when from the template's.
  bool FromLayer() const { return from_layer_; }
  // The session on the working copies, in the temp folder basMain::strTempPath names (the
  // caller sets it to Names().TempFolder()).  False, with Reason(), and the folder put right.
  bool BeginSession();
  // The open session, for the caller's checks and additions.
  clsEdit& Session() { return edit_; }
  // Ends the session without storing anything and puts the folder right.
  void Abandon();
  // Ends the session storing its changes, then copies the template's companions beside the
  // layer.  False, with Reason(), when the layer was not stored (it is then as it was);
  // when true, Warning() tells what was left undone that loses nothing.
  bool Commit();

  // Why the last Open, BeginSession or Commit refused; ok() after a success.
  const platform::Status& Reason() const { return reason_; }
  const std::string& Warning() const { return warning_; }

 private:
  bool Refuse(platform::Status reason);
  void PutRight();
  void CopyCompanions(const std::string& table_code_page);
  void AddWarning(const std::string& warning);

  StorePlace place_;
  std::string user_;
  std::string work_folder_;  // without a trailing separator
  LayerNames names_;
  StoreMode mode_ = StoreMode::kReplace;
  bool from_layer_ = false;
  bool working_copies_cleared_ = false;  // by Open's recovery, for the first session only
  std::unique_ptr<platform::RunLock> lock_;
  clsEdit edit_;
  platform::Status reason_;
  std::string warning_;
};

}  // namespace edit
