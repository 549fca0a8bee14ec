// Bent Butt paths are notched at every bend, so shrinking parts them into
// one piece per segment, and the check bounds what the grown-back pieces
// leave by areas instead of taking the difference; the whole-layer check
// takes it. Both find the same narrow regions on random bent paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "drc/checks/width/lone_path.hpp"
#include "drc/checks/width/min_width.hpp"
#include "drc/checks/width/opening_cover.hpp"
#include "drc/checks/width/opening_tiles.hpp"
#include "drc/layer_shapes.hpp"
#include "drc_fixtures.hpp"
#include "geo/boolean.hpp"
#include "geo/offset.hpp"
#include "library/cell.hpp"
#include "width_findings.hpp"

namespace vemra {
namespace {

PolygonF64 ring(std::vector<Vector2> v) {
  return PolygonF64::make(std::move(v));
}

PolygonF64 box(double x0, double y0, double x1, double y1) {
  return ring({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

TEST(OpenedLeavesLessThan, bounds_the_uncovered_area_by_areas_and_overlaps) {
  // A 100 × 100 square with a 20 × 20 hole, covered by pieces that leave
  // a known area of it uncovered.
  const std::vector<PolygonF64> square{box(0, 0, 100, 100)};
  const std::vector<PolygonF64> holed{box(0, 0, 100, 100), ring({{40, 40}, {40, 60}, {60, 60}, {60, 40}})};
  struct Case {
    const char* what;
    std::vector<PolygonF64> rings, opened;
    double uncovered;  // the bound's value; no verdict when negative
  };
  const std::vector<Case> cases = {
      {"two halves overlapping by a band", square, {box(0, 0, 60, 100), box(40, 0, 100, 100)}, 0.0},
      {"a 10 × 10 corner left out", square, {box(0, 0, 90, 100), box(85, 10, 100, 100)}, 100.0},
      // Three pieces over one 10 × 10 spot: the pairs take it off thrice,
      // the pieces add it thrice, so the bound exceeds the truth (nothing
      // uncovered) by its area.
      {"three pieces over one spot", square, {box(0, 0, 60, 60), box(0, 0, 100, 100), box(50, 50, 100, 100)}, 100.0},
      {"pieces reaching beyond the region", square, {box(-50, -50, 50, 150), box(50, -10, 150, 110)}, 0.0},
      {"a hole inside a piece", holed, {box(0, 0, 100, 100)}, 0.0},
      {"two pieces meeting across the hole", holed, {box(0, 0, 100, 30), box(0, 30, 100, 100)}, 0.0},
      {"a triangle leaves half", square, {ring({{0, 0}, {100, 0}, {0, 100}})}, 5000.0},
      {"a piece not convex", square, {ring({{0, 0}, {100, 0}, {50, 50}, {100, 100}, {0, 100}})}, -1.0},
      {"a piece clockwise", square, {ring({{0, 0}, {0, 100}, {100, 100}, {100, 0}})}, -1.0},
  };
  for (const Case& c : cases) {
    if (c.uncovered < 0.0) {
      EXPECT_FALSE(opened_leaves_less_than(c.rings, c.opened, 1e12)) << c.what;
      continue;
    }
    EXPECT_TRUE(opened_leaves_less_than(c.rings, c.opened, c.uncovered + 1e-6)) << c.what;
    EXPECT_FALSE(opened_leaves_less_than(c.rings, c.opened, c.uncovered - 1e-6)) << c.what;
  }
  // A region of many vertices split into many pieces is left to the overlay.
  std::vector<Vector2> comb;
  for (int k = 0; k <= 200; ++k) comb.push_back({10.0 * k, k % 2 == 0 ? 0.0 : 1.0});
  comb.push_back({2000, 100});
  comb.push_back({0, 100});
  std::vector<PolygonF64> teeth;
  for (int k = 0; k < 100; ++k) teeth.push_back(box(20.0 * k - 1, -1, 20.0 * k + 21, 101));
  EXPECT_TRUE(opened_leaves_less_than({ring(comb)}, {box(-1, -1, 2001, 101)}, 1.0));
  EXPECT_FALSE(opened_leaves_less_than({ring(comb)}, teeth, 1.0));
  // The same far from the origin: the areas keep their digits.
  std::vector<PolygonF64> far{box(4e8, 4e8, 4e8 + 100, 4e8 + 100)};
  EXPECT_FALSE(opened_leaves_less_than(far, {box(4e8, 4e8, 4e8 + 90, 4e8 + 100)}, 999.999));
  EXPECT_TRUE(opened_leaves_less_than(far, {box(4e8, 4e8, 4e8 + 90, 4e8 + 100)}, 1000.001));
}

// Butt paths of 3 to 9 segments, each turning by 45°, 90° or 135° either
// way from the last, 30 to 90 wide, some of them crossing one another or
// themselves.
Cell bent_paths(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> segments(3, 9), turn(-3, 3), length(2, 8), width(30, 90), crowd(0, 3);
  Cell cell("TOP");
  for (int k = 0; k < count; ++k) {
    // Most paths stand alone; some share a spot with the previous one.
    const int32_t x0 = (k % 12) * 1400 + (crowd(rng) == 0 ? 300 : 0), y0 = (k / 12) * 1400;
    std::vector<Vertex> points{{x0, y0}};
    int heading = 0;  // in eighths of a turn
    const int n = segments(rng);
    for (int s = 0; s < n; ++s) {
      int t = turn(rng);
      if (t == 0) t = 1;
      heading = (heading + t + 8) % 8;
      const int32_t step = 25 * length(rng);
      static constexpr int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
      points.push_back({points.back().x + dx[heading] * step, points.back().y + dy[heading] * step});
    }
    cell.add_shape_unchecked({1, 0}, Path::make(std::move(points), width(rng), EndStyle::Butt));
  }
  return cell;
}

// Whether the pieces grown back from the region's shrinking are told to
// leave less than the area bound uncovered, as the check asks.
bool bound_taken(const std::vector<PolygonF64>& rings, const WidthThresholds& th) {
  std::vector<std::vector<PolygonF64>> eroded = regions_of(offset_rings_f64(rings, -th.r));
  if (eroded.size() < 2) return false;
  std::optional<std::vector<PolygonF64>> grown = convex_pieces_grown(eroded, th.r);
  return grown && opened_leaves_less_than(rings, *grown, 0.25 * th.a_min);
}

// The oriented regions of the layer, as the check unites them.
std::vector<std::vector<PolygonF64>> layer_regions(const Cell& cell) {
  std::vector<ContourF64> contours;
  for (const PolygonF64& p : layer_polygon_f64s(cell, 1)) contours.push_back(p.to_ccw());
  std::vector<std::vector<PolygonF64>> out = regions_of(run_f64(std::move(contours), {}, BooleanRule::SubjectUnion));
  for (std::vector<PolygonF64>& region : out)
    for (size_t k = 0; k < region.size(); ++k) {
      std::vector<Vector2> v = region[k].to_ccw();
      if (k > 0) std::reverse(v.begin(), v.end());
      region[k] = PolygonF64::make(std::move(v));
    }
  return out;
}

double perimeter(const PolygonF64& p) {
  const std::vector<Vector2>& v = p.vertices();
  double sum = 0.0;
  for (size_t i = 0; i < v.size(); ++i)
    sum += std::hypot(v[(i + 1) % v.size()].x - v[i].x, v[(i + 1) % v.size()].y - v[i].y);
  return sum;
}

// Convex shrunk pieces grown by hand cover what the offsetter's growing
// covers and no more, up to its rounding; pieces with a hole, and pieces
// not convex, are refused.
TEST(ConvexPiecesGrown, gives_what_the_offsetter_gives) {
  std::mt19937 rng(77);
  size_t compared = 0, refused = 0;
  for (int round = 0; round < 2; ++round) {
    for (const std::vector<PolygonF64>& region : layer_regions(bent_paths(rng, 60))) {
      for (double r : {9.0, 19.99, 31.0}) {
        for (const std::vector<PolygonF64>& piece : regions_of(offset_rings_f64(region, -r))) {
          std::optional<std::vector<PolygonF64>> mine = convex_pieces_grown({piece}, r);
          const std::vector<PolygonF64> theirs = grown_back({piece}, r);
          if (!mine) {
            ++refused;
            continue;
          }
          ++compared;
          ASSERT_EQ(mine->size(), 1u);
          ASSERT_EQ(theirs.size(), 1u);
          const double band = 4.0 / 65536.0 * perimeter(theirs.front());
          EXPECT_TRUE(opened_leaves_less_than(theirs, *mine, band)) << "r " << r;
          EXPECT_TRUE(opened_leaves_less_than(*mine, theirs, band)) << "r " << r;
          EXPECT_NEAR(signed_area(mine->front().vertices()), signed_area(theirs.front().vertices()), band);
        }
      }
    }
  }
  EXPECT_GT(compared, 200u);
  EXPECT_GT(refused, 0u);
  // A piece with a hole, and an L, are not grown here.
  const std::vector<PolygonF64> frame{box(0, 0, 100, 100), ring({{40, 40}, {40, 60}, {60, 60}, {60, 40}})};
  EXPECT_FALSE(convex_pieces_grown({frame}, 5.0));
  EXPECT_FALSE(convex_pieces_grown({{ring({{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}})}}, 5.0));
  // A corner sharper than the offsetter mitres is refused.
  EXPECT_FALSE(convex_pieces_grown({{ring({{0, 0}, {1000, 0}, {0, 20}})}}, 5.0));
  EXPECT_TRUE(convex_pieces_grown({{ring({{0, 0}, {1000, 0}, {0, 200}})}}, 5.0));
}

TEST(MinWidthBentPaths, areas_bound_in_place_of_the_difference_give_the_findings_of_the_whole_layer_check) {
  std::mt19937 rng(2026);
  size_t total = 0;
  for (int round = 0; round < 3; ++round) {
    const Cell cell = bent_paths(rng, 120);
    for (uint32_t w : {40u, 50u, 62u}) {
      // The bound is taken on many regions, and refused on some.
      size_t taken = 0, split = 0;
      for (const std::vector<PolygonF64>& region : layer_regions(cell)) {
        const WidthThresholds th = WidthThresholds::of(w);
        split += regions_of(offset_rings_f64(region, -th.r)).size() > 1 ? 1 : 0;
        taken += bound_taken(region, th) ? 1 : 0;
      }
      EXPECT_GT(taken, split / 5) << "round " << round << " w " << w;
      EXPECT_LT(taken, split) << "round " << round << " w " << w;

      total += test::expect_findings_of_the_whole_layer_check(cell, w, round);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(total, 100u);
}

// The outline drawn without the overlay is the union of the segments: the
// same corners, each within a grid step or two of the overlay's, and the
// same area; paths whose outline is not plain are refused.
TEST(ButtPathOutline, is_the_union_of_the_segments) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> segments(2, 9), turn(-2, 2), length(2, 8), width(10, 120), lean(0, 7);
  size_t drawn = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<Vertex> points{{lean(rng) * 1000 - 3000, lean(rng) * 777}};
    int heading = lean(rng);  // in eighths of a turn
    const int n = segments(rng);
    for (int s = 0; s < n; ++s) {
      heading = (heading + turn(rng) + 8) % 8;
      static constexpr int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
      const int32_t step = 25 * length(rng);
      points.push_back({points.back().x + dx[heading] * step, points.back().y + dy[heading] * step});
    }
    const Path path = Path::make(points, width(rng), EndStyle::Butt);
    const std::vector<PolygonF64> quads = segment_polygons(path);
    std::optional<PolygonF64> mine = butt_path_outline(points, quads);
    if (!mine) {
      ++refused;
      continue;
    }
    ++drawn;
    std::vector<ContourF64> contours;
    for (const PolygonF64& q : quads) contours.push_back(q.to_ccw());
    const std::vector<PolygonF64> united = run_f64(std::move(contours), {}, BooleanRule::SubjectUnion);
    ASSERT_EQ(united.size(), 1u) << "round " << round;
    const std::vector<Vector2>&a = mine->vertices(), &b = united.front().vertices();
    ASSERT_EQ(a.size(), b.size()) << "round " << round;
    for (const Vector2& p : a) {
      double nearest = INFINITY;
      for (const Vector2& q : b) nearest = std::fmin(nearest, std::fmax(std::fabs(p.x - q.x), std::fabs(p.y - q.y)));
      EXPECT_LE(nearest, 2.0 / 65536.0) << "round " << round << " at " << p.x << ", " << p.y;
    }
    EXPECT_NEAR(signed_area(a), signed_area(b), 4.0 / 65536.0 * perimeter(united.front())) << "round " << round;
    if (HasFailure()) return;
  }
  EXPECT_GT(drawn, 100u);
  EXPECT_GT(refused, 50u);
  // Paths whose outline is not plain.
  struct Case {
    const char* what;
    std::vector<Vertex> points;
    int32_t width;
  };
  const std::vector<Case> refusals = {
      {"one segment", {{0, 0}, {300, 0}}, 50},
      {"a bend of 135°", {{0, 0}, {300, 0}, {100, 200}}, 50},
      {"no bend", {{0, 0}, {300, 0}, {600, 0}}, 50},
      {"a bend of 3°", {{0, 0}, {300, 0}, {600, 16}}, 50},
      {"inner sides crossing beyond a short segment", {{0, 0}, {300, 0}, {300, 20}, {600, 20}}, 50},
      {"a spiral whose fourth segment comes back to the first", {{0, 0}, {300, 0}, {300, 300}, {0, 300}, {0, 20}}, 50},
  };
  for (const Case& c : refusals) {
    const Path path = Path::make(c.points, c.width, EndStyle::Butt);
    EXPECT_FALSE(butt_path_outline(c.points, segment_polygons(path))) << c.what;
  }
}

// Where the certificate says that the opening gives a plain Butt path's
// outline back, shrinking and growing it leaves nothing of it; it says so
// for most wide paths, and not for all.
TEST(ButtPathOpening, a_path_said_to_be_given_back_loses_nothing_to_the_opening) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> segments(2, 9), turn(0, 3), length(2, 12), width(30, 150), pick(0, 5);
  // Headings by eighths of a turn, and a few off 45° (turns of 26.6°, 63.4°).
  static constexpr int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  size_t said = 0, refused = 0;
  for (int round = 0; round < 1200; ++round) {
    std::vector<Vertex> points{{pick(rng) * 1000, pick(rng) * 700}};
    int heading = pick(rng);
    const int n = segments(rng);
    for (int s = 0; s < n; ++s) {
      const int t = turn(rng);
      const int32_t step = 20 * length(rng);
      if (t == 3) {
        // A step of (2, 1) along the current heading's axes.
        const int h2 = (heading + 2) % 8;
        points.push_back({points.back().x + (2 * dx[heading] + dx[h2]) * step / 2,
                          points.back().y + (2 * dy[heading] + dy[h2]) * step / 2});
        continue;
      }
      heading = (heading + (s % 2 == 0 ? t : -t) + 8) % 8;
      points.push_back({points.back().x + dx[heading] * step, points.back().y + dy[heading] * step});
    }
    const int32_t wide = width(rng);
    const Path path = Path::make(points, wide, EndStyle::Butt);
    std::optional<PolygonF64> outline = butt_path_outline(points, segment_polygons(path));
    if (!outline) continue;
    for (uint32_t w : {40u, 50u, 62u}) {
      const WidthThresholds th = WidthThresholds::of(w);
      if (!butt_path_opening_gives_back(points, wide, th.r)) {
        ++refused;
        continue;
      }
      ++said;
      const std::vector<PolygonF64> rings{*outline};
      const std::vector<PolygonF64> opened = grown_back(regions_of(offset_rings_f64(rings, -th.r)), th.r);
      double lost = 0.0;
      for (const PolygonF64& p : or_panic(difference_f64(rings, opened))) lost += signed_area(p.vertices());
      // Slivers of the offsets' rounding: a few 1/65536 DBU along the outline.
      EXPECT_LT(std::fabs(lost), 4.0 / 65536.0 * perimeter(*outline))
          << "round " << round << " w " << w << " width " << wide;
      EXPECT_TRUE(morphological_opening_violations_rings(rings, th).empty()) << "round " << round << " w " << w;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(said, 150u);
  EXPECT_GT(refused, 150u);
}

}  // namespace
}  // namespace vemra
