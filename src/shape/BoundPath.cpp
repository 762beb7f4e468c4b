#include "shape/BoundPath.h"

#include "platform/FileSystem.h"

namespace shape {

platform::Status Reason(const std::string& bound_path, const std::string& report_path,
                        std::string_view what) noexcept {
  try {
    return platform::Status::InFile(report_path.empty() ? bound_path : report_path, what);
  } catch (...) {
    return platform::Status::Failure({});
  }
}

bool BindExisting(const std::string& path, const std::string& report_path, std::string& bound_path,
                  platform::Status& reason, const std::function<void()>& clear) {
  reason = {};
  try {
    clear();
    if (path.empty() || !platform::Files().FileExists(path)) {
      reason = Reason(path, report_path, "No such file or directory");
      return false;
    }
    bound_path = path;
    return true;
  } catch (...) {
    reason = Reason(bound_path, report_path, "could not be looked at");
    return false;
  }
}

std::optional<platform::FileBuffer> ReadBound(const std::string& bound_path, const std::string& report_path,
                                              platform::Status& reason) {
  if (bound_path.empty() || !platform::Files().FileExists(bound_path)) {
    reason = Reason(bound_path, report_path, "No such file or directory");
    return std::nullopt;
  }
  std::optional<platform::FileBuffer> buffer = platform::Files().ReadFile(bound_path);
  if (!buffer) reason = Reason(bound_path, report_path, "could not be read");
  return buffer;
}

}  // namespace shape
