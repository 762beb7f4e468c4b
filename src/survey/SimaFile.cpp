#include "survey/SimaFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <unordered_set>

#include "common/MessageText.h"
#include "common/NumberText.h"
#include "common/TextLines.h"
#include "platform/Translation.h"

namespace survey {
namespace {

using msgtext::Format;
using platform::Tr;

// Fields read from a record; the types read here use no more, and the rest are left alone.
constexpr std::size_t kMaxFields = 8;
// Fields each record needs: the type and what follows it up to the last one used.
constexpr std::size_t kPointFields = 5;   // A01, number, name, X, Y (H may be left out)
constexpr std::size_t kBlockFields = 2;   // D00, number (the name may be left out)
constexpr std::size_t kVertexFields = 2;  // B01, point number (the name is a check only)

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

struct Fields {
  std::string_view field[kMaxFields];
  std::size_t count = 0;  // all the fields of the line, also those not kept
};

// Comma-separated, each trimmed; a comma at the end (as the instruments write every record)
// leaves no field after it.
Fields Split(std::string_view line) {
  Fields fields;
  while (true) {
    const std::size_t comma = line.find(',');
    const std::string_view field = Trimmed(line.substr(0, comma));
    if (fields.count < kMaxFields) fields.field[fields.count] = field;
    ++fields.count;
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
    if (Trimmed(line).empty()) break;
  }
  return fields;
}

// A whole decimal number (optional sign, digits with at most one ".", optional exponent).
std::optional<double> ReadDecimal(std::string_view text) {
  if (!numtext::IsDecimalNumber(text)) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append(1, '"').append(text).append(1, '"');
  return quoted;
}

class Reader {
 public:
  explicit Reader(const std::function<void(const SimaPoint&)>* take_point = nullptr)
      : take_point_(take_point) {}

  SimaRecords Read(std::string_view text) {
    text = textlines::WithoutByteOrderMark(text);
    if (text.find('\0') != std::string_view::npos) {
      const std::string_view before = text.substr(0, text.find('\0'));
      const auto line = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n') + 1);
      Error(line, Tr("record"), Tr("holds a NUL byte: this is no SIMA text file"));
      return std::move(out_);
    }
    // Room for the points at once: a large job's points are then not copied as they come.
    if (take_point_ == nullptr) out_.points.reserve(CountSimaPoints(text));
    textlines::TextLines reader(text);
    for (std::string_view line; reader.Next(line);) {
      const std::uint32_t line_number = reader.Number();
      if (line.size() > kSimaMaxLineBytes) {
        Error(line_number, Tr("record"),
              Format(Tr("is longer than {1} bytes: this is no SIMA record"),
                     {std::to_string(kSimaMaxLineBytes)}));
        continue;
      }
      if (Trimmed(line).empty()) continue;
      Record(line_number, Split(line));
    }
    if (block_open_) {
      Error(out_.blocks.back().line, "D00",
            Format(Tr("block {1} has no D99"), {Quoted(out_.blocks.back().number)}));
      out_.blocks.pop_back();
    }
    return std::move(out_);
  }

 private:
  void Error(std::uint32_t line, std::string field, std::string what) {
    out_.errors.push_back({line, std::move(field), std::move(what)});
  }

  bool Enough(std::uint32_t line, const Fields& fields, std::size_t needed, std::string_view type) {
    if (fields.count >= needed) return true;
    Error(line, std::string(type),
          Format(Tr("too few fields: the record holds {1}, {2} needed"),
                 {std::to_string(fields.count), std::to_string(needed)}));
    return false;
  }

  void Record(std::uint32_t line, const Fields& fields) {
    const std::string_view type = fields.field[0];
    if (type == "G00" || type == "Z00" || type == "A00" || type == "A99") return;
    if (type == "A01") {
      Point(line, fields);
    } else if (type == "D00") {
      if (block_open_) {
        Error(out_.blocks.back().line, "D00",
              Format(Tr("block {1} has no D99"), {Quoted(out_.blocks.back().number)}));
        out_.blocks.pop_back();
        block_open_ = false;
      }
      if (!Enough(line, fields, kBlockFields, type)) return;
      out_.blocks.push_back(
          {fields.field[1], fields.count > 2 ? fields.field[2] : std::string_view(), line, {}});
      block_open_ = true;
    } else if (type == "B01") {
      if (!block_open_) {
        Error(line, "B01", Tr("a vertex outside a block (no D00 before it)"));
        return;
      }
      if (!Enough(line, fields, kVertexFields, type)) return;
      if (fields.field[1].empty()) {
        Error(line, Tr("B01 number"), Tr("empty: a vertex names its point by number"));
        return;
      }
      out_.blocks.back().vertices.push_back(
          {fields.field[1], fields.count > 2 ? fields.field[2] : std::string_view(), line});
    } else if (type == "D99") {
      if (!block_open_) {
        Error(line, "D99", Tr("the end of a block that was not begun (no D00 before it)"));
        return;
      }
      block_open_ = false;
    } else {
      if (!unknown_types_.emplace(type).second) return;
      out_.warnings.push_back(
          {line, std::string(type), Tr("records of this type are skipped (the first is on this line)")});
    }
  }

  void Point(std::uint32_t line, const Fields& fields) {
    if (!Enough(line, fields, kPointFields, "A01")) return;
    SimaPoint point;
    point.number = fields.field[1];
    point.name = fields.field[2];
    point.line = line;
    if (point.number.empty() && point.name.empty()) {
      Error(line, Tr("A01 number"), Tr("empty, and so is the name: the point cannot be named"));
      return;
    }
    const std::string_view names[] = {"A01 X", "A01 Y", "A01 H"};
    double* const targets[] = {&point.northing_m, &point.easting_m};
    for (std::size_t k = 0; k < 2; ++k) {
      const std::optional<double> value = ReadDecimal(fields.field[3 + k]);
      if (!value) {
        Error(line, std::string(names[k]),
              Format(Tr("{1} is not a number{2}"), {Quoted(fields.field[3 + k]), ""}));
        return;
      }
      *targets[k] = *value;
    }
    if (fields.count > kPointFields && !fields.field[kPointFields].empty()) {
      point.height_m = ReadDecimal(fields.field[kPointFields]);
      if (!point.height_m) {
        Error(line, std::string(names[2]),
              Format(Tr("{1} is not a number{2}"), {Quoted(fields.field[kPointFields]), ""}));
        return;
      }
    }
    if (take_point_ != nullptr) {
      (*take_point_)(point);
    } else {
      out_.points.push_back(point);
    }
  }

  const std::function<void(const SimaPoint&)>* take_point_;
  SimaRecords out_;
  bool block_open_ = false;
  std::unordered_set<std::string> unknown_types_;
};

}  // namespace

bool LooksLikeSima(std::string_view text) {
  text = textlines::WithoutByteOrderMark(text);
  // The first record: blank lines before it do not count.
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  return text.starts_with("G00,") || text.starts_with("Z00,") || text.starts_with("A00,");
}

SimaRecords ReadSimaRecords(std::string_view text) { return Reader().Read(text); }

SimaRecords ReadSimaRecords(std::string_view text, const std::function<void(const SimaPoint&)>& take_point) {
  return Reader(&take_point).Read(text);
}

std::size_t CountSimaPoints(std::string_view text) {
  text = textlines::WithoutByteOrderMark(text);
  std::size_t points = text.starts_with("A01") ? 1 : 0;
  for (std::size_t at = text.find("\nA01"); at != std::string_view::npos; at = text.find("\nA01", at + 1))
    ++points;
  return points;
}

}  // namespace survey
