#pragma once
// A map picture of a layer as a standalone SVG 1.1 file: north up and true to scale, the
// features (points, polylines, polygons; null shapes skipped), a light coordinate grid with
// labels, a scale bar of a round length, a north arrow (grid north up, true north beside it
// turned by the convergence at the centre), the layer's name, coordinate system and feature
// count, and labels placed so that none overlaps another.  A survey layer (polylines with
// S_KIJYUN, E_KIJYUN, HENCYO) gets each line's side length along it with an arrow from
// start to end, and each point's name once.  Beyond kMaxLabelledFeatures nothing is
// labelled and the picture says so.  Builds text only: the caller writes it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/LabelPlacer.h"
#include "picture/LayerFrame.h"

class clsMainFile;
class clsDbfFile;

namespace picture {

// Above this many features the picture holds no labels (they would be unreadable and their
// placement would cost more than the drawing).
inline constexpr std::size_t kMaxLabelledFeatures = 20000;
// Records a drawing thread takes at least (PictureOptions::records_per_share).
inline constexpr std::size_t kRecordsPerShare = 65536;

struct PictureOptions {
  std::string layer_name;            // shown in the title
  std::string prj_text;              // the layer's .prj, empty when none
  std::optional<std::int32_t> zone;  // the zone a geographic layer is drawn in; nothing: nearest
  std::string label_field;           // label every feature by this field; empty: survey labels
  // The records are drawn in shares, each on a thread of its own: at most max_shares (0: one
  // a core) of records_per_share records at least (below that a thread costs more than it
  // saves).  The picture is the same for any values.
  std::size_t records_per_share = kRecordsPerShare;
  std::size_t max_shares = 0;
};

// Where a plane point lands in the picture: x = left + (east - east0) * scale, y = top +
// (north1 - north) * scale.
struct PictureTransform {
  double left = 0.0, top = 0.0;
  double east0 = 0.0, north1 = 0.0;
  double scale = 1.0;  // picture units per metre
  double X(double east) const { return left + (east - east0) * scale; }
  double Y(double north) const { return top + (north1 - north) * scale; }
};

struct Picture {
  std::string svg;
  double width = 0.0, height = 0.0;  // picture units (CSS pixels)
  PictureTransform transform;
  std::size_t features_drawn = 0;
  std::size_t features_skipped = 0;  // shapes whose coordinates could not be converted
  std::vector<PlacedLabel> labels;
  std::size_t labels_left_out = 0;
  bool labels_omitted = false;  // too many features to label
  double scale_bar_metres = 0.0;
  std::optional<double> convergence_deg;
  std::string crs;
};

// Draws the loaded layer; table may be null (no labels then).  Never throws for any layer
// content; std::bad_alloc only.
Picture DrawLayer(const clsMainFile& shapes, const clsDbfFile* table, const PictureOptions& options);

// The largest length of the form 1, 2 or 5 times a power of ten not above limit (limit > 0).
double RoundLengthBelow(double limit);

}  // namespace picture
