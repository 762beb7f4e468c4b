#include "platform/PathText.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform {
namespace {

bool IsSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::kWindows && c == '\\'); }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The path without a Windows "\\?\" (or "\\?\UNC\") prefix, which only asks the system not to
// parse the rest: the same place as the path without it.
std::string WithoutLongPrefix(std::string_view path, PathStyle style) {
  std::string text(path);
  if (style != PathStyle::kWindows) return text;
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (text.starts_with("//?/") || text.starts_with("//./")) {
    text.erase(0, 4);
    if (text.size() >= 4 && (text.compare(0, 4, "UNC/") == 0 || text.compare(0, 4, "unc/") == 0)) {
      text.replace(0, 4, "//");
    }
  }
  return text;
}

// The root of a path already without its long prefix and with "/" only (Windows).
std::string WindowsRoot(const std::string& text) {
  if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':') {
    return text.size() >= 3 && text[2] == '/' ? text.substr(0, 3) : text.substr(0, 2);
  }
  if (text.starts_with("//") && text.size() > 2 && text[2] != '/') {
    // "//server/share/": the server and the share are both part of the root.
    const std::size_t server_end = text.find('/', 2);
    if (server_end == std::string::npos) return text + "/";
    const std::size_t share_end = text.find('/', server_end + 1);
    if (share_end == std::string::npos) return text + "/";
    return text.substr(0, share_end + 1);
  }
  if (!text.empty() && text[0] == '/') return "/";
  return std::string();
}

}  // namespace

std::string PathRoot(std::string_view path, PathStyle style) {
  if (style == PathStyle::kWindows) return WindowsRoot(WithoutLongPrefix(path, style));
  return !path.empty() && path.front() == '/' ? std::string("/") : std::string();
}

bool IsAbsolutePath(std::string_view path, PathStyle style) {
  const std::string root = PathRoot(path, style);
  if (style == PathStyle::kPosix) return !root.empty();
  return root.size() > 2 && root.back() == '/';  // "C:/" or "//server/share/", never "/" or "C:"
}

std::string NormalPath(std::string_view path, PathStyle style) {
  const std::string text = WithoutLongPrefix(path, style);
  const std::string root = PathRoot(text, style);
  std::vector<std::string_view> parts;
  // A share without its last separator ("//server/share") has a root longer than itself.
  const std::string_view rest = std::string_view(text).substr(std::min(root.size(), text.size()));
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end], style)) ++end;
    const std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (!root.empty()) continue;  // nothing is above a root
    }
    parts.push_back(part);
  }
  std::string normal = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal.push_back('/');
    normal.append(parts[i]);
  }
  if (normal.empty()) return ".";
  return normal;
}

std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style) {
  std::string joined(folder);
  joined.push_back('/');
  joined.append(name);
  return NormalPath(joined, style);
}

std::string ResolvePath(std::string_view path, std::string_view current_folder, PathStyle style) {
  if (IsAbsolutePath(path, style)) return NormalPath(path, style);
  const std::string text = WithoutLongPrefix(path, style);
  const std::string root = PathRoot(text, style);
  if (style == PathStyle::kWindows && !root.empty()) {
    const std::string rest = text.substr(root.size());
    const std::string current_root = PathRoot(NormalPath(current_folder, style), style);
    if (root == "/") return JoinPath(current_root, rest, style);
    // "D:x": drive letters compare without case.
    const bool same_drive = current_root.size() >= 2 && current_root[1] == ':' &&
                            std::tolower(static_cast<unsigned char>(current_root[0])) ==
                                std::tolower(static_cast<unsigned char>(root[0]));
    return same_drive ? JoinPath(current_folder, rest, style) : JoinPath(root + "/", rest, style);
  }
  return JoinPath(current_folder, text, style);
}

std::string ParentPath(std::string_view path, PathStyle style) {
  std::string normal = NormalPath(path, style);
  std::string root = PathRoot(normal, style);
  if (normal == root) return normal;
  const std::size_t slash = normal.rfind('/');
  if (slash == std::string::npos || slash + 1 < root.size()) return root.empty() ? std::string(".") : root;
  if (slash + 1 == root.size()) return root;
  return normal.substr(0, slash);
}

std::optional<std::string> PathBelow(std::string_view path, std::string_view root) {
  // A root ("/", "C:/", "//server/share/") ends with its separator already.
  const std::string prefix = root.ends_with('/') ? std::string(root) : std::string(root) + "/";
  if (path == root || path == prefix) return std::string();
  if (!path.starts_with(prefix)) return std::nullopt;
  return std::string(path.substr(prefix.size()));
}

std::optional<std::vector<std::string>> DescendingParts(std::string_view relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    const std::string_view part = relative.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    parts.emplace_back(part);
  }
  return parts;
}

}  // namespace platform
