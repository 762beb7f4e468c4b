// The executable's folder and name, from its path: the same text operations on every
// platform (the path itself is asked of the system, Process.cpp and its Windows counterpart).
#include "platform/PathText.h"
#include "platform/Process.h"

namespace platform {

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  return path.empty() ? std::string() : ParentPath(path);
}

std::string ExecutableName() {
  const std::string path = ExecutablePath();
  std::string name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace platform
