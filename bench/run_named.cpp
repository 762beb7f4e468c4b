// Whole-process cost of recording a survey whose lines name their points: a SIMA job of
// 100,000 points (code page 932, CR LF) and 100,000 legs between them given by name
// (--points job.sim --input legs.csv a, and again as one --route-file route), against the
// yardstick of the same lines given with coordinates (--input seven-field lines), in the same
// run.  The runs alternate, so that the machine's drift falls on both; each counter is the
// median of the repetitions.
//
//   build/bench/bench_run_named
//
// SURVEYLINE_BENCH_POINTS sets the number of points and legs (default 100,000);
// SURVEYLINE_BENCH_ROUNDS the alternating rounds (default 5).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr long kDefaultPoints = 100000;
constexpr long kDefaultRounds = 5;

long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  const long value = text != nullptr ? std::atol(text) : 0;
  return value > 0 ? value : fallback;
}

// Seconds the program took, or -1 when it could not run or failed.
double RunOnce(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Workspace {
  std::filesystem::path folder;  // a private program folder, the inputs beside the program
  std::filesystem::path job;     // the SIMA job
  std::filesystem::path names;   // START,END a line
  std::filesystem::path route;   // one closed route through every point
  std::filesystem::path seven;   // USER START_NAME START_X START_Y END_NAME END_X END_Y
};

std::FILE* Open(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) std::abort();
  return file;
}

// A closed traverse of zone VII plane points (X northing, Y easting, metres), legs of about
// 8 m: the leg k goes from point k to point k + 1, the last back to the first.
const Workspace& Work() {
  static const Workspace work = [] {
    Workspace w;
    w.folder = std::filesystem::temp_directory_path() / "surveyline-bench-named";
    std::filesystem::remove_all(w.folder);
    std::filesystem::create_directories(w.folder);
    std::filesystem::copy(SL_BIN_DIR "/surveyline", w.folder / "surveyline");
    std::filesystem::copy(SL_BIN_DIR "/NewData", w.folder / "NewData",
                          std::filesystem::copy_options::recursive);
    w.job = w.folder / "job.sim";
    w.names = w.folder / "legs.csv";
    w.route = w.folder / "route.txt";
    w.seven = w.folder / "lines.txt";
    const long points = FromEnvironment("SURVEYLINE_BENCH_POINTS", kDefaultPoints);
    std::vector<std::pair<double, double>> places;
    std::FILE* job = Open(w.job);
    std::fputs("G00,01,bench,\r\nA00,\r\n", job);
    for (long k = 0; k < points; ++k) {
      const double x = -66636.019 + 0.01 * static_cast<double>(k),
                   y = -37586.362 + 0.02 * static_cast<double>(k);
      places.emplace_back(x, y);
      std::fprintf(job, "A01,%ld,T%ld,%.3f,%.3f,12.000,\r\n", k + 1, k, x, y);
    }
    std::fputs("A99,\r\n", job);
    std::fclose(job);
    std::FILE* names = Open(w.names);
    std::FILE* route = Open(w.route);
    std::FILE* seven = Open(w.seven);
    for (long k = 0; k < points; ++k) {
      const long next = (k + 1) % points;
      std::fprintf(names, "T%ld,T%ld\n", k, next);
      std::fprintf(route, "%sT%ld", k == 0 ? "" : ",", k);
      const auto& [x1, y1] = places[static_cast<std::size_t>(k)];
      const auto& [x2, y2] = places[static_cast<std::size_t>(next)];
      std::fprintf(seven, "a T%ld %.3f %.3f T%ld %.3f %.3f\n", k, x1, y1, next, x2, y2);
    }
    std::fputs(",T0\n", route);
    std::fclose(names);
    std::fclose(route);
    std::fclose(seven);
    return w;
  }();
  return work;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_NamedAgainstCoordinates(benchmark::State& state) {
  const Workspace& w = Work();
  const std::string program = (w.folder / "surveyline").string();
  const long rounds = FromEnvironment("SURVEYLINE_BENCH_ROUNDS", kDefaultRounds);
  std::vector<double> named, routed, given;
  for (auto _ : state) {
    for (long r = 0; r < rounds; ++r) {
      const double by_name = RunOnce(program, {"--points", w.job.string(), "--input", w.names.string(), "a"});
      const double by_route =
          RunOnce(program, {"--points", w.job.string(), "--route-file", w.route.string(), "a"});
      const double with_coordinates = RunOnce(program, {"--input", w.seven.string()});
      if (by_name < 0 || by_route < 0 || with_coordinates < 0) {
        state.SkipWithError("surveyline failed");
        return;
      }
      named.push_back(by_name);
      routed.push_back(by_route);
      given.push_back(with_coordinates);
    }
  }
  state.counters["points"] = static_cast<double>(FromEnvironment("SURVEYLINE_BENCH_POINTS", kDefaultPoints));
  state.counters["names_ms"] = Median(named) * 1e3;
  state.counters["route_file_ms"] = Median(routed) * 1e3;
  state.counters["coordinates_ms"] = Median(given) * 1e3;
  state.counters["names_ratio"] = Median(named) / Median(given);
  state.counters["route_file_ratio"] = Median(routed) / Median(given);
}
BENCHMARK(BM_NamedAgainstCoordinates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
