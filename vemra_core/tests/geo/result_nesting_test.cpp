// The overlay's results nested by our own sweep against the library's result
// tree (the straightforward twin) on the same runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/clipper_bridge.hpp"
#include "geo/offset.hpp"
#include "geo/shared_edges.hpp"
#include "support/contour_sampling.hpp"
#include "support/lcg.hpp"
#include "winding_grid.hpp"

namespace vemra {
namespace {

namespace cb = clipper_bridge;
using Paths = std::vector<ClipperLib::Path>;

int64_t below(test::Lcg& rng, int64_t bound) {
  return static_cast<int64_t>(rng.below(static_cast<uint64_t>(bound)));
}

// Each contour from its smallest point on, in the direction that lists the
// smaller neighbour next (orientation is checked separately); the list
// sorted. Equal for the same closed curves, however they are listed.
Paths normalised(Paths paths, bool directed = false) {
  auto less_point = [](const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
    return a.X != b.X ? a.X < b.X : a.Y < b.Y;
  };
  for (ClipperLib::Path& p : paths) {
    std::rotate(p.begin(), std::min_element(p.begin(), p.end(), less_point), p.end());
    if (!directed && p.size() > 2 && less_point(p.back(), p[1])) std::reverse(p.begin() + 1, p.end());
  }
  auto less = [&](const ClipperLib::Path& a, const ClipperLib::Path& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less_point);
  };
  std::sort(paths.begin(), paths.end(), less);
  return paths;
}

std::string text(const ClipperLib::Path& p) {
  std::ostringstream s;
  for (const ClipperLib::IntPoint& q : p) s << "(" << q.X << "," << q.Y << ")";
  return s.str();
}

::testing::AssertionResult same_contours(const Paths& got, const Paths& want, bool directed = false) {
  Paths g = normalised(got, directed), w = normalised(want, directed);
  if (g == w) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << got.size() << " contours instead of " << want.size();
  size_t shown = 0;
  for (const ClipperLib::Path& p : g)
    if (std::find(w.begin(), w.end(), p) == w.end() && shown++ < 4) failure << "\n  extra " << text(p);
  for (const ClipperLib::Path& p : w)
    if (std::find(g.begin(), g.end(), p) == g.end() && shown++ < 8) failure << "\n  missing " << text(p);
  return failure;
}

// One run of the library over the loops, its result listed by our sweep.
void unite_as_given(ClipperLib::Paths loops, Paths& out) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(loops, ClipperLib::ptSubject, true);
  ClipperLib::Paths raw;
  clipper.Execute(ClipperLib::ctUnion, raw, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  cb::flatten_paths(std::move(raw), out);
}

// The library's result tree, flattened: the straightforward twin. Pieces it
// leaves apart along a shared edge are joined as the overlay joins them.
Paths through_tree(const Paths& subject, const Paths& clip, ClipperLib::ClipType type) {
  ClipperLib::PolyTree tree;
  ClipperLib::Clipper clipper;
  clipper.AddPaths(subject, ClipperLib::ptSubject, true);
  clipper.AddPaths(clip, ClipperLib::ptClip, true);
  clipper.Execute(type, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  Paths out = cb::flatten(tree);
  cb::join_shared_edges(out, 0, unite_as_given);
  return out;
}

// As the overlay runs: nested by our sweep, and renested where the contours
// turn both ways.
Paths through_sweep(const Paths& subject, const Paths& clip, ClipperLib::ClipType type) {
  Paths out;
  cb::run(subject, clip, type, ClipperLib::pftNonZero, out);
  if (cb::turn_both_ways(subject, clip)) cb::renest(out, 0);
  return out;
}

// `got` has the twin's contours, unless the twin's loops cross (the library
// rounded a crossing point past a vertex nearby): the run settles those, so
// `got` must then only not cross. `settled` counts those cases.
::testing::AssertionResult same_unless_twin_crosses(const Paths& got, const Paths& twin, size_t& settled,
                                                    bool directed = false) {
  if (!cb::loops_cross(twin)) return same_contours(got, twin, directed);
  ++settled;
  if (cb::loops_cross(got)) return ::testing::AssertionFailure() << "the settled contours still cross";
  return ::testing::AssertionSuccess();
}

ClipperLib::Path box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Boxes, L shapes and triangles on a coarse grid, so that edges meet, touch
// and pinch; a share of them clockwise.
Paths random_contours(uint64_t seed, size_t count, int64_t span, int clockwise, int triangles) {
  test::Lcg rng(seed);
  Paths out;
  for (size_t n = 0; n < count; ++n) {
    int64_t x = 10 * below(rng, span / 10), y = 10 * below(rng, span / 10);
    int64_t w = 10 * (1 + below(rng, 6)), h = 10 * (1 + below(rng, 6));
    int kind = static_cast<int>(below(rng, 100));
    ClipperLib::Path p;
    if (kind < triangles) {
      p = {{x, y}, {x + w, y}, {x, y + h}};
    } else if (kind < 2 * triangles) {
      p = {{x, y}, {x + 2 * w, y}, {x + 2 * w, y + h}, {x + w, y + h}, {x + w, y + 2 * h}, {x, y + 2 * h}};
    } else {
      p = box(x, y, x + w, y + h);
    }
    if (below(rng, 100) < clockwise) std::reverse(p.begin(), p.end());
    out.push_back(std::move(p));
  }
  return out;
}

ClipperLib::ClipType kTypes[] = {ClipperLib::ctUnion, ClipperLib::ctDifference, ClipperLib::ctIntersection};

using test::near_an_edge;
using test::winding_at;

// As covers_the_result below, at points off the grid (any edges), away from
// the edges: new points are rounded to the grid.
::testing::AssertionResult covers_the_result_at(const Paths& got, const Paths& subject, const Paths& clip,
                                                ClipperLib::ClipType type, uint64_t seed) {
  std::vector<std::pair<size_t, size_t>> regions;  // [first, end) of each outer contour and its holes
  for (size_t k = 0; k < got.size();) {
    if (cb::orientation(got[k]) < 0)
      return ::testing::AssertionFailure() << "hole " << k << " before any outer contour";
    size_t end = k + 1;
    while (end < got.size() && cb::orientation(got[end]) < 0) ++end;
    regions.emplace_back(k, end);
    k = end;
  }
  // Points inside the subject's box.
  ClipperLib::cInt x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (const ClipperLib::Path& p : subject)
    for (const ClipperLib::IntPoint& q : p)
      x0 = std::min(x0, q.X), y0 = std::min(y0, q.Y), x1 = std::max(x1, q.X), y1 = std::max(y1, q.Y);
  test::Lcg rng(seed);
  for (int n = 0; n < 3000 && x0 < x1 && y0 < y1; ++n) {
    const double x = static_cast<double>(x0 + below(rng, x1 - x0)) + 0.37;
    const double y = static_cast<double>(y0 + below(rng, y1 - y0)) + 0.61;
    if (near_an_edge(got, x, y, 2.0) || near_an_edge(subject, x, y, 2.0) || near_an_edge(clip, x, y, 2.0)) continue;
    bool in_s = winding_at(subject, x, y) != 0, in_c = winding_at(clip, x, y) != 0;
    bool want = type == ClipperLib::ctUnion ? in_s : type == ClipperLib::ctDifference ? in_s && !in_c : in_s && in_c;
    int w = winding_at(got, x, y);
    if (w != (want ? 1 : 0))
      return ::testing::AssertionFailure() << "winding " << w << " at (" << x << ", " << y << ")";
    for (auto [first, end] : regions) {
      Paths region(got.begin() + static_cast<std::ptrdiff_t>(first), got.begin() + static_cast<std::ptrdiff_t>(end));
      int r = winding_at(region, x, y);
      if (r != 0 && r != 1)
        return ::testing::AssertionFailure()
               << "contour " << first << " with its holes winds " << r << " at (" << x << ", " << y << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ResultNesting, contours_are_those_of_the_result_tree_each_turned_by_its_depth) {
  struct Case {
    size_t count;
    int64_t span;
    int triangles;  // percent triangles, as many L shapes
    bool clockwise;
  };
  // Dense enough for holes, islands in holes, pinches and edges shared
  // between pieces. The tree sometimes turns a piece of a difference the
  // wrong way, so only the curves are compared with it.
  const Case cases[] = {{40, 200, 0, false},  {400, 800, 0, false},   {400, 800, 20, false},
                        {400, 800, 20, true}, {3000, 2000, 0, false}, {3000, 2000, 10, false}};
  size_t holes = 0, settled = 0;
  for (const Case& c : cases)
    for (uint64_t seed = 1; seed <= (c.count > 1000 ? 2 : 6); ++seed)
      for (ClipperLib::ClipType type : kTypes) {
        Paths subject = random_contours(seed, c.count, c.span, c.clockwise ? 100 : 0, c.triangles);
        Paths clip = random_contours(seed + 1000, c.count / 4, c.span, c.clockwise ? 100 : 0, c.triangles);
        if (type == ClipperLib::ctUnion) clip.clear();
        Paths got = through_sweep(subject, clip, type);
        for (const ClipperLib::Path& p : got) holes += cb::orientation(p) < 0;
        EXPECT_TRUE(same_unless_twin_crosses(got, through_tree(subject, clip, type), settled))
            << c.count << " contours, seed " << seed << ", rule " << static_cast<int>(type);
        if (c.count <= 400) {
          EXPECT_TRUE(covers_the_result_at(got, subject, clip, type, seed))
              << c.count << " contours, seed " << seed << ", rule " << static_cast<int>(type);
        }
      }
  EXPECT_GT(holes, 500u);  // the inputs do exercise the nesting
  // Slanted edges cross off the grid in a few runs, and then loops the
  // library left crossing are settled; the rest are compared with the tree.
  EXPECT_GT(settled, 0u);
  EXPECT_LT(settled, 12u);
}

// `got` (rectilinear) must wind 1 where the rule's result lies under the
// non-zero rule and 0 elsewhere, and list each hole after the outer contour
// that holds it: every outer contour with the holes that follow it winds 0 or
// 1 on its own.
::testing::AssertionResult covers_the_result(const Paths& got, const Paths& subject, const Paths& clip,
                                             ClipperLib::ClipType type) {
  const test::Grid grid = test::grid_of({&got, &subject, &clip});
  const std::vector<int64_t>& xs = grid.xs;
  const std::vector<int64_t>& ys = grid.ys;
  std::vector<int> g = test::winding_grid(got, xs, ys), s = test::winding_grid(subject, xs, ys),
                   c = test::winding_grid(clip, xs, ys);
  for (size_t n = 0; n < g.size(); ++n) {
    bool in_s = s[n] != 0, in_c = c[n] != 0;
    bool want = type == ClipperLib::ctUnion ? in_s : type == ClipperLib::ctDifference ? in_s && !in_c : in_s && in_c;
    if (g[n] != (want ? 1 : 0))
      return ::testing::AssertionFailure()
             << "winding " << g[n] << " where the subject winds " << s[n] << " and the clip " << c[n] << ", at cell ("
             << xs[n % xs.size()] << ", " << ys[n / xs.size()] << ")";
  }
  return test::holes_follow_their_outer_contour(got, grid);
}

TEST(ResultNesting, contours_turning_both_ways_give_the_non_zero_result_with_each_hole_after_its_outer_contour) {
  // Clockwise contours cancel counter-clockwise ones where they overlap; the
  // library then marks some pieces wrongly as holes.
  for (int clockwise : {5, 30, 50})
    for (uint64_t seed = 1; seed <= 8; ++seed)
      for (ClipperLib::ClipType type : kTypes) {
        Paths subject = random_contours(seed, 400, 800, clockwise, 0);
        Paths clip = random_contours(seed + 1000, 100, 800, clockwise, 0);
        if (type == ClipperLib::ctUnion) clip.clear();
        EXPECT_TRUE(covers_the_result(through_sweep(subject, clip, type), subject, clip, type))
            << clockwise << "% clockwise, seed " << seed << ", rule " << static_cast<int>(type);
      }
}

// A closed walk of horizontal and vertical steps on a coarse grid: it crosses
// itself, and its lobes turn both ways.
ClipperLib::Path random_walk(uint64_t seed, size_t steps) {
  test::Lcg rng(seed);
  ClipperLib::Path p;
  int64_t x = 0, y = 0;
  for (size_t n = 0; n < steps; ++n) {
    if (n % 2 == 0) {
      x = 10 * below(rng, 20);
    } else {
      y = 10 * below(rng, 20);
    }
    p.push_back({x, y});
  }
  p.push_back({x, 0});  // back to the start along a vertical and a horizontal step
  p.push_back({0, 0});
  return p;
}

TEST(ResultNesting, a_single_contour_with_lobes_turning_both_ways_keeps_every_lobe_filled) {
  // A figure eight: the left lobe turns counter-clockwise, the right one
  // clockwise, so both wind non-zero. The walk is a contour that the result
  // tree got wrong: it marked a lobe as a hole.
  const Paths eight = {{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, -10}, {0, -10}}};
  const Paths walk = {{{20, 0},
                       {20, 180},
                       {160, 180},
                       {160, 90},
                       {130, 90},
                       {130, 80},
                       {80, 80},
                       {80, 170},
                       {40, 170},
                       {40, 90},
                       {190, 90},
                       {190, 110},
                       {100, 110},
                       {100, 90},
                       {100, 0},
                       {0, 0}}};
  const Paths cases[] = {eight, walk};
  for (const Paths& input : cases) {
    EXPECT_TRUE(covers_the_result(through_sweep(input, {}, ClipperLib::ctUnion), input, {}, ClipperLib::ctUnion));
  }
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    const Paths input = {random_walk(seed, 4 + 2 * (seed % 12))};
    for (ClipperLib::ClipType type : kTypes) {
      const Paths clip = type == ClipperLib::ctUnion ? Paths{} : Paths{box(35, 35, 155, 115)};
      EXPECT_TRUE(covers_the_result(through_sweep(input, clip, type), input, clip, type))
          << "seed " << seed << ", rule " << static_cast<int>(type) << ": " << text(input.front());
    }
    std::vector<ContourInt> contours = {cb::from_int_path(input.front())};
    Paths through_api;
    for (const Polygon& p : run_int(std::move(contours), {}, BooleanRule::SubjectUnion))
      through_api.push_back(cb::to_int_path(p.vertices()));
    EXPECT_TRUE(covers_the_result(through_api, input, {}, ClipperLib::ctUnion)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

// Offsets nested by the library's tree and by our sweep: the same contours,
// turned the same way. Scaled as the offsets scale them.
Paths offset_through(bool tree, const ClipperLib::Path& polygon, double delta, ClipperLib::JoinType join) {
  ClipperLib::ClipperOffset offsetter(2.0, 0.25 * cb::kScale);
  offsetter.AddPath(polygon, join, ClipperLib::etClosedPolygon);
  Paths out;
  if (tree) {
    ClipperLib::PolyTree result;
    offsetter.Execute(result, delta * cb::kScale);
    return cb::flatten(result);
  }
  ClipperLib::Paths raw;
  offsetter.Execute(raw, delta * cb::kScale);
  cb::flatten_paths(std::move(raw), out);
  return out;
}

ClipperLib::Path scaled(const ClipperLib::Path& p) {
  ClipperLib::Path out;
  for (const ClipperLib::IntPoint& q : p) out.push_back({q.X * 65536, q.Y * 65536});
  if (cb::orientation(out) < 0) std::reverse(out.begin(), out.end());
  return out;
}

// A comb of random teeth along the x axis.
ClipperLib::Path random_comb(uint64_t seed) {
  test::Lcg rng(seed);
  ClipperLib::Path p = {{0, 0}};
  int64_t x = 0;
  for (int t = 0; t < 40; ++t) {
    int64_t h = 5 + below(rng, 60), w = 2 + below(rng, 8), gap = 2 + below(rng, 8);
    p.push_back({x, h});
    p.push_back({x + w, h});
    p.push_back({x + w, 0});
    x += w + gap;
  }
  p.push_back({x, 0});
  p.push_back({x, -20});
  p.push_back({0, -20});
  return p;
}

// A star of `points` spikes, traced `turns` times (self-overlapping).
ClipperLib::Path star(int points, int turns, int64_t outer, int64_t inner) {
  ClipperLib::Path p;
  for (int t = 0; t < turns; ++t)
    for (int k = 0; k < 2 * points; ++k) {
      const double a = 3.141592653589793 * k / points;
      const double r = static_cast<double>(k % 2 == 0 ? outer : inner);
      p.push_back({std::llround(r * std::cos(a)), std::llround(r * std::sin(a))});
    }
  return p;
}

// Random points: a polygon that crosses itself many times.
ClipperLib::Path random_polygon(uint64_t seed, size_t n) {
  test::Lcg rng(seed);
  ClipperLib::Path p;
  for (size_t k = 0; k < n; ++k) p.push_back({below(rng, 400), below(rng, 400)});
  return p;
}

TEST(ResultNesting, offsets_give_the_contours_of_the_result_tree) {
  std::vector<ClipperLib::Path> polygons;
  for (uint64_t seed = 1; seed <= 6; ++seed) polygons.push_back(random_comb(seed));
  polygons.push_back(star(5, 1, 100, 40));
  polygons.push_back(star(5, 7, 100, 40));
  for (uint64_t seed = 1; seed <= 6; ++seed) polygons.push_back(random_polygon(seed, 12 + 4 * seed));
  size_t holes = 0;
  for (const ClipperLib::Path& polygon : polygons)
    for (double delta : {3.0, -3.0, 1.5, -1.5, 25.0, -25.0})
      for (ClipperLib::JoinType join : {ClipperLib::jtMiter, ClipperLib::jtRound}) {
        Paths got = offset_through(false, scaled(polygon), delta, join);
        for (const ClipperLib::Path& p : got) holes += cb::orientation(p) < 0;
        EXPECT_TRUE(same_contours(got, offset_through(true, scaled(polygon), delta, join), true))
            << text(polygon) << " by " << delta << ", join " << static_cast<int>(join);
      }
  EXPECT_GT(holes, 20u);
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

ClipperLib::Path reversed(ClipperLib::Path p) {
  std::reverse(p.begin(), p.end());
  return p;
}

TEST(ResultNesting, plain_results_are_listed_outer_contour_then_holes_then_islands_each_turned_by_its_depth) {
  const ClipperLib::Path outer = box(0, 0, 100, 100), hole = box(10, 10, 90, 90), island = box(20, 20, 80, 80);
  const ClipperLib::Path inner_hole = box(30, 30, 40, 40), apart = box(200, 0, 210, 10);
  const ClipperLib::Path poke_left = {{-7980037, 51262764}, {-23592960, 64159744}, {-8843083, 50039716}};
  const ClipperLib::Path poke_right = {{-2162687, 59506689}, {-7980038, 51262763}, {-7577946, 49937056}};
  struct Case {
    const char* what;
    Paths raw;
    Paths want;  // in order
  };
  const Case cases[] = {
      {"listed inside out, every one turned the wrong way",
       {island, apart, reversed(outer), inner_hole, hole},
       {apart, outer, reversed(hole), island, reversed(inner_hole)}},
      {"a hole listed twice cancels out", {outer, reversed(hole), reversed(hole)}, {outer}},
      // Below the hole, the outer contour's edge lies on the edge of a piece
      // under it: the one with its interior above holds the hole, in either
      // list order.
      {"a hole above two pieces sharing an edge",
       {box(0, -20, 100, 0), box(0, 0, 100, 100), box(10, 10, 20, 20)},
       {box(0, -20, 100, 0), box(0, 0, 100, 100), reversed(box(10, 10, 20, 20))}},
      {"a hole above two pieces sharing an edge, listed the other way",
       {box(0, 0, 100, 100), box(0, -20, 100, 0), box(10, 10, 20, 20)},
       {box(0, 0, 100, 100), reversed(box(10, 10, 20, 20)), box(0, -20, 100, 0)}},
      {"pieces side by side sharing an edge stay outer contours",
       {box(0, 0, 10, 10), box(10, 0, 20, 10), reversed(box(0, 10, 20, 20))},
       {box(0, 0, 10, 10), box(10, 0, 20, 10), box(0, 10, 20, 20)}},
      // One contour around a hole pinched off at (10, 10): cut at the
      // repeated point, the hole goes inside the outer loop.
      {"a hole pinched off a contour",
       {{{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}, {10, 10}, {10, 30}, {30, 30}, {30, 10}, {10, 10}}},
       {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, reversed(box(10, 10, 30, 30))}},
      // The overlay rounds crossings to whole units: here the corner of the
      // right triangle pokes 0.4 unit into the left one (a union of the
      // two as the library returns it). Both stay outer contours.
      {"a corner poking into a neighbour by rounding", {poke_left, poke_right}, {poke_left, poke_right}},
      {"a corner poking into a neighbour by rounding, listed the other way",
       {poke_right, poke_left},
       {poke_right, poke_left}},
  };
  for (const Case& c : cases) {
    Paths got;
    cb::flatten_paths(c.raw, got);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_TRUE(same_contours({got[k]}, {c.want[k]}, true)) << c.what << ", contour " << k;
    }
  }
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

// A plain run without any exchange of axes.
Paths run_as_given(const Paths& subject, const Paths& clip, ClipperLib::ClipType type) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(subject, ClipperLib::ptSubject, true);
  clipper.AddPaths(clip, ClipperLib::ptClip, true);
  ClipperLib::Paths raw;
  clipper.Execute(type, raw, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  Paths out;
  cb::flatten_paths(std::move(raw), out);
  cb::join_shared_edges(out, 0, unite_as_given);
  return out;
}

// Boxes and a share of triangles in a band `length` long and 100 high, along
// x or along y.
Paths band(uint64_t seed, size_t count, int64_t length, bool along_x, int triangles) {
  test::Lcg rng(seed);
  Paths out;
  for (size_t n = 0; n < count; ++n) {
    int64_t x = 10 * below(rng, length / 10), y = 10 * below(rng, 8);
    int64_t w = 10 * (1 + below(rng, 6)), h = 10 * (1 + below(rng, 3));
    ClipperLib::Path p =
        below(rng, 100) < triangles ? ClipperLib::Path{{x, y}, {x + w, y}, {x, y + h}} : box(x, y, x + w, y + h);
    if (!along_x) {
      for (ClipperLib::IntPoint& q : p) q = {-q.Y, q.X};  // a quarter turn
    }
    out.push_back(std::move(p));
  }
  return out;
}

TEST(ResultNesting, wide_flat_inputs_run_with_the_axes_exchanged_give_the_same_region) {
  // The library may cut the region into contours differently along the other
  // axis (a hole touching its outer contour along an edge kept apart or
  // merged into it); the region and the nesting stay.
  size_t exchanged = 0, settled = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed)
    for (bool along_x : {true, false})
      for (ClipperLib::ClipType type : kTypes) {
        for (int triangles : {0, 20}) {
          Paths subject = band(seed, 600, 6000, along_x, triangles);
          Paths clip = band(seed + 1000, 150, 6000, along_x, triangles);
          if (type == ClipperLib::ctUnion) clip.clear();
          exchanged += cb::sweep_across(subject, clip);
          Paths got = through_sweep(subject, clip, type);
          std::ostringstream what;
          what << "seed " << seed << (along_x ? ", along x" : ", along y") << ", rule " << static_cast<int>(type)
               << ", " << triangles << "% triangles";
          if (triangles == 0) {
            EXPECT_TRUE(covers_the_result(got, subject, clip, type)) << what.str();
          } else {
            EXPECT_TRUE(covers_the_result_at(got, subject, clip, type, seed)) << what.str();
          }
          if (!along_x) {
            EXPECT_TRUE(same_unless_twin_crosses(got, run_as_given(subject, clip, type), settled, true)) << what.str();
          }
        }
      }
  EXPECT_EQ(exchanged, 36u);  // the bands along x, and only those
  EXPECT_LT(settled, 4u);     // the other runs along y are compared with the plain one
}

// As many contours, each turning as its counterpart, every point of either
// within `tolerance` of the other's edges.
::testing::AssertionResult near_contours(const Paths& got, const Paths& want, double tolerance) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " contours instead of " << want.size();
  int got_holes = 0, want_holes = 0;
  for (const ClipperLib::Path& p : got) got_holes += cb::orientation(p) < 0;
  for (const ClipperLib::Path& p : want) want_holes += cb::orientation(p) < 0;
  if (got_holes != want_holes) return ::testing::AssertionFailure() << got_holes << " holes instead of " << want_holes;
  for (const auto& [from, to] : {std::pair{&got, &want}, std::pair{&want, &got}})
    for (const ClipperLib::Path& p : *from)
      for (const ClipperLib::IntPoint& q : p)
        if (!near_an_edge(*to, static_cast<double>(q.X), static_cast<double>(q.Y), tolerance))
          return ::testing::AssertionFailure() << "(" << q.X << ", " << q.Y << ") is off the other result";
  return ::testing::AssertionSuccess();
}

TEST(ResultNesting, offsets_of_wide_flat_polygons_run_with_the_axes_exchanged_give_the_same_contours) {
  // The comb turned a quarter upright is offset without the exchange; its
  // result turned back must be the wide comb's.
  auto upright = [](const std::vector<Vector2>& points) {
    std::vector<Vector2> out;
    for (const Vector2& p : points) out.push_back({-p.y, p.x});
    return out;
  };
  auto turned_back = [](const std::vector<PolygonF64>& polygons) {
    Paths out;
    for (const PolygonF64& p : polygons) {
      std::vector<Vector2> back;
      for (const Vector2& q : p.vertices()) back.push_back({q.y, -q.x});
      out.push_back(cb::to_scaled_path(back));
    }
    return out;
  };
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const ClipperLib::Path comb = random_comb(seed);
    ASSERT_TRUE(cb::sweep_across({comb}, {}));
    const std::vector<Vector2> wide = cb::from_scaled_path(scaled(comb));
    const PolygonF64 flat = PolygonF64::make(wide), tall = PolygonF64::make(upright(wide));
    ASSERT_FALSE(cb::sweep_across({cb::to_scaled_path(tall.vertices())}, {}));
    for (double delta : {3.0, -3.0, 25.0}) {
      Paths got;
      for (const PolygonF64& p : offset_f64(flat, delta)) got.push_back(cb::to_scaled_path(p.vertices()));
      EXPECT_TRUE(same_contours(got, turned_back(offset_f64(tall, delta)), true)) << "seed " << seed << " by " << delta;
      // Arcs are stepped from their other end along the other axis: their
      // points lie within the arcs' sagitta (under 2% of the radius) of each
      // other's chords.
      got.clear();
      for (const PolygonF64& p : offset_round_f64(flat, delta, 0.3)) got.push_back(cb::to_scaled_path(p.vertices()));
      EXPECT_TRUE(
          near_contours(got, turned_back(offset_round_f64(tall, delta, 0.3)), 0.02 * std::fabs(delta) * cb::kScale))
          << "seed " << seed << " by " << delta << ", round";
    }
  }
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

// Whether both contour sets wind alike (0 or 1) at points inside their box,
// away from either's edges.
::testing::AssertionResult same_region_at(const Paths& got, const Paths& want, uint64_t seed) {
  ClipperLib::cInt x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (const Paths* set : {&got, &want})
    for (const ClipperLib::Path& p : *set)
      for (const ClipperLib::IntPoint& q : p)
        x0 = std::min(x0, q.X), y0 = std::min(y0, q.Y), x1 = std::max(x1, q.X), y1 = std::max(y1, q.Y);
  test::Lcg rng(seed);
  int compared = 0;
  for (int n = 0; n < 2000 && x0 < x1 && y0 < y1; ++n) {
    const double x = static_cast<double>(x0 + below(rng, x1 - x0)) + 0.37;
    const double y = static_cast<double>(y0 + below(rng, y1 - y0)) + 0.61;
    if (near_an_edge(got, x, y, 2.0) || near_an_edge(want, x, y, 2.0)) continue;
    const int g = winding_at(got, x, y), w = winding_at(want, x, y);
    if (g != w || (g != 0 && g != 1))
      return ::testing::AssertionFailure()
             << "winding " << g << " instead of " << w << " at (" << x << ", " << y << ")";
    ++compared;
  }
  if (compared < 500) return ::testing::AssertionFailure() << "only " << compared << " points compared";
  return ::testing::AssertionSuccess();
}

TEST(ResultNesting, offsets_of_a_contour_traced_over_and_over_are_those_of_the_whole_list) {
  // The straightforward twin offsets every pass, as given.
  auto offset_as_given = [](const ClipperLib::Path& path, double delta) {
    ClipperLib::Path ccw = scaled(path);
    ClipperLib::ClipperOffset offsetter(1.0 / std::sin(kMinSharpAngle / 2.0), 0.0);
    offsetter.AddPath(ccw, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths raw;
    offsetter.Execute(raw, delta * cb::kScale);
    Paths out;
    cb::flatten_paths(std::move(raw), out);
    return out;
  };
  auto times = [](const ClipperLib::Path& p, size_t k) {
    ClipperLib::Path out;
    for (size_t n = 0; n < k; ++n) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    const ClipperLib::Path once = seed % 2 ? random_polygon(seed, 8 + seed) : star(5, 1, 200, 80);
    ClipperLib::Path short_of_one = times(once, 3);
    short_of_one.pop_back();  // not a whole repetition: offset as it is
    ClipperLib::Path shifted = times(once, 2);
    std::rotate(shifted.begin(), shifted.begin() + 1, shifted.begin() + static_cast<std::ptrdiff_t>(once.size()));
    for (const ClipperLib::Path& path : {times(once, 2), times(once, 3), times(once, 7), short_of_one, shifted})
      for (double delta : {3.0, -3.0, 20.0}) {
        Paths got;
        for (const PolygonF64& p : offset_f64(PolygonF64::make(cb::from_scaled_path(scaled(path))), delta))
          got.push_back(cb::to_scaled_path(p.vertices()));
        Paths want = offset_as_given(path, delta);
        for (Paths* set : {&got, &want})
          for (ClipperLib::Path& p : *set)
            for (ClipperLib::IntPoint& q : p) q.X /= 65536, q.Y /= 65536;  // back to DBU for sampling
        EXPECT_TRUE(same_region_at(got, want, seed)) << path.size() << " points by " << delta << ": " << text(once);
      }
  }
}

}  // namespace
}  // namespace vemra
