#pragma once
// Paths as text, by the rules of this platform or of either one: what is absolute, how a
// name is joined to a folder, a folder's parent, the lexically normal form.  No file system
// is asked.  Inside the program a path is UTF-8 with "/" between its parts on every
// platform; on Windows "\" is taken as "/" and a drive ("C:/") or a share ("//server/share")
// is its root, and the file system turns the path into the system's UTF-16 form ("\\?\C:\...").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PathStyle { kPosix, kWindows };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::kPosix;
#endif

// The root a path starts with: "/" (POSIX and Windows), "C:/", "C:" (a drive's current
// folder), "//server/share/"; empty for a relative path.  On Windows "\" counts as "/" and a
// "\\?\" or "//?/" prefix is no part of the root.
std::string PathRoot(std::string_view path, PathStyle style = kNativePathStyle);
// True for a path that names the same place whatever the current folder: "/x" on POSIX,
// "C:/x" or "//server/share/x" on Windows (there "/x" and "C:x" depend on the current drive or
// its folder, so they are not).
bool IsAbsolutePath(std::string_view path, PathStyle style = kNativePathStyle);
// Lexically normal, with "/" between the parts: "." parts and doubled separators dropped, a
// ".." taking away the part before it (never the root), no trailing separator but for a root
// itself; "." for a relative path that comes to nothing.  On Windows "\" becomes "/" and a
// "\\?\" prefix goes (the file system adds it again).
std::string NormalPath(std::string_view path, PathStyle style = kNativePathStyle);
// folder + "/" + name, normal.
std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style = kNativePathStyle);
// path as seen from current_folder (absolute), normal: an absolute path as it is, a relative
// one below current_folder.  On Windows "/x" is x at the root of the current folder's drive or
// share, and "D:x" is x in the current folder when that is on drive D, else at D's root (a
// program knows only its own drive's current folder).
std::string ResolvePath(std::string_view path, std::string_view current_folder,
                        PathStyle style = kNativePathStyle);
// The folder that holds path (normal); a root is its own parent; "." for a relative path of
// one part.
std::string ParentPath(std::string_view path, PathStyle style = kNativePathStyle);

// The part of path below root ("" for root itself, also written with a trailing "/"), both
// normal; nothing when path is neither root nor below it.  Confinement asks it of every path.
std::optional<std::string> PathBelow(std::string_view path, std::string_view root);
// The parts of a relative path, from the top, "." and empty parts dropped; nothing when one
// is "..", which would climb out of the folder the path is relative to.
std::optional<std::vector<std::string>> DescendingParts(std::string_view relative);

}  // namespace platform
