#include "geo/boundary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/stop.hpp"
#include "geo/boolean_error.hpp"
#include "geo/printers.hpp"
#include "geo/rings.hpp"

namespace vemra {
namespace {

using test::same_ring;
using test::signed_area;
using test::square;
using VList = std::vector<Vertex>;

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return Shape(Rectangle::make({x0, y0}, {x1, y1})); }

Boundary boundary_of(std::vector<Shape> shapes) {
  Boundary b;
  for (Shape& s : shapes) b.push(std::move(s));
  return b;
}

bool is_rect(const Shape& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return s.is_rectangle() && s.rectangle().lower_left == Vertex{x0, y0} && s.rectangle().upper_right == Vertex{x1, y1};
}

TEST(BoundaryPush, widens_the_box_and_appends_without_merging) {
  Boundary b;
  b.push(rect(0, 0, 10, 10));
  ASSERT_EQ(b.shapes.size(), 1u);
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {10, 10}}));
  b.push(rect(5, 5, 20, 12));
  EXPECT_EQ(b.shapes.size(), 2u);
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {20, 12}}));
}

TEST(BoundaryCompact, empty_boundary_gets_the_empty_box) {
  Boundary b;
  b.aabb = AABB{{0, 0}, {5, 5}};
  b.compact();
  EXPECT_TRUE(b.shapes.empty());
  EXPECT_EQ(b.aabb, AABB::EMPTY);
}

TEST(BoundaryCompact, isolated_members_and_paths_stay_as_they_are) {
  Path path = Path::make({{-5, 5}, {25, 5}}, 2, EndStyle::Butt);
  Boundary b = boundary_of({rect(0, 0, 10, 10), Shape(path), rect(50, 50, 60, 60)});
  b.aabb = AABB{{-1000, -1000}, {1000, 1000}};
  b.compact();
  ASSERT_EQ(b.shapes.size(), 3u);
  EXPECT_TRUE(is_rect(b.shapes[0], 0, 0, 10, 10));
  EXPECT_TRUE(b.shapes[1].is_path());
  EXPECT_EQ(b.shapes[1].path().vertices(), path.vertices());
  EXPECT_TRUE(is_rect(b.shapes[2], 50, 50, 60, 60));
  EXPECT_EQ(b.aabb, (AABB{{-6, 0}, {60, 60}}));
}

TEST(BoundaryCompact, edge_sharing_rectangles_become_one_polygon) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(10, 0, 20, 10)});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 1u);
  ASSERT_TRUE(b.shapes[0].is_polygon());
  EXPECT_TRUE(same_ring(b.shapes[0].polygon().vertices(), square(0, 0, 20, 10)))
      << test::ring_text(b.shapes[0].polygon().vertices());
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {20, 10}}));
}

TEST(BoundaryCompact, untouched_members_come_first_then_the_united_clusters) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(100, 100, 110, 110), rect(5, 5, 15, 15)});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  EXPECT_TRUE(is_rect(b.shapes[0], 100, 100, 110, 110));
  ASSERT_TRUE(b.shapes[1].is_polygon());
  EXPECT_DOUBLE_EQ(signed_area(b.shapes[1].polygon().vertices()), 175.0);
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {110, 110}}));
}

TEST(BoundaryCompact, chains_and_separate_clusters_are_united_each_on_their_own) {
  // Cluster one: a chain (0..10), (10..20), (20..30) listed out of order;
  // cluster two: two squares far away; interleaved.
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(500, 0, 510, 10), rect(20, 0, 30, 10), rect(505, 5, 515, 15),
                            rect(10, 0, 20, 10)});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  std::vector<double> areas;
  for (const Shape& s : b.shapes) {
    ASSERT_TRUE(s.is_polygon());
    areas.push_back(signed_area(s.polygon().vertices()));
  }
  std::sort(areas.begin(), areas.end());
  EXPECT_EQ(areas, (std::vector<double>{175.0, 300.0}));
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {515, 15}}));
}

