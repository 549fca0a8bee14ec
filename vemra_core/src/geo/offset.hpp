// Growing and shrinking polygons and shapes by a distance in DBU.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/shape.hpp"
#include "geo/vertex.hpp"

namespace vemra {

// Corners sharper than π/32 are cut off; all others come out sharp.
inline constexpr double kMinSharpAngle = 0.09817477042468103;

// The polygon taken counter-clockwise and offset by `delta` DBU (positive
// grows) with mitred corners. Results: outer contours counter-clockwise, each
// followed by its holes (clockwise); empty for fewer than 3 points, for a
// polygon shrunk away and for a NaN delta. |delta| is capped at 2^40 DBU.
// Where the contour runs along a stretch of itself both ways (a slit, a
// hair, the cut line that joins a hole to the outline) it has no width: such
// a polygon is offset as the region it winds around positively, so a hole
// joined by a cut line moves as a hole and a hair alone grows to nothing.
std::vector<PolygonF64> offset_f64(const PolygonF64& polygon, double delta);

// A region of several rings offset together with mitred corners, as
// offset_f64 does for one: the rings keep the orientation they are given, so
// an outer ring counter-clockwise with its holes clockwise grows or shrinks
// with its holes (a hole shrinks as the region grows). Rings of fewer than 3
// points are left out. Results as offset_f64's.
std::vector<PolygonF64> offset_rings_f64(const std::vector<PolygonF64>& rings, double delta);

// As offset_f64 with rounded corners whose arcs are drawn in segments of at
// most `arc_step` radians. A step that is not a positive number, or below
// 0.001, is taken as 0.001.
std::vector<PolygonF64> offset_round_f64(const PolygonF64& polygon, double delta, double arc_step);

// The region that the contours enclose together under the non-zero rule (a
// clockwise contour inside a counter-clockwise one is a hole, a lone clockwise
// one a solid), offset as one by `delta` DBU: outer contours move out and
// holes move in for a positive delta, and the other way for a negative one.
// Mitred corners as offset_f64 (rounded ones, with the arc step, for the
// second form); results as offset_f64. Empty for no contours with area.
std::vector<PolygonF64> offset_region(const std::vector<std::vector<Vertex>>& contours, double delta);
std::vector<PolygonF64> offset_region_round(const std::vector<std::vector<Vertex>>& contours, double delta,
                                            double arc_step);

// The polygon as float points (type carried over, Concave without pieces),
// offset by `delta`; delta 0 gives that float polygon unchanged, in its own
// orientation. Empty for fewer than 3 vertices.
std::vector<PolygonF64> offset_polygon(const Polygon& polygon, int32_t delta);

// The float copy of offset_polygon, offset with rounded corners.
std::vector<PolygonF64> offset_polygon_round(const Polygon& polygon, int32_t delta, double arc_step);

// A stored shape offset and brought back to integer shapes. Path: nothing.
// Rectangle: corners moved out by delta (saturating), nothing when the result
// has no width or height. Polygon: offset_polygon brought back by
// rounded_polygons, each result a Polygon.
std::vector<Shape> offset_shape(const Shape& shape, int32_t delta);

// Float offset results as integer polygons: each ring rounded by
// round_from_centroid, same order, as long as the rounded rings are sound:
// each has area and turns as its float ring does, none runs back along
// itself, and no two edges cross (within a ring or between rings; touching
// is fine). Rounding can break that where the rings are thinner than a unit
// or have near-straight corners; the result is then the non-zero union of
// the rounded rings, as run_int gives it (outer rings counter-clockwise,
// each followed by its holes; fewer rings, none when nothing has area).
std::vector<Polygon> rounded_polygons(const std::vector<PolygonF64>& rings);

// The rings rounded by round_from_centroid, in order, and whether they are
// sound as rounded_polygons reads it; for callers that unite them anyway.
// Rings whose coordinates are all whole numbers within the 32-bit range
// round to themselves and are taken as sound without the check.
struct RoundedRings {
  std::vector<std::vector<Vertex>> rings;
  bool sound = true;
};
RoundedRings round_rings(const std::vector<PolygonF64>& rings);

// The check in full, for float rings (as the offsets return them) and their
// rounded copies, same order: the straightforward twin of round_rings' shortcut.
bool rounded_rings_sound(const std::vector<PolygonF64>& rings, const std::vector<std::vector<Vertex>>& rounded);

// Whether an integer ring is sound by itself: it has area, never runs back
// along itself, and its edges meet only where neighbours share their end.
// Repeated points and points in the middle of a straight stretch are fine.
bool ring_sound(std::span<const Vertex> ring);

// Each coordinate rounded away from the mean of the points (ceil at or above
// it, floor below or NaN), saturated, NaN -> 0. Same length and order.
std::vector<Vertex> round_from_centroid(const std::vector<Vector2>& points);

}  // namespace vemra
