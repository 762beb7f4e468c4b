// Plane rectangular (zone 7) to geographic conversion and back: SD0_TKXY2BL per point
// against PROJ's proj_trans for EPSG:6675 -> EPSG:6668, and GeographicToPlane against
// proj_trans EPSG:6668 -> EPSG:6675, on the same seeded points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "driver/ConversionMessages.h"
#include "survey/GeographicToPlane.h"
#include "survey/PlaneToGeographic.h"

#ifdef SL_HAVE_PROJ
#include <proj.h>
#endif

namespace {

// Plane coordinates in metres, north first, matching the argument order of the conversions below.
struct PlanePoint {
  double x_north_m;
  double y_east_m;
};

// The zone's working extent: X within +-150 km of the origin, Y within +-100 km of the
// central meridian.
const std::vector<PlanePoint>& SamplePoints() {
  // The fixed seed gives every run and every benchmark the same 4096 points. Each point draws
  // north and then east from one generator, so changing that order changes every point.
  static const std::vector<PlanePoint> points = [] {
    constexpr std::size_t kCount = 4096;
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> north(-150000.0, 150000.0);
    std::uniform_real_distribution<double> east(-100000.0, 100000.0);
    std::vector<PlanePoint> result;
    result.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i) result.push_back({north(random), east(random)});
    return result;
  }();
  return points;
}

struct LatLon {
  double lat_deg;
  double lon_deg;
};

// The same points as latitude and longitude.
const std::vector<LatLon>& SampleLatLons() {
  // Computed once from SamplePoints through PlaneToGeographic in zone 7, so the
  // geographic-to-plane benchmarks start from the images of the very plane samples.
  static const std::vector<LatLon> points = [] {
    std::vector<LatLon> result;
    for (const PlanePoint& p : SamplePoints()) {
      const survey::GeographicPoint g = survey::PlaneToGeographic(p.x_north_m, p.y_east_m, 7);
      result.push_back({g.Lat, g.Lon});
    }
    return result;
  }();
  return points;
}

