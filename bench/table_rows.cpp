// Reading and writing a 1,000,000-row attribute table with the product's eight fields, and
// shapelib's DBF API doing the same work in the same run.  Prints the time ratios and the
// peak memory of a load relative to the file size at the end.
//
// Goals: read in at most 1/2 of shapelib's time, write in at most 1/5, and a loaded table's
// peak memory under 3x the file size.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "table/clsDbfFile.h"

#ifdef SL_HAVE_SHAPELIB
#include <shapefil.h>
#endif

namespace {

// Every read checks RowCount against this, and both writers produce exactly this many rows.
constexpr int kRowCount = 1'000'000;

// One dBase field descriptor: its name, type letter ('N' numeric, 'C' text), width in bytes and
// decimal places.
struct Column {
  const char* name;
  char type;
  int width;
  int decimals;
};
// ID N(10,0), S_KIJYUN C(20), S_HEIKIN N(16,10), E_KIJYUN C(20), E_HEIKIN N(16,10),
// HENCYO N(12,3), KYUMEN N(12,3), USER C(20).
constexpr Column kColumns[] = {{"ID", 'N', 10, 0},       {"S_KIJYUN", 'C', 20, 0},  {"S_HEIKIN", 'N', 16, 10},
                               {"E_KIJYUN", 'C', 20, 0}, {"E_HEIKIN", 'N', 16, 10}, {"HENCYO", 'N', 12, 3},
                               {"KYUMEN", 'N', 12, 3},   {"USER", 'C', 20, 0}};
// Must equal the number of entries in kColumns, since the header length computed from it has to
// match the descriptors actually appended.
constexpr int kColumnCount = 8;

// The values of one generated row, shared by every writer.
struct RowValues {
  // Numbers are kept as doubles so each writer formats them itself, through Format for ours and
  // shapelib's own formatting for shapelib.
  std::string start_name, end_name, user;
  double start_angle = 0, end_angle = 0, side = 0, reduced = 0;
};

// Deterministic in row, so every writer stores the same content. Row 41 gives start P41, end P42,
// user surveyor6 (41 % 7), side 1275.5678 and start angle 123.4568300123. With japanese set, row
// 40 gets the non-ASCII name because 40 % 10 == 0.
RowValues MakeRow(int row, bool japanese) {
  RowValues v;
  v.start_name = "P" + std::to_string(row);
  v.end_name = "P" + std::to_string(row + 1);
  // One row in ten carries a Japanese user name (code page 932 through the converter).
  v.user = (japanese && row % 10 == 0) ? "山田　太郎" : "surveyor" + std::to_string(row % 7);
  v.start_angle = 123.4567890123 + row * 1e-6;
  v.end_angle = 303.4567890123 - row * 1e-6;
  v.side = 1234.5678 + row % 1000;
  v.reduced = 1234.4321 + row % 1000;
  return v;
}

// One per value of the japanese flag; file_bytes is the size of table_path and is the denominator
// of the peak-memory ratio.
struct Workspace {
  std::string folder;
  std::string table_path;     // written by us, read by both
  std::string shapelib_path;  // written by shapelib
  std::size_t file_bytes = 0;
  bool japanese = false;
};

// Width 0 means no padding, so Format(1275.5678, 0, 3) gives "1275.568"; the 64-byte buffer bounds
// the text.
std::string Format(double value, int width, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  return text;
}

// Builds the table file once: the product's empty table, filled through clsDbfFile::Add.
std::map<bool, Workspace>& Workspaces() {
  // Keyed by the japanese flag, so each variant's table is built at most once per process and
  // cleaned up by RemoveWorkspaces.
  static std::map<bool, Workspace> workspaces;
  return workspaces;
}

// Returns the cached workspace when one exists. Otherwise it makes a fresh folder, writes an empty
// table, fills it through Add and writes it once. Benchmarks call it before their timed loops, so
// this cost is never measured.
Workspace& Prepare(bool japanese) {
  std::map<bool, Workspace>& workspaces = Workspaces();
  auto found = workspaces.find(japanese);
  if (found != workspaces.end()) return found->second;
  Workspace w;
  w.japanese = japanese;
  char folder[] = "/tmp/bench_table_XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  w.folder = folder;
  w.table_path = w.folder + "/kobrant.dbf";
  w.shapelib_path = w.folder + "/shapelib.dbf";

  // The empty template: header, descriptors, terminator, end byte; language driver 0x13.
  std::string empty(32, '\0');
  // Header length is 33 + 32 * 8 = 289, stored little-endian as 0x21, 0x01. Record length is 1
  // deletion-flag byte plus the widths, 1 + 126 = 127. Bytes 4 to 7, the record count, stay zero,
  // so the template has no rows.
  empty[0] = 0x03;
  const int header_length = 33 + 32 * kColumnCount;
  int record_length = 1;
  for (const Column& c : kColumns) record_length += c.width;
  empty[8] = static_cast<char>(header_length & 0xFF), empty[9] = static_cast<char>(header_length >> 8);
  empty[10] = static_cast<char>(record_length & 0xFF), empty[11] = static_cast<char>(record_length >> 8);
  empty[29] = 0x13;
  // Each 32-byte descriptor holds the name at offset 0, the type at 11, the width at 16 and the
  // decimals at 17, with the rest zero; every name here is short enough to leave a zero after it.
  for (const Column& c : kColumns) {
    std::string descriptor(32, '\0');
    std::memcpy(descriptor.data(), c.name, std::strlen(c.name));
    descriptor[11] = c.type;
    descriptor[16] = static_cast<char>(c.width);
    descriptor[17] = static_cast<char>(c.decimals);
    empty += descriptor;
  }
  // 0x0D ends the descriptors, which makes 32 + 8 * 32 + 1 = 289 bytes, the header length above;
  // 0x1A is the end byte that follows the empty record area.
  empty += "\x0D\x1A";
  std::ofstream(w.table_path, std::ios::binary) << empty;

  clsDbfFile table;
  if (!table.Init(w.table_path) || !table.FileRead()) std::abort();
  for (int row = 0; row < kRowCount; ++row) {
    const RowValues v = MakeRow(row, japanese);
    // Values go to Add as tab-separated NAME=value pairs; ID is not among them.
    const std::string attr = "S_KIJYUN=" + v.start_name + "\tS_HEIKIN=" + Format(v.start_angle, 0, 10) +
                             "\tE_KIJYUN=" + v.end_name + "\tE_HEIKIN=" + Format(v.end_angle, 0, 10) +
                             "\tHENCYO=" + Format(v.side, 0, 3) + "\tKYUMEN=" + Format(v.reduced, 0, 3) +
                             "\tUSER=" + v.user;
    if (!table.Add(attr)) std::abort();
  }
  // Written once; the file size is then read by opening at the end (ate) and taking tellg.
  if (!table.FileWrite()) std::abort();
  w.file_bytes =
      static_cast<std::size_t>(std::ifstream(w.table_path, std::ios::binary | std::ios::ate).tellg());
  return workspaces.emplace(japanese, w).first->second;
}

// Kilobytes of a /proc/self/status line such as "VmHWM:".
long StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

// Resets the process's peak resident size to its current one (Linux 4.0 and later).
bool ResetPeakRss() {
  // Writing 5 to clear_refs resets the peak. The stream's state after flush tells whether the
  // write succeeded; on false, BM_TableRead leaves its last peak ratio unchanged.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Fastest iteration of each benchmark, for the ratios printed at the end.
std::map<std::string, double>& BestSeconds() {
  static std::map<std::string, double> best;
  return best;
}

// With UseManualTime set in Configure, the time passed here is the one reported. The map keeps the
// smallest time seen under each name, for PrintSummary.
void Record(benchmark::State& state, const std::string& name, double seconds) {
  state.SetIterationTime(seconds);
  auto [it, inserted] = BestSeconds().emplace(name, seconds);
  if (!inserted && seconds < it->second) it->second = seconds;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each iteration notes VmRSS, resets the peak, then times a fresh load. For example, 20,000 kB
// before and a VmHWM of 100,000 kB against a 40,960,000-byte file give 80,000 * 1024 / 40,960,000
// = 2.0. table is still alive when VmHWM is read, so the loaded rows count.
void BM_TableRead(benchmark::State& state) {
  const bool japanese = state.range(0) != 0;
  const Workspace& w = Prepare(japanese);
  double peak_ratio = 0;
  for (auto _ : state) {
    const long rss_before_kb = StatusKilobytes("VmRSS:");
    const bool peak_known = ResetPeakRss();
    const double start = Now();
    clsDbfFile table;
    if (!table.Init(w.table_path) || !table.FileRead() || table.RowCount() != kRowCount) {
      state.SkipWithError("read failed");
      return;
    }
    Record(state, japanese ? "ours read ja" : "ours read", Now() - start);
    if (peak_known) {
      peak_ratio = static_cast<double>(StatusKilobytes("VmHWM:") - rss_before_kb) * 1024.0 /
                   static_cast<double>(w.file_bytes);
    }
  }
  state.counters["file_MB"] = static_cast<double>(w.file_bytes) / 1e6;
  state.counters["peak_over_file"] = peak_ratio;
  // Stores the last iteration's ratio, not a best time, in the same map under its own key so
  // PrintSummary can report it.
  BestSeconds()[japanese ? "peak ratio ja" : "peak ratio"] = peak_ratio;
}

// The template is copied to written.dbf so the timed writes never touch table_path, which the read
// benchmarks use. The copy is loaded once outside the loop, so each iteration times only FileWrite
// of the same loaded table.
void BM_TableWrite(benchmark::State& state) {
  const bool japanese = state.range(0) != 0;
  const Workspace& w = Prepare(japanese);
  clsDbfFile table;
  const std::string path = w.folder + "/written.dbf";
  std::ofstream(path, std::ios::binary) << std::ifstream(w.table_path, std::ios::binary).rdbuf();
  if (!table.Init(path) || !table.FileRead()) {
    state.SkipWithError("read failed");
    return;
  }
  for (auto _ : state) {
    const double start = Now();
    if (!table.FileWrite()) {
      state.SkipWithError("write failed");
      return;
    }
    Record(state, japanese ? "ours write ja" : "ours write", Now() - start);
  }
  std::remove(path.c_str());
}

#ifdef SL_HAVE_SHAPELIB
// Reads every field of every row as text and sums the lengths, so shapelib's parsing of each value
// is kept and not optimized away.
void BM_ShapelibRead(benchmark::State& state) {
  const bool japanese = state.range(0) != 0;
  const Workspace& w = Prepare(japanese);
  for (auto _ : state) {
    const double start = Now();
    DBFHandle dbf = DBFOpen(w.table_path.c_str(), "rb");
    if (dbf == nullptr) {
      state.SkipWithError("DBFOpen failed");
      return;
    }
    std::size_t total_chars = 0;
    const int rows = DBFGetRecordCount(dbf);
    const int fields = DBFGetFieldCount(dbf);
    for (int r = 0; r < rows; ++r) {
      for (int f = 0; f < fields; ++f) total_chars += std::strlen(DBFReadStringAttribute(dbf, r, f));
    }
    DBFClose(dbf);
    benchmark::DoNotOptimize(total_chars);
    Record(state, japanese ? "shapelib read ja" : "shapelib read", Now() - start);
  }
}

// Rows are built before the loop so only shapelib's work is timed. The replacement applies to
// exactly the rows where MakeRow chose the non-ASCII name (row % 10 == 0).
void BM_ShapelibWrite(benchmark::State& state) {
  const bool japanese = state.range(0) != 0;
  const Workspace& w = Prepare(japanese);
  // Values ready in memory (shapelib takes text already in the file's encoding).
  std::vector<RowValues> rows;
  rows.reserve(kRowCount);
  for (int row = 0; row < kRowCount; ++row) {
    rows.push_back(MakeRow(row, japanese));
    if (japanese && row % 10 == 0) rows.back().user = "\x8E\x52\x93\x63\x81\x40\x91\xBE\x98\x59";
  }
  for (auto _ : state) {
    const double start = Now();
    // Each iteration creates the file anew, over the previous iteration's output. "LDID/19" names
    // language driver 19, the 0x13 written into our template.
    DBFHandle dbf = DBFCreateEx(w.shapelib_path.c_str(), "LDID/19");
    if (dbf == nullptr) {
      state.SkipWithError("DBFCreate failed");
      return;
    }
    for (const Column& c : kColumns) {
      // 'C' becomes a string field, 'N' with 0 decimals an integer and other 'N' a double: ID
      // N(10,0) is FTInteger and S_HEIKIN N(16,10) is FTDouble.
      DBFAddField(dbf, c.name, c.type == 'C' ? FTString : (c.decimals == 0 ? FTInteger : FTDouble), c.width,
                  c.decimals);
    }
    for (int r = 0; r < kRowCount; ++r) {
      const RowValues& v = rows[static_cast<std::size_t>(r)];
      // Field indexes follow kColumns order, and ID is written as r + 1, so row 0 stores 1.
      DBFWriteIntegerAttribute(dbf, r, 0, r + 1);
      DBFWriteStringAttribute(dbf, r, 1, v.start_name.c_str());
      DBFWriteDoubleAttribute(dbf, r, 2, v.start_angle);
      DBFWriteStringAttribute(dbf, r, 3, v.end_name.c_str());
      DBFWriteDoubleAttribute(dbf, r, 4, v.end_angle);
      DBFWriteDoubleAttribute(dbf, r, 5, v.side);
      DBFWriteDoubleAttribute(dbf, r, 6, v.reduced);
      DBFWriteStringAttribute(dbf, r, 7, v.user.c_str());
    }
    DBFClose(dbf);
    Record(state, japanese ? "shapelib write ja" : "shapelib write", Now() - start);
  }
  std::remove(w.shapelib_path.c_str());
}
#endif

// Each benchmark runs twice, with japanese 0 and 1, for three iterations of manually timed
// milliseconds.
void Configure(benchmark::internal::Benchmark* b) {
  b->ArgNames({"japanese"})->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TableRead)->Apply(Configure);
BENCHMARK(BM_TableWrite)->Apply(Configure);
#ifdef SL_HAVE_SHAPELIB
BENCHMARK(BM_ShapelibRead)->Apply(Configure);
BENCHMARK(BM_ShapelibWrite)->Apply(Configure);
#endif

// Missing entries read as 0, and a ratio prints 0 when shapelib's time is 0, as when built without
// shapelib. Read 300 ms against shapelib's 900 ms prints 0.333, inside the 0.5 goal.
void PrintSummary() {
  const auto& best = BestSeconds();
  const auto get = [&](const std::string& name) {
    const auto it = best.find(name);
    return it == best.end() ? 0.0 : it->second;
  };
  std::printf("\nSummary (fastest iteration; 1,000,000 rows):\n");
  for (const char* suffix : {"", " ja"}) {
    const std::string s = suffix;
    const double read = get("ours read" + s), write = get("ours write" + s);
    const double sl_read = get("shapelib read" + s), sl_write = get("shapelib write" + s);
    std::printf(
        "  %s: read %.0f ms (shapelib %.0f ms, ratio %.3f, goal <= 0.5); write %.0f ms (shapelib %.0f ms, "
        "ratio %.3f, goal <= 0.2); load peak %.2fx file size (goal < 3)\n",
        s.empty() ? "ascii   " : "japanese", read * 1e3, sl_read * 1e3, sl_read > 0 ? read / sl_read : 0.0,
        write * 1e3, sl_write * 1e3, sl_write > 0 ? write / sl_write : 0.0, get("peak ratio" + s));
  }
}

// rmdir removes only an empty folder; written.dbf is removed by BM_TableWrite itself.
void RemoveWorkspaces() {
  for (const auto& [japanese, w] : Workspaces()) {
    std::remove(w.table_path.c_str());
    std::remove(w.shapelib_path.c_str());
    rmdir(w.folder.c_str());
  }
}

}  // namespace

// The summary comes after every benchmark has run, so BestSeconds is complete; the workspaces are
// removed last because the summary no longer needs them.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  RemoveWorkspaces();
  return 0;
}
