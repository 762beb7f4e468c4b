#pragma once
// The commit of an edit session and its inverse, side by side: how new files replace a
// layer's, and how the next run puts a folder right after a commit was cut short (a kill, a
// power cut, a failed call).  Every name used is LayerNames's.
//
// The commit (CommitWorkingCopies, after MakeBackups):
//   1. each layer file L gets a backup B = L's base + "@" + extension: a second name of L's
//      file, a synced copy where the file system has no hard links, or an empty placeholder
//      when the layer has no such file;
//   2. one folder sync makes the three B durable and, at the same time, each working copy
//      is synced, the one sync of its bytes (whatever wrote it leaves that to the commit);
//      then each moves out of the temp folder to a staged name beside L;
//   3. the staged files are renamed over the L, and the folder is synced; a failed rename
//      or sync gives every L renamed so far its B's file back (RestoreFromBackup);
//   4. the B are removed (a B left behind is a warning: the recovery below removes it);
//      the caller then syncs the folder once more (LayerStore::Commit), see below.
// At every instant the L or the B hold one whole layer on disk.  A run thus syncs each new
// file once and the folder three times: the B before any L changes (with the files), the
// renames (the commit point), and the removals of step 4.  Until step 2 no L has changed,
// so B made but not yet durable are whatever the recovery finds: fewer than 3, or 3 whose
// files the L all hold (rows 1 and 3).
//
// The recovery (RecoverLayer) undoes a commit cut anywhere.  Between two folder syncs a
// power cut may keep any subset of the name operations, so the decision uses nothing but
// what the names show:
//
//   backups   | the layer's names L                         | then
//   ----------+---------------------------------------------+--------------------------------
//   fewer     | (being made, or being removed after a       | the L stand; the B go
//   than 3    |  durable commit: no L was touched)          |
//   all 3     | a mix of B's files and other files          | every L not its B's file gets
//             | (a commit or a restore cut between renames) | it back; then the B go
//   all 3     | every L its B's file, or none of them       | the L stand; the B go
//   all 3     | (in any of the above) an L missing while    | that L gets it back too
//             | its B holds a file                          |
//
// "L is B's file": one file under two names; where the file system has no hard links, two
// files of equal bytes; for a placeholder B, L missing.  Every rename seen is made durable by
// a folder sync before any B goes, so no later power cut can undo a restore whose backups
// are gone.  Then the staged and temporary files beside the layer and the working copies in
// the temp folder go.
//
// Why step 4's removals are synced although the stored layer does not need it: a cut that
// brings back any of them alone leaves fewer than 3 B, or 3 B none of whose files an L
// holds (rows 1 and 3: the L stand).  But unsynced, they would share one window with the
// next run's step 1: a cut there could keep some of its new B (the L's files) and bring
// back some old ones (files no L holds), which row 2 reads as a commit cut between renames,
// and the L would get old files back: the last stored lines lost.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "edit/LayerNames.h"
#include "platform/Status.h"

namespace edit {

// Step 1: the backups of the layer's files with these extensions, not yet durable (step 2
// syncs them).  A failure when one could not be made (the layer is then not to be touched).
platform::Status MakeBackups(const LayerNames& names, std::span<const std::string_view> extensions);

// Steps 2 to 4 for the working copies names.WorkingCopy(extension), which must exist; the
// backups must have been made (not necessarily synced).  A failure when the layer was not
// replaced (it then holds its old files).  warning: set when the layer is stored but a backup stays.
platform::Status CommitWorkingCopies(const LayerNames& names, std::span<const std::string_view> extensions,
                                     std::string& warning);

// Gives layer_file back the file kept under backup_file and keeps the backup: a second name
// of the backup (or, without hard links, a synced copy) is renamed over the layer's name;
// for an empty placeholder backup the layer's name is removed.  The backup name itself is
// never moved.  A failure when neither works (the folder is then as it was, for a later
// recovery).
platform::Status RestoreFromBackup(const std::string& backup_file, const std::string& layer_file);

// folder ends with a separator; temp_folder (the working copies' folder, may be empty) loses
// the working copies layer_name.* and temporary files.  A failure when a step failed; the
// folder is then left as the failed step found it, and a later call can try again.
platform::Status RecoverLayer(const std::string& folder, const std::string& layer_name,
                              const std::string& temp_folder);
// The same, for a caller that has just looked, under the user's lock, which backups are
// ordinary files (has_backup, in the order of kLayerExtensions): they are not looked at again.
platform::Status RecoverLayer(const std::string& folder, const std::string& layer_name,
                              const std::string& temp_folder,
                              const std::array<bool, kLayerExtensions.size()>& has_backup);

}  // namespace edit
