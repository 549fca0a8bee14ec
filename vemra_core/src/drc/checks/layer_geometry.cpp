#include "drc/checks/layer_geometry.hpp"

#include <cmath>

#include "drc/checks/spacing_pieces.hpp"
#include "drc/layer_shapes.hpp"
#include "geo/boolean.hpp"

namespace vemra {

std::optional<RectangleF64> axis_rectangle(const PolygonF64& ring) {
  const std::vector<Vector2>& v = ring.vertices();
  if (v.size() != 4) return std::nullopt;
  bool across = v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y;
  bool along = v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x;
  if (!across && !along) return std::nullopt;
  RectangleF64 r{std::fmin(v[0].x, v[2].x), std::fmin(v[0].y, v[2].y), std::fmax(v[0].x, v[2].x),
                 std::fmax(v[0].y, v[2].y)};
  if (!(r.x1 > r.x0 && r.y1 > r.y0)) return std::nullopt;
  return r;
}

const std::vector<PolygonF64>& LayerGeometry::polygons(uint16_t layer_number) {
  auto it = polygons_.find(layer_number);
  if (it == polygons_.end()) it = polygons_.emplace(layer_number, layer_polygon_f64s(cell_, layer_number)).first;
  return it->second;
}

const std::vector<PolygonF64>& LayerGeometry::united(uint16_t layer_number) {
  // A difference with nothing to take away validates and unites.
  auto it = united_.find(layer_number);
  if (it == united_.end()) it = united_.emplace(layer_number, or_panic(difference_f64(polygons(layer_number), {}))).first;
  return it->second;
}

ClusterLists cluster_lists(const std::vector<uint32_t>& cluster_of, uint32_t count,
                           const std::vector<uint8_t>* left_out) {
  // Counting sort by the rank of each cluster's first member.
  constexpr uint32_t kUnranked = UINT32_MAX;
  std::vector<uint32_t> rank(count, kUnranked);
  ClusterLists out;
  out.begin.push_back(0);
  for (uint32_t k = 0; k < cluster_of.size(); ++k) {
    if (left_out && (*left_out)[k]) continue;
    uint32_t& r = rank[cluster_of[k]];
    if (r == kUnranked) {
      r = static_cast<uint32_t>(out.begin.size() - 1);
      out.begin.push_back(0);
    }
    ++out.begin[r + 1];
  }
  for (size_t i = 1; i < out.begin.size(); ++i) out.begin[i] += out.begin[i - 1];
  out.members.resize(out.begin.back());
  std::vector<uint32_t> next(out.begin.begin(), out.begin.end() - 1);
  for (uint32_t k = 0; k < cluster_of.size(); ++k)
    if (!(left_out && (*left_out)[k])) out.members[next[rank[cluster_of[k]]]++] = k;
  return out;
}

const std::vector<Rings>& LayerGeometry::regions(uint16_t layer_number) {
  auto it = regions_.find(layer_number);
  if (it != regions_.end()) return it->second;
  const std::vector<PolygonF64>& gathered = polygons(layer_number);
  if (auto error = validate_f64(gathered)) panic_with(*error);

  std::vector<Box64> boxes;
  boxes.reserve(gathered.size());
  for (const PolygonF64& p : gathered) {
    const AABB b = p.aabb();
    boxes.push_back({b.min.x, b.min.y, b.max.x, b.max.y});
  }
  const BoxClusters clusters = cluster_boxes(boxes);
  const ClusterLists lists = cluster_lists(clusters.cluster_of, clusters.count);
  std::vector<Rings> out;
  std::vector<ContourF64> contours;
  for (size_t c = 0; c < lists.count(); ++c) {
    const uint32_t* members = lists.first(c);
    if (lists.size(c) == 1 && axis_rectangle(gathered[members[0]])) {
      out.push_back({PolygonF64::make(gathered[members[0]].to_ccw())});
      continue;
    }
    contours.clear();
    for (size_t m = 0; m < lists.size(c); ++m) contours.push_back(gathered[members[m]].vertices());
    for (Rings& region : regions_of(run_f64(std::move(contours), {}, BooleanRule::SubjectUnion)))
      out.push_back(std::move(region));
    contours = {};
  }
  return regions_.emplace(layer_number, std::move(out)).first->second;
}

const std::vector<PolygonF64>& LayerGeometry::spacing_pieces(uint16_t layer_number) {
  auto it = pieces_.find(layer_number);
  if (it == pieces_.end()) {
    const std::vector<PolygonF64>& gathered = polygons(layer_number);
    if (auto error = validate_f64(gathered)) panic_with(*error);
    it = pieces_.emplace(layer_number, vemra::spacing_pieces(gathered)).first;
  }
  return it->second;
}

}  // namespace vemra
