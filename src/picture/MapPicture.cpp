#include "picture/MapPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

#include "common/AsciiText.h"
#include "picture/SvgText.h"
#include "shape/ShapeLayout.h"
#include "shape/clsMainFile.h"
#include "table/clsDbfFile.h"

namespace picture {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Picture layout, CSS pixels.
constexpr double kMapSide = 800.0;      // the map's longer side
constexpr double kMapMinSide = 240.0;   // its shorter side at least (a flat layer still shows grid labels)
constexpr double kMarginLeft = 90.0;    // grid labels of northings
constexpr double kMarginRight = 120.0;  // north arrow
constexpr double kMarginTop = 64.0;     // title
constexpr double kMarginBottom = 76.0;  // grid labels of eastings, scale bar
constexpr double kPadding = 0.06;       // room around the features, share of the larger extent
constexpr double kSinglePointExtentM = 100.0;  // the extent shown around one point
// Map coordinates are written in tenths of a pixel: finer than any screen shows at 1:1.
constexpr double kUnitsPerPixel = 10.0;
// Subpaths per path element of a big layer: few elements, none too long for an editor.
constexpr std::size_t kSubpathsPerElement = 4096;
// More threads than this would only wait on the memory they share.
constexpr unsigned kMaxThreads = 8;
constexpr double kLabelFontSize = 12.0;
constexpr double kPointMarkRadius = 2.5;
constexpr double kArrowLength = 8.0;
constexpr double kArrowHalfWidth = 3.0;
constexpr double kArrowAlong = 0.75;  // share of the segment from its start
// Grid lines across the layer's larger extent, about.
constexpr double kGridLinesAcross = 5.0;
// More would be no light grid: a layer whose step the doubles cannot show gets none.
constexpr double kMaxGridLines = 40.0;
// Baseline below a text's centre, em (the font's x-height centre, near enough).
constexpr double kBaselineEm = 0.35;

enum class Kind : std::uint8_t { kPoint, kLine, kPolygon };

// The layer in the drawing plane: vertex pairs (east, north), part starts, features.
struct Geometry {
  std::vector<PlanePoint> points;
  std::vector<std::uint32_t> part_starts;  // into points; one past the last part at the end
  struct Feature {
    std::uint32_t first_part = 0;
    std::uint32_t part_count = 0;
    std::int32_t record = 0;
    Kind kind = Kind::kPoint;
  };
  std::vector<Feature> features;
  double emin = kInfinity, nmin = kInfinity, emax = -kInfinity, nmax = -kInfinity;
  std::size_t skipped = 0;

  std::uint32_t PartBegin(std::uint32_t part) const { return part_starts[part]; }
  std::uint32_t PartEnd(std::uint32_t part) const { return part_starts[part + 1]; }
};

// Reads the shapes of records first to last (from 1) once, their vertices as stored: null
// shapes and shapes with a vertex that is not a finite number are left out (the latter
// counted).  The extent is of what is kept.
// Appends the parts of a polyline or polygon record, each vertex through take, and the start of
// the next part after each; a part without vertices is left out.
template <typename Take>
void AppendParts(const clsMainRecordLine& line, const Take& take, Geometry& g) {
  const std::size_t n_points = line.Points.size();
  const std::size_t n_parts =
      std::min<std::size_t>(line.Parts.size(), static_cast<std::size_t>(std::max(line.PartsCount, 0)));
  const auto start = [&](std::size_t part) {
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(line.Parts[part], 0, static_cast<std::int64_t>(n_points)));
  };
  for (std::size_t part = 0; part < n_parts; ++part) {
    // Part starts as stored, kept in range (the reader checked their order).
    const std::size_t begin = start(part);
    const std::size_t end = part + 1 < n_parts ? start(part + 1) : n_points;
    if (end <= begin) continue;
    for (std::size_t v = begin; v < end; ++v) {
      const clsPoint vertex = line.Points[v];
      take(vertex.X, vertex.Y);
    }
    g.part_starts.push_back(static_cast<std::uint32_t>(g.points.size()));
  }
}

// Widens the geometry's extent over its points from the first given on.
void WidenExtent(Geometry& g, std::size_t first_point) {
  for (std::size_t v = first_point; v < g.points.size(); ++v) {
    g.emin = std::min(g.emin, g.points[v].east), g.emax = std::max(g.emax, g.points[v].east);
    g.nmin = std::min(g.nmin, g.points[v].north), g.nmax = std::max(g.nmax, g.points[v].north);
  }
}

