#pragma once
// Checks that a layer's three files make one layer of the kind every run writes, before a
// run copies or edits them: a damaged template must not become every user's layer, and a
// layer whose files disagree must not be appended to.

#include <string>

#include "platform/Status.h"

class clsMainFile;
class clsIndexFile;
class clsDbfFile;

namespace edit {
struct TemplateFiles;
}

namespace basMain {

// base is the path without extension.  ok() when the .shp, .shx and .dbf read, agree on
// their record count, hold polylines and have the table's columns; else what is wrong,
// naming the file.
platform::Status CheckLayerFiles(const std::string& base);
// The same of a template's files as read once (edit/TemplateFiles.h), naming read.base.
platform::Status CheckLayerFiles(const edit::TemplateFiles& read);

// The same checks on a layer already read (an edit session's files): a session that
// appends to a large layer reads it once, not once to check and once to edit.
platform::Status CheckLayer(const clsMainFile& main_file, const clsIndexFile& index_file,
                            const clsDbfFile& table, const std::string& base);

}  // namespace basMain