TEST(BoundaryCompact, closed_frame_gives_counter_clockwise_outer_and_clockwise_hole) {
  Boundary b = boundary_of({rect(0, 0, 30, 10), rect(0, 20, 30, 30), rect(0, 10, 10, 20), rect(20, 10, 30, 20)});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  ASSERT_TRUE(b.shapes[0].is_polygon());
  ASSERT_TRUE(b.shapes[1].is_polygon());
  VList hole = square(10, 10, 20, 20);
  std::reverse(hole.begin(), hole.end());
  EXPECT_TRUE(same_ring(b.shapes[0].polygon().vertices(), square(0, 0, 30, 30)))
      << test::ring_text(b.shapes[0].polygon().vertices());
  EXPECT_TRUE(same_ring(b.shapes[1].polygon().vertices(), hole)) << test::ring_text(b.shapes[1].polygon().vertices());
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {30, 30}}));
}

TEST(BoundaryCompact, path_crossing_a_rectangle_is_not_merged) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), Shape(Path::make({{-5, 5}, {15, 5}}, 2, EndStyle::Butt))});
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  EXPECT_TRUE(is_rect(b.shapes[0], 0, 0, 10, 10));
  EXPECT_TRUE(b.shapes[1].is_path());
}

TEST(BoundaryCompact, mirrored_rectangle_cancels_its_twin) {
  Boundary b = boundary_of({rect(10, 0, 0, 10), rect(0, 0, 10, 10)});
  b.compact();
  EXPECT_TRUE(b.shapes.empty());
  EXPECT_EQ(b.aabb, AABB::EMPTY);
}

TEST(BoundaryCompact, degenerate_polygon_stops_and_leaves_the_boundary_untouched) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), rect(40, 40, 50, 50), Shape(Polygon::make({{5, 5}, {20, 20}}))});
  const Boundary before = b;
  try {
    b.compact();
    FAIL() << "compact returned";
  } catch (const InternalStop& s) {
    BooleanError e = BooleanError::degenerate_polygon(0, 2);
    EXPECT_NE(s.message().find(display_text(e)), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(help_text(e)), std::string::npos) << s.message();
  }
  ASSERT_EQ(b.shapes.size(), before.shapes.size());
  EXPECT_TRUE(is_rect(b.shapes[0], 0, 0, 10, 10));
  EXPECT_TRUE(is_rect(b.shapes[1], 40, 40, 50, 50));
  ASSERT_TRUE(b.shapes[2].is_polygon());
  EXPECT_EQ(b.shapes[2].polygon().vertices(), (VList{{5, 5}, {20, 20}}));
  EXPECT_EQ(b.aabb, before.aabb);
}

TEST(BoundaryCompact, degenerate_polygon_alone_in_its_box_does_not_stop) {
  Boundary b = boundary_of({rect(0, 0, 10, 10), Shape(Polygon::make({{50, 50}, {60, 60}})), Shape(Polygon::make({}))});
  b.compact();
  EXPECT_EQ(b.shapes.size(), 3u);
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {60, 60}}));
}

TEST(BoundaryMerge, appends_copies_and_compacts) {
  Boundary a = boundary_of({rect(0, 0, 10, 10)});
  Boundary other = boundary_of({rect(10, 0, 20, 10), rect(100, 0, 110, 10)});
  a.merge(other);
  EXPECT_EQ(other.shapes.size(), 2u);
  ASSERT_EQ(a.shapes.size(), 2u);
  EXPECT_TRUE(is_rect(a.shapes[0], 100, 0, 110, 10));
  EXPECT_TRUE(same_ring(a.shapes[1].polygon().vertices(), square(0, 0, 20, 10)));
  EXPECT_EQ(a.aabb, (AABB{{0, 0}, {110, 10}}));

  // Merging a boundary into itself doubles every member before uniting.
  Boundary self = boundary_of({rect(0, 0, 10, 10)});
  self.merge(self);
  ASSERT_EQ(self.shapes.size(), 1u);
  EXPECT_TRUE(same_ring(self.shapes[0].polygon().vertices(), square(0, 0, 10, 10)));
}

}  // namespace
}  // namespace vemra
