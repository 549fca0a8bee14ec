#include "geo/clipper_bridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/rectilinear_union.hpp"
#include "support/lcg.hpp"
#include "winding_grid.hpp"

namespace vemra {
namespace {

namespace cb = clipper_bridge;

using test::winding_grid;

// No contour passes through a point twice or keeps a collinear vertex.
::testing::AssertionResult well_formed(const std::vector<ClipperLib::Path>& got) {
  for (const ClipperLib::Path& p : got) {
    for (size_t i = 0; i < p.size(); ++i) {
      const ClipperLib::IntPoint& a = p[i == 0 ? p.size() - 1 : i - 1];
      const ClipperLib::IntPoint& b = p[i];
      const ClipperLib::IntPoint& c = p[(i + 1) % p.size()];
      if ((b.X - a.X) * (c.Y - a.Y) == (b.Y - a.Y) * (c.X - a.X))
        return ::testing::AssertionFailure() << "collinear vertex (" << b.X << ", " << b.Y << ")";
    }
    ClipperLib::Path sorted = p;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& u, const auto& v) { return u.X != v.X ? u.X < v.X : u.Y < v.Y; });
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
      return ::testing::AssertionFailure() << "a contour passes through a point twice";
  }
  return ::testing::AssertionSuccess();
}

// Whether both contour sets cover the same region, each once, with no
// repeated points or collinear vertices left in any contour.
::testing::AssertionResult same_region(const std::vector<ClipperLib::Path>& got,
                                       const std::vector<ClipperLib::Path>& want) {
  const test::Grid grid = test::grid_of({&got, &want});
  const std::vector<int64_t>& xs = grid.xs;
  const std::vector<int64_t>& ys = grid.ys;
  std::vector<int> g = winding_grid(got, xs, ys), w = winding_grid(want, xs, ys);
  for (size_t c = 0; c < g.size(); ++c) {
    if (g[c] != w[c])
      return ::testing::AssertionFailure() << "winding " << g[c] << " instead of " << w[c] << " at cell ("
                                           << xs[c % xs.size()] << ", " << ys[c / xs.size()] << ")";
    if (g[c] != 0 && g[c] != 1) return ::testing::AssertionFailure() << "winding " << g[c] << " in a result";
  }
  return well_formed(got);
}

struct Dense {
  size_t count;
  int64_t span;      // lower-left corners in [0, span)², on a grid of `step`
  int64_t step;      // a coarse grid makes edges meet, touch and pinch often
  int64_t max_size;  // sides in [step, max_size]
  int clockwise;     // percent of contours given clockwise (they cancel overlaps)
  int l_shapes;      // percent of contours that are L shapes
  int triangles;     // percent of contours that are right triangles (not rectilinear)
};

std::vector<ClipperLib::Path> random_contours(const Dense& d, uint64_t seed) {
  test::Lcg rng(seed);
  auto below = [&](int64_t bound) { return static_cast<int64_t>(rng.below(static_cast<uint64_t>(bound))); };
  std::vector<ClipperLib::Path> out;
  for (size_t n = 0; n < d.count; ++n) {
    int64_t x = below(d.span / d.step) * d.step, y = below(d.span / d.step) * d.step;
    int64_t w = d.step * (1 + below(d.max_size / d.step)), h = d.step * (1 + below(d.max_size / d.step));
    int kind = static_cast<int>(below(100));
    ClipperLib::Path p;
    if (kind < d.triangles) {
      p = {{x, y}, {x + w, y}, {x, y + h}};
    } else if (kind < d.triangles + d.l_shapes) {
      p = {{x, y}, {x + 2 * w, y}, {x + 2 * w, y + h}, {x + w, y + h}, {x + w, y + 2 * h}, {x, y + 2 * h}};
    } else {
      p = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    }
    if (below(100) < d.clockwise) std::reverse(p.begin(), p.end());
    out.push_back(std::move(p));
  }
  return out;
}

TEST(UniteInTiles, covers_the_region_of_a_single_run_holes_and_pinches_included) {
  const Dense cases[] = {
      {3000, 2000, 10, 60, 0, 20, 0},     // dense: one cluster riddled with holes
      {3000, 4000, 20, 100, 100, 30, 0},  // all clockwise
      {2000, 600, 5, 20, 0, 0, 0},        // small boxes on a fine grid: many corner and edge touches
      {1500, 5000, 50, 300, 0, 10, 0},    // long boxes spanning many tiles
  };
  size_t holes = 0;
  for (const Dense& d : cases) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      std::vector<ClipperLib::Path> input = random_contours(d, seed);
      std::vector<ClipperLib::Path> once;
      cb::unite(input, once);
      for (const ClipperLib::Path& p : once) holes += test::doubled_area(p) < 0;
      for (size_t tile : {1u, 7u, 64u, 700u, 100000u}) {
        std::vector<ClipperLib::Path> tiled;
        cb::unite_in_tiles(input, tile, tiled);
        EXPECT_TRUE(same_region(tiled, once)) << "count " << d.count << " seed " << seed << " tile " << tile;
        std::vector<ClipperLib::Path> again;
        cb::unite_in_tiles(input, tile, again);
        EXPECT_TRUE(again == tiled) << "not deterministic, tile " << tile;
      }
    }
  }
  EXPECT_GT(holes, 100u);  // the inputs do exercise holes
}

// Octagons, diamonds, 45° triangles and boxes, all corners on even
// coordinates so that their edges cross on the grid, some turning clockwise.
std::vector<ClipperLib::Path> random_45(size_t count, int64_t span, int clockwise, uint64_t seed) {
  test::Lcg rng(seed);
  auto below = [&](int64_t bound) { return static_cast<int64_t>(rng.below(static_cast<uint64_t>(bound))); };
  std::vector<ClipperLib::Path> out;
  for (size_t n = 0; n < count; ++n) {
    const int64_t x = 10 * below(span / 10), y = 10 * below(span / 10);
    const int64_t a = 2 * (1 + below(8)), b = 2 * (1 + below(8));
    ClipperLib::Path p;
    switch (below(4)) {
      case 0:
        p = {{x - a, y - a - b}, {x + a, y - a - b}, {x + a + b, y - a}, {x + a + b, y + a},
             {x + a, y + a + b}, {x - a, y + a + b}, {x - a - b, y + a}, {x - a - b, y - a}};
        break;
      case 1:
        p = {{x, y - a - b}, {x + a + b, y}, {x, y + a + b}, {x - a - b, y}};
        break;
      case 2:
        p = {{x, y}, {x + 2 * a, y}, {x, y + 2 * a}};
        break;
      default:
        p = {{x, y}, {x + a + b, y}, {x + a + b, y + 2 * a}, {x, y + 2 * a}};
    }
    if (below(100) < clockwise) std::reverse(p.begin(), p.end());
    out.push_back(std::move(p));
  }
  return out;
}

// Whether both sets cover the same region once (the library's exclusive or
// of them is empty: exact for contours crossing on the grid), with no
// repeated points or collinear vertices left in `got`'s contours. Contour
// for contour they can differ where one run of the library leaves pieces
// that share an edge apart.
::testing::AssertionResult same_area(const std::vector<ClipperLib::Path>& got,
                                     const std::vector<ClipperLib::Path>& want) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(got, ClipperLib::ptSubject, true);
  clipper.AddPaths(want, ClipperLib::ptClip, true);
  ClipperLib::Paths apart;
  clipper.Execute(ClipperLib::ctXor, apart, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  if (!apart.empty()) {
    const ClipperLib::IntPoint& p = apart.front().front();
    return ::testing::AssertionFailure() << apart.size() << " pieces differ, one at (" << p.X << ", " << p.Y << ")";
  }
  return well_formed(got);
}

