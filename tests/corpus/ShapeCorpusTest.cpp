// Every layer of the real-world corpus, geometry side: the engine reads what GDAL and pyshp
// read (shape type, record count, null shapes, parts and vertices to 1e-9), or refuses it
// with a reason, as expected_refusals.tsv lists; surveyline-dump then exits 1, never crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "corpus/CorpusLayers.h"
#include "shape/clsMainFile.h"
#include "support/Files.h"
#include "support/ScratchDir.h"
#include "support/SharedFolder.h"

namespace {

using Part = std::vector<std::pair<double, double>>;
// One record: nullopt for a null shape, else its parts.
using Record = std::optional<std::vector<Part>>;

struct Geometry {
  int type = 0;
  std::vector<Record> records;
};

std::optional<Geometry> ReadPeer(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Geometry g;
  std::string word;
  std::size_t count = 0;
  in >> word >> g.type >> word >> count;
  while (in >> word) {
    if (word == "null") {
      g.records.emplace_back(std::nullopt);
      continue;
    }
    std::size_t parts = 0;
    in >> parts;
    std::vector<Part> shape(parts);
    for (Part& part : shape) {
      std::size_t vertices = 0;
      in >> word >> vertices;
      part.resize(vertices);
      for (auto& [x, y] : part) in >> x >> y;
    }
    g.records.emplace_back(std::move(shape));
  }
  return g;
}

Geometry FromEngine(const clsMainFile& f) {
  Geometry g;
  g.type = f.FileHeader()->ShapeType;
  for (std::int32_t i = 1; i <= f.RecordCount(); ++i) {
    if (const auto point = f.PointRecord(i)) {
      g.records.emplace_back(std::vector<Part>{Part{{point->X, point->Y}}});
    } else if (const auto line = f.LineRecord(i)) {
      std::vector<Part> parts;
      for (std::size_t p = 0; p < line->Parts.size(); ++p) {
        const auto begin = static_cast<std::size_t>(line->Parts[p]);
        const auto end =
            p + 1 < line->Parts.size() ? static_cast<std::size_t>(line->Parts[p + 1]) : line->Points.size();
        Part part;
        for (std::size_t v = begin; v < end && v < line->Points.size(); ++v) {
          part.emplace_back(line->Points[v].X, line->Points[v].Y);
        }
        parts.push_back(std::move(part));
      }
      g.records.emplace_back(std::move(parts));
    } else {
      g.records.emplace_back(std::nullopt);
    }
  }
  return g;
}

bool Near(double a, double b) { return a == b || std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

// The first difference, or empty.  GDAL lists its parts sorted; so is ours for it.
std::string Compare(Geometry ours, const Geometry& peer, bool sort_parts) {
  if (ours.type != peer.type && peer.type != 0) {
    return "shape type " + std::to_string(ours.type) + " vs " + std::to_string(peer.type);
  }
  if (ours.records.size() != peer.records.size()) {
    return std::to_string(ours.records.size()) + " records vs " + std::to_string(peer.records.size());
  }
  for (std::size_t i = 0; i < ours.records.size(); ++i) {
    Record& a = ours.records[i];
    const Record& b = peer.records[i];
    const std::string at = "record " + std::to_string(i + 1) + ": ";
    if (a.has_value() != b.has_value()) return at + (a ? "shape vs null" : "null vs shape");
    if (!a) continue;
    if (sort_parts) std::sort(a->begin(), a->end());
    if (a->size() != b->size())
      return at + std::to_string(a->size()) + " parts vs " + std::to_string(b->size());
    for (std::size_t p = 0; p < a->size(); ++p) {
      const Part& pa = (*a)[p];
      const Part& pb = (*b)[p];
      if (pa.size() != pb.size()) {
        return at + "part " + std::to_string(p + 1) + ": " + std::to_string(pa.size()) + " vertices vs " +
               std::to_string(pb.size());
      }
      for (std::size_t v = 0; v < pa.size(); ++v) {
        if (!Near(pa[v].first, pb[v].first) || !Near(pa[v].second, pb[v].second)) {
          return at + "part " + std::to_string(p + 1) + " vertex " + std::to_string(v + 1) + " differs";
        }
      }
    }
  }
  return {};
}

class ShapeCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::support::CorpusFolder();
    if (folder_.empty()) {
      if (test::support::CorpusRequired()) FAIL() << "CI requires the corpus: " << test::support::kCorpusHint;
      GTEST_SKIP() << test::support::kCorpusHint;
    }
  }
  std::string folder_;
};

TEST_F(ShapeCorpus, EveryLayerReadsAsThePeersDoOrIsRefusedWithAReason) {
  test::support::ScratchDir peers;
  const bool have_peers =
      test::support::RunCommand("/usr/bin/python3 " SL_SOURCE_DIR "/tests/corpus/peer_geometry.py '" +
                                folder_ + "' '" + peers.path() + "' 2>/dev/null") == 0;
  if (!have_peers) ADD_FAILURE() << "peer_geometry.py did not run: no peer to compare with";
  const auto expected = test::corpus::Expected();
  for (const std::string& layer : test::corpus::Layers(folder_, ".shp")) {
    SCOPED_TRACE(layer);
    const auto found = expected.find(layer);
    const auto& what = found != expected.end() ? found->second : std::map<std::string, std::string>{};
    const std::string base = folder_ + "/" + layer;
    clsMainFile file;
    ASSERT_TRUE(file.Init(base + ".shp"));
    const bool whole = file.FileRead();
    const std::string strict_reason = file.LastError().Message();
    const bool looked = file.FileReadUpToDamage();
    if (what.count("refused") != 0) {
      EXPECT_FALSE(looked) << "expected refused: " << what.at("refused");
      EXPECT_FALSE(file.LastError().ok());
      std::string out;
      const int status = test::support::RunCommand(
          "'" SL_BIN_DIR "/../tools/surveyline-dump' '" + base + "' 2>&1 >/dev/null", &out);
      EXPECT_EQ(status, 1) << out;  // a crash would be 128 + signal
      EXPECT_NE(out.find(".shp: "), std::string::npos) << out;
      continue;
    }
    if (!looked) {
      ADD_FAILURE() << "refused, not listed in expected_refusals.tsv: " << file.LastError();
      continue;
    }
    if (what.count("warning") != 0) {
      EXPECT_FALSE(whole) << "expected refused for editing: " << what.at("warning");
      EXPECT_NE(file.Warning(), "");
    } else {
      EXPECT_TRUE(whole) << "refused for editing, not listed: " << strict_reason;
      EXPECT_EQ(file.Warning(), "");
    }
    EXPECT_TRUE(file.LastError().ok()) << "looked at: no failure";
    const Geometry ours = FromEngine(file);
    for (const char* peer : {"pyshp", "gdal"}) {
      const std::optional<Geometry> theirs = ReadPeer(peers.path() + "/" + layer + "." + peer);
      if (!theirs) continue;  // the peer refused the file or is not installed
      const std::string difference = Compare(ours, *theirs, std::string(peer) == "gdal");
      if (what.count(std::string("differs-") + peer) != 0) {
        EXPECT_NE(difference, "") << "listed as differing from " << peer << " but now agrees";
      } else {
        EXPECT_EQ(difference, "") << "differs from " << peer;
      }
    }
  }
}

}  // namespace
