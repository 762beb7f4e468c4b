#pragma once
// The one exception type of the shape-file engine: thrown inside, caught at the public
// operations, and left to the caller only by GetBound.

#include <stdexcept>
#include <string>

namespace shape {

class ShapeError : public std::runtime_error {
 public:
  explicit ShapeError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace shape
