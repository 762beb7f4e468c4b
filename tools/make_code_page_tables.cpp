// Writes src/platform/CodePageTables.cpp, the tables of every code page a table may name,
// from the GNU C library's converters (the program itself never opens iconv: a statically
// linked glibc cannot load them).  Run on a glibc 2.36 system from the source folder:
//
//   build/tools/make_code_page_tables src/platform/CodePageTables.cpp
//
// Every byte sequence a code page may start is decoded (one to four bytes, following the
// converter's "incomplete" answers), every code point U+0000..U+10FFFF encoded, and the
// pairs a stateful converter composes (CP1255, CP1258) found by decoding a character and a
// mark after it.

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/Utf8.h"

namespace {

// The code page names table/TableEncoding.cpp produces, but UTF-8 (which needs no table).
std::vector<std::string> CodePageNames() {
  std::vector<std::string> names;
  for (const int number :
       {437, 737, 775, 850, 852, 855,  857,  860,  861,  862,  863,  864,  865,  866,  869,
        874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361}) {
    names.push_back("CP" + std::to_string(number));
  }
  for (int part = 1; part <= 16; ++part) {
    if (part != 12) names.push_back("ISO-8859-" + std::to_string(part));
  }
  for (const char* name : {"KOI8-R", "KOI8-U", "MACINTOSH", "ASCII", "GB18030", "EUC-JP"})
    names.push_back(name);
  return names;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_code_page_tables: %s\n", what.c_str());
  std::exit(1);
}

enum class Outcome { kOk, kIncomplete, kInvalid };

struct Decoded {
  Outcome outcome = Outcome::kInvalid;
  std::vector<char32_t> code_points;
};

// Decodes bytes whole, with the converter's final flush (a composing converter holds back
// its last character until then).
Decoded Decode(iconv_t handle, const std::vector<std::uint8_t>& bytes) {
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  std::array<char32_t, 16> buffer{};
  std::string in(bytes.begin(), bytes.end());
  char* in_ptr = in.data();
  std::size_t in_left = in.size();
  char* out_ptr = reinterpret_cast<char*>(buffer.data());
  std::size_t out_left = sizeof buffer;
  Decoded decoded;
  if (iconv(handle, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    decoded.outcome = errno == EINVAL ? Outcome::kIncomplete : Outcome::kInvalid;
    return decoded;
  }
  if (iconv(handle, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) return decoded;
  decoded.outcome = Outcome::kOk;
  const auto count = static_cast<std::size_t>(out_ptr - reinterpret_cast<char*>(buffer.data())) / 4;
  decoded.code_points.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  return decoded;
}

std::string Utf8(char32_t c) {
  std::string out;
  platform::utf8::Append(c, out);
  return out;
}

// Unicode's tag characters, which glibc's converters drop when the code page has no code
// for them (TableConverter.cpp does the same).
bool IsTag(char32_t c) { return c >> 7 == 0xE0000 >> 7; }

// The bytes the converter writes for one code point; empty when it refuses it, or writes
// nothing for it.
std::string Encode(iconv_t handle, char32_t c, bool& written) {
  written = false;
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  std::string in = Utf8(c);
  std::array<char, 16> buffer{};
  char* in_ptr = in.data();
  std::size_t in_left = in.size();
  char* out_ptr = buffer.data();
  std::size_t out_left = buffer.size();
  if (iconv(handle, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) return {};
  if (iconv(handle, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) return {};
  written = true;
  return {buffer.data(), out_ptr};
}

// A byte sequence as CodeRun numbers it.
struct Code {
  std::uint8_t length;
  std::uint32_t value;
  bool operator<(const Code& other) const {
    return std::tie(length, value) < std::tie(other.length, other.value);
  }
};

Code CodeOf(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() == 4) {
    return {4, ((static_cast<std::uint32_t>(bytes[0] - 0x81) * 10 + bytes[1] - 0x30U) * 1260U +
                static_cast<std::uint32_t>(bytes[2] - 0x81) * 10 + bytes[3] - 0x30U)};
  }
  std::uint32_t value = 0;
  for (const std::uint8_t byte : bytes) value = value << 8 | byte;
  return {static_cast<std::uint8_t>(bytes.size()), value};
}

struct Table {
  std::string name;
  std::map<Code, char32_t> decode;
  std::map<char32_t, Code> one_way;  // length 0: refused
  std::vector<std::tuple<char32_t, char32_t, char32_t>> compositions;
};

void Enumerate(iconv_t handle, std::vector<std::uint8_t>& prefix, Table& table) {
  for (int byte = 0; byte < 256; ++byte) {
    prefix.push_back(static_cast<std::uint8_t>(byte));
    const Decoded decoded = Decode(handle, prefix);
    if (decoded.outcome == Outcome::kOk) {
      if (decoded.code_points.size() != 1) Fail(table.name + ": a code that decodes to several characters");
      table.decode[CodeOf(prefix)] = decoded.code_points[0];
    } else if (decoded.outcome == Outcome::kIncomplete) {
      if (prefix.size() == 4) Fail(table.name + ": a code longer than four bytes");
      Enumerate(handle, prefix, table);
    }
    prefix.pop_back();
  }
}

// Pairs the decoder writes as one character, and what those give with the next mark.
void FindCompositions(iconv_t handle, Table& table) {
  std::vector<std::pair<std::vector<std::uint8_t>, char32_t>> work;
  std::vector<std::pair<std::uint8_t, char32_t>> singles;
  for (const auto& [code, code_point] : table.decode) {
    if (code.length == 1) {
      singles.emplace_back(static_cast<std::uint8_t>(code.value), code_point);
      work.push_back({{static_cast<std::uint8_t>(code.value)}, code_point});
    }
  }
  std::map<std::pair<char32_t, char32_t>, char32_t> found;
  std::map<char32_t, bool> seen;
  while (!work.empty()) {
    const auto [bytes, base] = work.back();
    work.pop_back();
    if (seen[base]) continue;
    seen[base] = true;
    for (const auto& [mark_byte, mark] : singles) {
      std::vector<std::uint8_t> pair = bytes;
      pair.push_back(mark_byte);
      const Decoded decoded = Decode(handle, pair);
      if (decoded.outcome != Outcome::kOk) Fail(table.name + ": two characters that do not decode");
      if (decoded.code_points == std::vector<char32_t>{base, mark}) continue;
      if (decoded.code_points.size() != 1) Fail(table.name + ": a pair that decodes to something else");
      found[{base, mark}] = decoded.code_points[0];
      work.emplace_back(pair, decoded.code_points[0]);
    }
  }
  for (const auto& [pair, composed] : found)
    table.compositions.emplace_back(pair.first, pair.second, composed);
}

// Encodings of code points that differ from the first code decoding to them.
void FindOneWay(iconv_t handle, Table& table) {
  std::map<char32_t, Code> inverse;
  for (const auto& [code, code_point] : table.decode) inverse.emplace(code_point, code);
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    bool written = false;
    const std::string bytes = Encode(handle, c, written);
    if (written && bytes.empty()) {
      if (!IsTag(c) || inverse.contains(c)) Fail(table.name + ": a code point encoded as nothing");
      continue;
    }
    if (!written && IsTag(c) && !inverse.contains(c)) Fail(table.name + ": a tag character refused");
    Code code{0, 0};
    if (!bytes.empty()) {
      if (bytes.size() > 4) Fail(table.name + ": a code point encoded in more than four bytes");
      code = CodeOf(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      if (code.length == 4 && table.name != "GB18030") Fail(table.name + ": four bytes for one code point");
    }
    const auto found = inverse.find(c);
    const bool same = found == inverse.end()
                          ? code.length == 0
                          : code.length == found->second.length && code.value == found->second.value;
    if (!same) table.one_way[c] = code;
  }
}

// Writes numbers separated by commas, wrapped at the column limit.
class Writer {
 public:
  explicit Writer(std::FILE* file) : file_(file) {}
  void Text(const std::string& text) {
    std::fputs(text.c_str(), file_);
    column_ = text.empty() || text.back() == '\n' ? 0 : column_ + text.size();
  }
  void Item(const std::string& item) {
    if (column_ + item.size() + 1 > 108) {
      std::fputs("\n    ", file_);
      column_ = 4;
    }
    std::fputs(item.c_str(), file_);
    std::fputc(',', file_);
    column_ += item.size() + 1;
  }

 private:
  std::FILE* file_;
  std::size_t column_ = 0;
};

std::string Hex(std::uint32_t value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%X", value);
  return text.data();
}

std::string Identifier(const std::string& name) {
  std::string id = "k";
  bool upper = true;
  for (const char c : name) {
    if (c == '-') {
      upper = true;
      continue;
    }
    id.push_back(upper ? c : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    upper = c >= '0' && c <= '9';
  }
  return id;
}

// Runs of consecutive codes: sequential where at least this many code points follow each
// other (a shorter run costs more text than the code points it saves).
constexpr std::size_t kMinSequential = 6;

// Returns whether the table has code points listed one by one.
bool WriteTable(Writer& out, const Table& table) {
  const std::string id = Identifier(table.name);
  std::vector<std::pair<Code, char32_t>> entries(table.decode.begin(), table.decode.end());
  struct Run {
    Code first;
    std::uint32_t count;
    bool sequential;
    std::uint32_t value;
  };
  std::vector<Run> runs;
  std::vector<std::uint16_t> points;
  auto follows = [&](std::size_t i) {
    return entries[i].first.length == entries[i - 1].first.length &&
           entries[i].first.value == entries[i - 1].first.value + 1;
  };
  auto sequential_from = [&](std::size_t i) {
    std::size_t n = 1;
    while (i + n < entries.size() && follows(i + n) && entries[i + n].second == entries[i + n - 1].second + 1)
      ++n;
    return n;
  };
  for (std::size_t i = 0; i < entries.size();) {
    const std::size_t sequential = sequential_from(i);
    if (sequential >= kMinSequential || entries[i].second > 0xFFFF) {
      runs.push_back({entries[i].first, static_cast<std::uint32_t>(sequential), true, entries[i].second});
      i += sequential;
      continue;
    }
    Run run{entries[i].first, 0, false, static_cast<std::uint32_t>(points.size())};
    do {
      points.push_back(static_cast<std::uint16_t>(entries[i].second));
      ++run.count;
      ++i;
    } while (i < entries.size() && follows(i) && entries[i].second <= 0xFFFF &&
             sequential_from(i) < kMinSequential);
    runs.push_back(run);
  }
  out.Text("\n// " + table.name + "\n");
  out.Text("constexpr CodeRun " + id + "Runs[] = {\n    ");
  for (const Run& run : runs) {
    out.Item("{" + std::to_string(run.first.length) + "," + (run.sequential ? "true," : "false,") +
             Hex(run.first.value) + "," + std::to_string(run.count) + "," +
             (run.sequential ? Hex(run.value) : std::to_string(run.value)) + "}");
  }
  out.Text("\n};\n");
  if (!points.empty()) {
    out.Text("constexpr std::uint16_t " + id + "Points[] = {\n    ");
    for (const std::uint16_t point : points) out.Item(std::to_string(point));
    out.Text("\n};\n");
  }
  if (!table.one_way.empty()) {
    out.Text("constexpr OneWayCode " + id + "OneWay[] = {\n    ");
    for (const auto& [code_point, code] : table.one_way)
      out.Item("{" + Hex(code_point) + "," + Hex(code.value) + "," + std::to_string(code.length) + "}");
    out.Text("\n};\n");
  }
  if (!table.compositions.empty()) {
    out.Text("constexpr Composition " + id + "Compositions[] = {\n    ");
    for (const auto& [base, mark, composed] : table.compositions)
      out.Item("{" + Hex(base) + "," + Hex(mark) + "," + Hex(composed) + "}");
    out.Text("\n};\n");
  }
  return !points.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: make_code_page_tables OUTPUT.cpp");
  std::vector<Table> tables;
  for (const std::string& name : CodePageNames()) {
    Table table;
    table.name = name;
    const iconv_t decoder = iconv_open("UTF-32LE", name.c_str());
    const iconv_t encoder = iconv_open(name.c_str(), "UTF-8");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value.
    if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1))
      Fail("no converter for " + name);
    std::vector<std::uint8_t> prefix;
    Enumerate(decoder, prefix, table);
    FindCompositions(decoder, table);
    FindOneWay(encoder, table);
    iconv_close(decoder);
    iconv_close(encoder);
    std::fprintf(stderr, "%s: %zu codes, %zu one way, %zu compositions\n", name.c_str(), table.decode.size(),
                 table.one_way.size(), table.compositions.size());
    tables.push_back(std::move(table));
  }
  std::FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr) Fail(std::string("cannot write ") + argv[1]);
  Writer out(file);
  out.Text(
      "// Generated by tools/make_code_page_tables.cpp from the converters of glibc 2.36: do not edit.\n"
      "// To regenerate, on such a system: build/tools/make_code_page_tables "
      "src/platform/CodePageTables.cpp\n"
      "// clang-format off\n"
      "#include \"platform/CodePageTables.h\"\n\n"
      "namespace platform {\nnamespace {\n");
  std::vector<bool> listed;
  listed.reserve(tables.size());
  for (const Table& table : tables) listed.push_back(WriteTable(out, table));
  out.Text("\nconstexpr CodePageTable kTables[] = {\n");
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const Table& table = tables[i];
    const std::string id = Identifier(table.name);
    const bool has_points = listed[i];
    out.Text("    {\"" + table.name + "\", " + id + "Runs, " + (has_points ? id + "Points" : "{}") + ", " +
             (table.one_way.empty() ? "{}" : id + "OneWay") + ", " +
             (table.compositions.empty() ? "{}" : id + "Compositions") + "},\n");
  }
  out.Text(
      "};\n\n}  // namespace\n\nstd::span<const CodePageTable> CodePageTables() { return kTables; }\n\n"
      "}  // namespace platform\n");
  return std::fclose(file) == 0 ? 0 : 1;
}
