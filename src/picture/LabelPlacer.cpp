#include "picture/LabelPlacer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace picture {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The em widths of the house rule.
constexpr double kHalfWidthEm = 0.6;
constexpr double kFullWidthEm = 1.0;
// The gap between a label and its point or line, in em.
constexpr double kGapEm = 0.3;
// Grid cells of the placer's lookup, in em: a label spans one or two.
constexpr double kCellEm = 4.0;
// Entries of lines in the lookup at most (8 bytes each): room for 100,000 lines crossing a
// few cells each.
constexpr std::size_t kMaxSegmentCellEntries = 4'000'000;

using Corners = std::array<std::array<double, 2>, 4>;

Corners CornersOf(const LabelBox& b) {
  const double a = b.angle_deg * std::numbers::pi / 180.0;
  const double ux = std::cos(a), uy = std::sin(a);  // along the text
  const double vx = -uy, vy = ux;                   // across it
  Corners c;
  const std::array<std::array<double, 2>, 4> signs = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
  for (std::size_t i = 0; i < 4; ++i) {
    c[i] = {b.cx + signs[i][0] * b.half_width * ux + signs[i][1] * b.half_height * vx,
            b.cy + signs[i][0] * b.half_width * uy + signs[i][1] * b.half_height * vy};
  }
  return c;
}

// The box's axis-aligned bounding rectangle.
std::array<double, 4> Bounds(const LabelBox& b) {
  const Corners c = CornersOf(b);
  std::array<double, 4> r = {c[0][0], c[0][1], c[0][0], c[0][1]};
  for (const auto& p : c) {
    r[0] = std::min(r[0], p[0]);
    r[1] = std::min(r[1], p[1]);
    r[2] = std::max(r[2], p[0]);
    r[3] = std::max(r[3], p[1]);
  }
  return r;
}

// Whether the projections of both point sets on the axis (ax, ay) are apart.
template <std::size_t N, std::size_t M>
bool Separated(const std::array<std::array<double, 2>, N>& p, const std::array<std::array<double, 2>, M>& q,
               double ax, double ay) {
  double pmin = kInfinity, pmax = -kInfinity, qmin = kInfinity, qmax = -kInfinity;
  for (const auto& v : p) {
    const double d = v[0] * ax + v[1] * ay;
    pmin = std::min(pmin, d);
    pmax = std::max(pmax, d);
  }
  for (const auto& v : q) {
    const double d = v[0] * ax + v[1] * ay;
    qmin = std::min(qmin, d);
    qmax = std::max(qmax, d);
  }
  // A hair of tolerance: boxes that only touch are apart.
  constexpr double kTouch = 1e-9;
  return pmax <= qmin + kTouch || qmax <= pmin + kTouch;
}

// Separating axis test of a convex polygon's edge normals.
template <std::size_t N, std::size_t M>
bool AnyEdgeSeparates(const std::array<std::array<double, 2>, N>& p,
                      const std::array<std::array<double, 2>, M>& q) {
  for (std::size_t i = 0; i < N; ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % N];
    const double nx = -(b[1] - a[1]), ny = b[0] - a[0];
    if ((nx != 0.0 || ny != 0.0) && Separated(p, q, nx, ny)) return true;
  }
  return false;
}

}  // namespace

double TextWidthEm(std::string_view utf8) {
  double em = 0.0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xC0 && lead < 0xE0) {
      length = 2, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4, code = lead & 0x07u;
    } else if (lead >= 0x80) {
      em += kFullWidthEm;  // a stray byte
      ++i;
      continue;
    }
    if (i + length > utf8.size()) length = utf8.size() - i;
    for (std::size_t k = 1; k < length; ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    // Half-width forms: ASCII, Latin-1, and the half-width katakana block of code page 932.
    const bool half = code < 0x0100 || (code >= 0xFF61 && code <= 0xFF9F);
    em += half ? kHalfWidthEm : kFullWidthEm;
    i += length;
  }
  return em;
}

bool BoxesOverlap(const LabelBox& a, const LabelBox& b) {
  const Corners p = CornersOf(a);
  const Corners q = CornersOf(b);
  return !AnyEdgeSeparates(p, q) && !AnyEdgeSeparates(q, p);
}

LabelPlacer::LabelPlacer(double font_size, double width, double height)
    : font_size_(font_size), width_(width), height_(height), cell_(font_size * kCellEm) {}

template <class Visit>
void LabelPlacer::ForCells(double x0, double y0, double x1, double y1, Visit visit) const {
  // Everything placed lies within the picture, so the cell numbers stay small.
  const auto clamp = [](double v, double limit) { return std::clamp(v, 0.0, limit); };
  const long long cx0 = static_cast<long long>(clamp(std::min(x0, x1), width_) / cell_);
  const long long cx1 = static_cast<long long>(clamp(std::max(x0, x1), width_) / cell_);
  const long long cy0 = static_cast<long long>(clamp(std::min(y0, y1), height_) / cell_);
  const long long cy1 = static_cast<long long>(clamp(std::max(y0, y1), height_) / cell_);
  for (long long cy = cy0; cy <= cy1; ++cy) {
    for (long long cx = cx0; cx <= cx1; ++cx) visit((cy << 32) + cx);
  }
}

