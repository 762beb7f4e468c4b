#pragma once
// Puts a layer's folder right after an edit session was cut short (a kill, a power cut, a
// failed call): the layer's names get back one whole layer, and what the session left
// behind (backups, working copies, staged and temporary files) goes.
//
// A commit (clsEdit.h) first gives each layer file L a backup B = L + "@": a second name of
// L's file, a synced copy where the file system has no hard links, or an empty placeholder
// when the layer has no such file; the three B are made durable in one folder sync.  Only
// then does it rename new files over the L, sync the folder, and remove the B.  Between two
// folder syncs a power cut may keep any subset of the name operations, so the decision uses
// nothing but what the names show:
//   - fewer than three B: the backups were being made (no L was touched yet), or were being
//     removed after a durable commit; either way the L stand, and the B go;
//   - three B, and the L a mix of B's files and other files: a commit (or a restore) was
//     cut between its renames; every L that is not its B's file gets it back, then the B go;
//   - three B, every L its B's file (the commit renamed nothing), or none (it renamed all):
//     the L stand, and the B go.
// "L is B's file": one file under two names; where the file system has no hard links, two
// files of equal bytes; for a placeholder B, L missing.  An L that is missing while its B
// holds a file is always given it back.  Every rename seen is made durable by a folder sync
// before any B goes, so no later power cut can undo a restore whose backups are gone.

#include <string>

namespace edit {

// Gives layer_file back the file kept under backup_file and keeps the backup: a second name
// of the backup (or, without hard links, a synced copy) is renamed over the layer's name;
// for an empty placeholder backup the layer's name is removed.  The backup name itself is
// never moved.  False, with the reason in the file system's LastError, when neither works
// (the folder is then as it was, for a later recovery).
bool RestoreFromBackup(const std::string& backup_file, const std::string& layer_file);

// folder ends with a separator; temp_folder (the working copies' folder, may be empty) loses
// the working copies layer_name.* and temporary files.  False, with the reason, when a step
// failed; the folder is then left as the failed step found it, and a later call can try
// again.
bool RecoverLayer(const std::string& folder, const std::string& layer_name, const std::string& temp_folder,
                  std::string& reason);

}  // namespace edit
