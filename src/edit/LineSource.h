#pragma once
// A batch of polylines with their attribute values, given one line at a time, for an edit
// session that stores them without holding them (clsEdit::AddLines): the session's write
// asks for each line as it writes each file.

#include "shape/LineFeed.h"
#include "table/RowFeed.h"

namespace edit {

// Line k's points (LinePoints) and attribute values (RowValues) belong to one feature;
// LineCount and FedRowCount are equal.
class LineSource : public shape::LineFeed, public table::RowFeed {};

}  // namespace edit