TEST(UniteInTiles, contours_crossing_on_the_grid_give_the_region_of_a_single_run) {
  size_t holes = 0;
  for (int clockwise : {0, 100, 30})
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      std::vector<ClipperLib::Path> input = random_45(3000, 1000, clockwise, seed);
      ASSERT_TRUE(cb::on_grid_crossings(input));
      std::vector<ClipperLib::Path> once;
      cb::unite(input, once);
      for (const ClipperLib::Path& p : once) holes += cb::orientation(p) < 0;
      // Contours turning both ways can cancel each other's area across
      // tiles: the overlay runs those in one piece.
      ASSERT_EQ(cb::simple_and_one_way(input), clockwise != 30);
      if (clockwise != 30)
        for (size_t tile : {1u, 7u, 64u, 700u, 100000u}) {
          std::vector<ClipperLib::Path> tiled;
          cb::unite_in_tiles(input, tile, tiled);
          EXPECT_TRUE(same_area(tiled, once)) << clockwise << "% clockwise, seed " << seed << ", tile " << tile;
        }
      // Through the overlay: one cluster, large enough for tiles.
      std::vector<ContourInt> contours;
      for (const ClipperLib::Path& p : input) contours.push_back(cb::from_int_path(p));
      std::vector<ClipperLib::Path> got;
      for (const Polygon& p : run_int(std::move(contours), {}, BooleanRule::SubjectUnion))
        got.push_back(cb::to_int_path(p.vertices()));
      EXPECT_TRUE(same_area(got, once)) << clockwise << "% clockwise, seed " << seed;
    }
  EXPECT_GT(holes, 100u);
}

