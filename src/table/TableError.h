#pragma once
// The one failure the attribute table raises inside itself; every public operation of
// clsDbfFile catches it (and anything else) and reports through its result and LastError()
// (a platform::Status).

#include <stdexcept>

namespace table {

class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace table
