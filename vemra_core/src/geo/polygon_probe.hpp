// A float polygon prepared for many coverage and overlap tests against small
// squares and triangles, each reading only the polygon's edges near the
// piece instead of the whole polygon. Point tests of a concave polygon are
// remembered for the probe's life (a few dozen bytes per point asked).
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geo/box_tree.hpp"
#include "geo/containment.hpp"
#include "geo/polygon_f64.hpp"

namespace vemra {

// Hashes a point by the bits of its coordinates, for memos keyed by exact
// points. Adding 0 turns -0 into 0, so points that compare equal hash alike.
struct Vector2BitsHash {
  size_t operator()(const Vector2& p) const noexcept {
    const uint64_t h = std::bit_cast<uint64_t>(p.x + 0.0) * 0x9e3779b97f4a7c15ULL;
    return static_cast<size_t>(h ^ (std::bit_cast<uint64_t>(p.y + 0.0) + 0x632be59bd9b4e019ULL + (h << 6) + (h >> 2)));
  }
};

class PolygonProbe {
 public:
  // `local` false answers every test the straightforward way (whole-polygon
  // scans and overlays): the same answers, kept as the reference.
  explicit PolygonProbe(const PolygonF64& polygon, bool local = true);

  const PolygonF64& polygon() const { return polygon_; }
  const PreparedPolygon& prepared() const { return prepared_; }
  // Whether the tests read only nearby edges (false: the reference way).
  bool local() const { return local_; }

  // polygon_covers_prepared_slice(prepared(), points): every point inside
  // (tolerance 1e-6), no proper crossing, the vertex mean inside.
  bool covers(const std::vector<Vector2>& points) const;
  // covers(points) for points each already found inside (contains): the
  // tests that remain after the point tests, the same answer.
  bool covers_points_inside(const std::vector<Vector2>& points) const;
  // prepared().contains(x, y, cover_tolerance), the test covers() makes of
  // each point.
  bool contains(double x, double y) const { return inside(x, y); }

  // polygons_overlap_f64(piece, polygon()) for a convex piece (a square or a
  // half-square triangle): whether the two share area, touching not
  // counted. Decided on the overlay's integer lattice (1/65536 DBU) with
  // exact arithmetic from the edges that reach the piece; the overlay runs
  // only where an edge through the piece overlaps another edge along a line
  // (a zero-width cut or spike), where one side alone cannot tell. (Where
  // the true overlap is a sliver thinner than the lattice, the overlay's
  // rounding may lose it and answer false; random tests have never met one.)
  bool overlaps(const std::vector<Vector2>& convex_piece) const;

  // Whether a polygon vertex lies in the convex ring or a ring point in the
  // polygon, each within cover_tolerance: the two share a point, roughly.
  bool touches(const std::vector<Vector2>& convex_ring) const;

  // True when no piece inside the closed square [x, x+s]² can be covered
  // and none overlaps: every edge's box stays 2 DBU from the square, or its
  // line leaves the square widened by 2 DBU wholly on one side, and the
  // square's centre lies outside. False whenever that is not sure: always
  // when not local, and for a ring counted as convex that is not a convex
  // polygon (a pentagram), whose point test does not follow its fill.
  bool square_outside(double x, double y, double s) const;
  // The first half of square_outside: no edge comes near the square (its
  // box stays 2 DBU from it, or its line leaves the widened square wholly on
  // one side), so no edge crosses a piece inside it and the point tests
  // agree all over it. False whenever that is not sure, as for
  // square_outside.
  bool square_clear(double x, double y, double s) const;

  // An edge on the overlay's lattice.
  struct LatticeEdge {
    __int128 ax, ay, bx, by;
    bool paired = false;  // shares a stretch with another edge on its line
  };

 private:
  // prepared().contains(x, y, cover_tolerance), each point worked out once
  // (for more than kFewEdges edges).
  bool inside(double x, double y) const;
  static constexpr size_t kFewEdges = 16;
  // The edges whose boxes reach y, widened by cover_tolerance (remembered).
  const std::vector<uint32_t>& level_edges(double y) const;
  // Calls visit(k) for the edges with a stretch whose box touches `query`;
  // an edge may come more than once.
  template <class Visit>
  void for_each_edge_near(const AABB& query, Visit&& visit) const;
  // Non-zero winding of the lattice polygon at (px/den, py/den), a point on
  // no edge.
  bool winds_around(__int128 px, __int128 py, __int128 den) const;

  PolygonF64 polygon_;
  PreparedPolygon prepared_;
  bool local_ = true;
  // The exact tests need every coordinate finite and inside the lattice and
  // 32-bit box ranges; otherwise the straightforward tests answer.
  bool exact_ = false;
  // The point test follows the fill: false for a ring counted as convex that
  // winds round more than once or doubles back, where the fan test does not.
  bool point_test_is_fill_ = false;
  std::vector<LatticeEdge> lattice_;
  // Edge boxes, DBU, widened to whole units; queries do not change the
  // tree, but its walk is not const.
  mutable std::optional<BoxTree> tree_;
  // Up to this many stretches (a repair's violation strip, a block) a scan
  // of their boxes costs less than the walk, and every caller takes the
  // edges it is given in any order; the boxes, without a tree.
  static constexpr size_t kScanStretches = 32;
  std::vector<AABB> stretch_box_;
  std::vector<uint32_t> stretch_edge_;  // the edge of each stretch in the tree
  // Memos of a concave polygon's point tests: the quadtree asks about every
  // corner up to eight times (four squares, their triangles), and each test
  // reads every edge level with the point.
  mutable std::unordered_map<Vector2, bool, Vector2BitsHash> inside_;
  // The edges level with each y asked about (by its bits).
  mutable std::unordered_map<uint64_t, std::vector<uint32_t>> level_;
};

}  // namespace vemra