Geometry Collect(const clsMainFile& shapes, std::int32_t first, std::int32_t last) {
  Geometry g;
  g.part_starts.push_back(0);
  const clsMainFileHeader* header = shapes.FileHeader();
  const bool points = header != nullptr && header->ShapeType == shape::layout::kShapePoint;
  const bool polygons = header != nullptr && header->ShapeType == shape::layout::kShapePolygon;
  const auto count = static_cast<std::size_t>(std::max(last - first + 1, 0));
  // Room for two-point lines, the common survey layer; more grows as it must.
  g.features.reserve(count);
  g.part_starts.reserve(count + 1);
  g.points.reserve(count * (points ? 1 : 2));
  for (std::int32_t i = first; i <= last; ++i) {
    const std::size_t points_before = g.points.size();
    const std::size_t parts_before = g.part_starts.size();
    Geometry::Feature feature;
    feature.record = i;
    feature.first_part = static_cast<std::uint32_t>(parts_before - 1);
    bool finite = true;
    const auto take = [&](double x, double y) {
      finite = finite && std::isfinite(x) && std::isfinite(y);
      g.points.push_back({x, y});
    };
    if (points) {
      const auto point = shapes.PointRecord(i);
      if (!point) continue;  // a null shape
      feature.kind = Kind::kPoint;
      take(point->X, point->Y);
      g.part_starts.push_back(static_cast<std::uint32_t>(g.points.size()));
    } else {
      const auto line = shapes.LineRecord(i);
      if (!line) continue;
      feature.kind = polygons ? Kind::kPolygon : Kind::kLine;
      AppendParts(*line, take, g);
    }
    if (!finite || g.part_starts.size() == parts_before) {
      g.points.resize(points_before);
      g.part_starts.resize(parts_before);
      if (!finite) ++g.skipped;
      continue;
    }
    feature.part_count = static_cast<std::uint32_t>(g.part_starts.size() - parts_before);
    WidenExtent(g, points_before);
    g.features.push_back(feature);
  }
  return g;
}

// The layer in shares of its records, in record order, each drawn by a thread of its own.
using Shares = std::vector<Geometry>;

// What the shares hold together: their features' extent (the earliest of equal extremes,
// as one pass over all of them would keep), count and the shapes left out.
struct SharesSum {
  double emin = kInfinity, nmin = kInfinity, emax = -kInfinity, nmax = -kInfinity;
  std::size_t features = 0;
  std::size_t skipped = 0;
};

SharesSum Sum(const Shares& shares) {
  SharesSum sum;
  for (const Geometry& g : shares) {
    sum.emin = std::min(sum.emin, g.emin), sum.emax = std::max(sum.emax, g.emax);
    sum.nmin = std::min(sum.nmin, g.nmin), sum.nmax = std::max(sum.nmax, g.nmax);
    sum.features += g.features.size();
    sum.skipped += g.skipped;
  }
  return sum;
}

LayerBox ExtentOf(const SharesSum& sum) {
  if (sum.features == 0) return {};
  return {sum.emin, sum.nmin, sum.emax, sum.nmax};
}

// The shares as one geometry (for the labels, which look at features across shares).
Geometry Joined(Shares& shares) {
  if (shares.size() == 1) return std::move(shares.front());
  Geometry all;
  all.part_starts.push_back(0);
  for (Geometry& g : shares) {
    const auto points_before = static_cast<std::uint32_t>(all.points.size());
    const auto parts_before = static_cast<std::uint32_t>(all.part_starts.size() - 1);
    all.points.insert(all.points.end(), g.points.begin(), g.points.end());
    for (std::size_t p = 1; p < g.part_starts.size(); ++p)
      all.part_starts.push_back(points_before + g.part_starts[p]);
    for (Geometry::Feature f : g.features) {
      f.first_part += parts_before;
      all.features.push_back(f);
    }
    all.emin = std::min(all.emin, g.emin), all.emax = std::max(all.emax, g.emax);
    all.nmin = std::min(all.nmin, g.nmin), all.nmax = std::max(all.nmax, g.nmax);
    all.skipped += g.skipped;
    g = Geometry{};
  }
  return all;
}

// How many shares the records are drawn in: at most max_shares (0: one a core, up to
// kMaxThreads), each of records_per_share at least.
std::size_t ShareCount(std::int32_t records, std::size_t records_per_share, std::size_t max_shares) {
  const std::size_t most =
      max_shares > 0 ? max_shares : std::max(1U, std::min(std::thread::hardware_concurrency(), kMaxThreads));
  const std::size_t by_size =
      static_cast<std::size_t>(std::max(records, 0)) / std::max<std::size_t>(records_per_share, 1);
  return std::clamp<std::size_t>(by_size, 1, most);
}

