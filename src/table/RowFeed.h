#pragma once
// Rows of attribute values given one at a time, for a write that puts them after the rows a
// table holds without holding them (clsDbfFile::FileWriteWith): a batch of millions of rows
// goes to the file through a small buffer.  Each row is built by the rules Add builds a row
// from an attribute string by.  A write may ask for the same row more than once.

#include <cstddef>
#include <span>
#include <string_view>
#include <variant>

namespace table {

// A value as an attribute string's item would give it, or the number whose text at 15
// significant digits that item would be (stored in a numeric field without the trip
// through text: the field's decimals are taken from the same 15-digit decimal).
using FedValue = std::variant<std::string_view, double>;

class RowFeed {
 public:
  virtual ~RowFeed() = default;
  virtual std::size_t FedRowCount() const = 0;
  // The keys of the values every row gives, in order: what "KEY" is in an attribute
  // string's "KEY=value" items.
  virtual std::span<const std::string_view> RowKeys() const = 0;
  // Row k's (from 0) values, one per key, into values (as many as there are keys); valid
  // until the next call.
  virtual void RowValues(std::size_t k, std::span<FedValue> values) const = 0;
  // Whether RowValues may be called from two threads at once (for different rows, each
  // with its own values), so that a long write builds its rows on two cores.
  virtual bool RowsFromAnyThread() const { return false; }
};

}  // namespace table
