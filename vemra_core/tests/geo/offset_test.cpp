#include "geo/offset.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "geo/printers.hpp"
#include "geo/rings.hpp"

namespace vemra {
namespace {

using test::same_ring;
using test::signed_area;
using test::square;
using VList = std::vector<Vertex>;
using Points = std::vector<Vector2>;

constexpr double kPi = 3.141592653589793;

std::vector<VList> offset_polygon_shape(const VList& vertices, int32_t delta) {
  std::vector<VList> out;
  for (const Shape& s : offset_shape(Shape(Polygon::make(vertices)), delta)) {
    EXPECT_TRUE(s.is_polygon());
    out.push_back(s.polygon().vertices());
  }
  return out;
}

TEST(ShapeOffset, polygons_come_back_with_sharp_corners_rounded_outwards) {
  struct Case {
    const char* name;
    VList input;
    int32_t delta;
    VList expected;
  };
  const VList l_shape = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
  const std::vector<Case> cases = {
      // The 45° corners stay sharp: only corners under π/32 are cut.
      {"right triangle grown", {{0, 0}, {10, 0}, {0, 10}}, 1, {{-1, -1}, {13, -1}, {-1, 13}}},
      {"L grown", l_shape, 2, {{-2, -2}, {22, -2}, {22, 12}, {12, 12}, {12, 22}, {-2, 22}}},
      {"L shrunk", l_shape, -3, {{3, 3}, {17, 3}, {17, 7}, {7, 7}, {7, 17}, {3, 17}}},
      {"clockwise square grown", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 1, square(-1, -1, 11, 11)},
  };
  for (const Case& c : cases) {
    auto got = offset_polygon_shape(c.input, c.delta);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_TRUE(same_ring(got[0], c.expected)) << c.name << ": " << test::ring_text(got[0]);
  }
}

TEST(ShapeOffset, closing_the_mouth_of_a_c_shape_leaves_a_clockwise_hole) {
  // A 20x20 cavity opening to the right through a channel 4 units wide;
  // growing by 3 closes the channel and leaves the cavity as a hole.
  VList shape = {{0, 0},   {40, 0},  {40, 18}, {30, 18}, {30, 10}, {10, 10},
                 {10, 30}, {30, 30}, {30, 22}, {40, 22}, {40, 40}, {0, 40}};
  auto got = offset_shape(Shape(Polygon::make(shape)), 3);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_GT(signed_area(got[0].polygon().vertices()), 0.0) << test::ring_text(got[0].polygon().vertices());
  VList hole = square(13, 13, 27, 27);
  std::reverse(hole.begin(), hole.end());
  EXPECT_TRUE(same_ring(got[1].polygon().vertices(), hole)) << test::ring_text(got[1].polygon().vertices());
}

TEST(ShapeOffset, rectangles_move_their_corners_and_vanish_when_inverted) {
  struct Case {
    Vertex ll, ur;
    int32_t delta;
    bool present;
    Vertex want_ll, want_ur;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {10, 10}, 2, true, {-2, -2}, {12, 12}},
      {{0, 0}, {10, 10}, -4, true, {4, 4}, {6, 6}},
      {{0, 0}, {10, 10}, -5, false, {}, {}},
      {{0, 0}, {10, 10}, 0, true, {0, 0}, {10, 10}},
      {{10, 10}, {0, 0}, 0, false, {}, {}},
      {{10, 10}, {0, 0}, 3, false, {}, {}},
      {{10, 10}, {0, 0}, 6, true, {4, 4}, {6, 6}},
      // Saturating at the coordinate range instead of wrapping into an inverted box.
      {{-2147483000, 0}, {2147483000, 10}, 1000, true, {-2147483647 - 1, -1000}, {2147483647, 1010}},
  };
  for (const Case& c : cases) {
    Rectangle r{AABB{{99, 99}, {-99, -99}}, c.ll, c.ur};  // the stored box is not consulted
    auto got = offset_shape(Shape(r), c.delta);
    ASSERT_EQ(got.size(), c.present ? 1u : 0u) << c.delta;
    if (!c.present) continue;
    ASSERT_TRUE(got[0].is_rectangle());
    EXPECT_EQ(got[0].rectangle().lower_left, c.want_ll);
    EXPECT_EQ(got[0].rectangle().upper_right, c.want_ur);
    EXPECT_EQ(got[0].rectangle().aabb, (AABB{c.want_ll, c.want_ur}));
  }
}

TEST(ShapeOffset, paths_and_degenerate_polygons_give_nothing) {
  Path path = Path::make({{0, 0}, {10, 0}}, 2, EndStyle::Butt);
  for (int32_t d : {-5, 0, 5}) EXPECT_TRUE(offset_shape(Shape(path), d).empty()) << d;
  EXPECT_TRUE(offset_shape(Shape(Polygon::make({{0, 0}, {5, 5}})), 3).empty());
  EXPECT_TRUE(offset_shape(Shape(Polygon::make({{0, 0}, {5, 5}})), 0).empty());
}

TEST(ShapeOffset, zero_delta_rebuilds_the_polygon_from_its_vertices) {
  VList cw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  auto got = offset_shape(Shape(Polygon::make(cw)), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].polygon().vertices(), cw);
}

