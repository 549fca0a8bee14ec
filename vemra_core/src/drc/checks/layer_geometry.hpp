// The float geometry of a cell's layers as the rule checks use it, gathered
// and united at most once per layer number, so that a run with several rules
// on one layer does that work once.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/box_clusters.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/vertex.hpp"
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
std::optional<RectangleF64> axis_rectangle(const std::vector<Vector2>& ring);

// Whether the ring meets itself only where consecutive edges share their
// corner: no two edges cross or touch, and no edge runs back over the one
// before it. Repeated consecutive points count as one; fewer than 3 distinct
// points is simple. Exact for 32-bit coordinates; about n log n where few
// edges lie near each other.
bool simple_ring(std::span<const Vertex> ring);

// Reverses the contour when its signed area is negative, as
// PolygonF64::to_ccw does (a zero or NaN area keeps its order), in place.
void make_counter_clockwise(ContourF64& contour);

// A piece as the layer's unions take it, appended to `out`: its contour
// counter-clockwise (make_counter_clockwise); or, when the contour crosses or
// touches itself (contour_meets_itself; only tested when `may_meet_itself`,
// as a drawn polygon may, and a rectangle or a path segment may not), the
// rings of the region it covers, its own non-zero union: outer rings
// counter-clockwise, holes clockwise. Turned as a whole, such a piece could
// keep a loop clockwise, which in a union with others cancels the area of
// any piece it overlaps.
void append_covering(ContourF64 contour, bool may_meet_itself, std::vector<ContourF64>& out);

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

// The pieces of a layer (its gathered polygons: one per rectangle or
// polygon, one quadrilateral per path segment) in groups: pieces whose own
// boxes touch, directly or through others. A piece's box and not its shape's:
// a Butt path's box reaches half its width past its ends.
// Pieces are numbered as layer_polygon_f64s lists them, but made only when
// asked for: a check that needs no more than the grouping makes none.
struct LayerGroups {
  // The stored shape of each piece, and for a path's piece its segment.
  std::vector<const Shape*> source;
  std::vector<uint32_t> segment;
  // The box of each piece, and whether its shape is a Rectangle: what the
  // checks most often ask of a piece, kept here so that they need not go
  // back to the shapes.
  std::vector<AABB> box;
  std::vector<uint8_t> is_rectangle;
  // Groups in the order of their first piece, pieces ascending.
  ClusterLists lists;
  // Per group: whether it is one Rectangle shape that touches nothing.
  std::vector<uint8_t> lone_rectangle;

  // Piece k as layer_polygon_f64s gives it.
  PolygonF64 piece(size_t k) const;
  // Its vertices alone, for an overlay that needs no more.
  ContourF64 contour(size_t k) const;
  // The stored rectangle of piece k; null when its shape is no Rectangle.
  const Rectangle* rectangle(size_t k) const { return is_rectangle[k] ? source[k]->as_rectangle() : nullptr; }
};

// Borrows the cell, which must outlive it and stay unchanged. Each piece of
// work is done once, when a check first asks for it.
class LayerGeometry {
 public:
  explicit LayerGeometry(const Cell& cell) : cell_(cell) {}

  const Cell& cell() const { return cell_; }
  // layer_polygon_f64s of the layer number (a round path stops here).
  const std::vector<PolygonF64>& polygons(uint16_t layer_number);
  // The stored shape of each of those polygons, gathered with them: the
  // segments of one path share theirs.
  const std::vector<const Shape*>& sources(uint16_t layer_number);
  // Whether those polygons are none, with the same stop, found without
  // gathering them.
  bool empty(uint16_t layer_number);
  // Those polygons validated (a polygon of fewer than 3 vertices or with a
  // non-finite coordinate stops, indexed in the gathered list) and united,
  // each taken counter-clockwise so that every piece adds its area whatever
  // the order of its vertices: outer rings counter-clockwise, each followed
  // by its holes (clockwise).
  const std::vector<PolygonF64>& united(uint16_t layer_number);
  // The pieces grouped, checked as united checks them (the same stops)
  // without making them.
  const LayerGroups& groups(uint16_t layer_number);
  // The region of one group of `groups`, united on first request with
  // each piece taken counter-clockwise (a clockwise piece over another adds
  // its area rather than cancelling it: a file's vertex order means
  // nothing): each region an outer ring counter-clockwise followed by its
  // holes (clockwise), in the overlay's order. A group that is one
  // axis-parallel rectangle is taken as it is.
  const std::vector<Rings>& group_regions(uint16_t layer_number, size_t group);
  // One region of the layer: a lone rectangle with area, read where it is
  // stored and made into rings only when asked, or rings of a group's union.
  struct Region {
    // The outer ring's box (PolygonF64::aabb of it).
    AABB box;
    const Rectangle* rectangle = nullptr;
    const Rings* rings = nullptr;  // when `rectangle` is null
    // The rings: a rectangle's one ring counter-clockwise, as group_regions
    // gives it.
    Rings made() const;
  };
  // The same region as united, found group by group: the regions of every
  // group, groups in order. Rings point into the group regions.
  const std::vector<Region>& regions(uint16_t layer_number);
  // spacing_piece_refs of the validated polygons in the groups of `groups`
  // (the same stops as united), each group not all rectangles taken from its
  // group_regions: united once for every check that asks. The
  // pieces point into this object's lists.
  const std::vector<const PolygonF64*>& spacing_piece_refs(uint16_t layer_number);

 private:
  struct Layer {
    std::optional<std::vector<PolygonF64>> polygons;
    std::vector<const Shape*> sources;
    bool validated = false;
    std::optional<std::vector<PolygonF64>> united;
    std::optional<std::vector<const PolygonF64*>> piece_refs;
    std::deque<PolygonF64> made_pieces;  // the hulls piece_refs points to
    std::optional<LayerGroups> groups;
    std::vector<std::optional<std::vector<Rings>>> group_regions;
    std::optional<std::vector<Region>> regions;
  };
  Layer& validated(uint16_t layer_number);
  // Unites every group not all axis-parallel rectangles whose region is not
  // yet known, as group_regions does.
  void unite_groups_ahead(uint16_t layer_number);

  const Cell& cell_;
  std::unordered_map<uint16_t, Layer> layers_;
};

}  // namespace vemra