// Runs work(s) for every share s: share 0 on this thread, each other on a thread of its own
// (on this one too when no thread is to be had).  Returns when all are done, throwing what
// the first share that failed threw.
template <typename Work>
void ForEachShare(std::size_t shares, const Work& work) {
  std::vector<std::exception_ptr> failures(shares);
  const auto run = [&](std::size_t s) {
    try {
      work(s);
    } catch (...) {
      failures[s] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(shares);
  for (std::size_t s = 1; s < shares; ++s) {
    try {
      helpers.emplace_back(run, s);
    } catch (const std::system_error&) {
      run(s);
    }
  }
  run(0);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Converts the vertices in place to the drawing plane, remembering the last one: a traverse's
// line starts where the one before it ended, so half of its conversions are found there.  A
// feature with a vertex that cannot be converted is left out (counted), the ones after it
// moving up in the same arrays; the extent is redone.
void ToPlane(Geometry& g, const LayerFrame& frame) {
  if (!frame.Geographic()) return;
  PlanePoint last_in{kNotANumber, kNotANumber};
  std::optional<PlanePoint> last_out;
  g.emin = g.nmin = kInfinity;
  g.emax = g.nmax = -kInfinity;
  std::size_t kept = 0, point_to = 0, part_to = 0;  // write positions, never past the reads
  for (const Geometry::Feature& f : g.features) {
    Geometry::Feature moved = f;
    moved.first_part = static_cast<std::uint32_t>(part_to);
    const std::size_t points_before = point_to, parts_before = part_to;
    bool ok = true;
    for (std::uint32_t part = f.first_part; part < f.first_part + f.part_count && ok; ++part) {
      const std::uint32_t end = g.PartEnd(part);
      for (std::uint32_t v = g.PartBegin(part); v < end; ++v) {
        const PlanePoint p = g.points[v];
        if (p.east != last_in.east || p.north != last_in.north) {
          last_out = frame.ToPlane(p.east, p.north);
          last_in = p;
        }
        if (!last_out) {
          ok = false;
          break;
        }
        g.points[point_to++] = *last_out;
      }
      if (!ok) break;
      // Part starts are read one ahead (PartEnd): the write lands on one already read.
      g.part_starts[++part_to] = static_cast<std::uint32_t>(point_to);
    }
    if (!ok) {
      point_to = points_before, part_to = parts_before;
      ++g.skipped;
      continue;
    }
    for (std::size_t v = points_before; v < point_to; ++v) {
      g.emin = std::min(g.emin, g.points[v].east), g.emax = std::max(g.emax, g.points[v].east);
      g.nmin = std::min(g.nmin, g.points[v].north), g.nmax = std::max(g.nmax, g.points[v].north);
    }
    g.features[kept++] = moved;
  }
  g.features.resize(kept);
  g.points.resize(point_to);
  g.part_starts.resize(part_to + 1);
}

// The picture's frame: scale, extent and margins around the features.
PictureTransform Frame(const SharesSum& sum, double& width, double& height) {
  double e0 = sum.emin, e1 = sum.emax, n0 = sum.nmin, n1 = sum.nmax;
  if (sum.features == 0 || !std::isfinite(e1 - e0) || !std::isfinite(n1 - n0)) {
    e0 = n0 = sum.features == 0 || !std::isfinite(e0) ? 0.0 : e0;
    e1 = e0 + kSinglePointExtentM, n1 = n0 + kSinglePointExtentM;
  }
  double larger = std::max(e1 - e0, n1 - n0);
  if (larger <= 0.0) {
    larger = kSinglePointExtentM;
    e0 -= larger / 2, e1 += larger / 2, n0 -= larger / 2, n1 += larger / 2;
  }
  const double pad = larger * kPadding;
  e0 -= pad, e1 += pad, n0 -= pad, n1 += pad;
  larger += 2 * pad;
  PictureTransform t;
  t.scale = kMapSide / larger;
  // The shorter side grows about the centre to its least size; the scale stays.
  const double least = kMapMinSide / t.scale;
  if (e1 - e0 < least) {
    const double grow = (least - (e1 - e0)) / 2;
    e0 -= grow, e1 += grow;
  }
  if (n1 - n0 < least) {
    const double grow = (least - (n1 - n0)) / 2;
    n0 -= grow, n1 += grow;
  }
  t.left = kMarginLeft, t.top = kMarginTop;
  t.east0 = e0, t.north1 = n1;
  width = kMarginLeft + (e1 - e0) * t.scale + kMarginRight;
  height = kMarginTop + (n1 - n0) * t.scale + kMarginBottom;
  return t;
}

// Paths of many subpaths in tenths of a pixel, each subpath absolute then relative.  A
// writer goes on from subpaths_before subpaths written by the shares before it, and leaves
// its last element open for the share after it: the caller closes the last one.
class PathWriter {
 public:
  PathWriter(std::string& out, std::string_view style, std::size_t subpaths_before)
      : out_(out),
        style_(style),
        subpaths_(subpaths_before == 0 ? 0 : (subpaths_before - 1) % kSubpathsPerElement + 1) {}

  void MoveTo(long long x, long long y) {
    if (subpaths_ == kSubpathsPerElement) Close();
    if (subpaths_ == 0) {
      out_ += "<path ";
      out_ += style_;
      out_ += " d=\"";
    }
    ++subpaths_;
    out_ += 'M';
    Pair(x, y);
    x_ = x, y_ = y;
  }
  void LineTo(long long x, long long y, bool first) {
    if (first) out_ += 'l';
    if (!first) Separate(x - x_);
    Pair(x - x_, y - y_);
    x_ = x, y_ = y;
  }
  void Raw(std::string_view text) { out_ += text; }
  // The end of an element of subpaths.
  static constexpr std::string_view kClose = "\"/>\n";
  void Close() {
    if (subpaths_ == 0) return;
    out_ += kClose;
    subpaths_ = 0;
  }

 private:
  void Separate(long long next) {
    if (next >= 0) out_ += ' ';
  }
  void Pair(long long a, long long b) {
    AppendInteger(out_, a);
    if (b >= 0) out_ += ' ';
    AppendInteger(out_, b);
  }
  std::string& out_;
  std::string_view style_;
  std::size_t subpaths_ = 0;
  long long x_ = 0, y_ = 0;
};

long long Units(double pixels) {
  const double v = std::round(pixels * kUnitsPerPixel);
  // Everything drawn lies within the picture; the clamp only keeps a crafted value sane.
  return static_cast<long long>(std::clamp(v, -1e15, 1e15));
}

// The subpaths a share adds to the path of each kind: polygons, lines, points.
using SubpathCounts = std::array<std::size_t, 3>;

SubpathCounts CountSubpaths(const Geometry& g) {
  SubpathCounts counts{};
  for (const auto& f : g.features) {
    if (f.kind == Kind::kPolygon) counts[0] += f.part_count;
    if (f.kind == Kind::kLine) counts[1] += f.part_count;
    if (f.kind == Kind::kPoint) counts[2] += 1;
  }
  return counts;
}

// Every part of the features of one kind (polygons or lines) as a subpath; a polygon's ring
// is closed.
void DrawParts(const Geometry& g, const PictureTransform& t, Kind kind, PathWriter& path) {
  for (const auto& f : g.features) {
    if (f.kind != kind) continue;
    for (std::uint32_t part = f.first_part; part < f.first_part + f.part_count; ++part) {
      bool first = true;
      for (std::uint32_t v = g.PartBegin(part); v < g.PartEnd(part); ++v) {
        const long long x = Units(t.X(g.points[v].east)), y = Units(t.Y(g.points[v].north));
        if (v == g.PartBegin(part)) {
          path.MoveTo(x, y);
        } else {
          path.LineTo(x, y, first);
          first = false;
        }
      }
      if (kind == Kind::kPolygon) path.Raw("z");
    }
  }
}

// The share's part of the path of its features of one kind, appended to out, going on from
// the subpaths of the shares before it.
void DrawShare(const Geometry& g, const PictureTransform& t, Kind kind, std::size_t before,
               std::string& out) {
  if (kind == Kind::kPolygon) {
    PathWriter polygons(out, "fill=\"#cfe2f3\" stroke=\"#1f5f9f\" stroke-width=\"12\"", before);
    DrawParts(g, t, Kind::kPolygon, polygons);
  } else if (kind == Kind::kLine) {
    PathWriter lines(out, "fill=\"none\" stroke=\"#c0392b\" stroke-width=\"15\"", before);
    DrawParts(g, t, Kind::kLine, lines);
  } else {
    // A point is a small square, drawn as a filled subpath.
    PathWriter points(out, "fill=\"#1a1a1a\" stroke=\"none\"", before);
    const long long r = Units(kPointMarkRadius);
    const std::string square =
        "h" + std::to_string(2 * r) + "v" + std::to_string(2 * r) + "h-" + std::to_string(2 * r) + "z";
    for (const auto& f : g.features) {
      if (f.kind != Kind::kPoint) continue;
      const PlanePoint& p = g.points[g.PartBegin(f.first_part)];
      points.MoveTo(Units(t.X(p.east)) - r, Units(t.Y(p.north)) - r);
      points.Raw(square);
    }
  }
}

// The features as paths: polygons, lines, then points.  Each share's text is made on a
// thread of its own (the first share's straight into out) and joined in order: the bytes
// are those of one pass over all the features.
void DrawFeatures(std::string& out, const Shares& shares, const PictureTransform& t) {
  std::vector<SubpathCounts> before(shares.size() + 1, SubpathCounts{});
  for (std::size_t s = 0; s < shares.size(); ++s) {
    const SubpathCounts own = CountSubpaths(shares[s]);
    for (std::size_t k = 0; k < own.size(); ++k) before[s + 1][k] = before[s][k] + own[k];
  }
  out += "<g id=\"features\" transform=\"scale(0.1)\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
  // About the bytes a subpath of a two-point line takes.
  constexpr std::size_t kBytesPerSubpathAbout = 24;
  std::vector<std::string> texts(shares.size());
  constexpr std::array<Kind, 3> kKinds = {Kind::kPolygon, Kind::kLine, Kind::kPoint};
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    // A layer holds one kind: the other two cost a count only.
    if (before.back()[k] == 0) continue;
    ForEachShare(shares.size(), [&](std::size_t s) {
      std::string& text = s == 0 ? out : texts[s];
      text.reserve(text.size() + (before[s + 1][k] - before[s][k]) * kBytesPerSubpathAbout);
      DrawShare(shares[s], t, kKinds[k], before[s][k], text);
    });
    for (std::size_t s = 1; s < shares.size(); ++s) {
      out += texts[s];
      std::string().swap(texts[s]);
    }
    out += PathWriter::kClose;
  }
  out += "</g>\n";
}

void AppendText(std::string& out, double x, double y, std::string_view text,
                std::string_view attributes = {}) {
  out += "<text x=\"";
  AppendNumber(out, x, 1);
  out += "\" y=\"";
  AppendNumber(out, y, 1);
  out += '"';
  if (!attributes.empty()) {
    out += ' ';
    out += attributes;
  }
  out += '>';
  AppendXmlText(out, text);
  out += "</text>\n";
}

void AppendLine(std::string& out, double x0, double y0, double x1, double y1) {
  out += "<line x1=\"";
  AppendNumber(out, x0, 1);
  out += "\" y1=\"";
  AppendNumber(out, y0, 1);
  out += "\" x2=\"";
  AppendNumber(out, x1, 1);
  out += "\" y2=\"";
  AppendNumber(out, y1, 1);
  out += "\"/>\n";
}

// Decimals that show a multiple of step exactly.
int DecimalsOf(double step) {
  int decimals = 0;
  while (decimals < 6 &&
         std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-9)
    ++decimals;
  return decimals;
}

void DrawGrid(std::string& out, const PictureTransform& t, double width, double height, bool survey_names) {
  const double map_right = width - kMarginRight, map_bottom = height - kMarginBottom;
  const double e1 = t.east0 + (map_right - t.left) / t.scale;
  const double n0 = t.north1 - (map_bottom - t.top) / t.scale;
  // About kGridLinesAcross lines across the longer side, and two at least across the shorter.
  const double larger = std::max(e1 - t.east0, t.north1 - n0),
               smaller = std::min(e1 - t.east0, t.north1 - n0);
  const double step = RoundLengthBelow(std::min(larger / kGridLinesAcross, smaller / 2.0));
  const int decimals = DecimalsOf(step);
  const std::string east_name = survey_names ? "Y " : "E ";
  const std::string north_name = survey_names ? "X " : "N ";
  out += "<g id=\"grid\" stroke=\"#b8b8b8\" stroke-width=\"0.6\">\n";
  out += "<rect x=\"";
  AppendNumber(out, t.left, 1);
  out += "\" y=\"";
  AppendNumber(out, t.top, 1);
  out += "\" width=\"";
  AppendNumber(out, map_right - t.left, 1);
  out += "\" height=\"";
  AppendNumber(out, map_bottom - t.top, 1);
  out += "\" fill=\"none\"/>\n";
  std::string labels;
  // Lines by their number of steps: far from the origin a step can be below a double's
  // spacing, where adding it would never move on.
  const auto multiples = [&](double from, double to, auto&& draw) {
    const double first = std::ceil(from / step), last = std::floor(to / step);
    if (!(last - first <= kMaxGridLines)) return;  // also not finite
    const auto count = static_cast<int>(last - first);
    for (int i = 0; i <= count; ++i) draw((first + i) * step);
  };
  multiples(t.east0, e1, [&](double e) {
    const double x = t.X(e);
    AppendLine(out, x, t.top, x, map_bottom);
    std::string text = east_name;
    AppendNumber(text, e, decimals);
    AppendText(labels, x, map_bottom + 14.0, text, "text-anchor=\"middle\"");
  });
  multiples(n0, t.north1, [&](double n) {
    const double y = t.Y(n);
    AppendLine(out, t.left, y, map_right, y);
    std::string text = north_name;
    AppendNumber(text, n, decimals);
    AppendText(labels, t.left - 4.0, y + 4.0, text, "text-anchor=\"end\"");
  });
  out += "</g>\n<g id=\"grid-labels\" font-size=\"11\" fill=\"#707070\">\n";
  out += labels;
  out += "</g>\n";
}

std::string LengthText(double metres) {
  std::string text;
  if (metres >= 1000.0) {
    AppendNumber(text, metres / 1000.0, 3);
    text += " km";
  } else {
    AppendNumber(text, metres, 3);
    text += " m";
  }
  return text;
}

double DrawScaleBar(std::string& out, const PictureTransform& t, double width, double height) {
  const double map_width_m = (width - kMarginRight - t.left) / t.scale;
  const double metres = RoundLengthBelow(map_width_m / 4.0);
  const double x0 = t.left, y = height - 22.0, length = metres * t.scale;
  out += "<g id=\"scale-bar\">\n";
  out += "<rect x=\"";
  AppendNumber(out, x0, 1);
  out += "\" y=\"";
  AppendNumber(out, y - 3.0, 1);
  out += "\" width=\"";
  AppendNumber(out, length / 2.0, 2);
  out += "\" height=\"6\" fill=\"#1a1a1a\" stroke=\"#1a1a1a\" stroke-width=\"0.8\"/>\n<rect x=\"";
  AppendNumber(out, x0 + length / 2.0, 2);
  out += "\" y=\"";
  AppendNumber(out, y - 3.0, 1);
  out += "\" width=\"";
  AppendNumber(out, length / 2.0, 2);
  out += "\" height=\"6\" fill=\"#ffffff\" stroke=\"#1a1a1a\" stroke-width=\"0.8\"/>\n";
  AppendText(out, x0 + length + 6.0, y + 4.0, LengthText(metres), "font-size=\"12\"");
  out += "</g>\n";
  return metres;
}

// The DMS text of an angle's size: 0°12′34″.
std::string DmsText(double degrees) {
  const double total_seconds = std::round(std::fabs(degrees) * 3600.0);
  const auto whole = static_cast<long long>(std::min(total_seconds, 1e9));
  std::string text = std::to_string(whole / 3600) + "\u00B0" + std::to_string(whole / 60 % 60) + "\u2032" +
                     std::to_string(whole % 60) + "\u2033";
  return text;
}

void DrawNorthArrow(std::string& out, double width, std::optional<double> convergence) {
  const double base_y = kMarginTop + 70.0, length = 52.0;
  const double grid_x = width - kMarginRight + 40.0, true_x = grid_x + 36.0;
  const auto arrow = [&](double x, std::string_view name, std::string_view colour, double turn) {
    out += "<g transform=\"rotate(";
    AppendNumber(out, turn, 6);
    out += ' ';
    AppendNumber(out, x, 1);
    out += ' ';
    AppendNumber(out, base_y, 1);
    out += ")\" stroke=\"";
    out += colour;
    out += "\" fill=\"";
    out += colour;
    out += "\">\n";
    AppendLine(out, x, base_y, x, base_y - length);
    out += "<path stroke=\"none\" d=\"M";
    AppendNumber(out, x, 1);
    out += ' ';
    AppendNumber(out, base_y - length - 2.0, 1);
    out += "l-5 12h10z\"/>\n";
    AppendText(out, x, base_y - length - 6.0, name,
               "stroke=\"none\" font-size=\"11\" text-anchor=\"middle\"");
    out += "</g>\n";
  };
  out += "<g id=\"north-arrow\" stroke-width=\"1.6\">\n";
  arrow(grid_x, "GN", "#1a1a1a", 0.0);
  if (convergence) {
    arrow(true_x, "TN", "#1f5f9f", *convergence);
    std::string text = "TN ";
    text += *convergence < 0.0 ? "-" : "+";
    text += DmsText(*convergence);
    AppendText(out, (grid_x + true_x) / 2.0, base_y + 16.0, text,
               "stroke=\"none\" font-size=\"10\" text-anchor=\"middle\"");
  } else {
    AppendText(out, (grid_x + true_x) / 2.0, base_y + 16.0, "true north unknown",
               "stroke=\"none\" font-size=\"10\" text-anchor=\"middle\"");
  }
  out += "</g>\n";
}

// Text of a field without the blanks a dBASE table pads with.
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

bool HasField(const clsDbfFile& table, std::string_view name) {
  return std::any_of(table.Fields().begin(), table.Fields().end(), [&](const clsDbfField& field) {
    return field.FieldName.size() == name.size() &&
           std::equal(name.begin(), name.end(), field.FieldName.begin(),
                      [](char a, char b) { return ascii::Upper(a) == ascii::Upper(b); });
  });
}

// The longest segment of a feature's first part, in picture units; false for a point.
bool LongestSegment(const Geometry& g, const Geometry::Feature& f, const PictureTransform& t,
                    std::array<double, 4>& segment) {
  double best = -1.0;
  for (std::uint32_t part = f.first_part; part < f.first_part + f.part_count; ++part) {
    for (std::uint32_t v = g.PartBegin(part) + 1; v < g.PartEnd(part); ++v) {
      const std::array<double, 4> s = {t.X(g.points[v - 1].east), t.Y(g.points[v - 1].north),
                                       t.X(g.points[v].east), t.Y(g.points[v].north)};
      const double length = std::hypot(s[2] - s[0], s[3] - s[1]);
      if (length > best) best = length, segment = s;
    }
  }
  return best >= 0.0;
}

void AddObstacles(LabelPlacer& placer, const Geometry& g, const PictureTransform& t) {
  for (const auto& f : g.features) {
    for (std::uint32_t part = f.first_part; part < f.first_part + f.part_count; ++part) {
      if (f.kind == Kind::kPoint) {
        const PlanePoint& p = g.points[g.PartBegin(part)];
        const double x = t.X(p.east), y = t.Y(p.north);
        placer.AddObstacle(x - kPointMarkRadius, y, x + kPointMarkRadius, y);
        continue;
      }
      for (std::uint32_t v = g.PartBegin(part) + 1; v < g.PartEnd(part); ++v) {
        placer.AddObstacle(t.X(g.points[v - 1].east), t.Y(g.points[v - 1].north), t.X(g.points[v].east),
                           t.Y(g.points[v].north));
      }
    }
  }
}

// Survey labels: every point's name once, then each line's side length; arrows start to end.
void PlaceSurveyLabels(LabelPlacer& placer, std::string& arrows, const Geometry& g, const clsDbfFile& table,
                       const clsMainFile& shapes, const PictureTransform& t) {
  std::set<std::tuple<std::string, double, double>> named;
  for (const auto& f : g.features) {
    if (f.kind != Kind::kLine) continue;
    const auto line = shapes.LineRecord(f.record);
    const std::uint32_t first = g.PartBegin(f.first_part),
                        last = g.PartEnd(f.first_part + f.part_count - 1) - 1;
    const std::array<std::pair<const char*, std::uint32_t>, 2> ends = {
        {{"S_KIJYUN", first}, {"E_KIJYUN", last}}};
    for (const auto& [field, vertex] : ends) {
      const std::string name = Trimmed(table.Value(f.record, field).value_or(""));
      if (name.empty() || !line) continue;
      const clsPoint stored = vertex == first ? line->Points.front() : line->Points.back();
      if (!named.emplace(name, stored.X, stored.Y).second) continue;
      placer.PlaceAtPoint(name, t.X(g.points[vertex].east), t.Y(g.points[vertex].north));
    }
  }
  for (const auto& f : g.features) {
    std::array<double, 4> s{};
    if (f.kind != Kind::kLine || !LongestSegment(g, f, t, s)) continue;
    const double length = std::hypot(s[2] - s[0], s[3] - s[1]);
    if (length >= 3.0 * kArrowLength) {
      // A small arrowhead three quarters along, pointing the way the line was measured (the
      // side length sits at the middle).
      const double ux = (s[2] - s[0]) / length, uy = (s[3] - s[1]) / length;
      const double tipx = s[0] + (s[2] - s[0]) * kArrowAlong + ux * kArrowLength / 2.0;
      const double tipy = s[1] + (s[3] - s[1]) * kArrowAlong + uy * kArrowLength / 2.0;
      const double bx = tipx - ux * kArrowLength, by = tipy - uy * kArrowLength;
      arrows += 'M';
      AppendNumber(arrows, tipx, 1);
      arrows += ' ';
      AppendNumber(arrows, tipy, 1);
      arrows += 'L';
      AppendNumber(arrows, bx - uy * kArrowHalfWidth, 1);
      arrows += ' ';
      AppendNumber(arrows, by + ux * kArrowHalfWidth, 1);
      arrows += 'L';
      AppendNumber(arrows, bx + uy * kArrowHalfWidth, 1);
      arrows += ' ';
      AppendNumber(arrows, by - ux * kArrowHalfWidth, 1);
      arrows += 'z';
    }
    const std::string side = Trimmed(table.Value(f.record, "HENCYO").value_or(""));
    if (!side.empty()) placer.PlaceAlong(side, s[0], s[1], s[2], s[3]);
  }
}

void PlaceFieldLabels(LabelPlacer& placer, const Geometry& g, const clsDbfFile& table,
                      const std::string& field, const PictureTransform& t) {
  for (const auto& f : g.features) {
    const std::string text = Trimmed(table.Value(f.record, field).value_or(""));
    if (text.empty()) continue;
    std::array<double, 4> s{};
    if (f.kind == Kind::kLine && LongestSegment(g, f, t, s)) {
      placer.PlaceAlong(text, s[0], s[1], s[2], s[3]);
      continue;
    }
    // A point at itself; a polygon at the middle of its box.
    double e0 = kInfinity, e1 = -kInfinity, n0 = kInfinity, n1 = -kInfinity;
    for (std::uint32_t v = g.PartBegin(f.first_part); v < g.PartEnd(f.first_part + f.part_count - 1); ++v) {
      e0 = std::min(e0, g.points[v].east), e1 = std::max(e1, g.points[v].east);
      n0 = std::min(n0, g.points[v].north), n1 = std::max(n1, g.points[v].north);
    }
    if (f.kind == Kind::kPolygon) {
      placer.PlaceOnArea(text, t.X((e0 + e1) / 2.0), t.Y((n0 + n1) / 2.0));
    } else {
      placer.PlaceAtPoint(text, t.X((e0 + e1) / 2.0), t.Y((n0 + n1) / 2.0));
    }
  }
}

void DrawLabels(std::string& out, const std::vector<PlacedLabel>& labels, double font_size) {
  out += "<g id=\"labels\" font-size=\"";
  AppendNumber(out, font_size, 1);
  out += "\" text-anchor=\"middle\" fill=\"#1a1a1a\">\n";
  for (const PlacedLabel& label : labels) {
    const LabelBox& b = label.box;
    const double baseline = kBaselineEm * font_size;
    // The baseline sits below the centre across the text, which is down the turned y axis.
    const double a = b.angle_deg * std::numbers::pi / 180.0;
    const double x = b.cx - std::sin(a) * baseline, y = b.cy + std::cos(a) * baseline;
    std::string attributes;
    if (b.angle_deg != 0.0) {
      attributes = "transform=\"rotate(";
      AppendNumber(attributes, b.angle_deg, 2);
      attributes += ' ';
      AppendNumber(attributes, x, 1);
      attributes += ' ';
      AppendNumber(attributes, y, 1);
      attributes += ")\"";
    }
    AppendText(out, x, y, label.text, attributes);
  }
  out += "</g>\n";
}

}  // namespace

double RoundLengthBelow(double limit) {
  if (!(limit > 0.0) || !std::isfinite(limit)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(limit)));
  for (const double m : {5.0, 2.0, 1.0}) {
    if (m * power <= limit * (1.0 + 1e-12)) return m * power;
  }
  return power;
}

