// Lines computed while their input is parsed: what each line stores and whether it has
// something to tell are what computing it on its own gives, across the blocks the parser
// hands over; the work is given up where its lines would not be the run's one batch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver/BatchCompute.h"
#include "driver/EarlyLines.h"
#include "driver/LineRows.h"
#include "driver/SurveyInput.h"

namespace {

using basMain::EarlyComputed;
using basMain::EarlyLines;
using basMain::InputEncoding;
using basMain::ParsedLines;
using basMain::SurveyInput;

constexpr std::int32_t kZone = 7;
constexpr std::size_t kBlock = ParsedLines::kBlockLines;

// Line k of a traverse, or one that fails (its end point converts to no latitude).
std::string TextLine(std::size_t k, bool failing, const std::string& user = "a") {
  const double x = -66636.019 + 0.01 * static_cast<double>(k);
  const double y = -37586.362 + 0.02 * static_cast<double>(k);
  std::string line = user.empty() ? std::string() : user + " ";
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "T" + text.
  line.append("T").append(std::to_string(k)).append(" ").append(std::to_string(x)).append(" ");
  line.append(std::to_string(y)).append(" T").append(std::to_string(k + 1)).append(" ");
  line.append(failing ? std::string("9000000") : std::to_string(x + 3.5)).append(" ");
  line.append(std::to_string(y + 7.25)).append("\n");
  return line;
}

struct Parsed {
  SurveyInput input;
  std::optional<EarlyComputed> computed;
};

// The text parsed with every line computed early, from as few lines as there are.
Parsed ParseAndCompute(const std::string& text, std::optional<std::string_view> user = std::nullopt) {
  EarlyLines early(kZone, 0);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  Parsed parsed{basMain::ReadSurveyInput(platform::FileBuffer(std::move(bytes)), "legs.txt",
                                         InputEncoding::kUtf8, user, {}, &early),
                std::nullopt};
  parsed.computed = early.Finish(parsed.input.lines().size());
  return parsed;
}

void ExpectComputedAsAlone(const Parsed& parsed) {
  ASSERT_TRUE(parsed.computed.has_value());
  const EarlyComputed& computed = *parsed.computed;
  const basMain::InputLines& lines = parsed.input.lines();
  ASSERT_EQ(computed.kept.size(), lines.size());
  ASSERT_EQ(computed.tell.size(), lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const basMain::LineInput input = parsed.input.Line(lines[k]);
    const basMain::SurveyLine line = basMain::ComputeSurveyLine(input, kZone);
    const basMain::StoredLine want = basMain::KeepForStoring(line, input);
    const basMain::StoredLine& got = computed.kept[k];
    // Bit for bit: the numbers are stored as computed.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    ASSERT_TRUE(
        same(got.geographic[0].X, want.geographic[0].X) && same(got.geographic[0].Y, want.geographic[0].Y) &&
        same(got.geographic[1].X, want.geographic[1].X) && same(got.geographic[1].Y, want.geographic[1].Y) &&
        same(got.start_angle_deg, want.start_angle_deg) && same(got.end_angle_deg, want.end_angle_deg) &&
        same(got.side_length_m, want.side_length_m) && same(got.reduced_distance_m, want.reduced_distance_m))
        << k;
    ASSERT_EQ(got.start_name, want.start_name) << k;
    ASSERT_EQ(got.end_name, want.end_name) << k;
    ASSERT_EQ(computed.tell[k], basMain::HasSomethingToTell(line) ? 1 : 0) << k;
  }
}

// At the block boundaries and past the queue's bound (the parser then computes the oldest
// block itself), with a failing line in every block: each line is computed as on its own.
TEST(EarlyLines, EveryLineIsComputedAsOnItsOwnAcrossBlocks) {
  const std::size_t past_the_queue = (EarlyLines::kBlocksQueued + 3) * kBlock + 1;
  for (const std::size_t count : {std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, past_the_queue}) {
    SCOPED_TRACE(count);
    std::string text;
    std::size_t failing = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const bool fails = k % kBlock == kBlock / 2 || k == count - 1;
      failing += fails ? 1 : 0;
      text += TextLine(k, fails);
    }
    const Parsed parsed = ParseAndCompute(text);
    ASSERT_TRUE(parsed.input.errors().empty());
    ExpectComputedAsAlone(parsed);
    std::size_t told = 0;
    for (const std::uint8_t tell : parsed.computed->tell) told += tell;
    EXPECT_EQ(told, failing);
  }
  // USER from the command line, comments and blank lines between.
  std::string text = "# legs\n\n";
  for (std::size_t k = 0; k < kBlock + 5; ++k) text += TextLine(k, false, "") + (k % 100 == 0 ? "\n" : "");
  ExpectComputedAsAlone(ParseAndCompute(text, "a"));
}

// Nothing computed early where the lines would not be the run's one batch, or there are none.
TEST(EarlyLines, GivenUpWhereTheLinesAreNotOneUsersBatch) {
  const auto lines_with = [](std::size_t at, const std::string& odd_line) {
    std::string text;
    for (std::size_t k = 0; k < 3 * kBlock; ++k) text += k == at ? odd_line : TextLine(k, false);
    return text;
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a second user in the second block", lines_with(kBlock + 7, TextLine(0, false, "b"))},
      {"a second user in the last line", lines_with(3 * kBlock - 1, TextLine(0, false, "b"))},
      {"a line of names only", lines_with(2 * kBlock, "a T1 T2\n")},
      {"an empty input", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ParseAndCompute(c.text).computed.has_value());
  }
  // A quoted name unescaped out of the text (CSV).
  std::string csv;
  for (std::size_t k = 0; k < 2 * kBlock; ++k) {
    std::string line = TextLine(k, false);
    for (char& c : line) c = c == ' ' ? ',' : c;
    csv += k == kBlock + 3 ? "a,\"T\"\"x\"" + line.substr(line.find(',', 2)) : line;
  }
  const Parsed quoted = ParseAndCompute(csv);
  ASSERT_TRUE(quoted.input.errors().empty());
  EXPECT_FALSE(quoted.computed.has_value());
}

}  // namespace
