// The float geometry of a cell's layers as the rule checks use it, gathered
// and united at most once per layer number, so that a run with several rules
// on one layer does that work once.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geo/box_clusters.hpp"
#include "geo/polygon_f64.hpp"
#include "library/cell.hpp"

namespace vemra {

// An outer ring followed by its holes.
using Rings = std::vector<PolygonF64>;

// A box of float coordinates, x0 < x1 and y0 < y1.
struct RectangleF64 {
  double x0, y0, x1, y1;
};

// The box a ring of 4 vertices with only horizontal and vertical edges spans
// (either orientation); nothing for any other ring or one without area.
std::optional<RectangleF64> axis_rectangle(const PolygonF64& ring);

// The members of each cluster of box_clusters.hpp in one flat list:
// clusters in the order of their first member, members ascending; cluster i
// is members[begin[i] .. begin[i + 1]). Indices with a set `left_out` flag
// (when given, one per index) take no part.
struct ClusterLists {
  std::vector<uint32_t> members;
  std::vector<uint32_t> begin;

  size_t count() const { return begin.empty() ? 0 : begin.size() - 1; }
  size_t size(size_t i) const { return begin[i + 1] - begin[i]; }
  const uint32_t* first(size_t i) const { return members.data() + begin[i]; }
};
ClusterLists cluster_lists(const std::vector<uint32_t>& cluster_of, uint32_t count,
                           const std::vector<uint8_t>* left_out = nullptr);

// Borrows the cell, which must outlive it and stay unchanged.
class LayerGeometry {
 public:
  explicit LayerGeometry(const Cell& cell) : cell_(cell) {}

  const Cell& cell() const { return cell_; }
  // layer_polygon_f64s of the layer number (a round path stops here).
  const std::vector<PolygonF64>& polygons(uint16_t layer_number);
  // Those polygons validated (a polygon of fewer than 3 vertices or with a
  // non-finite coordinate stops, indexed in the gathered list) and united:
  // outer rings counter-clockwise, each followed by its holes (clockwise).
  const std::vector<PolygonF64>& united(uint16_t layer_number);
  // The same region as united, found group by group: polygons whose boxes
  // touch (directly or through others) are united apart from the rest, and a
  // lone axis-parallel rectangle is taken as it is. Each region is an outer
  // ring counter-clockwise followed by its holes (clockwise); groups in the
  // order of their first polygon, regions within a group in the overlay's.
  // The same stops as united.
  const std::vector<Rings>& regions(uint16_t layer_number);
  // spacing_pieces of the validated polygons (the same stops as united).
  const std::vector<PolygonF64>& spacing_pieces(uint16_t layer_number);

 private:
  const Cell& cell_;
  std::unordered_map<uint16_t, std::vector<PolygonF64>> polygons_;
  std::unordered_map<uint16_t, std::vector<PolygonF64>> united_;
  std::unordered_map<uint16_t, std::vector<PolygonF64>> pieces_;
  std::unordered_map<uint16_t, std::vector<Rings>> regions_;
};

}  // namespace vemra
