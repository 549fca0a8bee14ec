#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/printers.hpp"
#include "geo/rings.hpp"

namespace vemra {
namespace {

using test::ring_text;
using test::same_ring;
using test::signed_area;
using test::square;

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Shape(Rectangle::make({x0, y0}, {x1, y1}));
}

Boundary boundary_of(std::vector<Shape> shapes) {
  Boundary b;
  for (Shape& s : shapes) b.push(std::move(s));
  return b;
}

std::vector<Vertex> ring(const Shape& s) {
  const VertexList& v = s.polygon().vertices();
  return std::vector<Vertex>(v.begin(), v.end());
}

// The frame (0,0)-(100,100) around the hole (10,10)-(90,90), as compaction
// leaves it: an outer polygon and a clockwise hole polygon.
Boundary frame() {
  Boundary b = boundary_of({rect(0, 0, 100, 10), rect(0, 90, 100, 100), rect(0, 0, 10, 100), rect(90, 0, 100, 100)});
  b.compact();
  return b;
}

// The single counter-clockwise member and the single clockwise one.
struct OuterAndHole {
  const Shape* outer = nullptr;
  const Shape* hole = nullptr;
};

OuterAndHole split(const Boundary& b) {
  OuterAndHole r;
  for (const Shape& s : b.shapes) {
    if (!s.is_polygon()) continue;
    (signed_area(ring(s)) > 0 ? r.outer : r.hole) = &s;
  }
  return r;
}

TEST(BoundaryExpand, zero_is_an_exact_copy_and_merges_nothing) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(5, 5, 15, 15)});
  Boundary e = b.expand(0);
  ASSERT_EQ(e.shapes.size(), 2u);
  EXPECT_EQ(e.shapes[0].aabb(), b.shapes[0].aabb());
  EXPECT_EQ(e.shapes[1].aabb(), b.shapes[1].aabb());
  EXPECT_EQ(e.aabb, b.aabb);
}

TEST(BoundaryExpand, shrinking_away_leaves_no_member_and_the_empty_box) {
  Boundary e = boundary_of({rect(0, 0, 10, 10)}).expand(-5);
  EXPECT_TRUE(e.shapes.empty());
  EXPECT_EQ(e.aabb, AABB::EMPTY);
}

TEST(BoundaryExpand, grown_members_that_meet_are_united) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(14, 0, 24, 10)});
  Boundary e = b.expand(2);
  ASSERT_EQ(e.shapes.size(), 1u);
  ASSERT_TRUE(e.shapes[0].is_polygon());
  EXPECT_TRUE(same_ring(ring(e.shapes[0]), square(-2, -2, 26, 12))) << ring_text(ring(e.shapes[0]));
  EXPECT_EQ(e.aabb, (AABB{{-2, -2}, {26, 12}}));
  // The input is not changed.
  EXPECT_EQ(b.shapes.size(), 2u);
}

TEST(BoundaryExpand, paths_are_carried_over_unchanged_by_both_forms) {
  Path path = Path::make({{0, 50}, {40, 50}}, 4, EndStyle::Butt);
  Boundary b = boundary_of({rect(0, 0, 10, 10), Shape(path)});
  for (const Boundary& e : {b.expand(3), b.expand_round(3, M_PI / 16)}) {
    int paths = 0;
    for (const Shape& s : e.shapes) {
      if (!s.is_path()) continue;
      ++paths;
      EXPECT_EQ(s.path().vertices(), path.vertices());
      EXPECT_EQ(s.path().width(), 4);
    }
    EXPECT_EQ(paths, 1);
    EXPECT_EQ(e.aabb, (AABB{{-3, -3}, {42, 52}}));
  }
}

TEST(BoundaryExpandRound, a_grown_rectangle_comes_back_as_a_polygon_with_rounded_corners) {
  Boundary small = boundary_of({rect(0, 0, 10, 10)}).expand_round(2, M_PI / 16);
  ASSERT_EQ(small.shapes.size(), 1u);
  EXPECT_TRUE(small.shapes[0].is_polygon());
  EXPECT_EQ(small.aabb, (AABB{{-2, -2}, {12, 12}}));

  // Large enough that rounding to whole DBU cannot square the corner again.
  Boundary e = boundary_of({rect(0, 0, 10, 10)}).expand_round(20, M_PI / 16);
  ASSERT_EQ(e.shapes.size(), 1u);
  ASSERT_TRUE(e.shapes[0].is_polygon());
  const std::vector<Vertex> v = ring(e.shapes[0]);
  EXPECT_GT(v.size(), 8u);
  EXPECT_EQ(e.aabb, (AABB{{-20, -20}, {30, 30}}));
  // A mitred corner would reach (-20, -20); the arc passes near (-15, -15).
  for (const Vertex& p : v) EXPECT_FALSE(p.x < -15 && p.y < -15) << ring_text(v);
  EXPECT_GT(signed_area(v), 0.0);
}

