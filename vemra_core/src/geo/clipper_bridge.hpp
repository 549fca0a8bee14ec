// The bridge to the overlay library, Clipper 6.4 (Debian's polyclipping):
// conversions between the kernel's contours and the library's, and runs of
// the library whose results are cut, mended, nested and listed as the
// kernel's booleans and offsets expect. Internal to the geometry kernel; the
// parts live in geo/clipper_bridge/, one concept each (conversions, touch
// points, loop cutting and mending, nesting, flattening, snap rounding, the
// runs, the crossing-loops test, tiling).
//
// The library's own strictly-simple output (StrictlySimple) is not used: it
// is some sixty times slower on large unions and still leaves vertices
// touching edges, so the plain output is cut at every place a contour touches
// itself afterwards (with_touch_points, flatten_paths), which is cheaper and
// complete.
#pragma once

#include <polyclipping/clipper.hpp>
#include <string_view>
#include <vector>

#include "geo/box_clusters.hpp"
#include "geo/vertex.hpp"

namespace vemra::clipper_bridge {

// Float contours become integers at 1/65536 DBU: a power of two, so scaling is
// exact both ways, and fine enough that snapping never shows up as a false
// width violation.
inline constexpr double kScale = 65536.0;
// Largest scaled coordinate handed over (2^60, i.e. 2^44 DBU). Kept well inside
// the library's own range so that coordinates, offsets and mitre points
// (up to ~21 times the offset) cannot overflow its 64-bit arithmetic.
inline constexpr double kMaxScaled = 1152921504606846976.0;
// Largest scaled offset distance (2^56, i.e. 2^40 DBU).
inline constexpr double kMaxScaledDelta = 72057594037927936.0;

// A float coordinate (not NaN) scaled by kScale, clamped to ±kMaxScaled and
// rounded half away from zero. scaled_by_llround is its straightforward
// twin, kept for comparison.
ClipperLib::cInt scaled(double v);
ClipperLib::cInt scaled_by_llround(double v);

// Scaled, rounded and clamped; a point with a NaN coordinate is left out
// (casting NaN to an integer is undefined).
ClipperLib::Path to_scaled_path(const std::vector<Vector2>& points);
ClipperLib::Path to_int_path(const std::vector<Vertex>& points);

std::vector<Vector2> from_scaled_path(const ClipperLib::Path& path);
// Saturated to the 32-bit range (results never leave it for 32-bit input).
std::vector<Vertex> from_int_path(const ClipperLib::Path& path);

// The contour with every one of its own vertices that lies inside one of its
// edges added to that edge, so that each place where it touches itself is a
// repeated point; `repeats` tells whether the result passes through a point
// twice. A large contour finds the vertices on each axis-parallel edge among
// its points sorted by line: by keys packed in one 64-bit word, sorted
// linearly, where the spans of its coordinates allow; with `packed` false,
// always by pairs of coordinates sorted by comparison (the straightforward
// twin, kept for comparison).
ClipperLib::Path with_touch_points(ClipperLib::Path path, bool& repeats, bool packed = true);

// The closed contours of a result tree: each outer contour, then its holes,
// then (recursively) the islands inside those holes. A contour that touches
// itself at a point is cut there into separate contours; collinear points are
// removed, and contours left with fewer than 3 points are dropped. The tree
// is the straightforward twin of flatten_paths, kept for comparison: the
// library's upkeep of it grows with the square of the contours it joins, and
// where the input turns both ways it can mark an outer contour as a hole.
std::vector<ClipperLib::Path> flatten(const ClipperLib::PolyTree& tree);
// The same, appended to `out`.
void flatten(const ClipperLib::PolyTree& tree, std::vector<ClipperLib::Path>& out);

// The same listing from the library's plain result (closed contours in any
// order and orientation, which neither cross nor overlap): the contours are
// cut as above, then nested by a sweep over x, and each is turned by its
// depth (outer contours counter-clockwise, holes clockwise), whatever the
// library took it for; a loop listed twice cancels out, as under the even-odd
// rule. Siblings keep the order of the library's list; a
// contour cut in several loops gives each loop its own place in the nesting.
// O(n log n) in points.
//
// The library sometimes winds a piece of a contour that touches itself the
// wrong way, running some stretch twice in the same direction; cut at its
// touch points, such a contour gives loops that cross or overlap, which no
// nesting reads right. With `mend`, such a contour is read by its even-odd
// region instead: stretches run twice cancel, and where the rest meets
// itself its edges are paired by angle so that the loops only touch (the
// plain cut stays where it covers the same area). Only contours that touch
// themselves pay for the check. A caller that renests the result (which reads
// every loop by the even-odd rule anyway) passes false and keeps the
// library's listing for it.
void flatten_paths(ClipperLib::Paths raw, std::vector<ClipperLib::Path>& out, bool mend = true);
// flatten_paths with mending, at a lower cost on large results, for a caller
// that checks the loops with loops_cross and drops them where they cross:
// where no two loops cross, the same listing; where some do, the loops are
// the same but their order and turn may differ.
void flatten_paths_uncrossed(ClipperLib::Paths raw, std::vector<ClipperLib::Path>& out);

// How the runs made on this thread round where edges cross off the grid:
// with `snap`, each such run is snap-rounded as though its loops crossed;
// each run that was snap-rounded sets `snapped`. A run over part of a group
// can then round as a run over the whole group, which snap-rounds wherever
// loops cross anywhere in it, would. Null (the default): each run decides
// alone.
struct RunRounding {
  bool snap = false;
  bool snapped = false;
};
RunRounding*& run_rounding();

// One run of the library over subject and clip contours (one fill rule for
// both), its plain result appended flattened as flatten_paths does (`mend`
// as there); the library's failure stops the operation. With `mend`, where
// edges cross off the grid and the library's rounding left loops that cross
// (loops_cross), the run is made again over the contours snap-rounded: each
// crossing point rounded to the grid, and each edge routed through every
// vertex and rounded crossing whose unit square it passes; should the loops
// of that run still cross, they are snap-rounded and united again, a few
// times at most. The library sweeps a horizontal line and its cost grows with
// the edges crossing that line: contours whose edges cross it far more often
// than a vertical one (a row of abutting boxes, a long comb) are run with x
// and y exchanged, and exchanged back.
void run(ClipperLib::Paths subject, ClipperLib::Paths clip, ClipperLib::ClipType type, ClipperLib::PolyFillType fill,
         std::vector<ClipperLib::Path>& out, bool mend = true);

// Whether a sweep over the contours crosses far fewer edges with x and y
// exchanged (as run decides).
bool sweep_across(const ClipperLib::Paths& a, const ClipperLib::Paths& b);

// x and y exchanged in every point, each contour reversed so that it turns
// as before.
void exchange_axes(ClipperLib::Paths& paths);

// For a contour of 4 points with only horizontal and vertical edges (an
// axis-parallel box): 1 when counter-clockwise, -1 when clockwise, 0 when it
// has no area. 2 for any other contour.
int box_orientation(const ClipperLib::Path& path);

// The sign of a contour's area: 1, -1, or 0 when it has none.
int orientation(const ClipperLib::Path& path);

// Where the contours of a non-zero run turn both ways, the library's plain
// result can hold a loop twice, or pieces that overlap, which only an even-odd
// reading makes right. This rebuilds out[from..] (the flattened result of
// such a run) by an even-odd union of those contours, flattened again.
void renest(std::vector<ClipperLib::Path>& out, size_t from);

// Whether the contours of both sets together turn both ways (some with
// positive area, some with negative): a non-zero run over them then needs
// renest.
bool turn_both_ways(const ClipperLib::Paths& a, const ClipperLib::Paths& b = {});

// One non-zero run (run) over subject and clip contours, renested when they
// turn both ways; then, should the loops cross where edges cross off the
// grid, made again from the contours snap-rounded as run does.
void run_non_zero(ClipperLib::Paths subject, ClipperLib::Paths clip, ClipperLib::ClipType type,
                  std::vector<ClipperLib::Path>& out);

// The non-zero union of `paths`, flattened (flatten_paths) and appended to
// `out`, renested when the contours turn both ways (run_non_zero).
void unite(const std::vector<ClipperLib::Path>& paths, std::vector<ClipperLib::Path>& out);

// The same region as unite's, from runs over tiles of at most `tile_size`
// contours (halved at the median box centre across the longer side until
// small enough) whose results are then united back up, neighbour with
// neighbour; each merge hands the library only the loops whose boxes touch
// the other side's box. O(n log n) for contours of similar size. Only for
// contours that are simple and turn one way (simple_and_one_way: the region
// is then the union of their insides, whichever tiles they fall in) and whose
// edges cross only on the grid (on_grid_crossings: elsewhere a seam would see
// rounded points as vertices and could round otherwise than one run);
// otherwise the result is wrong. Contours come back in another order and
// from other start points than unite's, and pieces that only share an edge,
// which one run of the library sometimes leaves apart, may come back joined,
// or the other way round.
void unite_in_tiles(std::vector<ClipperLib::Path> paths, size_t tile_size, std::vector<ClipperLib::Path>& out);

// Whether every contour has at most 32 points, meets itself nowhere but at
// its corners (no crossing, touching or doubling back) and all turn the same
// way, with area: a contour that crosses itself or turns the other way can
// cancel another's area, which tiles run apart would miss.
bool simple_and_one_way(const std::vector<ClipperLib::Path>& paths);

// Largest coordinate magnitude for on_grid_crossings (2^50): below it the
// library's float arithmetic on 45° edges is exact.
inline constexpr ClipperLib::cInt kMaxExactCrossing = ClipperLib::cInt{1} << 50;

// Whether any two edges of the contours can only cross at integer points:
// every edge horizontal, vertical or at 45°, the 45° ones all on lines whose
// points have x + y of one parity, and no coordinate beyond
// ±kMaxExactCrossing. Then every overlay of them is exact. `more`: contours
// taken together with `paths`.
bool on_grid_crossings(const std::vector<ClipperLib::Path>& paths, const std::vector<ClipperLib::Path>& more = {});

// The contours of both sets snap-rounded: each point where two edges cross
// inside both is rounded to the grid, and every edge is routed through the
// vertices and rounded crossings whose pixels it passes. Edges then meet
// only at shared points, so an overlay rounds nothing. Crossings are looked
// for among pairs of edges found through a grid, and each edge looks for the
// pixels it passes column by column near its own y, only while it is new.
// With `straightforward`, a sweep over x pairs the edges and every edge is
// tested against all the points of its x range in every round (the twin,
// kept for comparison); the result is the same.
void snap_rounded(ClipperLib::Paths& a, ClipperLib::Paths& b, bool straightforward = false);

// Whether loops[from..] (as flatten_paths lists them) cross: a loop meets
// itself other than where neighbouring edges share their end, two loops'
// edges cross inside both, or where two loops meet at a point one passes
// from one side of the other to the other. Loops that share a stretch of
// edge are taken as touching there. Exact; about n log n in edges plus the
// cells of a grid of the mean edge's size that long edges pass, unless the
// loops lie so far apart for their edges' size that the grid cannot hold
// them, when the cost grows with the edges that span each vertical line.
// `shares_edge`, when given and the loops do not cross, is set to whether
// some edges overlap in a stretch of positive length (exactly when
// shared_edge_pairs finds a pair); left unspecified when they cross. Up to
// some hundred edges are paired by a sort and sweep, without the grid's
// set-up; with `few_by_pairs` false, the grid takes them too (the twin, kept
// for comparison): the answers are the same. Where two edges meet at an
// end, whether one loop passes the other there is decided at once; with
// `meetings_grouped`, the passages are gathered, sorted by point and compared
// all against all at each (the twin, kept for comparison), with the same
// answers.
bool loops_cross(const std::vector<ClipperLib::Path>& loops, size_t from = 0, bool* shares_edge = nullptr,
                 bool few_by_pairs = true, bool meetings_grouped = false);

// The box of the contour's points; empty (x1 < x0) for none.
Box64 path_box(const ClipperLib::Path& p);

// Stops the operation with the library's failure text.
[[noreturn]] void library_failed(std::string_view what);

}  // namespace vemra::clipper_bridge
