// Polygon boolean operations: union of one set, intersection and difference of
// two sets, on float and integer polygons, with the non-zero fill rule.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "geo/boolean_error.hpp"
#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_memo.hpp"
#include "geo/vertex.hpp"
#include "util/result.hpp"

namespace vemra {

// The overlay handed to the overlay library. SubjectUnion ignores the clip.
enum class BooleanRule { SubjectUnion, Intersection, Difference };

// A closed contour in stored vertex order (any orientation, repeats allowed).
using ContourF64 = std::vector<Vector2>;
using ContourInt = std::vector<Vertex>;

// Each polygon's vertices, same order, nothing dropped.
std::vector<ContourF64> contours_f64(const std::vector<PolygonF64>& polygons);
std::vector<ContourInt> contours_int(const std::vector<Polygon>& polygons);

// The overlay of the contours, never validating and never failing. Results:
// every contour of at least 3 points, outer contours counter-clockwise
// followed by their holes (clockwise), then the islands inside those holes;
// separate regions in no particular order. Collinear points are dropped, and
// a contour that would touch itself is cut there into separate contours.
// A crossing off the grid is rounded from the contours of its group alone
// (those whose boxes touch, directly or through others): contours elsewhere
// never move it.
// Float contours are snapped to 1/65536 DBU; NaN points are left out and
// coordinates beyond ±2^44 DBU are clamped.
std::vector<PolygonF64> run_f64(std::vector<ContourF64> subject, std::vector<ContourF64> clip, BooleanRule rule);
// run_f64 over part of a larger overlay's contours, rounded as that overlay
// would round them where edges cross off the grid: with `snap`, every run
// whose edges can cross off the grid is snap-rounded first (crossings
// rounded to the grid, each edge routed through the vertices and crossings
// whose unit square it passes), which run_f64 does only where the library's
// rounding leaves loops that cross. `snapped` tells whether any run was.
std::vector<PolygonF64> run_f64_rounded(std::vector<ContourF64> subject, std::vector<ContourF64> clip, BooleanRule rule,
                                        bool snap, bool& snapped);
// Integer overlay on the 32-bit coordinates; new points land on the grid.
std::vector<Polygon> run_int(std::vector<ContourInt> subject, std::vector<ContourInt> clip, BooleanRule rule);
// run_int's union of contours stored back to back, with the same result but
// no vector per contour: contour k is points[ends[k - 1], ends[k]), the
// first from 0. The result's polygons are made by `memo` when one is given
// (the same polygons, faster where contours repeat moved).
std::vector<Polygon> unite_packed_int(const ContourInt& points, const std::vector<size_t>& ends,
                                      PolygonMemo* memo = nullptr);
// The same union as plain rings, the points of unite_packed_int's polygons
// in the same order, without classifying them: for a caller that only reads
// outlines, which then pays for no ear clipping (one long concave ring costs
// about quadratic time to cut into triangles).
std::vector<ContourInt> unite_packed_rings(const ContourInt& points, const std::vector<size_t>& ends);

// Whether the contour, on the overlay's grid (1/65536 DBU, as run_f64 takes
// it), meets itself anywhere but where consecutive edges share their corner:
// two edges cross or touch, or an edge runs back over the one before it.
// Such a contour's region is what its non-zero union covers, not its
// inside as a ring. Repeated consecutive points count as one; fewer than 3
// distinct points meet nothing; NaN points are left out. Exact; about
// n log n where few edges lie near each other.
bool contour_meets_itself(const ContourF64& contour);

// What the float operations check before an overlay: the first polygon, by
// position, of fewer than 3 vertices (DegeneratePolygon) or with a NaN or ±∞
// coordinate (InvalidFloat); nothing when all are usable.
std::optional<BooleanError> validate_f64(const std::vector<PolygonF64>& polygons);

// An overlay result split into regions: each counter-clockwise contour with
// the clockwise contours (holes) that lie inside it, outer contour first.
// Contours keep their order within a region; regions are in the order of
// their outer contours. A clockwise contour inside no outer one becomes a
// region of its own. A region whose inside meets itself only at points
// (holes touching one another and the outer contour in a chain from the
// outer contour back to it) is parted there (point_touches.hpp), its parts
// in its place.
std::vector<std::vector<PolygonF64>> regions_of(std::vector<PolygonF64> contours);

// subject − clip. Empty subject: empty, clip unchecked. Empty clip: the
// subject united. Validation: subject then clip, each indexed from 0; fewer than
// 3 vertices is DegeneratePolygon, a NaN or ±∞ coordinate InvalidFloat.
Result<std::vector<PolygonF64>, BooleanError> difference_f64(const std::vector<PolygonF64>& subject,
                                                             const std::vector<PolygonF64>& clip);
// The union of one set, after the validation above. Empty: empty.
Result<std::vector<PolygonF64>, BooleanError> union_f64(const std::vector<PolygonF64>& polygons);
// a ∩ b. Either empty: empty without validating the other.
Result<std::vector<PolygonF64>, BooleanError> intersection_f64(const std::vector<PolygonF64>& a,
                                                               const std::vector<PolygonF64>& b);
// Integer subject − clip; only DegeneratePolygon is possible.
Result<std::vector<Polygon>, BooleanError> difference(const std::vector<Polygon>& subject,
                                                      const std::vector<Polygon>& clip);

// True when the two polygons share area; touching along an edge or at a corner
// is not overlap. Disjoint boxes answer without an overlay (the box caches fill).
bool polygons_overlap_f64(const PolygonF64& a, const PolygonF64& b);

}  // namespace vemra
