// Legalisation of one free-form polygon into grid-aligned 45° geometry.
#pragma once

#include <optional>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/containment.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_probe.hpp"
#include "legalize/config.hpp"
#include "legalize/quadtree.hpp"

namespace vemra {

// The root square of the quadtree over the ideal polygon's integer box:
// lower-left corner snapped down to the grid, side step·2^k just large enough
// to reach the box's far sides from that corner (the product wraps at 2^32
// for boxes beyond 2^31 DBU). Step and grid must be at least 1.
struct QuadRoot {
  double x = 0.0;
  double y = 0.0;
  uint32_t side = 0;
};
QuadRoot quad_root(const AABB& box, uint32_t step_size, uint32_t grid_size);

// The pieces the quadtree keeps over the ideal polygon (`ideal`, its integer
// box `box`), in the order kept (depth first, upper-right quarter first).
// Covered squares are kept whole at the size first found covered; inward
// leaves give the half-square triangles the polygon covers; outward leaves
// that overlap the polygon give one triangle or the square. Squares with
// nothing of the polygon near them are not split.
std::vector<PolygonF64> quadtree_blocks(const PolygonProbe& ideal, const AABB& box, const LegalizeConfig& config);
// The inward blocks of quadtree_blocks (config.outward not read) as the
// squares they come from, in the same order.
std::vector<QuadPiece> quadtree_pieces(const PolygonProbe& ideal, const AABB& box, const LegalizeConfig& config);
// quadtree_blocks testing every piece in full, the reference the leaves'
// shared corner tests are compared with: the same blocks in the same order.
std::vector<PolygonF64> quadtree_blocks_plain(const PolygonProbe& ideal, const AABB& box, const LegalizeConfig& config);

// Covers the ideal polygon (DBU) with a quadtree of squares and half-square
// triangles and unites the kept pieces. Inward (config.outward false): only
// pieces the polygon covers; protruding tip triangles removed; with
// min_width, repaired against width violations and clipped until the rule
// check's width test (check_min_width_poly, each outer ring with its holes
// cut in) finds nothing, what no repair clears dropped with its contour
// (finish_width); polygons narrower than min_width (box) dropped with their
// holes. Every vertex lies on the grid and every edge runs at a multiple
// of 45°. Outward: every
// leaf that touches the polygon contributes a triangle or its square; the
// result may extend beyond the polygon and is neither clipped nor repaired.
// The result lists outer contours (counter-clockwise), each followed by its
// holes (clockwise). Absent when the polygon has fewer than 3 vertices, when
// nothing is kept, or when step or grid is 0 (no quadtree can be built).
// Stops with the rendered BooleanError on a non-finite coordinate.
// An axis-aligned rectangle with whole coordinates goes without the
// quadtree, to the same result (inward_rectangle).
// The polygon is worked on moved by -legalize_frame and its result moved
// back: a polygon moved by whole grid steps gives, vertex for vertex, its
// result moved by the same.
std::optional<std::vector<PolygonF64>> legalize_polygon(const PolygonF64& ideal, const LegalizeConfig& config);
// legalize_polygon worked out where the polygon stands, without the move:
// the rounding of coordinates far from the origin may then tell copies of
// one shape apart.
std::optional<std::vector<PolygonF64>> legalize_polygon_in_place(const PolygonF64& ideal, const LegalizeConfig& config);
// The corner about which legalize_polygon works (DBU): the lower-left
// corner of the polygon's integer box snapped down to the grid, where the
// quadtree's root stands. (0, 0) for a grid of 0 or no vertices.
Vector2 legalize_frame(const PolygonF64& ideal, const LegalizeConfig& config);
// The polygon with every vertex moved by `by` (DBU), its kind kept (a
// concave one without its triangles).
PolygonF64 moved_polygon(const PolygonF64& polygon, Vector2 by);
// legalize_polygon, every polygon through the quadtree: the reference the
// rectangle's short way is compared with. `shortcuts` false repairs even a
// union of which nothing is min_width wide (nothing_min_width_wide) instead
// of giving up on it at once, and unites the blocks by merge_and_clip
// rather than merge_and_clip_local (without a width) or
// merge_and_clip_in_runs (with one): the same result, the straightforward
// way.
std::optional<std::vector<PolygonF64>> legalize_polygon_by_quadtree(const PolygonF64& ideal,
                                                                    const LegalizeConfig& config,
                                                                    bool shortcuts = true);

// merge_and_clip of the pieces' blocks (piece_polygon), for pieces in the
// quadtree's order: runs of merge_chunk_size pieces, each a corner of the
// plane, are merged alone and their unions united. Joining squares across
// the whole list and merging runs of the rectangles this gives leaves every
// triangle along a slanted side to a last union with the staircase it
// fills, whose cost grows with the square of the side; a run's triangles
// and squares lie together. The same polygons; merge_chunk_size pieces or
// fewer, or a list merge_blocks would stop on, go to merge_and_clip whole.
std::vector<PolygonF64> merge_and_clip_local(const std::vector<QuadPiece>& pieces, const PolygonF64& ideal);

// True when no outer contour (counter-clockwise) of the list keeps anything
// when shrunk by the width test's opening radius (0.4999 w, DBU): no part
// of them could pass that test, which finds what such a shrink loses.
// False for w = 0.
bool nothing_min_width_wide(const std::vector<PolygonF64>& contours, uint32_t w);
// The same for a polygon of either orientation (each part it winds around
// either way is measured).
bool nowhere_min_width_wide(const PolygonF64& ideal, uint32_t w);

// The quadtree's inward result for an axis-aligned rectangle with whole
// coordinates below 1e9 in magnitude (DBU): its sides moved inwards onto
// the step lattice that starts at the quadtree's root corner (x0 > x1 or
// y0 > y1 when no step cell fits). Nothing for any other polygon, for
// outward legalisation, for an unusable step or grid, or when the root's
// side wrapped short of the rectangle.
struct InwardRectangle {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};
std::optional<InwardRectangle> inward_rectangle(const PolygonF64& ideal, const LegalizeConfig& config);
// legalize_polygon's result for the rectangle whose inward_rectangle is
// `rect`: that box as one polygon, absent when it is narrower or lower than
// min_width (or empty).
std::optional<std::vector<PolygonF64>> legalize_rectangle(const InwardRectangle& rect, const LegalizeConfig& config);

// The polygons whose box is at least `w` wide and tall, counter-clockwise
// contours judged alone and each clockwise contour kept with the outer it
// follows, so a hole never becomes filled.
std::vector<PolygonF64> drop_narrow_polygons(std::vector<PolygonF64> polygons, uint32_t w);

}  // namespace vemra
