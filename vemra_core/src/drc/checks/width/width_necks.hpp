// Necks: where a region is pinched between a reflex corner and the boundary
// facing it. The opening and the probes of the width check cannot see them:
// two wide blocks meeting corner to corner over 5 DBU are wide everywhere to
// a square tool and to rays cast from convex corners, yet 5 DBU wide where
// they meet.
#pragma once

#include <optional>
#include <vector>

#include "drc/checks/layer_geometry.hpp"
#include "geo/aabb.hpp"
#include "geo/vertex.hpp"

namespace vemra {

// A chord across a neck, between a reflex corner and the nearest point of a
// boundary edge facing it, through the inside of the region; its ends in
// lexicographic order (x, then y), whichever is the corner.
struct WidthNeck {
  Vector2 a;           // the lesser end
  Vector2 b;           // the greater end
  double width = 0.0;  // |b − a|, in DBU
};

// The necks of one region narrower than w DBU. `rings` is an outer ring
// counter-clockwise followed by its holes clockwise (the region left of every
// edge); repeated consecutive vertices are passed over. For each reflex
// vertex v and each edge e not incident to it, with x the point of e nearest
// to v and d = |x − v|: a neck when 0 < d < w, v lies strictly on the inner
// side of e's line, the direction x − v points strictly into the region at v,
// the chord is locally shortest at both ends (x lies on or behind v along
// both of v's edges; where x is an end of e, v lies on or behind x along
// both edges at x; "behind" within 1e-4 DBU), and the open chord (v, x)
// meets no edge and passes within 1e-4 DBU of no other corner. A chord found from both of its
// ends is given once. Narrowest first, ties by the ends' coordinates, so
// that the order does not depend on where the rings begin. Where the rings
// pass through v more than once, "into the region" is told from every edge
// at v. Edges near a corner are found through a box index (a region of a
// few dozen edges is scanned): about n log n for n vertices when few edges
// lie near each corner. Orientation tests are exact for integer
// coordinates below 2^31 (long double products).
std::vector<WidthNeck> width_necks(const Rings& rings, double w);

// The chords that width_necks measures further, for a region of at most
// `most_edges` edges: for each reflex corner v and each edge not incident
// to it, the chord from v to the point of the edge nearest to v when it is
// shorter than w, v lies strictly on the inner side of the edge's line and
// the chord is locally shortest at v, by the same arithmetic. Every neck width_necks finds is
// one of them, with the same ends and width (ends in the same order), so a
// region where each of them is known harmless needs no further test. A chord
// may be listed more than once. Nothing (no verdict) for a bigger region.
std::optional<std::vector<WidthNeck>> neck_candidates(const Rings& rings, double w, size_t most_edges);

// The smallest box of whole DBU around a float box, saturated at the 32-bit
// range: a box index over it misses nothing the float box touches.
AABB covering_box(double x0, double y0, double x1, double y1);

}  // namespace vemra
