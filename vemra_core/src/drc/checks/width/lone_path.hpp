// The outline of a Butt path that touches nothing else, made from its
// segments directly: the overlay that would unite them costs more than the
// width check of the outline itself.
#pragma once

#include <optional>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "geo/vertex.hpp"

namespace vemra {

// The union of the path's segment quadrilaterals (`quads`, as
// Path::create_segment_polygon makes them, one per pair of `centre`
// points, in order) as one counter-clockwise ring on the overlay's grid of
// 1/65536 DBU, when its shape is plain: at least two segments, each bend
// turning by between 5° and 90° either way, so that the outer side is
// notched to the bend's point and the inner sides cross within both
// segments, and, on each side of every segment, the two crossings keep
// more than 1 DBU apart; segments that do not follow each other keep their
// boxes more than 1 DBU apart (up to 64 segments). The outer side of a bend
// is then the end of one segment, the bend's point and the start of the
// next, and the inner side the point where the two inner sides cross.
// Nothing otherwise.
std::optional<PolygonF64> butt_path_outline(const std::vector<Vertex>& centre, const std::vector<PolygonF64>& quads);

}  // namespace vemra
