#pragma once
// The one exception type of the shape-file engine: thrown inside and caught at the public
// operations, which turn it into their result and LastError() (a platform::Status).

#include <stdexcept>
#include <string>

namespace shape {

class ShapeError : public std::runtime_error {
 public:
  explicit ShapeError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace shape