TEST(UniteInTiles, contours_fit_for_tiles_are_simple_and_turn_one_way) {
  using Paths = std::vector<ClipperLib::Path>;
  const ClipperLib::Path octagon = {{-5, -12}, {5, -12}, {12, -5}, {12, 5}, {5, 12}, {-5, 12}, {-12, 5}, {-12, -5}};
  ClipperLib::Path clockwise_octagon(octagon.rbegin(), octagon.rend());
  ClipperLib::Path big;
  for (int64_t k = 0; k < 40; ++k) big.push_back({k, k * k});
  big.push_back({0, 1600});
  // Clockwise, but an area summed in doubles comes out positive.
  const ClipperLib::Path far_clockwise = {{2147478098, 2147476322}, {2147478102, 2147476318}, {2147478098, 2147476318}};
  struct Case {
    const char* what;
    Paths input;
    bool fit;
  };
  const Case cases[] = {
      {"octagons turning one way", {octagon, {{0, 0}, {4, 0}, {0, 4}}}, true},
      {"all clockwise", {clockwise_octagon}, true},
      {"straight-on points along an edge", {{{0, 0}, {2, 0}, {4, 0}, {4, 4}}}, true},
      {"turning both ways", {octagon, clockwise_octagon}, false},
      {"a bow tie", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}, false},
      {"a contour touching itself", {{{0, 0}, {8, 0}, {8, 8}, {4, 0}, {0, 8}}}, false},
      {"a spike", {{{0, 0}, {4, 0}, {8, 0}, {2, 0}, {0, 4}}}, false},
      {"a repeated point", {{{0, 0}, {4, 0}, {4, 0}, {0, 4}}}, false},
      {"no area", {{{0, 0}, {4, 0}, {8, 0}}}, false},
      {"more than 32 points", {big}, false},
      {"a clockwise triangle far out beside a counter-clockwise box",
       {far_clockwise, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(cb::simple_and_one_way(c.input), c.fit) << c.what;
}

TEST(UniteInTiles, crossings_on_the_grid_are_told_from_others) {
  using Paths = std::vector<ClipperLib::Path>;
  const int64_t far = cb::kMaxExactCrossing;
  struct Case {
    const char* what;
    Paths input;
    bool on_grid;
  };
  const Case cases[] = {
      {"boxes", {{{0, 0}, {3, 0}, {3, 7}, {0, 7}}}, true},
      {"diamonds on lines of one parity", {{{0, 0}, {2, 2}, {0, 4}, {-2, 2}}, {{1, 1}, {4, 4}, {1, 7}, {-2, 4}}}, true},
      {"diamonds on lines of either parity",
       {{{0, 0}, {2, 2}, {0, 4}, {-2, 2}}, {{1, 0}, {3, 2}, {1, 4}, {-1, 2}}},
       false},
      {"a 45° triangle beside an odd box", {{{0, 0}, {4, 0}, {0, 4}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}, true},
      {"an edge at another angle", {{{0, 0}, {4, 0}, {0, 3}}}, false},
      {"a box at the edge of the exact range", {{{far - 1, 0}, {far, 0}, {far, 1}, {far - 1, 1}}}, true},
      {"a box beyond it", {{{far, 0}, {far + 1, 0}, {far + 1, 1}, {far, 1}}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(cb::on_grid_crossings(c.input), c.on_grid) << c.what;
}

TEST(UniteInTiles, empty_input_and_contours_without_area_give_nothing) {
  std::vector<ClipperLib::Path> out;
  cb::unite_in_tiles({}, 4, out);
  EXPECT_TRUE(out.empty());
  cb::unite_in_tiles({{{0, 0}, {5, 0}, {9, 0}}, {{1, 1}, {1, 1}, {1, 1}}}, 1, out);
  EXPECT_TRUE(out.empty());
}

TEST(UniteInTiles, large_union_clusters_cover_the_region_of_a_single_run_whatever_their_contours) {
  // Clusters of thousands of rectilinear contours, turning one way or both,
  // go through the rectilinear sweep.
  const Dense cases[] = {
      {6000, 2400, 10, 60, 0, 0, 0},
      {6000, 2400, 10, 60, 100, 0, 0},
      {6000, 2400, 10, 60, 30, 0, 0},
      {6000, 2400, 10, 60, 0, 10, 0},
  };
  for (const Dense& d : cases) {
    std::vector<ClipperLib::Path> input = random_contours(d, 11);
    std::vector<ContourInt> contours;
    for (const ClipperLib::Path& p : input) {
      ContourInt c;
      for (const ClipperLib::IntPoint& q : p) c.push_back({static_cast<int32_t>(q.X), static_cast<int32_t>(q.Y)});
      contours.push_back(std::move(c));
    }
    std::vector<ClipperLib::Path> got;
    for (const Polygon& p : run_int(std::move(contours), {}, BooleanRule::SubjectUnion))
      got.push_back(cb::to_int_path(p.vertices()));
    std::vector<ClipperLib::Path> once;
    cb::unite(input, once);
    size_t holes = 0;
    for (const ClipperLib::Path& p : once) holes += test::doubled_area(p) < 0;
    ASSERT_GT(holes, 20u);
    EXPECT_TRUE(same_region(got, once)) << "clockwise " << d.clockwise << "%";
  }
}

TEST(UniteInTiles, box_orientation_tells_boxes_from_other_contours) {
  EXPECT_EQ(cb::box_orientation({{0, 0}, {4, 0}, {4, 3}, {0, 3}}), 1);
  EXPECT_EQ(cb::box_orientation({{0, 3}, {4, 3}, {4, 0}, {0, 0}}), -1);
  EXPECT_EQ(cb::box_orientation({{0, 0}, {4, 0}, {0, 0}, {4, 0}}), 0);
  EXPECT_EQ(cb::box_orientation({{0, 0}, {4, 0}, {4, 3}}), 2);
  EXPECT_EQ(cb::box_orientation({{0, 0}, {4, 0}, {4, 3}, {1, 3}}), 2);
  // Exact at the far end of the scaled range, where a rounded area would vanish.
  const int64_t far = int64_t{1} << 60;
  EXPECT_EQ(cb::box_orientation({{far - 1, far - 1}, {far, far - 1}, {far, far}, {far - 1, far}}), 1);
}

TEST(UniteInTiles, contours_far_out_are_taken_the_way_they_turn) {
  // Near 2^31 an area summed in doubles is off by hundreds and can take the
  // wrong sign; each contour here is one such case.
  struct Case {
    const char* what;
    ClipperLib::Path contour;
    int orientation;
  };
  const Case cases[] = {
      {"clockwise 45° triangle", {{2147478098, 2147476322}, {2147478102, 2147476318}, {2147478098, 2147476318}}, -1},
      {"counter-clockwise 45° triangle",
       {{2147478098, 2147476318}, {2147478102, 2147476318}, {2147478098, 2147476322}},
       1},
  };
  const ClipperLib::Path ccw_box = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(cb::orientation(c.contour), c.orientation) << c.what;
    EXPECT_EQ(cb::turn_both_ways({c.contour}, {ccw_box}), c.orientation < 0) << c.what;
    // Listed alone, the contour is an outer one and comes back counter-clockwise.
    std::vector<ClipperLib::Path> out;
    cb::flatten_paths({c.contour}, out);
    ASSERT_EQ(out.size(), 1u) << c.what;
    ASSERT_EQ(out[0].size(), 3u) << c.what;
    const ClipperLib::IntPoint &a = out[0][0], &b = out[0][1], &d = out[0][2];
    EXPECT_GT(static_cast<__int128>(b.X - a.X) * (d.Y - a.Y) - static_cast<__int128>(b.Y - a.Y) * (d.X - a.X), 0)
        << c.what;
  }
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

::testing::AssertionResult holes_follow_their_outer_contour(const std::vector<ClipperLib::Path>& got) {
  return test::holes_follow_their_outer_contour(got, test::grid_of({&got}));
}

TEST(UniteRectilinear, covers_the_region_of_the_library_run_with_each_hole_after_its_outer_contour) {
  const Dense cases[] = {
      {3000, 2000, 10, 60, 0, 0, 0},     // dense: one cluster riddled with holes and pinches
      {3000, 4000, 20, 100, 100, 0, 0},  // all clockwise
      {2000, 600, 5, 20, 0, 0, 0},       // small boxes on a fine grid: many corner and edge touches
      {1500, 5000, 50, 300, 0, 0, 0},    // long boxes
      {2000, 1500, 10, 40, 0, 40, 0},    // L shapes among the boxes
      {2000, 1500, 10, 40, 100, 40, 0},  // the same, clockwise
      {30, 60, 10, 30, 0, 0, 0},         // a few
  };
  size_t holes = 0;
  for (const Dense& d : cases) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      std::vector<ClipperLib::Path> input = random_contours(d, seed);
      // Contours without area add nothing.
      input.push_back({{7, 7}, {7, 7}, {7, 7}, {7, 7}});
      input.push_back({{0, 5}, {90, 5}, {90, 5}, {0, 5}});
      std::vector<ClipperLib::Path> once, got;
      cb::unite(input, once);
      ASSERT_TRUE(unite_rectilinear(input, got)) << "count " << d.count << " seed " << seed;
      for (const ClipperLib::Path& p : got) holes += test::doubled_area(p) < 0;
      EXPECT_TRUE(same_region(got, once)) << "count " << d.count << " seed " << seed;
      EXPECT_TRUE(holes_follow_their_outer_contour(got)) << "count " << d.count << " seed " << seed;
    }
  }
  EXPECT_GT(holes, 100u);
  std::vector<ClipperLib::Path> none;
  EXPECT_TRUE(unite_rectilinear({}, none));
  EXPECT_TRUE(unite_rectilinear({{{1, 1}, {4, 1}, {4, 1}, {1, 1}}}, none));
  EXPECT_TRUE(none.empty());
}

TEST(UniteRectilinear, coordinates_spread_beyond_32_bits_give_the_scaled_result) {
  // Spans of y beyond 32 bits take the sweep's wide path of ranking; scaling
  // the input by 2^31 must scale the result exactly, contour by contour.
  constexpr int64_t kScale = int64_t{1} << 31;
  for (const Dense& d : {Dense{2000, 2000, 10, 60, 0, 20, 0}, Dense{1500, 1500, 10, 50, 30, 20, 0}})
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      std::vector<ClipperLib::Path> input = random_contours(d, seed), scaled = input;
      for (ClipperLib::Path& p : scaled)
        for (ClipperLib::IntPoint& u : p) u.X *= kScale, u.Y = u.Y * kScale - (int64_t{1} << 40);
      std::vector<ClipperLib::Path> got, got_scaled;
      ASSERT_TRUE(unite_rectilinear(input, got));
      ASSERT_TRUE(unite_rectilinear(scaled, got_scaled));
      for (ClipperLib::Path& p : got)
        for (ClipperLib::IntPoint& u : p) u.X *= kScale, u.Y = u.Y * kScale - (int64_t{1} << 40);
      ASSERT_GT(got.size(), 1u);
      EXPECT_TRUE(got == got_scaled) << "clockwise " << d.clockwise << "%, seed " << seed;
    }
}

TEST(UniteRectilinear, net_change_at_each_x_lists_exactly_what_adding_every_edge_lists) {
  // The sweep sums the edges at each x before it looks for the boundary;
  // its twin adds them one by one. Coarse grids put hundreds of edges on one
  // x (sorted for all x at once), fine ones a few (sorted x by x); abutting
  // boxes cancel along whole columns.
  using Paths = std::vector<ClipperLib::Path>;
  auto same = [](const Paths& input, const Paths& clip, const char* what) {
    Paths net, each;
    if (clip.empty()) {
      EXPECT_TRUE(unite_rectilinear(input, net));
      EXPECT_TRUE(unite_rectilinear(input, each, true));
    } else {
      EXPECT_TRUE(subtract_rectilinear(input, clip, net));
      EXPECT_TRUE(subtract_rectilinear(input, clip, each, true));
    }
    EXPECT_FALSE(net.empty()) << what;
    EXPECT_TRUE(net == each) << what;
  };
  const Dense cases[] = {
      {3000, 600, 20, 60, 0, 20, 0},    // ~200 edges on each x
      {3000, 2000, 10, 60, 30, 20, 0},  // some clockwise
      {2000, 3000, 1, 40, 0, 20, 0},    // a few edges on each x
      {800, 200, 5, 20, 50, 30, 0},     // half clockwise, dense
  };
  for (const Dense& d : cases)
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      const Paths input = random_contours(d, seed);
      same(input, {}, "union");
      same(input, random_contours({d.count / 3, d.span, d.step, d.max_size / 2, d.clockwise, 0, 0}, seed + 50),
           "difference");
    }
  // Abutting cells of a grid with some left out (holes), one cell doubled
  // clockwise, cut by boxes inside cells.
  Paths grid, cuts;
  for (int64_t i = 0; i < 60; ++i)
    for (int64_t j = 0; j < 60; ++j) {
      if ((i * 7 + j * 13) % 11 == 0 && i > 0 && j > 0 && i < 59 && j < 59) continue;
      grid.push_back({{i * 10, j * 10}, {i * 10 + 10, j * 10}, {i * 10 + 10, j * 10 + 10}, {i * 10, j * 10 + 10}});
      if ((i * 3 + j * 5) % 13 == 0)
        cuts.push_back(
            {{i * 10 + 3, j * 10 + 3}, {i * 10 + 7, j * 10 + 3}, {i * 10 + 7, j * 10 + 7}, {i * 10 + 3, j * 10 + 7}});
    }
  grid.push_back({{100, 100}, {100, 110}, {110, 110}, {110, 100}});
  same(grid, {}, "grid");
  same(grid, cuts, "grid less cuts");
}

TEST(UniteRectilinear, contours_winding_both_ways_give_the_non_zero_region_of_the_library_run) {
  // A share of clockwise contours cancels counter-clockwise ones where they
  // overlap (winding 0) and stands alone elsewhere (winding -1, covered);
  // clockwise boxes on distinct cells of a frame only cut holes, some filled
  // again by the boxes over them.
  for (bool framed : {false, true})
    for (uint64_t seed = 1; seed <= 8; ++seed) {
      std::vector<ClipperLib::Path> input = random_contours({600, 800, 10, 60, framed ? 0 : 30, 20, 0}, seed);
      if (framed) {
        input.push_back({{0, 0}, {900, 0}, {900, 900}, {0, 900}});
        for (int64_t cell = static_cast<int64_t>(seed); cell < 8100; cell += 37) {
          const int64_t x = 10 * (cell % 90), y = 10 * (cell / 90);
          input.push_back({{x, y}, {x, y + 10}, {x + 10, y + 10}, {x + 10, y}});
        }
      }
      const char* what = framed ? "framed" : "30% clockwise";
      std::vector<ClipperLib::Path> once, got;
      cb::unite(input, once);
      ASSERT_TRUE(unite_rectilinear(input, got)) << what << ", seed " << seed;
      EXPECT_TRUE(test::covers_non_zero_region(got, input)) << what << ", seed " << seed;
      EXPECT_TRUE(same_region(got, once)) << what << ", seed " << seed;
      EXPECT_TRUE(holes_follow_their_outer_contour(got)) << what << ", seed " << seed;
    }

  using Paths = std::vector<ClipperLib::Path>;
  auto box = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return ClipperLib::Path{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  };
  auto reversed = [](ClipperLib::Path p) {
    std::reverse(p.begin(), p.end());
    return p;
  };
  struct Case {
    const char* what;
    Paths input;
    size_t outer, holes;
  };
  const Case cases[] = {
      {"a clockwise box inside a counter-clockwise one: a hole",
       {box(0, 0, 30, 30), reversed(box(10, 10, 20, 20))},
       1,
       1},
      {"a clockwise box beside the others", {box(0, 0, 30, 30), reversed(box(40, 10, 50, 20))}, 2, 0},
      {"a clockwise box abutting a counter-clockwise one", {box(0, 0, 30, 30), reversed(box(30, 10, 50, 20))}, 1, 0},
      {"a clockwise box over half of a counter-clockwise one", {box(0, 0, 30, 30), reversed(box(15, 0, 30, 30))}, 1, 0},
      {"a figure eight, its lobes turning both ways",
       {{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, -10}, {0, -10}}},
       2,
       0},
      {"a contour that loops twice the same way",
       {{{0, 0}, {20, 0}, {20, 20}, {5, 20}, {5, 5}, {15, 5}, {15, 25}, {0, 25}}},
       1,
       0},
      {"a walk crossing itself, lobes turning both ways",
       {{{20, 0},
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
         {0, 0}}},
       0,
       0},
  };
  for (const Case& c : cases) {
    Paths got, once;
    ASSERT_TRUE(unite_rectilinear(c.input, got)) << c.what;
    EXPECT_TRUE(test::covers_non_zero_region(got, c.input)) << c.what;
    cb::unite(c.input, once);
    EXPECT_TRUE(same_region(got, once)) << c.what;
    EXPECT_TRUE(holes_follow_their_outer_contour(got)) << c.what;
    if (c.outer == 0) continue;  // counts not pinned
    size_t outer = 0, holes = 0;
    for (const ClipperLib::Path& p : got) (test::doubled_area(p) > 0 ? outer : holes) += 1;
    EXPECT_EQ(outer, c.outer) << c.what;
    EXPECT_EQ(holes, c.holes) << c.what;
  }

  // Any other edge leaves the run to the library, `out` untouched.
  Paths got = {box(0, 0, 1, 1)};
  EXPECT_FALSE(unite_rectilinear({box(0, 0, 30, 30), {{40, 0}, {50, 0}, {40, 10}}}, got));
  EXPECT_EQ(got.size(), 1u);
}

TEST(UniteRectilinear, pieces_meeting_along_an_edge_are_one_contour_and_corner_touches_are_cut) {
  using Paths = std::vector<ClipperLib::Path>;
  auto box = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return ClipperLib::Path{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  };
  struct Case {
    const char* what;
    Paths input;
    size_t outer, holes;
  };
  const Case cases[] = {
      {"a row of abutting boxes", {box(0, 0, 10, 20), box(10, 0, 20, 20), box(20, 0, 30, 20)}, 1, 0},
      {"a ring of eight boxes around a hole",
       {box(0, 0, 10, 10), box(10, 0, 20, 10), box(20, 0, 30, 10), box(0, 10, 10, 20), box(20, 10, 30, 20),
        box(0, 20, 10, 30), box(10, 20, 20, 30), box(20, 20, 30, 30)},
       1,
       1},
      {"two boxes touching at a corner", {box(0, 0, 10, 10), box(10, 10, 20, 20)}, 2, 0},
      {"a hole touching its outer contour's hole at a corner",
       {box(0, 0, 10, 30), box(10, 0, 40, 10), box(30, 10, 40, 40), box(0, 30, 30, 40), box(10, 20, 20, 30),
        box(20, 10, 30, 20)},
       1,
       2},
  };
  for (const Case& c : cases) {
    Paths got;
    ASSERT_TRUE(unite_rectilinear(c.input, got)) << c.what;
    size_t outer = 0, holes = 0;
    for (const ClipperLib::Path& p : got) (test::doubled_area(p) > 0 ? outer : holes) += 1;
    EXPECT_EQ(outer, c.outer) << c.what;
    EXPECT_EQ(holes, c.holes) << c.what;
    EXPECT_TRUE(same_region(got, c.input)) << c.what;
    EXPECT_TRUE(holes_follow_their_outer_contour(got)) << c.what;
  }
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

using Paths = std::vector<ClipperLib::Path>;

// The library's difference, renested where the contours turn both ways, as
// the overlay runs small batches: the straightforward twin.
Paths library_difference(const Paths& subject, const Paths& clip) {
  Paths once;
  cb::run(subject, clip, ClipperLib::ctDifference, ClipperLib::pftNonZero, once);
  if (cb::turn_both_ways(subject, clip)) cb::renest(once, 0);
  return once;
}

// `got` winds 1 where the subject winds non-zero and the clip zero, cell by
// cell, and 0 elsewhere.
::testing::AssertionResult covers_the_difference(const Paths& got, const Paths& subject, const Paths& clip) {
  const test::Grid grid = test::grid_of({&got, &subject, &clip});
  std::vector<int> g = winding_grid(got, grid.xs, grid.ys), s = winding_grid(subject, grid.xs, grid.ys),
                   c = winding_grid(clip, grid.xs, grid.ys);
  for (size_t n = 0; n < g.size(); ++n)
    if (g[n] != (s[n] != 0 && c[n] == 0 ? 1 : 0))
      return ::testing::AssertionFailure()
             << "winding " << g[n] << " where the subject winds " << s[n] << " and the clip " << c[n] << ", at cell ("
             << grid.xs[n % grid.xs.size()] << ", " << grid.ys[n / grid.xs.size()] << ")";
  return ::testing::AssertionSuccess();
}

// The integer difference as the overlay runs it.
Paths overlay_difference(const Paths& subject, const Paths& clip) {
  std::vector<ContourInt> s, c;
  for (const ClipperLib::Path& p : subject) s.push_back(cb::from_int_path(p));
  for (const ClipperLib::Path& p : clip) c.push_back(cb::from_int_path(p));
  Paths got;
  for (const Polygon& p : run_int(std::move(s), std::move(c), BooleanRule::Difference))
    got.push_back(cb::to_int_path(p.vertices()));
  return got;
}

TEST(SubtractRectilinear, gives_the_non_zero_difference_of_the_library_run_with_each_hole_after_its_outer_contour) {
  for (int clockwise : {0, 30})
    for (uint64_t seed = 1; seed <= 6; ++seed) {
      const Paths subject = random_contours({600, 800, 10, 60, clockwise, 20, 0}, seed);
      const Paths clip = random_contours({300, 800, 10, 40, clockwise, 20, 0}, seed + 100);
      Paths got;
      ASSERT_TRUE(subtract_rectilinear(subject, clip, got)) << clockwise << "% clockwise, seed " << seed;
      EXPECT_TRUE(covers_the_difference(got, subject, clip)) << clockwise << "% clockwise, seed " << seed;
      EXPECT_TRUE(same_region(got, library_difference(subject, clip))) << clockwise << "% clockwise, seed " << seed;
      EXPECT_TRUE(holes_follow_their_outer_contour(got)) << clockwise << "% clockwise, seed " << seed;
    }

  auto box = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return ClipperLib::Path{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  };
  struct Case {
    const char* what;
    Paths subject, clip;
    size_t outer, holes;
  };
  const Case cases[] = {
      {"no clip: the subject united", {box(0, 0, 20, 20), box(10, 0, 30, 20)}, {}, 1, 0},
      {"no subject", {}, {box(0, 0, 20, 20)}, 0, 0},
      {"a clip over all of the subject", {box(0, 0, 20, 20)}, {box(-5, -5, 25, 25)}, 0, 0},
      {"a clip inside: a hole", {box(0, 0, 30, 30)}, {box(10, 10, 20, 20)}, 1, 1},
      {"a clip across: two pieces", {box(0, 0, 30, 10)}, {box(10, -5, 20, 15)}, 2, 0},
      {"clip boxes cancelling each other: nothing cut",
       {box(0, 0, 30, 30)},
       {box(10, 10, 20, 20), {{10, 10}, {10, 20}, {20, 20}, {20, 10}}},
       1,
       0},
      // Lone boxes skip their own sweep: either way round, and without area.
      {"a clockwise box less a clockwise box inside it: a hole",
       {{{0, 0}, {0, 30}, {30, 30}, {30, 0}}},
       {{{10, 10}, {10, 20}, {20, 20}, {20, 10}}},
       1,
       1},
      {"a box without area less a box", {{{0, 0}, {30, 0}, {30, 0}, {0, 0}}}, {box(10, -10, 20, 10)}, 0, 0},
      {"a box less a box without area", {box(0, 0, 30, 30)}, {{{10, 10}, {10, 20}, {10, 20}, {10, 10}}}, 1, 0},
  };
  for (const Case& c : cases) {
    Paths got;
    ASSERT_TRUE(subtract_rectilinear(c.subject, c.clip, got)) << c.what;
    EXPECT_TRUE(covers_the_difference(got, c.subject, c.clip)) << c.what;
    size_t outer = 0, holes = 0;
    for (const ClipperLib::Path& p : got) (test::doubled_area(p) > 0 ? outer : holes) += 1;
    EXPECT_EQ(outer, c.outer) << c.what;
    EXPECT_EQ(holes, c.holes) << c.what;
  }

  // Any other edge, on either side, leaves the run to the library.
  Paths got = {box(0, 0, 1, 1)};
  EXPECT_FALSE(subtract_rectilinear({box(0, 0, 30, 30)}, {{{0, 0}, {10, 0}, {0, 10}}}, got));
  EXPECT_FALSE(subtract_rectilinear({{{0, 0}, {10, 0}, {0, 10}}}, {box(0, 0, 30, 30)}, got));
  EXPECT_EQ(got.size(), 1u);
}

TEST(SubtractRectilinear, large_difference_clusters_give_the_non_zero_difference) {
  // Held against the input's windings rather than the library's run: one run
  // of the library over thousands of these contours leaves cells wound -1
  // (a hole with no outer contour), with or without contours turning both
  // ways.
  for (int clockwise : {0, 30}) {
    const Paths subject = random_contours({5000, 2400, 10, 60, clockwise, 10, 0}, 21);
    const Paths clip = random_contours({2000, 2400, 10, 30, clockwise, 10, 0}, 22);
    const Paths got = overlay_difference(subject, clip);
    size_t holes = 0;
    for (const ClipperLib::Path& p : got) holes += test::doubled_area(p) < 0;
    EXPECT_GT(holes, 20u);
    EXPECT_TRUE(covers_the_difference(got, subject, clip)) << clockwise << "% clockwise";
    EXPECT_TRUE(holes_follow_their_outer_contour(got)) << clockwise << "% clockwise";
  }
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

using Paths = std::vector<ClipperLib::Path>;

// Winding numbers of contour sets with any edges, exactly, along every row
// y = k + 1/2 between their lowest and highest points: `got` must wind 0 or 1
// between any two of its crossings, and wind 1 where the subject winds
// non-zero and the clip zero, and 0 elsewhere, in every stretch of the row
// lying farther than `tolerance` from each crossing of any set (new points
// are rounded to the grid, which moves edges a little).
::testing::AssertionResult winds_as_the_difference(const Paths& got, const Paths& subject, const Paths& clip,
                                                   double tolerance) {
  int64_t y0 = INT64_MAX, y1 = INT64_MIN;
  for (const Paths* set : {&got, &subject, &clip})
    for (const ClipperLib::Path& p : *set)
      for (const ClipperLib::IntPoint& q : p) y0 = std::min<int64_t>(y0, q.Y), y1 = std::max<int64_t>(y1, q.Y);
  if (y0 > y1) return ::testing::AssertionSuccess();
  struct Crossing {
    double x;
    int set;    // 0 got, 1 subject, 2 clip
    int delta;  // change of the set's winding number, left to right
  };
  std::vector<std::vector<Crossing>> rows(static_cast<size_t>(y1 - y0));
  for (int set = 0; set < 3; ++set)
    for (const ClipperLib::Path& p : *std::array{&got, &subject, &clip}[static_cast<size_t>(set)])
      for (size_t i = 0; i < p.size(); ++i) {
        const ClipperLib::IntPoint& a = p[i];
        const ClipperLib::IntPoint& b = p[(i + 1) % p.size()];
        if (a.Y == b.Y) continue;
        // An upward edge has the region on its left: passing it, the winding drops.
        const int delta = b.Y > a.Y ? -1 : 1;
        for (int64_t k = std::min(a.Y, b.Y); k < std::max(a.Y, b.Y); ++k) {
          const double y = static_cast<double>(k) + 0.5;
          const double x = static_cast<double>(a.X) + (y - static_cast<double>(a.Y)) * static_cast<double>(b.X - a.X) /
                                                          static_cast<double>(b.Y - a.Y);
          rows[static_cast<size_t>(k - y0)].push_back({x, set, delta});
        }
      }
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<Crossing>& row = rows[r];
    std::sort(row.begin(), row.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int w[3] = {0, 0, 0};
    for (size_t i = 0; i + 1 < row.size(); ++i) {
      w[row[i].set] += row[i].delta;
      const double from = row[i].x, to = row[i + 1].x;
      if (to <= from) continue;
      const double y = static_cast<double>(y0) + static_cast<double>(r) + 0.5;
      if (w[0] != 0 && w[0] != 1)
        return ::testing::AssertionFailure() << "winding " << w[0] << " at (" << (from + to) / 2 << ", " << y << ")";
      const int want = w[1] != 0 && w[2] == 0 ? 1 : 0;
      if (to - from > 2 * tolerance && w[0] != want)
        return ::testing::AssertionFailure()
               << "winding " << w[0] << " where the subject winds " << w[1] << " and the clip " << w[2] << ", at ("
               << (from + to) / 2 << ", " << y << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ResultNesting, contours_the_library_winds_wrong_are_read_by_their_even_odd_region) {
  // Dense differences where one run of the library returns a contour that
  // touches itself and runs some stretch twice the same way (a piece wound
  // the wrong way); cut at its touch points, it gave loops that cross or
  // overlap, and cells wound 2 or -1. Run through the library directly:
  // large rectilinear sets would go through our own sweep.
  struct Case {
    const char* what;
    Dense subject;
    uint64_t subject_seed;
    Dense clip;
    uint64_t clip_seed;
  };
  const Case cases[] = {
      {"boxes and L shapes", {5000, 2400, 10, 60, 0, 10, 0}, 21, {2000, 2400, 10, 30, 0, 10, 0}, 22},
      {"a tenth triangles", {5000, 2400, 10, 60, 0, 10, 10}, 23, {2000, 2400, 10, 30, 0, 10, 10}, 24},
      {"a fifth L shapes", {3000, 2000, 10, 60, 0, 20, 0}, 4, {1000, 2000, 10, 30, 0, 20, 0}, 104},
      {"a tenth triangles, smaller", {3000, 2000, 10, 60, 0, 10, 10}, 1, {1000, 2000, 10, 30, 0, 10, 10}, 101},
      {"a fifth triangles", {5000, 2400, 10, 60, 0, 20, 20}, 1, {1666, 2400, 10, 30, 0, 20, 20}, 101},
  };
  for (const Case& c : cases) {
    const Paths subject = random_contours(c.subject, c.subject_seed);
    const Paths clip = random_contours(c.clip, c.clip_seed);
    Paths got;
    cb::run(subject, clip, ClipperLib::ctDifference, ClipperLib::pftNonZero, got);
    EXPECT_TRUE(winds_as_the_difference(got, subject, clip, 5.0)) << c.what;
    EXPECT_TRUE(well_formed(got)) << c.what;
  }
}

TEST(ResultNesting, touches_are_cut_alike_near_zero_at_the_ends_of_32_bits_and_beyond_them) {
  // Walks of more than 32 points that pass through earlier midpoints (on
  // horizontal, vertical and slanted edges) and repeat points; cutting and
  // nesting use only exact predicates, so moving the walk, or scaling it past
  // 32 bits, moves or scales the result and changes nothing else.
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    test::Lcg rng(seed);
    ClipperLib::Path walk;
    while (walk.size() < 48) {
      const size_t n = walk.size();
      const uint64_t what = n < 2 ? 0 : rng.below(8);
      if (what == 0 || what > 3) {
        walk.emplace_back(2 * static_cast<ClipperLib::cInt>(rng.below(32)),
                          2 * static_cast<ClipperLib::cInt>(rng.below(32)));
      } else if (what == 1) {
        walk.push_back(walk[rng.below(n)]);
      } else {
        // A point inside an earlier edge, or on the line through one end.
        const size_t k = rng.below(n - 1);
        const ClipperLib::IntPoint& a = walk[k];
        const ClipperLib::IntPoint& b = walk[k + 1];
        const ClipperLib::IntPoint m{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
        walk.push_back(what == 2 ? m : ClipperLib::IntPoint{m.X, a.Y});
      }
    }
    std::vector<ClipperLib::Path> base;
    cb::flatten_paths({walk}, base);
    const struct {
      ClipperLib::cInt scale, dx, dy;
    } moves[] = {{1, INT32_MIN, INT32_MAX - 64},
                 {1, -32, -30},
                 {ClipperLib::cInt{1} << 33, 0, 0},
                 {ClipperLib::cInt{1} << 33, ClipperLib::cInt{-1} << 40, ClipperLib::cInt{1} << 38}};
    for (const auto& m : moves) {
      auto move = [&](ClipperLib::Path p) {
        for (ClipperLib::IntPoint& q : p) q = {q.X * m.scale + m.dx, q.Y * m.scale + m.dy};
        return p;
      };
      std::vector<ClipperLib::Path> got, want;
      cb::flatten_paths({move(walk)}, got);
      for (const ClipperLib::Path& p : base) want.push_back(move(p));
      EXPECT_EQ(got, want) << "seed " << seed << ", scale " << m.scale << ", by " << m.dx << "," << m.dy;
    }
  }
}

TEST(SubtractRectilinear, small_differences_give_the_non_zero_difference_where_the_library_does_not) {
  // One run of the library over a dense difference of a few hundred boxes
  // and L shapes sometimes leaves a hole out, or runs a contour through
  // one; the overlay takes every group of such contours to our own sweep,
  // whatever its size.
  size_t library_wrong = 0;
  for (uint64_t seed = 20; seed < 30; ++seed) {
    const Paths subject = random_contours({300, 250, 5, 30, 0, 10, 0}, seed);
    const Paths clip = random_contours({200, 250, 5, 15, 0, 10, 0}, seed + 1000);
    const Paths got = overlay_difference(subject, clip);
    EXPECT_TRUE(covers_the_difference(got, subject, clip)) << "seed " << seed;
    EXPECT_TRUE(holes_follow_their_outer_contour(got)) << "seed " << seed;
    EXPECT_TRUE(well_formed(got)) << "seed " << seed;
    library_wrong += covers_the_difference(library_difference(subject, clip), subject, clip) ? 0 : 1;
  }
  EXPECT_GE(library_wrong, 1u);  // seed 24

  // The smallest sets of contours found, from such runs, for which the
  // library still errs.
  auto box = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return ClipperLib::Path{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  };
  // An L shape: a foot [x0, x1] x [y0, y0 + foot], a leg [x0, x0 + leg] up to y1.
  auto l_shape = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t foot, int64_t leg) {
    return ClipperLib::Path{{x0, y0}, {x1, y0}, {x1, y0 + foot}, {x0 + leg, y0 + foot}, {x0 + leg, y1}, {x0, y1}};
  };
  struct Case {
    const char* what;
    Paths subject, clip;
  };
  const Case cases[] = {
      {"the hole at (20, 20) run through by its outer contour",
       {l_shape(0, 20, 20, 70, 25, 10), box(60, 40, 75, 60),   box(55, 30, 60, 45),   l_shape(150, 65, 190, 75, 5, 20),
        box(135, 5, 160, 30),           box(145, 55, 160, 70), box(130, 45, 145, 75), box(90, 5, 100, 20),
        box(105, 10, 135, 15),          box(95, 15, 100, 35),  box(85, 25, 105, 35),  box(35, 50, 65, 80),
        box(130, 25, 145, 55),          box(5, 25, 25, 30),    box(15, 65, 45, 75),   box(20, 10, 45, 35),
        box(175, 40, 190, 65),          box(75, 15, 90, 35),   box(0, 40, 25, 70),    box(55, 5, 75, 35),
        box(185, 50, 215, 70),          box(100, 10, 130, 25)},
       {box(165, 65, 180, 70), box(20, 20, 25, 25)}},
      {"the hole at (155, 20) run through by its outer contour",
       {box(115, 50, 145, 80), l_shape(170, 65, 190, 125, 30, 10), box(150, 15, 160, 20), box(130, 105, 160, 135),
        box(145, 20, 170, 25), l_shape(125, 25, 175, 35, 5, 25), box(145, 75, 170, 80), box(220, 25, 245, 50),
        box(200, 30, 220, 40), box(95, 35, 120, 65), l_shape(145, 120, 175, 160, 20, 15), box(170, 20, 185, 25),
        box(195, 35, 210, 60), box(115, 105, 135, 110), box(75, 100, 105, 110), l_shape(110, 30, 130, 70, 20, 10),
        l_shape(185, 15, 195, 75, 30, 5), box(235, 30, 250, 55), box(95, 95, 125, 110)},
       {box(80, 35, 95, 45), box(240, 30, 245, 45), box(95, 35, 110, 40), box(230, 20, 245, 30), box(85, 90, 100, 105),
        box(155, 20, 160, 35), box(85, 105, 95, 115)}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(covers_the_difference(library_difference(c.subject, c.clip), c.subject, c.clip)) << c.what;
    const Paths got = overlay_difference(c.subject, c.clip);
    EXPECT_TRUE(covers_the_difference(got, c.subject, c.clip)) << c.what;
    EXPECT_TRUE(holes_follow_their_outer_contour(got)) << c.what;
    EXPECT_TRUE(well_formed(got)) << c.what;
  }
}

TEST(SubtractRectilinear, differences_mixing_slanted_and_axis_parallel_groups_give_the_library_region) {
  // Groups with a triangle stay with the library, the others take the sweep;
  // together they cover what one run of the library covers (near its
  // rounded crossings), and groups apart from any triangle are exactly its
  // region.
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const Paths subject = random_contours({200, 600, 10, 40, 10, 10, 5}, seed);
    const Paths clip = random_contours({120, 600, 10, 20, 10, 10, 5}, seed + 100);
    const Paths got = overlay_difference(subject, clip);
    EXPECT_TRUE(winds_as_the_difference(got, subject, clip, 1.0)) << "seed " << seed;
    EXPECT_TRUE(well_formed(got)) << "seed " << seed;
  }
}

TEST(ResultNesting, a_contour_running_a_stretch_twice_the_same_way_gives_its_even_odd_region) {
  struct Case {
    const char* what;
    ClipperLib::Path walk;
    Paths want;  // exactly, in order
  };
  const Case cases[] = {
      // Cut at (10, 10) and (20, 30), it gives two counter-clockwise loops,
      // the square [0, 20] x [10, 30] and an L around [10, 30] x [-10, 30],
      // which overlap on [10, 20] x [10, 20]: nested by depth, that square
      // was covered twice. It runs x = 20 from y 20 to 30 upward twice.
      {"loops that overlap once cut",
       {{10, 10},
        {20, 10},
        {20, 30},
        {0, 30},
        {0, 10},
        {10, 10},
        {10, 20},
        {20, 20},
        {20, 30},
        {30, 30},
        {30, -10},
        {10, -10},
        {10, 0}},
       {{{0, 30}, {0, 10}, {10, 10}, {10, -10}, {30, -10}, {30, 30}}, {{10, 20}, {20, 20}, {20, 10}, {10, 10}}}},
      // Run twice down x = 0 from y 20 to 10, but cut, it gives a square and
      // a box inside it touching its edge, which nesting reads right: the
      // plain cut stays as it was.
      {"a box touching its outer contour along an edge",
       {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 20}, {0, 10}, {10, 10}, {10, 20}, {0, 20}, {0, 10}},
       {{{0, 0}, {30, 0}, {30, 30}, {0, 30}}, {{10, 20}, {10, 10}, {0, 10}, {0, 20}}}},
  };
  for (const Case& c : cases) {
    Paths got;
    cb::flatten_paths({c.walk}, got);
    EXPECT_EQ(got, c.want) << c.what;
    // The even-odd region of the walk, cell by cell.
    const Paths walk = {c.walk};
    const test::Grid grid = test::grid_of({&got, &walk});
    const std::vector<int> g = winding_grid(got, grid.xs, grid.ys), w = winding_grid(walk, grid.xs, grid.ys);
    for (size_t n = 0; n < g.size(); ++n) EXPECT_EQ(g[n], w[n] % 2 != 0 ? 1 : 0) << c.what << ", cell " << n;
  }
}

TEST(ResultNesting, a_lone_loop_is_listed_as_the_nesting_sweep_lists_it) {
  // A square far from everything else joins each contour: it makes two
  // loops, which go through the sweep, and as the last outer loop it is
  // listed last, after the contour's own loops.
  const ClipperLib::Path far = {{100000, 100000}, {100010, 100000}, {100010, 100010}, {100000, 100010}};
  test::Lcg g(31);
  size_t single = 0;
  for (int round = 0; round < 4000; ++round) {
    ClipperLib::Path contour;
    const size_t n = 3 + g.below(6);
    const bool axis_parallel = g.below(2) == 0;
    for (size_t k = 0; k < n; ++k) {
      const auto x = static_cast<ClipperLib::cInt>(g.below(12)), y = static_cast<ClipperLib::cInt>(g.below(12));
      // Axis-parallel contours repeat a coordinate of the point before,
      // which brings collinear runs, touches and zero-area loops.
      if (axis_parallel && k > 0) {
        contour.push_back(k % 2 ? ClipperLib::IntPoint{x, contour.back().Y}
                                : ClipperLib::IntPoint{contour.back().X, y});
      } else {
        contour.push_back({x, y});
      }
    }
    for (const bool mend : {true, false}) {
      std::vector<ClipperLib::Path> alone, with_far;
      cb::flatten_paths({contour}, alone, mend);
      cb::flatten_paths({contour, far}, with_far, mend);
      ASSERT_FALSE(with_far.empty());
      EXPECT_EQ(with_far.back(), far) << "round " << round;
      with_far.pop_back();
      ASSERT_EQ(alone, with_far) << "round " << round;
      single += alone.size() == 1;
    }
  }
  EXPECT_GT(single, 1000u);  // the lone-loop case was met often enough to count
}

TEST(ResultNesting, float_coordinates_scale_and_round_as_llround_rounds_them) {
  // Halves and the values next to them, signed zeros, clamped magnitudes
  // and infinities, then random values of every magnitude from 2^-30 to
  // 2^70 DBU, whole, halves and arbitrary fractions of a scaled unit.
  const double unit = 1.0 / cb::kScale;
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5 * unit,
                                -0.5 * unit,
                                std::nextafter(0.5 * unit, 0.0),
                                std::nextafter(-0.5 * unit, 0.0),
                                1.5 * unit,
                                -2.5 * unit,
                                std::nextafter(2.5 * unit, 3.0),
                                4503599627370495.5 * unit,
                                -4503599627370495.5 * unit,
                                cb::kMaxScaled * unit,
                                std::nextafter(cb::kMaxScaled * unit, 0.0),
                                -cb::kMaxScaled * unit * 4,
                                1e300,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::denorm_min()};
  test::Lcg rng(77);
  for (int k = 0; k < 200000; ++k) {
    const double magnitude = std::ldexp(1.0, static_cast<int>(rng.below(101)) - 30);
    const double fraction = static_cast<double>(rng.next() >> 11) / 9007199254740992.0;
    double v = magnitude * fraction;
    if (k % 4 == 1) v = (std::floor(v * cb::kScale) + 0.5) * unit;  // a half
    if (k % 4 == 2) v = std::floor(v * cb::kScale) * unit;          // whole
    values.push_back(rng.below(2) == 0 ? v : -v);
  }
  for (const double v : values) ASSERT_EQ(cb::scaled(v), cb::scaled_by_llround(v)) << std::hexfloat << v;
}

TEST(ResultNesting, touch_points_found_by_packed_keys_are_those_found_by_pairs_at_any_span) {
  // Walks on a 64 × 64 lattice, mostly along rows and columns, that pass
  // through earlier points and through points inside earlier edges, mapped
  // to spans on either side of what one 64-bit key can hold (each axis just
  // below or above 2^32, one axis near 2^62), near the ends of the 64-bit
  // range, all on one line, and with low bits that every point shares.
  // Small walks sort by comparison, large ones linearly; either way the
  // packed keys must find the same points as pairs of coordinates.
  struct Case {
    const char* what;
    ClipperLib::cInt scale_x, scale_y, x0, y0;
  };
  const ClipperLib::cInt below_32 = 68174083;  // 63 × this < 2^32, and odd
  const ClipperLib::cInt above_32 = 68174087;  // 63 × this > 2^32
  const ClipperLib::cInt top = ClipperLib::cInt{1} << 62;
  const Case cases[] = {
      {"small, near zero", 1, 1, -20, -30},
      {"both spans just below 2^32", below_32, below_32, 0, 0},
      {"both spans just below 2^32, negative", below_32, below_32, -5 * below_32, INT32_MIN},
      {"one span just above 2^32", above_32, below_32 / 2, -3, 7},
      {"both spans just above 2^32", above_32, above_32, -above_32 * 63, 1},
      {"low bits shared, spans of 2^46", ClipperLib::cInt{5} << 40, ClipperLib::cInt{3} << 40, -top, top / 2},
      {"one span near 2^62", (top - 1) / 63, 3, -top, 0},
      {"spans near 2^62 from the least coordinate", top / 32 + 1, top / 32 - 1, INT64_MIN, INT64_MIN},
      {"all on one row, its span near 2^62", (top - 1) / 63, 0, -top, 5},
      {"all on one column, low bits shared", 0, ClipperLib::cInt{1} << 56, INT64_MAX, -top},
  };
  size_t touched = 0;
  for (const Case& c : cases) {
    for (const size_t size : {40, 700, 3000}) {
      test::Lcg rng(size * 7 + 3);
      // The lattice's corners first: the spans are then those of the case.
      std::vector<std::pair<int64_t, int64_t>> walk = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
      while (walk.size() < size) {
        const auto [x, y] = walk.back();
        const int64_t v = static_cast<int64_t>(rng.below(64));
        switch (rng.below(8)) {
          case 0:
            walk.push_back(walk[rng.below(walk.size())]);
            break;
          case 1: {
            // A point on an earlier edge (inside it, or at an end).
            const size_t k = rng.below(walk.size() - 1);
            walk.push_back({(walk[k].first + walk[k + 1].first) / 2, (walk[k].second + walk[k + 1].second) / 2});
            break;
          }
          case 2:
            walk.push_back({v, static_cast<int64_t>(rng.below(64))});
            break;
          default:
            walk.push_back(rng.below(2) == 0 ? std::pair{v, y} : std::pair{x, v});
        }
      }
      ClipperLib::Path path;
      for (const auto& [x, y] : walk) path.emplace_back(x * c.scale_x + c.x0, y * c.scale_y + c.y0);
      bool packed_repeats = false, pair_repeats = false;
      const ClipperLib::Path packed = cb::with_touch_points(path, packed_repeats);
      const ClipperLib::Path pairs = cb::with_touch_points(path, pair_repeats, false);
      EXPECT_EQ(packed, pairs) << c.what << ", " << size << " points";
      EXPECT_EQ(packed_repeats, pair_repeats) << c.what << ", " << size << " points";
      touched += pairs.size() > path.size();
    }
  }
  EXPECT_EQ(touched, std::size(cases) * 3);  // every walk had points to add
}

TEST(SnapRounding, pixels_and_crossings_found_through_the_grid_are_those_the_plain_sweep_finds) {
  // Soups of small self-crossing contours packed densely enough that routing
  // an edge through a pixel makes it pass others (several rounds), with
  // long slanted edges across them (entered along their segments), long
  // edges in every direction crossing one another (many crossings far
  // from any edge's end), far
  // apart groups (the grid gives way to the sweep), coordinates past 2^40
  // (crossings rounded in long double, along the edge taken first: near 2^59
  // that decides the last bit), and edges that start at one x. Both sets are snap-rounded in one go.
  struct Case {
    const char* what;
    size_t contours;
    ClipperLib::cInt extent, size, scale, x0;
    bool long_edges, far_group, shared_starts;
  };
  const ClipperLib::cInt past_40 = (ClipperLib::cInt{1} << 41) + 12345;
  const ClipperLib::cInt near_59 = (ClipperLib::cInt{1} << 59) - 77;
  const Case cases[] = {
      {"dense soup", 400, 240, 41, 1, 0, false, false, false},
      {"sparse soup", 300, 3000, 41, 1, -7000, false, false, false},
      {"soup crossed by long edges", 300, 400, 30, 1, 0, true, false, false},
      {"contours as large as the field", 40, 400, 400, 1, 0, false, false, false},
      {"two groups far apart", 200, 300, 41, 1, 0, false, true, false},
      {"past 2^40, starts at shared x", 200, 200, 41, past_40 / 200, -past_40, false, false, true},
      {"near 2^59, starts at shared x", 300, 200, 41, near_59 / 240, -near_59, false, false, true},
      {"near 2^59 crossed by long edges", 150, 200, 41, near_59 / 240, 0, true, false, true},
  };
  size_t moved = 0;
  for (const Case& c : cases) {
    for (uint64_t seed : {1u, 2u, 3u}) {
      test::Lcg rng(seed * 131 + c.contours);
      ClipperLib::Paths a, b;
      // Scaled up, the points also take random low bits: crossings of
      // lattice edges would round alike whichever edge goes first.
      auto jitter = [&] { return static_cast<ClipperLib::cInt>(rng.below(static_cast<uint64_t>(c.scale))); };
      auto point = [&](ClipperLib::cInt x, ClipperLib::cInt y) {
        return ClipperLib::IntPoint{x * c.scale + c.x0 + jitter(), y * c.scale + jitter()};
      };
      for (size_t k = 0; k < c.contours; ++k) {
        const auto cx = static_cast<ClipperLib::cInt>(rng.below(static_cast<uint64_t>(c.extent)));
        const auto cy = static_cast<ClipperLib::cInt>(rng.below(static_cast<uint64_t>(c.extent)));
        ClipperLib::Path p;
        const size_t n = 3 + rng.below(6);
        for (size_t v = 0; v < n; ++v) {
          ClipperLib::cInt x =
              cx + static_cast<ClipperLib::cInt>(rng.below(static_cast<uint64_t>(c.size))) - c.size / 2;
          const ClipperLib::cInt y =
              cy + static_cast<ClipperLib::cInt>(rng.below(static_cast<uint64_t>(c.size))) - c.size / 2;
          if (c.shared_starts && v == 0) x = cx - cx % 8;  // many edges start on a few columns
          p.push_back(point(x, y));
        }
        (k % 3 == 0 ? b : a).push_back(std::move(p));
      }
      if (c.long_edges)
        for (int k = 0; k < 6; ++k) {
          const auto y = static_cast<ClipperLib::cInt>(rng.below(static_cast<uint64_t>(c.extent)));
          a.push_back({point(-20, y), point(c.extent + 20, c.extent - y + 3), point(c.extent + 20, c.extent - y + 9)});
        }
      if (c.far_group)
        for (size_t k = 0; k < 40; ++k) {
          const ClipperLib::cInt far = ClipperLib::cInt{1} << 58;
          const auto cx = static_cast<ClipperLib::cInt>(rng.below(60)),
                     cy = static_cast<ClipperLib::cInt>(rng.below(60));
          a.push_back({{far + cx, far + cy},
                       {far + cx + 25, far + cy + 7},
                       {far + cx + 3, far + cy + 19},
                       {far + cx + 22, far + cy + 2}});
        }
      ClipperLib::Paths grid_a = a, grid_b = b, plain_a = a, plain_b = b;
      cb::snap_rounded(grid_a, grid_b);
      cb::snap_rounded(plain_a, plain_b, true);
      EXPECT_EQ(grid_a, plain_a) << c.what << ", seed " << seed;
      EXPECT_EQ(grid_b, plain_b) << c.what << ", seed " << seed;
      for (size_t k = 0; k < a.size(); ++k) moved += grid_a[k].size() > a[k].size();
    }
  }
  // The inputs are not idle: many edges were routed through other pixels.
  EXPECT_GT(moved, 1000u);
}

// Whether two edges of the contours cross inside both, by an x sweep over
// every pair whose x ranges meet.
::testing::AssertionResult edges_meet_only_at_their_ends(const ClipperLib::Paths& contours) {
  struct Edge {
    ClipperLib::IntPoint p, q;
  };
  std::vector<Edge> edges;
  for (const ClipperLib::Path& c : contours)
    for (size_t i = 0; i < c.size(); ++i) {
      ClipperLib::IntPoint p = c[i], q = c[(i + 1) % c.size()];
      if (q.X < p.X) std::swap(p, q);
      edges.push_back({p, q});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.p.X < f.p.X; });
  auto turn = [](const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& c) {
    const __int128 v = static_cast<__int128>(b.X - a.X) * (c.Y - a.Y) - static_cast<__int128>(b.Y - a.Y) * (c.X - a.X);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
  };
  for (size_t i = 0; i < edges.size(); ++i)
    for (size_t j = i + 1; j < edges.size() && edges[j].p.X <= edges[i].q.X; ++j) {
      const Edge &e = edges[i], &f = edges[j];
      if (turn(e.p, e.q, f.p) * turn(e.p, e.q, f.q) < 0 && turn(f.p, f.q, e.p) * turn(f.p, f.q, e.q) < 0)
        return ::testing::AssertionFailure()
               << "(" << e.p.X << ", " << e.p.Y << ")-(" << e.q.X << ", " << e.q.Y << ") crosses (" << f.p.X << ", "
               << f.p.Y << ")-(" << f.q.X << ", " << f.q.Y << ")";
    }
  return ::testing::AssertionSuccess();
}

TEST(SnapRounding, snapped_edges_meet_only_at_their_ends) {
  // A unit diagonal touches the pixels of the other two corners of its
  // square only at their corner. Routed through both, it gave the diagonal
  // between them, which touched the first two again: the edges zigzagged
  // through the square until the rounds ran out, and two diagonals were left
  // crossing. Dense soups of small contours are full of such squares.
  {
    ClipperLib::Paths a = {{{0, 1}, {1, 0}, {-3, -2}}}, b = {{{0, 0}, {5, 1}, {1, 1}}};
    ClipperLib::Paths twin_a = a, twin_b = b;
    cb::snap_rounded(a, b);
    cb::snap_rounded(twin_a, twin_b, true);
    EXPECT_EQ(a, twin_a);
    EXPECT_EQ(b, twin_b);
    ClipperLib::Paths both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_TRUE(edges_meet_only_at_their_ends(both));
    for (ClipperLib::Path p : both) {
      std::sort(p.begin(), p.end(), [](const auto& u, const auto& v) { return u.X != v.X ? u.X < v.X : u.Y < v.Y; });
      EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end()) << "a contour passes a point twice";
    }
  }
  struct Case {
    const char* what;
    uint32_t contours, extent, radius, max_points;
  };
  const Case cases[] = {
      {"dense soup of small contours", 400, 60, 15, 7},
      {"sparser soup", 400, 200, 15, 7},
      {"large contours over each other", 60, 2000, 300, 14},
  };
  size_t moved = 0;
  for (const Case& c : cases)
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      test::Lcg rng(seed * 7919);
      auto below = [&](uint32_t bound) { return static_cast<ClipperLib::cInt>(rng.below(bound)); };
      ClipperLib::Paths a, b;
      for (uint32_t k = 0; k < c.contours; ++k) {
        const ClipperLib::cInt cx = below(c.extent), cy = below(c.extent), r = 2 + below(c.radius);
        ClipperLib::Path p;
        for (auto n = 3 + below(c.max_points - 2); n > 0; --n)
          p.push_back({cx + below(2 * r + 1) - r, cy + below(2 * r + 1) - r});
        (k % 3 == 0 ? b : a).push_back(std::move(p));
      }
      const ClipperLib::Paths a0 = a, b0 = b;
      cb::snap_rounded(a, b);
      ClipperLib::Paths both = a;
      both.insert(both.end(), b.begin(), b.end());
      EXPECT_TRUE(edges_meet_only_at_their_ends(both)) << c.what << ", seed " << seed;
      for (size_t k = 0; k < a.size(); ++k) moved += a[k].size() > a0[k].size();
    }
  EXPECT_GT(moved, 500u);
}