TEST(ShapeOffset, shrinking_through_a_narrow_waist_splits_the_polygon) {
  // Two 20x20 squares joined by a 4-unit-wide neck.
  VList dumbbell = {{0, 0}, {20, 0}, {20, 8}, {30, 8}, {30, 0}, {50, 0}, {50, 20}, {30, 20}, {30, 12}, {20, 12}, {20, 20}, {0, 20}};
  auto got = offset_polygon_shape(dumbbell, -3);
  ASSERT_EQ(got.size(), 2u);
  for (const VList& v : got) EXPECT_TRUE(same_ring(v, square(3, 3, 17, 17)) || same_ring(v, square(33, 3, 47, 17)))
      << test::ring_text(v);
}

TEST(PolygonOffset, zero_delta_keeps_orientation_and_type_without_pieces) {
  VList cw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  auto same = offset_polygon(Polygon::make(cw), 0);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].vertices(), test::to_f(cw));
  EXPECT_TRUE(same[0].polygon_type().is_convex());

  VList l = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  auto concave = offset_polygon(Polygon::make(l), 0);
  ASSERT_EQ(concave.size(), 1u);
  EXPECT_TRUE(concave[0].polygon_type().is_concave());
  EXPECT_TRUE(concave[0].polygon_type().pieces.empty());

  auto grown = offset_polygon(Polygon::make(cw), 1);
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_TRUE(same_ring(grown[0].vertices(), test::to_f(square(-1, -1, 11, 11))))
      << test::ring_text(grown[0].vertices());
  EXPECT_TRUE(offset_polygon(Polygon::make({{0, 0}, {1, 0}}), 0).empty());
}

TEST(FloatOffset, square_grows_sharp_and_shrinks_away) {
  PolygonF64 sq = test::square_f(0, 0, 10, 10);
  auto grown = offset_f64(sq, 1.0);
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_TRUE(same_ring(grown[0].vertices(), Points{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}))
      << test::ring_text(grown[0].vertices());
  EXPECT_TRUE(offset_f64(sq, -6.0).empty());
  EXPECT_TRUE(offset_f64(PolygonF64::make({{0, 0}, {5, 5}}), 3.0).empty());
  EXPECT_TRUE(offset_f64(sq, std::numeric_limits<double>::quiet_NaN()).empty());
}

TEST(FloatOffset, only_corners_sharper_than_pi_over_32_are_cut) {
  // Apex angles atan(0.1) = 0.0997 (kept) and atan(0.09) = 0.0898 (cut) radians.
  auto kept = offset_f64(PolygonF64::make({{0, 0}, {100, 0}, {100, 10}}), 1.0);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].vertices().size(), 3u) << test::ring_text(kept[0].vertices());
  auto cut = offset_f64(PolygonF64::make({{0, 0}, {100, 0}, {100, 9}}), 1.0);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].vertices().size(), 4u) << test::ring_text(cut[0].vertices());
}

