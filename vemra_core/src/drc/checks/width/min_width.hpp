// The minimum-width check: where a layer is narrower than w DBU. Rectangles
// that touch nothing are measured directly; everything else is examined as
// float polygons by two detectors whose findings are united: the
// morphological opening (shrink by about w/2, grow back, what does not come
// back is narrow) and the perpendicular probes (width_probes.hpp). The cell
// check adds the necks at reflex corners (width_necks.hpp), which neither
// of them sees.
#pragma once

#include <cstdint>
#include <vector>

#include "drc/checks/layer_geometry.hpp"
#include "drc/violation.hpp"
#include "geo/polygon_f64.hpp"
#include "library/cell.hpp"
#include "rules/layer_id.hpp"
#include "rules/rule.hpp"

namespace vemra {

// The values every width test derives from w, in DBU (a_min in DBU²).
struct WidthThresholds {
  double wf = 0.0;     // w
  double eps = 0.0;    // w × 1e-4, the clean-up offset
  double r = 0.0;      // w/2 − eps, the opening radius
  double a_min = 0.0;  // (r × 0.01) × r; regions must have more area

  static WidthThresholds of(uint32_t w);
};

// The width check of layer number `layer.layer` of the cell (every datatype):
// its rectangles, polygons and path outlines united into regions (pieces
// that meet along a stretch of edge are one region, and a polygon that
// crosses itself is the region it covers), each outer
// ring checked together with its holes; a rectangle whose box touches the box
// of no other piece (rectangle, polygon, path-segment quadrilateral; not a
// path's whole box, which reaches past a Butt end) is measured directly (its
// shorter side), without an area bound. One violation per
// narrow region, located at its outer contour, actual = the region's width
// (the shorter side of its box, or where the region has holes the narrowest
// band between a hole's box and the outer box), required w, deficit w −
// actual, message "measured width: {:.0} DBU". After a region's narrow
// parts, its necks narrower than w whose chord's midpoint lies in none of
// them nor in the square of a kept narrower neck (necks whose widths step
// by at most 1e-3 DBU, one to the next, are of one width and do not hide
// one another), narrowest first: each located at the
// part of the region within the square of side d centred on that midpoint,
// actual = d (the chord's length), with no area bound. Rectangles first, in
// gathering order, then the regions: pieces whose boxes touch (directly or
// through others) are united apart from the rest, in the order of each
// group's first piece; a group of axis-parallel rectangles each at least w
// wide and high, every two that touch by more than a corner sharing a box
// whose diagonal is at least w, is passed without the union, and a
// rectilinear region made of rectangles at least w wide, or a region whose
// opening gives it back (opening_gives_back, wide_slanted.hpp, or for the
// one region of a group opening_gives_back_by_pieces, wide_pieces.hpp),
// without its opening and probes when the probes find nothing (not without
// its necks).
// A group that is one Butt path alone, whose outline butt_path_outline
// draws (lone_path.hpp), is passed without the union when that outline
// shows nothing narrow; its findings otherwise come from the union.
// w = 0 finds nothing.
// Stops (internal stop) for a path with round ends, for a polygon of fewer
// than 3 vertices (indexed among the pieces), and where the overlay refuses a
// region.
std::vector<Violation> check_min_width(const Cell& cell, LayerId layer, const DRCRule& rule, uint32_t w);
// The same on geometry shared with the run's other checks: the layer's
// grouping (LayerGeometry::groups) and the union of only those groups that
// need one.
std::vector<Violation> check_min_width(LayerGeometry& geometry, LayerId layer, const DRCRule& rule, uint32_t w);

// The same findings by the plain way, kept as the reference the check above
// is tested against: one union of every shape that touches another, and
// every region through both detectors and the necks, each opened whole
// (never tile by tile); what touches nothing is told by the same piece
// boxes. Rectangles first, then polygons that touch nothing, then the
// union's regions in the overlay's order.
std::vector<Violation> check_min_width_whole_layer(const Cell& cell, LayerId layer, const DRCRule& rule, uint32_t w);

// The too-narrow regions of each polygon by itself (no union across the
// list; one that crosses or touches itself as the region it covers), united: every contour of the union, holes
// included, of area > a_min. Zero-area and NaN-area polygons are passed over; w = 0 gives nothing. The order of the
// regions is not fixed.
std::vector<PolygonF64> check_min_width_poly(const std::vector<PolygonF64>& polygons, uint32_t w);

// The regions the legaliser repairs: probes only, strips unmerged with walk
// step max(w/8, 1), united, no area filter. w = 0 gives nothing.
std::vector<PolygonF64> check_min_width_poly_repair_unioned(const std::vector<PolygonF64>& polygons, uint32_t w);

// Raw findings of both detectors for each polygon with a non-zero area, in
// order: the opening's regions, then the probes' (merged, walk step 1). A
// polygon that crosses or touches itself (contour_meets_itself) is read as
// the region it covers, its non-zero union: both detectors run on each of
// its regions, an outer ring with its holes, in turn.
std::vector<PolygonF64> collect_min_width_violations_raw(const std::vector<PolygonF64>& polygons,
                                                         const WidthThresholds& th);

// What the opening of radius th.r removes from the polygon, cleaned of
// slivers by shrinking and growing by th.eps; regions of area > th.a_min.
// When nothing survives the shrinking, or the shrunk area is not smaller, the
// whole polygon (counter-clockwise) when its area exceeds th.a_min.
std::vector<PolygonF64> morphological_opening_violations(const PolygonF64& polygon, const WidthThresholds& th);

// The same for a region with holes: the outer ring followed by its holes (any
// orientation); the rings are shrunk and grown together. Results are outer
// contours counter-clockwise, each followed by its holes (clockwise).
std::vector<PolygonF64> morphological_opening_violations_rings(const std::vector<PolygonF64>& rings,
                                                               const WidthThresholds& th);

}  // namespace vemra
