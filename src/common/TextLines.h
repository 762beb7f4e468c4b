#pragma once
// The lines of a text file as this program reads every one of them (survey lines, point
// lists, SIMA jobs): a line ends at LF, a CR just before the LF is dropped, and lines are
// numbered from 1 as a text editor shows them.

#include <cstdint>
#include <string_view>

namespace textlines {

// The UTF-8 byte order mark that Windows editors write at a file's start.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// text without a leading byte order mark.
constexpr std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  return text;
}

class TextLines {
 public:
  explicit constexpr TextLines(std::string_view text) : text_(text) {}

  // The next line, without its end, in line; false after the last.  A final line without
  // an LF counts; the empty text after a final LF does not.
  constexpr bool Next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    ++number_;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return true;
  }
  // The number of the line Next gave last (from 1).
  constexpr std::uint32_t Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::uint32_t number_ = 0;
};

}  // namespace textlines