TEST(SnapRounding, runs_over_self_crossing_soups_give_loops_that_do_not_cross) {
  // Even over snap-rounded contours the library can misplace a point by a
  // unit where edges meet at a slant, and the loops of these runs crossed;
  // the run snap-rounds such a result and unites it again.
  struct Case {
    int extent, radius;
    uint64_t seed;
  };
  const Case cases[] = {{60, 15, 10}, {60, 15, 13}, {200, 15, 3}, {200, 15, 20}};
  for (const Case& c : cases) {
    test::Lcg rng(c.seed * 7919);
    auto below = [&](int bound) { return static_cast<ClipperLib::cInt>(rng.below(static_cast<uint64_t>(bound))); };
    ClipperLib::Paths soup(static_cast<size_t>(300 + below(700)));
    for (ClipperLib::Path& p : soup) {
      const auto points = 3 + below(5);
      const ClipperLib::cInt cx = below(c.extent), cy = below(c.extent), r = 2 + below(c.radius);
      for (ClipperLib::cInt n = 0; n < points; ++n) p.push_back({cx + below(2 * r + 1) - r, cy + below(2 * r + 1) - r});
    }
    std::vector<ClipperLib::Path> out;
    cb::run(soup, {}, ClipperLib::ctUnion, ClipperLib::pftEvenOdd, out);
    EXPECT_FALSE(cb::loops_cross(out)) << "extent " << c.extent << ", seed " << c.seed;
    EXPECT_TRUE(well_formed(out)) << "extent " << c.extent << ", seed " << c.seed;
  }
}

}  // namespace
}  // namespace vemra
