// Plane rectangular (zone 7) to geographic conversion: SD0_TKXY2BL per point against
// PROJ's proj_trans for EPSG:6675 -> EPSG:6668 on the same seeded points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "driver/ConversionMessages.h"
#include "survey/PlaneToGeographic.h"

#ifdef SL_HAVE_PROJ
#include <proj.h>
#endif

namespace {

struct PlanePoint {
  double x_north_m;
  double y_east_m;
};

// The zone's working extent: X within +-150 km of the origin, Y within +-100 km of the
// central meridian.
const std::vector<PlanePoint>& SamplePoints() {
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
  state.counters["ns_per_point"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(points.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SD0_TKXY2BL)->Unit(benchmark::kMicrosecond);

#ifdef SL_HAVE_PROJ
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
    const PJ_COORD out = proj_trans(transform, PJ_FWD, proj_coord(p.x_north_m, p.y_east_m, 0, 0));
    const survey::GeographicPoint ours = survey::PlaneToGeographic(p.x_north_m, p.y_east_m, 7);
    max_deviation_deg = std::fmax(max_deviation_deg, std::fabs(ours.Lat - out.v[0]));
    max_deviation_deg = std::fmax(max_deviation_deg, std::fabs(ours.Lon - out.v[1]));
  }
  state.counters["max_dev_vs_ours_deg"] = max_deviation_deg;
  proj_destroy(transform);
  proj_context_destroy(context);
}
BENCHMARK(BM_ProjTrans)->Unit(benchmark::kMicrosecond);
#endif

// The console report, plus the mean time per point of each benchmark, so that one run
// states the ratio of ours to PROJ's.
class PerPointReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto counter = run.counters.find("ns_per_point");
      if (counter == run.counters.end()) continue;  // an inverted rate: seconds per point
      Mean& mean = run.run_name.function_name == "BM_SD0_TKXY2BL" ? ours_ : proj_;
      mean.sum_s += counter->second.value;
      ++mean.count;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatio() const {
    if (ours_.count == 0) return;
    std::printf("SD0_TKXY2BL: %.1f ns per point\n", ours_.value() * 1e9);
    if (proj_.count == 0) return;
    std::printf("proj_trans:  %.1f ns per point\n", proj_.value() * 1e9);
    std::printf("ratio SD0_TKXY2BL / proj_trans: %.2f\n", ours_.value() / proj_.value());
  }

 private:
  struct Mean {
    double sum_s = 0.0;
    int count = 0;
    double value() const { return sum_s / count; }  // seconds per point
  };
  Mean ours_;
  Mean proj_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PerPointReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