namespace {

// The document's start: the XML and SVG heads, the title element and the white ground.
void AppendSvgStart(std::string& out, const Picture& picture, const std::string& layer_name) {
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  AppendNumber(out, picture.width, 1);
  out += "\" height=\"";
  AppendNumber(out, picture.height, 1);
  out += "\" viewBox=\"0 0 ";
  AppendNumber(out, picture.width, 1);
  out += ' ';
  AppendNumber(out, picture.height, 1);
  out += "\" font-family=\"'Noto Sans CJK JP', 'Noto Sans JP', sans-serif\">\n<title>";
  AppendXmlText(out, layer_name);
  out += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

// The labels, when the table has something to say and the features are not too many: the
// survey layer's own (point names and bearings, with arrows) or the chosen field's.
void DrawWantedLabels(std::string& out, Picture& picture, Shares& shares, const SharesSum& sum,
                      const clsDbfFile* table, const clsMainFile& shapes, const PictureOptions& options,
                      const PictureTransform& t) {
  const bool survey_layer = table != nullptr && options.label_field.empty() && HasField(*table, "S_KIJYUN") &&
                            HasField(*table, "E_KIJYUN") && HasField(*table, "HENCYO");
  const bool wants_labels = table != nullptr && (survey_layer || !options.label_field.empty());
  picture.labels_omitted = wants_labels && sum.features > kMaxLabelledFeatures;
  if (wants_labels && !picture.labels_omitted) {
    const Geometry g = Joined(shares);
    LabelPlacer placer(kLabelFontSize, picture.width, picture.height);
    AddObstacles(placer, g, t);
    std::string arrows;
    if (survey_layer) {
      PlaceSurveyLabels(placer, arrows, g, *table, shapes, t);
    } else {
      PlaceFieldLabels(placer, g, *table, options.label_field, t);
    }
    if (!arrows.empty()) {
      out += "<path id=\"arrows\" fill=\"#c0392b\" d=\"";
      out += arrows;
      out += "\"/>\n";
    }
    picture.labels = placer.Placed();
    picture.labels_left_out = placer.LeftOut();
    DrawLabels(out, picture.labels, placer.FontSize());
  }
}

// The title: name, count, coordinate system, and what was left out.
void DrawTitle(std::string& out, const Picture& picture, const std::string& layer_name,
               const SharesSum& sum) {
  out += "<g id=\"title\" fill=\"#1a1a1a\">\n";
  std::string head =
      layer_name + " \u2014 " + std::to_string(sum.features) + (sum.features == 1 ? " feature" : " features");
  if (sum.skipped > 0) head += " (" + std::to_string(sum.skipped) + " not convertible, left out)";
  AppendText(out, kMarginLeft, 22.0, head, "font-size=\"16\" font-weight=\"bold\"");
  std::string second = picture.crs;
  if (picture.labels_omitted) {
    second += "; no labels: more than " + std::to_string(kMaxLabelledFeatures) + " features";
  } else if (picture.labels_left_out > 0) {
    second += "; " + std::to_string(picture.labels_left_out) + " labels left out for room";
  }
  AppendText(out, kMarginLeft, 42.0, second, "font-size=\"12\"");
  out += "</g>\n";
}

}  // namespace

Picture DrawLayer(const clsMainFile& shapes, const clsDbfFile* table, const PictureOptions& options) {
  Picture picture;
  // The records in shares, one a core: each share is read, converted and written as text on
  // a thread of its own, and the shares are joined in record order.
  const std::int32_t records = shapes.RecordCount();
  Shares shares(ShareCount(records, options.records_per_share, options.max_shares));
  const auto first_record = [&](std::size_t s) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(records) * static_cast<std::int64_t>(s) /
                                     static_cast<std::int64_t>(shares.size())) +
           1;
  };
  ForEachShare(shares.size(),
               [&](std::size_t s) { shares[s] = Collect(shapes, first_record(s), first_record(s + 1) - 1); });
  const LayerFrame frame = LayerFrame::Choose(options.prj_text, ExtentOf(Sum(shares)), options.zone);
  picture.crs = frame.Description();
  ForEachShare(shares.size(), [&](std::size_t s) { ToPlane(shares[s], frame); });
  const SharesSum sum = Sum(shares);
  picture.features_drawn = sum.features;
  picture.features_skipped = sum.skipped;
  const PictureTransform t = Frame(sum, picture.width, picture.height);
  picture.transform = t;
  const double map_right = picture.width - kMarginRight, map_bottom = picture.height - kMarginBottom;
  // The convergence at the middle of the map.
  const PlanePoint centre = {t.east0 + ((map_right - t.left) / 2.0) / t.scale,
                             t.north1 - ((map_bottom - t.top) / 2.0) / t.scale};
  picture.convergence_deg = frame.ConvergenceDeg(centre);

  std::string& out = picture.svg;
  std::size_t vertices = 0;
  for (const Geometry& g : shares) vertices += g.points.size();
  out.reserve(4096 + vertices * 10 + sum.features * 4);
  AppendSvgStart(out, picture, options.layer_name);

  const bool survey_names = frame.Zone() != 0;
  DrawGrid(out, t, picture.width, picture.height, survey_names);
  DrawFeatures(out, shares, t);

  DrawWantedLabels(out, picture, shares, sum, table, shapes, options, t);

  picture.scale_bar_metres = DrawScaleBar(out, t, picture.width, picture.height);
  DrawNorthArrow(out, picture.width, picture.convergence_deg);

  DrawTitle(out, picture, options.layer_name, sum);
  out += "</svg>\n";
  return picture;
}

}  // namespace picture