double segment_distance(Vector2 p, Vector2 a, Vector2 b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

TEST(FloatOffset, round_joins_turn_by_at_most_the_arc_step) {
  PolygonF64 tri = PolygonF64::make({{0, 0}, {40, 0}, {10, 30}});
  for (double step : {kPi / 16.0, 0.05, 0.3, 1.0}) {
    for (double delta : {2.0, 25.0}) {
      auto got = offset_round_f64(tri, delta, step);
      ASSERT_EQ(got.size(), 1u);
      const Points& v = got[0].vertices();
      ASSERT_GE(v.size(), 3u);
      EXPECT_GT(signed_area(v), 0.0);
      size_t n = v.size();
      double total_turn = 0.0;
      for (size_t i = 0; i < n; ++i) {
        Vector2 a = v[i], b = v[(i + 1) % n], c = v[(i + 2) % n];
        double turn = std::atan2((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x),
                                 (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y));
        EXPECT_LE(turn, step + 1e-6) << "step " << step << " delta " << delta << " at " << i;
        total_turn += turn;
      }
      EXPECT_NEAR(total_turn, 2.0 * kPi, 1e-6);
      // ... and not needlessly finer: at least half the step on average.
      EXPECT_LE(static_cast<double>(n), 6.0 + 2.0 * kPi / (0.5 * step)) << "step " << step << " delta " << delta;
      // Every vertex lies on an offset edge or on an arc around a corner:
      // exactly delta from the triangle, to the 2^-16 snapping.
      for (const Vector2& p : v) {
        double d = std::numeric_limits<double>::infinity();
        const Points& t = tri.vertices();
        for (size_t k = 0; k < 3; ++k) d = std::min(d, segment_distance(p, t[k], t[(k + 1) % 3]));
        EXPECT_NEAR(d, delta, 1e-4) << "step " << step << " delta " << delta;
      }
    }
  }
}

TEST(FloatOffset, round_joins_with_a_step_that_is_not_a_positive_number_still_finish) {
  PolygonF64 sq = test::square_f(0, 0, 10, 10);
  for (double step : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    auto got = offset_round_f64(sq, 1.0, step);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GT(got[0].vertices().size(), 100u);
    EXPECT_LT(got[0].vertices().size(), 20000u);
  }
}

TEST(RoundFromCentroid, rounds_each_coordinate_away_from_the_vertex_mean) {
  EXPECT_EQ(round_from_centroid({{0.5, 0.5}, {9.5, 0.2}, {9.7, 9.9}, {0.1, 9.5}}), (VList{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  EXPECT_EQ(round_from_centroid({{1.5, 0}, {-1.5, 0}, {0, 2.5}}), (VList{{2, 0}, {-2, 0}, {0, 3}}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(round_from_centroid({{1e12, 0}, {-1e12, 0}, {nan, 1}}),
            (VList{{2147483647, 0}, {-2147483647 - 1, 0}, {0, 1}}));
}

TEST(RingsOffset, holes_move_against_their_outer_ring) {
  // A 100 × 100 block with a 40 × 40 hole; 30 wide all round.
  std::vector<PolygonF64> block = {test::square_f(0, 0, 100, 100),
                                   PolygonF64::make({{30, 30}, {30, 70}, {70, 70}, {70, 30}})};
  std::vector<PolygonF64> grown = offset_rings_f64(block, 5);
  ASSERT_EQ(grown.size(), 2u);
  EXPECT_DOUBLE_EQ(signed_area(grown[0].vertices()), 110.0 * 110);
  EXPECT_DOUBLE_EQ(signed_area(grown[1].vertices()), -30.0 * 30);
  std::vector<PolygonF64> shrunk = offset_rings_f64(block, -10);
  ASSERT_EQ(shrunk.size(), 2u);
  EXPECT_DOUBLE_EQ(signed_area(shrunk[0].vertices()), 80.0 * 80);
  EXPECT_DOUBLE_EQ(signed_area(shrunk[1].vertices()), -60.0 * 60);
  // Shrinking by half the band width or more leaves nothing.
  EXPECT_TRUE(offset_rings_f64(block, -15.5).empty());
  // Growing closes the hole.
  ASSERT_EQ(offset_rings_f64(block, 25).size(), 1u);
  EXPECT_TRUE(offset_rings_f64({}, 5).empty());
  EXPECT_TRUE(offset_rings_f64(block, std::numeric_limits<double>::quiet_NaN()).empty());
}

}  // namespace
}  // namespace vemra