TEST(BoundaryExpand, a_hole_shrinks_when_its_frame_grows_and_grows_when_it_shrinks) {
  struct Case {
    int32_t delta;
    AABB outer;
    AABB hole;
  };
  const Case cases[] = {
      {5, {{-5, -5}, {105, 105}}, {{15, 15}, {85, 85}}},
      {-2, {{2, 2}, {98, 98}}, {{8, 8}, {92, 92}}},
  };
  for (bool round : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "delta " << c.delta << (round ? " round" : " mitred"));
      Boundary e = round ? frame().expand_round(c.delta, M_PI / 16) : frame().expand(c.delta);
      ASSERT_EQ(e.shapes.size(), 2u);
      OuterAndHole parts = split(e);
      ASSERT_NE(parts.outer, nullptr);
      ASSERT_NE(parts.hole, nullptr);
      EXPECT_EQ(parts.outer->aabb(), c.outer);
      EXPECT_EQ(parts.hole->aabb(), c.hole);
    }
  }
}

TEST(BoundaryExpand, a_lone_clockwise_member_is_the_solid_it_encloses) {
  std::vector<Vertex> clockwise = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  Boundary e = boundary_of({Shape(Polygon::make(clockwise))}).expand(2);
  ASSERT_EQ(e.shapes.size(), 1u);
  EXPECT_TRUE(same_ring(ring(e.shapes[0]), square(-2, -2, 12, 12))) << ring_text(ring(e.shapes[0]));
}

TEST(BoundaryDistance, an_empty_side_is_the_far_result) {
  Boundary some = boundary_of({rect(0, 0, 10, 10)});
  for (const Proximity& p : {Boundary::distance(some, Boundary{}), Boundary::distance(Boundary{}, some)}) {
    ASSERT_TRUE(p.is_separated());
    EXPECT_EQ(p.distance, std::numeric_limits<double>::max());
    EXPECT_EQ(p.offset.x, std::numeric_limits<double>::max());
    EXPECT_TRUE(std::isinf(p.axis_travel.x) && p.axis_travel.x > 0);
  }
}

TEST(BoundaryDistance, an_overlapping_pair_decides_even_after_touching_pairs) {
  Boundary a = boundary_of({rect(0, 0, 10, 10)});
  Boundary touching_then_overlapping = boundary_of({rect(10, 0, 20, 10), rect(-50, 0, -40, 10), rect(5, 5, 15, 15)});
  EXPECT_TRUE(Boundary::distance(a, touching_then_overlapping).is_overlapping());
  Boundary touching_then_apart = boundary_of({rect(10, 0, 20, 10), rect(-50, 0, -40, 10)});
  EXPECT_TRUE(Boundary::distance(a, touching_then_apart).is_touching());
}

TEST(BoundaryDistance, the_closest_pair_gives_the_offset_and_a_tie_goes_to_the_later_pair) {
  Boundary a = boundary_of({rect(0, 0, 10, 10)});
  Boundary b = boundary_of({rect(40, 0, 50, 10), rect(-30, 0, -20, 10), rect(0, 30, 10, 40)});
  Proximity p = Boundary::distance(a, b);
  ASSERT_TRUE(p.is_separated());
  EXPECT_NEAR(p.distance, 20.0, 1e-6);
  // (-30,0)-(-20,10) and (0,30)-(10,40) are both 20 away: the later one wins.
  EXPECT_NEAR(p.offset.x, 0.0, 1e-6);
  EXPECT_NEAR(p.offset.y, 20.0, 1e-6);
  // Travels keep the nearest obstacle on each side.
  EXPECT_NEAR(p.travel_plus.x, 30.0, 1e-3);
  EXPECT_NEAR(p.travel_minus.x, -20.0, 1e-3);
  EXPECT_NEAR(p.travel_plus.y, 20.0, 1e-3);
}

}  // namespace
}  // namespace vemra
