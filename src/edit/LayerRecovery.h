#pragma once
// Puts a layer's folder right after an edit session was cut short (a kill, a power cut, a
// failure past the point of reporting): the layer's names get back one whole layer, and
// what the session left behind (backups, staged and temporary files) goes.
//
// What the names tell, with L the layer's files and B their backups (L + "@"):
//   - no B: nothing was under way;
//   - all three B, and every L the same file as its B (or missing): the commit never began;
//     a missing L is taken back from its B; the B go;
//   - all three B, every L a different file from its B: the commit renamed all three and
//     only the removal of the backups was left; the B go;
//   - all three B, some L the same and some not: the commit was cut between its renames;
//     every L that is not its B's file gets it back (RestoreFromBackup);
//   - some B only, the .shp one among them, and some L not the same file as its B: a
//     restore by renaming the B (this one's, or the commit's own roll-back) was cut
//     short; it renames the B back in the reverse order (.dbf, .shx, .shp), so every such
//     L gets its B's file back;
//   - some B only otherwise: the backups were being made and the layer was not touched
//     yet, or the commit's last step (which removes the B from .shp on) was cut short; a B
//     whose L is missing takes its place, the others go.
// "The same file" is one file under two names, or two files of equal bytes (backups made by
// copying where the file system has no hard links).

#include <string>

namespace edit {

// Gives layer_file back the old file kept under backup_file, keeping the backup too: a
// second name of the backup (or, without hard links, a synced copy) is renamed over the
// layer's name, so the backup names stay whole until every file is back.  Only when that
// cannot be done (no hard links and a full disk) is the backup itself renamed; a restore
// cut short is then recognised by its order, above.
bool RestoreFromBackup(const std::string& backup_file, const std::string& layer_file);

// folder ends with a separator; temp_folder (the working copies' folder, may be empty) is
// cleared of temporary files too.  False, with the reason, when a step failed; the folder
// is then left as the failed step found it, and a later call can try again.
bool RecoverLayer(const std::string& folder, const std::string& layer_name, const std::string& temp_folder,
                  std::string& reason);

}  // namespace edit
