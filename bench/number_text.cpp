// The number text a batch writes, per call, against yardsticks in the same run: the
// digit-string formatting it replaced (tests/common/NumberTextReference.h, bit for bit the
// same text), std::to_chars at the same decimals (the fastest correct formatter, rounding
// the binary value instead), and for the coordinates read, std::from_chars (the program's
// reader) against fast_float.  The values are a batch's: direction angles at ten decimals,
// lengths at three, scale factors at six, and plane coordinates as typed.
//
//   build/bench/bench_number_text

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "common/NumberTextReference.h"
#ifdef SL_HAVE_FAST_FLOAT
#include <fast_float/fast_float.h>
#endif

namespace {

struct Stored {
  double value;
  int decimals;
};

// A batch's stored numbers: an angle, a length and a scale factor a line, mixed.
const std::vector<Stored>& StoredNumbers() {
  static const std::vector<Stored> numbers = [] {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> angle(0.0, 360.0), length(0.0, 500.0), scale(0.9999, 1.0001);
    std::vector<Stored> v;
    for (int i = 0; i < 4096; ++i) {
      v.push_back({angle(random), 10});
      v.push_back({length(random), 3});
      v.push_back({scale(random), 6});
    }
    return v;
  }();
  return numbers;
}

// Plane coordinates as an input file gives them, three decimals.
const std::vector<std::string>& CoordinateTexts() {
  static const std::vector<std::string> texts = [] {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> metres(-300000.0, 300000.0);
    std::vector<std::string> v;
    char text[32];
    for (int i = 0; i < 4096; ++i) {
      std::snprintf(text, sizeof text, "%.3f", metres(random));
      v.emplace_back(text);
    }
    return v;
  }();
  return texts;
}

template <typename Format>
void FormatEach(benchmark::State& state, Format format) {
  const std::vector<Stored>& numbers = StoredNumbers();
  std::size_t i = 0;
  for (auto _ : state) {
    const Stored& n = numbers[i++ % numbers.size()];
    benchmark::DoNotOptimize(format(n));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatFixed(benchmark::State& state) {
  FormatEach(state, [](const Stored& n) { return numtext::FormatFixed(n.value, n.decimals); });
}
BENCHMARK(BM_FormatFixed);

void BM_FormatFixedReference(benchmark::State& state) {
  FormatEach(state, [](const Stored& n) { return numtext_reference::FormatFixed(n.value, n.decimals); });
}
BENCHMARK(BM_FormatFixedReference);

void BM_ToCharsFixed(benchmark::State& state) {
  FormatEach(state, [](const Stored& n) {
    char text[64];
    const char* end =
        std::to_chars(text, text + sizeof text, n.value, std::chars_format::fixed, n.decimals).ptr;
    return std::string(text, static_cast<std::size_t>(end - text));
  });
}
BENCHMARK(BM_ToCharsFixed);

// A stored number rounded to its field: without the text, and through it as before.
void BM_RoundFixed(benchmark::State& state) {
  FormatEach(state, [](const Stored& n) { return numtext::RoundFixed(n.value, n.decimals); });
}
BENCHMARK(BM_RoundFixed);

void BM_RoundFixedReference(benchmark::State& state) {
  FormatEach(state, [](const Stored& n) {
    return numtext::ReadNumber(numtext_reference::FormatFixed(n.value, n.decimals));
  });
}
BENCHMARK(BM_RoundFixedReference);

void BM_FormatGeneral(benchmark::State& state) {
  FormatEach(state, [](const Stored& n) { return numtext::FormatGeneral(n.value); });
}
BENCHMARK(BM_FormatGeneral);

void BM_FormatGeneralReference(benchmark::State& state) {
  FormatEach(state, [](const Stored& n) { return numtext_reference::FormatGeneral(n.value); });
}
BENCHMARK(BM_FormatGeneralReference);

template <typename Read>
void ReadEach(benchmark::State& state, Read read) {
  const std::vector<std::string>& texts = CoordinateTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& t = texts[i++ % texts.size()];
    double v = 0;
    read(t.data(), t.data() + t.size(), v);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StdFromChars(benchmark::State& state) {
  ReadEach(state, [](const char* b, const char* e, double& v) { std::from_chars(b, e, v); });
}
BENCHMARK(BM_StdFromChars);

void BM_FastFloatFromChars(benchmark::State& state) {
#ifdef SL_HAVE_FAST_FLOAT
  ReadEach(state, [](const char* b, const char* e, double& v) { fast_float::from_chars(b, e, v); });
#else
  state.SkipWithError("libfast-float-dev is not installed");
#endif
}
BENCHMARK(BM_FastFloatFromChars);

}  // namespace

BENCHMARK_MAIN();
