// Point-in-polygon and coverage tests on float polygons in DBU. Points within
// the tolerance band around the boundary count as inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "geo/box_tree.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/vertex.hpp"

namespace vemra {

// Non-zero winding test of a closed ring, any orientation; the boundary and
// a band of `tolerance` around it count as inside. Empty ring: false.
bool point_in_polygon(const std::vector<Vector2>& vertices, double x, double y, double tolerance);

// Fan test, logarithmic in the ring size after a linear scan for the
// orientation (taken from the signed area). Correct only for convex rings,
// either orientation; collinear vertices are allowed. Fewer than 3 vertices:
// false; a ring without area falls back to the winding test.
bool point_in_convex_polygon(const std::vector<Vector2>& vertices, double x, double y, double tolerance);

// Convex unless Concave; an Unclassified ring counts as convex below 4
// vertices or when its non-zero turns never change sign.
bool counts_as_convex(const PolygonF64& polygon);

struct PreparedEdge {
  Vector2 start;
  Vector2 end;
  Vector2 delta;  // end - start
  double manhattan_length = 0.0;
};

// Where the fan of the convex test starts and ends: the origin is a vertex
// with a real turn, and runs of collinear vertices next to it are skipped, so
// that a boundary point on such a run is found on its edge.
struct ConvexFan {
  double sign = 1.0;  // +1 counter-clockwise, -1 clockwise (signed area)
  size_t origin = 0;  // ring index of the fan's apex
  size_t first = 0;   // fan vertices are origin + first .. origin + last (mod n)
  size_t last = 0;
  bool usable = false;  // false: the ring has no area, use the winding test

  static ConvexFan of(const std::vector<Vector2>& ring);
};

// A float polygon prepared for many point and coverage tests.
class PreparedPolygon {
 public:
  explicit PreparedPolygon(const PolygonF64& polygon);

  // Edge k runs from vertex k to vertex (k+1) mod n.
  const std::vector<PreparedEdge>& edges() const { return edges_; }
  const std::vector<Vector2>& vertices() const { return vertices_; }
  bool is_convex() const { return is_convex_; }

  // The fan test when convex (logarithmic), the winding test otherwise.
  bool contains(double x, double y, double tolerance) const;

 private:
  std::vector<PreparedEdge> edges_;
  std::vector<Vector2> vertices_;
  bool is_convex_ = true;
  ConvexFan fan_;  // computed once for convex polygons
};

// The vertical edges of PreparedRings at least 1 DBU high ("walls"), by height: a segment
// tree whose leaves are the distinct end heights and the gaps between
// them, each node listing by x the walls whose closed height range spans
// all its leaves, with running sums of their directions (+1 up, -1 down);
// and per end height, the walls that end there, likewise. The winding
// test counts the edges left of the point, a wall twice when the point's
// height lies strictly within its range, once at an end: twice the first
// sum less the second.
// Positions are kept as ranks among the walls' distinct x, in 4 bytes.
struct WallIndex {
  std::vector<double> heights;      // sorted, distinct
  std::vector<double> xs;           // sorted, distinct
  size_t leaves = 0;                // a power of two above 2 * heights.size()
  std::vector<uint32_t> first;      // node k's entries are first[k] .. first[k + 1] - 1
  std::vector<uint32_t> x;          // per entry, the rank of its x, ascending within a node
  std::vector<int32_t> run;         // per entry: the directions of its node's entries up to it, summed
  std::vector<uint32_t> end_first;  // height i's walls are end_first[i] .. end_first[i + 1] - 1
  std::vector<uint32_t> end_x;
  std::vector<int32_t> end_run;
};

// A region of several rings (an outer ring and its holes, the holes turning
// the other way) prepared for many point tests.
class PreparedRings {
 public:
  // Many edges get an index, so that a test reads only the edges near the
  // point and sums the vertical ones beyond it; `indexed` false always scans
  // every edge (same answers).
  explicit PreparedRings(const std::vector<PolygonF64>& rings, bool indexed = true);

  // Non-zero winding over the edges of all rings together; a band of
  // `tolerance` around any ring (a hole's included) counts as inside. No
  // rings: false. Indexed: about log² n per test for a tolerance below 1/4
  // DBU, however many edges cross the point's line (a long row of slots);
  // where a vertical line crosses far fewer edges than a horizontal one,
  // along the vertical.
  bool contains(double x, double y, double tolerance) const;

 private:
  // The winding of the walls left of x, from the wall index, except those
  // within `beside` of x, which are added to level_ to be tested one by one.
  long long wall_winding(double x, double y, double beside) const;
  void index_walls() const;

  std::vector<PreparedEdge> edges_;
  std::vector<uint32_t> wall_edges_;
  bool indexed_ = false;
  // The edges are held with x and y exchanged, and so are the points tested.
  bool mirrored_ = false;
  // Built once band scans have read several times as many walls as there
  // are edges: a region tested a few times never pays for it.
  mutable std::optional<WallIndex> walls_;
  mutable size_t walls_read_ = 0;
  // The indexes' queries may not change them, but their walks are not const.
  mutable std::optional<BoxTree> walls_tree_;  // walls
  mutable std::optional<BoxTree> flats_;       // horizontal edges
  mutable std::optional<BoxTree> others_;      // the rest
  mutable std::vector<PreparedEdge> level_;
};

// The non-zero winding test (band of `tolerance` inside) over the edges
// numbered in `listed`: PreparedPolygon::contains of a concave polygon when
// they are all the edges level with y, widened by the tolerance.
bool listed_edges_wind(const std::vector<PreparedEdge>& edges, const std::vector<uint32_t>& listed, double x, double y,
                       double tolerance);

// True when the edge and some edge of the closed ring cross properly: at a
// point inside both, not at or next to an end point (parameters within 1e-9
// of 0 or 1 do not count); parallel edges never cross.
bool edge_crosses_ring(const PreparedEdge& edge, const std::vector<Vector2>& ring);

// The mean of the points; NaN for none.
Vector2 vertex_average(const std::vector<Vector2>& points);

// The band around the boundary that counts as inside in coverage tests (DBU).
inline constexpr double cover_tolerance = 1e-6;

// True when `outer` covers `inner`: every inner vertex inside, no proper edge
// crossing, and the inner vertex average inside (tolerance cover_tolerance). An empty
// inner polygon is never covered.
bool polygon_covers(const PolygonF64& outer, const PolygonF64& inner);

// As polygon_covers for the ring `points`; a convex outer skips the crossing
// and average steps.
bool polygon_covers_prepared_slice(const PreparedPolygon& outer, const std::vector<Vector2>& points);

}  // namespace vemra
