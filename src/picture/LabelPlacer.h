#pragma once
// Places text labels on a picture so that no two overlap: each label offers a few places
// (off its point or beside its line), the first place free of every label placed before is
// taken, and a label with no free place is left out.  Places that keep clear of the drawn
// lines are preferred.  Boxes are measured by the house rule: 1 em for a full-width
// character, 0.6 em for a half-width one, 1 em high.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace picture {

// A label's box in picture units: centre, half sizes along and across the text, and the
// text's angle (degrees, clockwise from the picture's x axis, as SVG turns it).
struct LabelBox {
  double cx = 0.0, cy = 0.0;
  double half_width = 0.0, half_height = 0.0;
  double angle_deg = 0.0;
};

// A placed label.
struct PlacedLabel {
  std::string text;
  LabelBox box;
};

// The width of text in em: 0.6 for a half-width character (ASCII, half-width katakana),
// 1 for any other.  Invalid UTF-8 bytes count one full width each.
double TextWidthEm(std::string_view utf8);

// True when the two boxes share any area (touching edges do not count).
bool BoxesOverlap(const LabelBox& a, const LabelBox& b);

class LabelPlacer {
 public:
  // font_size: the em in picture units; width and height: the picture, which labels stay in.
  LabelPlacer(double font_size, double width, double height);

  // A line segment labels should keep clear of (picture units).
  void AddObstacle(double x0, double y0, double x1, double y1);
  // The name of a point at (x, y): placed around it, off the point's mark.
  bool PlaceAtPoint(const std::string& text, double x, double y);
  // The name of an area whose middle is (x, y): on the middle, else around it.
  bool PlaceOnArea(const std::string& text, double x, double y);
  // A label along the segment (x0, y0) - (x1, y1), on either side of it, kept upright.
  bool PlaceAlong(const std::string& text, double x0, double y0, double x1, double y1);

  const std::vector<PlacedLabel>& Placed() const { return placed_; }
  std::size_t LeftOut() const { return left_out_; }
  // Entries of lines kept in the lookup (bounded whatever the layer).
  std::size_t LineCellEntries() const { return segment_cell_entries_; }
  double FontSize() const { return font_size_; }

 private:
  struct Segment {
    double x0, y0, x1, y1;
  };
  // The places around a point, off its mark; with the point itself first when on_point.
  std::vector<LabelBox> AroundPoint(const std::string& text, double x, double y, bool on_point) const;
  // Picks the first free candidate (one clear of lines first), places it; false when none.
  bool PlaceFirstFree(const std::string& text, const std::vector<LabelBox>& candidates);
  bool Fits(const LabelBox& box) const;
  bool CrossesLine(const LabelBox& box) const;
  // The grid cells a box or segment's bounding rectangle covers, each given to visit.
  template <class Visit>
  void ForCells(double x0, double y0, double x1, double y1, Visit visit) const;

  double font_size_;
  double width_, height_;
  double cell_;
  std::vector<PlacedLabel> placed_;
  std::vector<Segment> segments_;
  std::unordered_map<long long, std::vector<std::size_t>> label_cells_;
  std::unordered_map<long long, std::vector<std::size_t>> segment_cells_;
  std::size_t segment_cell_entries_ = 0;
  std::size_t left_out_ = 0;
};

}  // namespace picture
