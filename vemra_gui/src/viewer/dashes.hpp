// Dash patterns of outline edges, limited to what a clip rectangle shows.
#pragma once

#include <vector>

#include "geo/vertex.hpp"
#include "viewer/painter.hpp"

namespace vemra {

// One dash: from `start` to `end` pixels along its edge, measured from the
// edge's first point.
struct DashSpan {
  double start = 0.0;
  double end = 0.0;

  friend bool operator==(const DashSpan&, const DashSpan&) = default;
};

// The dashes of the edge a -> b (screen pixels, doubles): `dash` pixels drawn,
// `gap` pixels left out, starting at a; the last dash ends at b. Edges shorter
// than 0.001 px, and edges whose length is not finite, have none.
//
// Only the dashes that reach `visible` are returned: the edge is clipped to
// it, and the pattern starts at the last dash boundary at or before the entry
// point, so every dash inside `visible` is where the whole pattern puts it and
// the count is bounded by the clipped length, whatever the zoom.
std::vector<DashSpan> dash_spans(Vector2 a, Vector2 b, double dash, double gap, ScreenRect visible);

}  // namespace vemra
