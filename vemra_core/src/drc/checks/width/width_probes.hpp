// Perpendicular width probes: from points of each edge near its convex
// corners a ray is cast into the polygon, perpendicular to the edge; where the
// opposite boundary is nearer than the minimum width, the strip between the
// edge and that boundary is a narrow region. All lengths in DBU.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace vemra {

// How the walk along an edge finds its strips. Local skips stretches of
// positions (below) and, along a straight walk, reads only the candidates
// lying near each position (a long edge facing many short ones costs about
// their number); in a narrow run's bisections and width tests it reads only
// the candidates that a ray of the run may meet on their span.
// AllCandidates skips the same stretches but reads every candidate at
// every position it visits; EveryPosition casts every probe
// near a corner and visits every walk position. The last two are the
// straightforward twins of the first:
// AllCandidates gives the same strips; EveryPosition the same strips along
// axis-parallel walks and, along slanted ones, strips that differ only by
// vertices on their straight sides.
enum class ProbeWalk : uint8_t { Local, AllCandidates, EveryPosition };

// The narrow strips of one polygon (either orientation; a clockwise one is
// walked in reverse). Probe spacing h = min(max(w/4, 2), 16); rays start
// 1e-4 inside the edge and see edges up to w + 2 away; a position is narrow
// when its width is below w − 1e-6. The ends of a narrow run are found by
// bisection to 0.1; the strip's points are `walk_step` apart along the edge
// from the run's start, and the last is the run's end, except that points
// in the middle of a straight stretch (where the width changes linearly
// along the edge) are not kept: the strip covers the same region. A walk
// step that is not a positive number is taken as 1. Probes near an edge's
// end corner stand where those near its start corner stand on the edge
// walked the other way, so a mirrored polygon is probed at the same places.
// Where two neighbouring walk positions disagree (other candidates met,
// another one nearest, narrow on one side only), the strip also keeps the
// places that depend on the polygon alone: where the ray's far end passes
// an end of the nearest candidate, where that candidate's distance reaches
// w, and at a jump both sides of it. A walk in either direction then gives
// the same strip, which the walk positions alone would not.
// Along an axis-parallel edge whose candidates are axis-parallel too, a
// stretch of walk positions of one width is found by doubling steps, then
// bisection, rather than position by position, with the same strip: such a
// run costs about the logarithm of its length. Along any other edge, a
// stretch over which the width is linear in the position (the same
// candidates met alike, the same one nearest) is found the same way and
// only its ends are kept: a straight slanted run costs the same however
// long and however far from the origin it is, where its rounded widths
// would scatter about their line.
// Near a corner so sharp that its reach spans a long edge, the probe
// positions are likewise taken a stretch at a time where the same candidates
// are met alike, the same one nearest and narrow alike, with the same runs:
// a thin triangle costs the same however long it is.
// Each strip is the near points along the edge followed by the far points in
// reverse (counter-clockwise).
// merge false: the strips of area > 1, in edge order.
// merge true: strips whose boxes touch are united (a group of one is kept as
// it is, a lone strip is united with itself); united pieces lying inside the
// polygon (every vertex within 1e-6) come first, then the others clipped to
// the polygon; pieces of area > 1. The order of the groups is by their first
// strip.
// Empty for a polygon without vertices. A strip that the overlay refuses
// (fewer than 3 points, a non-finite coordinate) stops with the rendered
// BooleanError. With `clip_by_slabs`, merged pieces of a big polygon are
// clipped to it run by run (clipped_by_slabs), the same up to the overlay's
// rounding, in another order.
std::vector<PolygonF64> edge_perp_violations_impl(const PolygonF64& polygon, double w, bool merge, double walk_step,
                                                  ProbeWalk walk = ProbeWalk::Local, bool clip_by_slabs = false);

// How wide the probes found one strip: its widest probe (to 1/65536 DBU),
// given once for the middle of each of its chords (the places where the
// strip holds a probe, inside it). A bent narrow region is as wide as the
// strips it holds, not as its box.
struct StripWidth {
  Vector2 at;
  double width = 0.0;
};

// The same over a region with holes: `rings` is the outer ring followed by
// its holes (any orientation; the outer is taken counter-clockwise and the
// holes clockwise, so the region lies left of every edge). Hole edges carry
// probes and stop rays like any other, and the inside test and the clipping
// of merged pieces see the holes. With `widths`, the width of each strip of
// area > 1 found before any merging is appended to it, at each of its
// chords. With `clip_by_slabs`, merged pieces of a big region are clipped
// to it run by run (clipped_by_slabs), the same up to the overlay's
// rounding, in another order.
std::vector<PolygonF64> edge_perp_violations_rings(const std::vector<PolygonF64>& rings, double w, bool merge,
                                                   double walk_step, ProbeWalk walk = ProbeWalk::Local,
                                                   std::vector<StripWidth>* widths = nullptr,
                                                   bool clip_by_slabs = false);

// The value that k additions of step to start reach in double arithmetic,
// each rounded to nearest, found without making them all: where the
// probes' walk is at its k-th position. Nothing when start is negative or
// not finite, step is not a positive finite number, or some addition would
// round within a binade (step not a multiple of the spacing of doubles
// there).
std::optional<double> walk_position(double start, double step, uint64_t k);

// walk_position for one start and step, asked many times: the binades the
// walk crosses are stepped through once, as far as the largest k asked,
// and each answer is then one look-up and one product. The same answers as
// walk_position, nothing included.
class WalkPositions {
 public:
  WalkPositions(double start, double step);
  std::optional<double> at(uint64_t k);

 private:
  // Positions first .. first + exact are t + (k − first)·step, exactly.
  struct Stretch {
    uint64_t first;
    uint64_t exact;
    double t;
  };
  double step_;
  std::vector<Stretch> stretches_;
  // Whether the last stretch's count is known, and whether the walk stops
  // after its first position (a step that rounds within its binade).
  bool settled_ = false;
  bool refused_ = false;
};

// Whether the probes of edge_perp_violations_rings with walk step 1 find no
// narrow run that gives a strip: then that function gives nothing, without
// the overlay's work of merging.
bool probes_find_no_strip(const std::vector<PolygonF64>& rings, double w);

// A quicker sufficient test for the same, for a region of at most
// `most_edges` edges: true when no edge meets the band where a probe of
// another edge would find the region narrow. A probe at t along an edge
// (a → b, length len, inward normal n) is narrow only where its ray meets
// an edge on its span (within 1e-9 of its length) at a point a + t·u + q·n
// with 1e-4 + 1e-6 < q < w; its positions t lie within [h/4, len − h/4]
// (h the probe spacing). So when every other edge, lengthened by 1e-8 of
// itself at both ends, keeps more than 1e-3 DBU from that band of t and q
// (far beyond the rounding of the frame and of the ray's meeting, under
// 1e-9 DBU for coordinates below 2^31 and lengths below 2^20, except for an
// edge almost along the ray, which meets it nowhere near the band), no
// probe is narrow and the probes find no strip. False is no verdict.
bool probes_clear_of_edges(const std::vector<PolygonF64>& rings, double w, size_t most_edges);

}  // namespace vemra
