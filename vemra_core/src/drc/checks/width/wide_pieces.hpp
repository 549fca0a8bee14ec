// Whether the width check's opening gives back a region drawn as overlapping
// convex shapes, decided without the overlay. Where two such shapes cross,
// the region has a reflex notch whose mitre reaches 2r or more into it; at a
// joint the mitres of the notches on either side cross, the shrunk region
// falls apart there and the sweep argument of opening_gives_back
// (wide_slanted.hpp) no longer holds, although each part grows back into its
// own shape and the opening leaves nothing.
#pragma once

#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra {

// True when shrinking the region by r and growing each piece of the result
// back by r, both with mitred corners as offset_rings_f64 makes them, gives
// the region back up to slivers thinner than 1e-3 DBU. `rings`: an outer
// ring counter-clockwise followed by its holes clockwise (the region on the
// left of every edge); `pieces`: convex polygons, either orientation, that
// lie in the region and cover it.
//
// Shrinking removes from the region what its edges sweep moving in by r and
// the kite that the mitre sweeps at each reflex corner. A piece K shrunk
// alone is E(K), its edges moved in by r, and grows back to K. Every point of
// E(K) lies r or more from the region's boundary, so when no kite reaches
// into E(K) (each lies within r of one of K's edge lines, on K's side or
// beyond), E(K) lies in the shrunk region. What grows back then holds every point
// within r of some E(K): all of K but the caps at its corners. A cap grows
// back where K's corner is a corner of the region along the same two edges
// (the shrunk region has K's inner corner there, and its mitre is the cap),
// or lies within r of another piece's E.
// False is no verdict: it is also given for r below 10 DBU, where the width
// check's clean-up would not remove slivers of 1e-3 DBU, and for any piece
// that is not convex, shrinks an edge to nothing or has a corner beyond the
// offsetter's mitre limit.
bool opening_gives_back_by_pieces(const std::vector<PolygonF64>& rings, const std::vector<PolygonF64>& pieces,
                                  double r);

// True when no probe of the width check (width_probes.hpp) can find the
// region's boundary nearer than w: every edge of `rings` (as above) lies
// along an edge of one of the convex `pieces` (as above), and that piece's
// chord perpendicular to its edge is at least w + 0.5 DBU long from either
// end of the region's edge. A ray inside a piece meets none of the region's
// boundary, and along a stretch of a convex piece's edge the chord is
// shortest at the stretch's ends. False is no verdict; it is also given
// where a ray from an end would run along the piece's boundary (a corner of
// 90° or sharper).
bool probes_miss_by_pieces(const std::vector<PolygonF64>& rings, const std::vector<PolygonF64>& pieces, double w);

}  // namespace vemra
