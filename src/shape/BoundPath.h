#pragma once
// What the main file and the index file do alike with their path: bind it when a file is
// there, and word a reason naming the path reasons speak of (the layer's own while the
// object works on a copy).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileBuffer.h"
#include "platform/Status.h"

namespace shape {

// The failure "WHERE: what" of the file WHERE, the report path when one is set, else the
// bound path; a failure without words when even that cannot be made (out of memory).
platform::Status Reason(const std::string& bound_path, const std::string& report_path,
                        std::string_view what) noexcept;

// Init of a file object: clears the reason, then the object (clear), and binds path when
// it names an existing file; else false with the reason, and the bound path kept.
bool BindExisting(const std::string& path, const std::string& report_path, std::string& bound_path,
                  platform::Status& reason, const std::function<void()>& clear);

// FileRead's bytes of the bound file; nothing, with the reason, when there is no such file
// or it cannot be read.
std::optional<platform::FileBuffer> ReadBound(const std::string& bound_path, const std::string& report_path,
                                              platform::Status& reason);

}  // namespace shape