void LabelPlacer::AddObstacle(double x0, double y0, double x1, double y1) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // Lines are only a preference: past the budget, later ones are not kept clear of, and a
  // crafted layer of long zig-zags cannot make the lookup grow without bound.
  if (segment_cell_entries_ >= kMaxSegmentCellEntries) return;
  const std::size_t n = segments_.size();
  segments_.push_back({x0, y0, x1, y1});
  ForCells(x0, y0, x1, y1, [&](long long cell) {
    segment_cells_[cell].push_back(n);
    ++segment_cell_entries_;
  });
}

bool LabelPlacer::Fits(const LabelBox& box) const {
  const std::array<double, 4> r = Bounds(box);
  if (r[0] < 0.0 || r[1] < 0.0 || r[2] > width_ || r[3] > height_) return false;
  bool free = true;
  ForCells(r[0], r[1], r[2], r[3], [&](long long cell) {
    if (!free) return;
    const auto found = label_cells_.find(cell);
    if (found == label_cells_.end()) return;
    for (const std::size_t i : found->second) {
      if (BoxesOverlap(box, placed_[i].box)) {
        free = false;
        return;
      }
    }
  });
  return free;
}

bool LabelPlacer::CrossesLine(const LabelBox& box) const {
  const std::array<double, 4> r = Bounds(box);
  const Corners corners = CornersOf(box);
  bool crosses = false;
  ForCells(r[0], r[1], r[2], r[3], [&](long long cell) {
    if (crosses) return;
    const auto found = segment_cells_.find(cell);
    if (found == segment_cells_.end()) return;
    for (const std::size_t i : found->second) {
      const Segment& s = segments_[i];
      const std::array<std::array<double, 2>, 2> segment = {{{s.x0, s.y0}, {s.x1, s.y1}}};
      if (!AnyEdgeSeparates(corners, segment) && !AnyEdgeSeparates(segment, corners)) {
        crosses = true;
        return;
      }
    }
  });
  return crosses;
}

bool LabelPlacer::PlaceFirstFree(const std::string& text, const std::vector<LabelBox>& candidates) {
  const LabelBox* chosen = nullptr;
  for (const LabelBox& box : candidates) {
    if (!Fits(box)) continue;
    if (!CrossesLine(box)) {
      chosen = &box;
      break;
    }
    if (chosen == nullptr) chosen = &box;
  }
  if (chosen == nullptr) {
    ++left_out_;
    return false;
  }
  const std::size_t n = placed_.size();
  placed_.push_back({text, *chosen});
  const std::array<double, 4> r = Bounds(*chosen);
  ForCells(r[0], r[1], r[2], r[3], [&](long long cell) { label_cells_[cell].push_back(n); });
  return true;
}

std::vector<LabelBox> LabelPlacer::AroundPoint(const std::string& text, double x, double y,
                                               bool on_point) const {
  const double hw = TextWidthEm(text) * font_size_ / 2.0;
  const double hh = font_size_ / 2.0;
  const double gap = kGapEm * font_size_;
  // Right, left, then above and below (clear of the first two), then the four corners.
  const std::array<std::array<double, 2>, 8> offsets = {
      {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {-1, -1}, {1, 1}, {-1, 1}}};
  std::vector<LabelBox> candidates;
  candidates.reserve(offsets.size() + 1);
  if (on_point) candidates.push_back({x, y, hw, hh, 0.0});
  for (const auto& o : offsets) {
    const double across = o[0] == 0.0 ? 0.0 : hw + gap;
    const double up = o[1] == 0.0 ? 0.0 : (o[0] == 0.0 ? 2.0 * hh + gap : hh + gap);
    candidates.push_back({x + o[0] * across, y + o[1] * up, hw, hh, 0.0});
  }
  return candidates;
}

bool LabelPlacer::PlaceAtPoint(const std::string& text, double x, double y) {
  return PlaceFirstFree(text, AroundPoint(text, x, y, false));
}

bool LabelPlacer::PlaceOnArea(const std::string& text, double x, double y) {
  return PlaceFirstFree(text, AroundPoint(text, x, y, true));
}

bool LabelPlacer::PlaceAlong(const std::string& text, double x0, double y0, double x1, double y1) {
  double dx = x1 - x0, dy = y1 - y0;
  const double length = std::hypot(dx, dy);
  const double hw = TextWidthEm(text) * font_size_ / 2.0;
  const double hh = font_size_ / 2.0;
  // A label longer than its line would not read as belonging to it.
  if (!(length >= 2.0 * hw)) {
    ++left_out_;
    return false;
  }
  if (dx < 0.0 || (dx == 0.0 && dy > 0.0)) dx = -dx, dy = -dy;  // upright text
  const double ux = dx / length, uy = dy / length;
  const double nx = uy, ny = -ux;  // the side above the upright text
  const double angle = std::atan2(uy, ux) * 180.0 / std::numbers::pi;
  const double off = hh + kGapEm * font_size_;
  std::vector<LabelBox> candidates;
  const double slack = length / 2.0 - hw;  // how far the label may slide from the middle
  for (const double along : {0.0, -0.5, 0.5, -1.0, 1.0}) {
    const double mx = (x0 + x1) / 2.0 + along * slack * ux;
    const double my = (y0 + y1) / 2.0 + along * slack * uy;
    for (const double side : {1.0, -1.0}) {
      candidates.push_back({mx + side * off * nx, my + side * off * ny, hw, hh, angle});
    }
  }
  return PlaceFirstFree(text, candidates);
}

}  // namespace picture
