#include "geo/shape_distance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "errors/stop.hpp"
#include "geo/printers.hpp"
#include "support/stops.hpp"

namespace vemra {

inline void PrintTo(const Proximity& p, std::ostream* os) {
  *os << debug_text(p);
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using vemra::test::stop_message;

Rectangle rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Rectangle::make({x0, y0}, {x1, y1});
}

// The box (x0,y0)-(x1,y1) as each kind of shape; the path runs along the
// longer side through the middle, with Butt ends, and covers exactly the box.
Shape as_kind(Shape::Kind kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  switch (kind) {
    case Shape::Kind::Rectangle:
      return rect(x0, y0, x1, y1);
    case Shape::Kind::Polygon:
      return rect(x0, y0, x1, y1).to_polygon();
    case Shape::Kind::Path:
      break;
  }
  if (x1 - x0 >= y1 - y0) {
    const int32_t y = (y0 + y1) / 2;
    return Path::make({{x0, y}, {x1, y}}, y1 - y0, EndStyle::Butt);
  }
  const int32_t x = (x0 + x1) / 2;
  return Path::make({{x, y0}, {x, y1}}, x1 - x0, EndStyle::Butt);
}

const Shape::Kind kKinds[] = {Shape::Kind::Rectangle, Shape::Kind::Polygon, Shape::Kind::Path};

const char* kind_name(Shape::Kind k) {
  switch (k) {
    case Shape::Kind::Rectangle:
      return "rectangle";
    case Shape::Kind::Polygon:
      return "polygon";
    case Shape::Kind::Path:
      break;
  }
  return "path";
}

void expect_just_beyond(double got, double contact, const std::string& what) {
  EXPECT_EQ(std::signbit(got), std::signbit(contact)) << what << " got " << got;
  EXPECT_GT(std::fabs(got), std::fabs(contact)) << what;
  EXPECT_LE(std::fabs(got), std::fabs(contact) + 0.0001) << what;
}

// Whatever kinds the two shapes are, and however the operands are ordered
// inside, the result reads from the first argument towards the second.
TEST(ShapeDistance, result_reads_from_the_first_shape_to_the_second_for_every_kind_pair) {
  for (Shape::Kind ka : kKinds) {
    for (Shape::Kind kb : kKinds) {
      const std::string what = std::string(kind_name(ka)) + " to " + kind_name(kb);
      const Shape square = as_kind(ka, 0, 0, 10, 10);
      const Shape left = as_kind(kb, -30, 3, -20, 40);

      const Proximity ab = shape_distance(square, left);
      ASSERT_TRUE(ab.is_separated()) << what << " " << debug_text(ab);
      EXPECT_NEAR(ab.offset.x, -20, 1e-9) << what;
      EXPECT_NEAR(ab.offset.y, 0, 1e-9) << what;
      EXPECT_NEAR(ab.distance, 20, 1e-9) << what;
      expect_just_beyond(ab.axis_travel.x, -20, what + " x");
      EXPECT_EQ(ab.axis_travel.y, kInf) << what;

      const Proximity ba = shape_distance(as_kind(kb, -30, 3, -20, 40), as_kind(ka, 0, 0, 10, 10));
      ASSERT_TRUE(ba.is_separated()) << what << " reversed";
      EXPECT_NEAR(ba.offset.x, 20, 1e-9) << what << " reversed";
      EXPECT_NEAR(ba.distance, ab.distance, 1e-12) << what << " reversed";
      expect_just_beyond(ba.axis_travel.x, 20, what + " reversed x");
      EXPECT_EQ(ba.axis_travel.y, kInf) << what << " reversed";

      const Proximity diagonal = shape_distance(square, as_kind(kb, 20, 20, 30, 30));
      ASSERT_TRUE(diagonal.is_separated()) << what;
      EXPECT_NEAR(diagonal.offset.x, 10, 1e-9) << what;
      EXPECT_NEAR(diagonal.offset.y, 10, 1e-9) << what;
      EXPECT_NEAR(diagonal.distance, std::sqrt(200.0), 1e-9) << what;
      EXPECT_EQ(diagonal.axis_travel, (Vector2{kInf, kInf})) << what;

      EXPECT_EQ(shape_distance(square, as_kind(kb, 10, 0, 20, 10)), Proximity::touching()) << what;
      EXPECT_EQ(shape_distance(square, as_kind(kb, 5, 2, 15, 8)), Proximity::overlapping()) << what;
      EXPECT_TRUE(shapes_intersect(square, as_kind(kb, 5, 2, 15, 8))) << what;
      EXPECT_FALSE(shapes_intersect(square, as_kind(kb, 11, 0, 20, 10))) << what;
    }
  }
}

TEST(ShapeIntersects, shared_edge_counts_only_between_two_rectangles) {
  for (Shape::Kind ka : kKinds) {
    for (Shape::Kind kb : kKinds) {
      const bool both_rectangles = ka == Shape::Kind::Rectangle && kb == Shape::Kind::Rectangle;
      EXPECT_EQ(shapes_intersect(as_kind(ka, 0, 0, 10, 10), as_kind(kb, 10, 0, 20, 10)), both_rectangles)
          << kind_name(ka) << " / " << kind_name(kb);
    }
  }
}

// A U open at the top with a square in its notch: the right arm is 3 away,
// the left arm 5, the bottom 20.
const Polygon kU =
    Polygon::make({{-20, -30}, {30, -30}, {30, 15}, {13, 15}, {13, -20}, {-5, -20}, {-5, 15}, {-20, 15}});

TEST(ShapeDistance, concave_pieces_on_both_sides_keep_the_nearest_travel_each_way) {
  ASSERT_TRUE(kU.polygon_type().is_concave());
  const Proximity p = shape_distance(rect(0, 0, 10, 10), kU);
  ASSERT_TRUE(p.is_separated()) << debug_text(p);
  EXPECT_NEAR(p.distance, 3, 1e-9);
  EXPECT_NEAR(p.offset.x, 3, 1e-9);
  EXPECT_NEAR(p.offset.y, 0, 1e-9);
  expect_just_beyond(p.axis_travel.x, 3, "x");
  EXPECT_EQ(p.axis_travel.y, kInf);
  expect_just_beyond(p.travel_plus.x, 3, "plus x");
  EXPECT_EQ(p.travel_plus.y, kInf);
  expect_just_beyond(p.travel_minus.x, -5, "minus x");
  expect_just_beyond(p.travel_minus.y, -20, "minus y");

  // Seen from the U: it moves left to meet the square, or up by 20.
  const Proximity q = shape_distance(kU, rect(0, 0, 10, 10));
  ASSERT_TRUE(q.is_separated());
  EXPECT_NEAR(q.offset.x, -3, 1e-9);
  expect_just_beyond(q.axis_travel.x, -3, "reversed x");
  expect_just_beyond(q.axis_travel.y, 20, "reversed y");
  expect_just_beyond(q.travel_plus.x, 5, "reversed plus x");
}

TEST(ShapeDistance, paths_combine_over_their_segments) {
  // An L-shaped path: along y = 0 from x = 0 to 100, then up to y = 100.
  const Path path = Path::make({{0, 0}, {100, 0}, {100, 100}}, 10, EndStyle::Butt);
  const Proximity p = shape_distance(path, rect(120, 40, 130, 60));
  ASSERT_TRUE(p.is_separated());
  EXPECT_NEAR(p.distance, 15, 1e-9);
  EXPECT_NEAR(p.offset.x, 15, 1e-9);
  expect_just_beyond(p.axis_travel.x, 15, "x");

  const PolygonF64 q = PolygonF64::from_rectangle(rect(120, 40, 130, 60));
  EXPECT_EQ(path_segment_proximity(path, q), p);
  EXPECT_EQ(path_segment_proximity(path, Shape(rect(120, 40, 130, 60))), p);
  EXPECT_EQ(poly_f64_vs_shape_distance(q, path), p.reversed());
  EXPECT_EQ(shape_distance(path, path), Proximity::overlapping());

  // The second segment crosses the box; the first does not.
  EXPECT_TRUE(shapes_intersect(path, rect(90, 50, 110, 60)));
  EXPECT_TRUE(shapes_intersect(rect(90, 50, 110, 60), path));
  EXPECT_FALSE(shapes_intersect(path, rect(10, 10, 80, 80)));
  EXPECT_TRUE(shapes_intersect(path, Path::make({{50, -50}, {50, 50}}, 2, EndStyle::Butt)));
  EXPECT_FALSE(shapes_intersect(path, Path::make({{50, 20}, {50, 50}}, 2, EndStyle::Butt)));
  EXPECT_TRUE(shapes_intersect(path, kU));
}

TEST(ShapeDistance, nothing_to_measure_gives_the_far_result) {
  const Shape dot = Path::make({{5, 5}}, 10, EndStyle::Round);
  EXPECT_EQ(shape_distance(dot, rect(0, 0, 10, 10)), Proximity::far_result());
  EXPECT_EQ(shape_distance(rect(0, 0, 10, 10), dot), Proximity::far_result());
  EXPECT_EQ(shape_distance(dot, dot), Proximity::far_result());
  EXPECT_FALSE(shapes_intersect(dot, rect(0, 0, 10, 10)));
}

TEST(ShapeDistance, round_path_segments_stop_as_not_yet_implemented) {
  const std::string expected = "not yet implemented: Round endstyle polygon generation not implemented yet";
  const Shape round = Path::make({{0, 0}, {10, 0}}, 4, EndStyle::Round);
  EXPECT_EQ(stop_message([&] { shape_distance(round, rect(0, 0, 10, 10)); }), expected);
  EXPECT_EQ(stop_message([&] { shape_distance(rect(0, 0, 10, 10), round); }), expected);
  EXPECT_EQ(stop_message([&] { shapes_intersect(round, rect(0, 0, 10, 10)); }), expected);
  EXPECT_EQ(stop_message([&] { shapes_intersect(rect(0, 0, 10, 10), round); }), expected);
}

TEST(PolyVsPolyIntersect, concave_operands_meet_only_where_their_pieces_do) {
  // An L inside the U's notch touches neither arm, though it lies inside the
  // U's hull: apart in either order, as the distance says.
  const Polygon l = Polygon::make({{1, 1}, {9, 1}, {9, 3}, {3, 3}, {3, 9}, {1, 9}});
  ASSERT_TRUE(l.polygon_type().is_concave());
  EXPECT_FALSE(poly_vs_poly_intersect(l, kU));
  EXPECT_FALSE(poly_vs_poly_intersect(kU, l));
  EXPECT_FALSE(shapes_intersect(l, kU));
  EXPECT_FALSE(shapes_intersect(kU, l));
  // An L reaching into the U's arm meets it.
  const Polygon into_arm = Polygon::make({{1, 1}, {15, 1}, {15, 3}, {3, 3}, {3, 9}, {1, 9}});
  ASSERT_TRUE(into_arm.polygon_type().is_concave());
  EXPECT_TRUE(poly_vs_poly_intersect(into_arm, kU));
  EXPECT_TRUE(shapes_intersect(kU, into_arm));
  // Measured piece by piece on both sides: apart.
  const Proximity p = poly_vs_poly_distance(l, kU);
  ASSERT_TRUE(p.is_separated());
  EXPECT_NEAR(p.distance, 4, 1e-9);
  // A convex first operand meets the pieces of the U, not its hull.
  EXPECT_FALSE(poly_vs_poly_intersect(rect(1, 1, 9, 9).to_polygon(), kU));
  EXPECT_FALSE(rect_vs_poly_intersect(rect(1, 1, 9, 9), kU));
  EXPECT_TRUE(rect_vs_poly_intersect(rect(1, 1, 9, 9), l));
  EXPECT_FALSE(rect_vs_poly_intersect(rect(100, 1, 109, 9), l));
}

}  // namespace
}  // namespace vemra