// The counter is divided by elapsed time (kIsRate) and then inverted (kInvert), so it reports
// seconds per point. For example, 10 iterations over 4096 points taking 0.041 s give 0.041 /
// 40960, about 1.0e-6 s, or 1000 ns.
void SetPerPoint(benchmark::State& state, std::size_t count) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
  state.counters["ns_per_point"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(count),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Zone 7 throughout; DoNotOptimize keeps each result so the conversion is not dropped.
void BM_GeographicToPlane(benchmark::State& state) {
  const std::vector<LatLon>& points = SampleLatLons();
  for (auto _ : state) {
    for (const LatLon& p : points) {
      const survey::PlaneConversion plane = survey::ConvertGeographicToPlane(p.lat_deg, p.lon_deg, 7);
      benchmark::DoNotOptimize(plane);
    }
  }
  SetPerPoint(state, points.size());
}
BENCHMARK(BM_GeographicToPlane)->Unit(benchmark::kMicrosecond);

// SD0_TKXY2BL returns lat, lon and conv through its reference arguments; only lat and lon are held
// against optimization.
void BM_SD0_TKXY2BL(benchmark::State& state) {
  const std::vector<PlanePoint>& points = SamplePoints();
  double lat = 0.0;
  double lon = 0.0;
  double conv = 0.0;
  for (auto _ : state) {
    for (const PlanePoint& p : points) {
      basMain::SD0_TKXY2BL(p.x_north_m, p.y_east_m, lat, lon, conv, 7);
      benchmark::DoNotOptimize(lat);
      benchmark::DoNotOptimize(lon);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
  // The same per-point counter that SetPerPoint sets, written out here.
  state.counters["ns_per_point"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(points.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SD0_TKXY2BL)->Unit(benchmark::kMicrosecond);

#ifdef SL_HAVE_PROJ
// The context and transform are created before the timed loop, so only proj_trans is measured. On
// failure the context is destroyed before skipping.
void BM_ProjTrans(benchmark::State& state) {
  PJ_CONTEXT* context = proj_context_create();
  PJ* transform = proj_create_crs_to_crs(context, "EPSG:6675", "EPSG:6668", nullptr);
  if (transform == nullptr) {
    state.SkipWithError("PROJ cannot create EPSG:6675 -> EPSG:6668");
    proj_context_destroy(context);
    return;
  }
  const std::vector<PlanePoint>& points = SamplePoints();
  double max_deviation_deg = 0.0;
  for (auto _ : state) {
    for (const PlanePoint& p : points) {
      // EPSG:6675 is northing, easting; EPSG:6668 is latitude, longitude.
      const PJ_COORD out = proj_trans(transform, PJ_FWD, proj_coord(p.x_north_m, p.y_east_m, 0, 0));
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
  state.counters["ns_per_point"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(points.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Agreement on the same points, reported beside the timing.
  for (const PlanePoint& p : points) {
    // Runs after the timed loop, so it costs nothing in the timing. out.v[0] is compared with
    // latitude and out.v[1] with longitude, following the axis order in the comment above. The
    // counter keeps the largest absolute difference in either, in degrees.
    const PJ_COORD out = proj_trans(transform, PJ_FWD, proj_coord(p.x_north_m, p.y_east_m, 0, 0));
    const survey::GeographicPoint ours = survey::PlaneToGeographic(p.x_north_m, p.y_east_m, 7);
    max_deviation_deg = std::fmax(max_deviation_deg, std::fabs(ours.Lat - out.v[0]));
    max_deviation_deg = std::fmax(max_deviation_deg, std::fabs(ours.Lon - out.v[1]));
  }
  // Shown beside the timing so that a fast but disagreeing result is visible in the same report.
  state.counters["max_dev_vs_ours_deg"] = max_deviation_deg;
  proj_destroy(transform);
  proj_context_destroy(context);
}
BENCHMARK(BM_ProjTrans)->Unit(benchmark::kMicrosecond);

// The reverse transform, with the same setup and failure handling as BM_ProjTrans.
void BM_ProjTransForward(benchmark::State& state) {
  PJ_CONTEXT* context = proj_context_create();
  PJ* transform = proj_create_crs_to_crs(context, "EPSG:6668", "EPSG:6675", nullptr);
  if (transform == nullptr) {
    state.SkipWithError("PROJ cannot create EPSG:6668 -> EPSG:6675");
    proj_context_destroy(context);
    return;
  }
  const std::vector<LatLon>& points = SampleLatLons();
  for (auto _ : state) {
    for (const LatLon& p : points) {
      // EPSG:6668 is latitude, longitude; EPSG:6675 is northing, easting.
      const PJ_COORD out = proj_trans(transform, PJ_FWD, proj_coord(p.lat_deg, p.lon_deg, 0, 0));
      benchmark::DoNotOptimize(out);
    }
  }
  SetPerPoint(state, points.size());
  // Agreement on the same points, reported beside the timing.
  double max_deviation_m = 0.0;
  // Deviation is the distance in metres between the two plane results: 0.3 mm in X and 0.4 mm in Y
  // give 0.5 mm.
  for (const LatLon& p : points) {
    const PJ_COORD out = proj_trans(transform, PJ_FWD, proj_coord(p.lat_deg, p.lon_deg, 0, 0));
    const survey::PlaneCoordinates ours = survey::GeographicToPlane(p.lat_deg, p.lon_deg, 7);
    max_deviation_m = std::fmax(max_deviation_m, std::hypot(ours.X - out.v[0], ours.Y - out.v[1]));
  }
  state.counters["max_dev_vs_ours_m"] = max_deviation_m;
  proj_destroy(transform);
  proj_context_destroy(context);
}
BENCHMARK(BM_ProjTransForward)->Unit(benchmark::kMicrosecond);
#endif

// The console report, plus the mean time per point of each benchmark, so that one run
// states the ratio of ours to PROJ's in each direction.
class PerPointReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps only single-iteration runs that have no error and carry ns_per_point. Values are keyed
  // by function name, so repetitions of one benchmark add into one mean. The console output is
  // then produced unchanged.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto counter = run.counters.find("ns_per_point");
      if (counter == run.counters.end()) continue;  // an inverted rate: seconds per point
      Mean& mean = means_[run.run_name.function_name];
      mean.sum_s += counter->second.value;
      ++mean.count;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Pairs each of our conversions with the PROJ benchmark that does the same direction.
  void PrintRatios() const {
    PrintRatio("plane to geographic", "BM_SD0_TKXY2BL", "BM_ProjTrans");
    PrintRatio("geographic to plane", "BM_GeographicToPlane", "BM_ProjTransForward");
  }

 private:
  // A Mean is only created in ReportRuns, where count is raised right away, so value() never
  // divides by zero.
  struct Mean {
    double sum_s = 0.0;
    int count = 0;
    double value() const { return sum_s / count; }  // seconds per point
  };

  // Prints nothing when our benchmark has no mean. It leaves out the PROJ part when PROJ has none,
  // for example when built without PROJ. A ratio of 200 ns over 400 ns prints 0.50.
  void PrintRatio(const char* what, const std::string& ours, const std::string& proj) const {
    const auto o = means_.find(ours);
    if (o == means_.end()) return;
    std::printf("%s: ours %.1f ns per point", what, o->second.value() * 1e9);
    const auto p = means_.find(proj);
    if (p != means_.end()) {
      std::printf(", proj_trans %.1f ns, ratio ours / proj_trans %.2f", p->second.value() * 1e9,
                  o->second.value() / p->second.value());
    }
    std::printf("\n");
  }

  std::map<std::string, Mean> means_;
};

}  // namespace

// The reporter is handed to RunSpecifiedBenchmarks and asked for ratios only after all benchmarks
// have run, when its means are complete.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PerPointReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
