#include <gtest/gtest.h>

#include "viewer/viewer_fixture.hpp"

namespace vemra {
namespace {

using testing::viewer_with_shapes;

constexpr LayerId kM1{1, 0};

// zoom 1, the world origin at (400, 300).
LayoutViewer unit_viewer(std::vector<CachedShape> shapes) {
  LayoutViewer viewer = viewer_with_shapes(std::move(shapes));
  viewer.viewport.zoom = 1.0;
  return viewer;
}

TEST(Snapping, vertex_within_ten_pixels_the_first_of_equals_winning) {
  const LayoutViewer viewer =
      unit_viewer({{kM1, Rectangle::make({0, 0}, {100, 100})}, {kM1, Polygon::make({{0, 0}, {20, 0}, {0, 20}})}});
  struct Case {
    ScreenPoint at;
    std::optional<Vertex> snap;
  };
  const Case cases[] = {
      {{406, 292}, Vertex{0, 0}},                                  // exactly 10 px from the shared corner
      {{389.99f, 300}, std::nullopt}, {{410, 300}, Vertex{0, 0}},  // 10 px from (0, 0) and from (20, 0): the first wins
      {{490, 200}, Vertex{100, 100}}, {{420, 295}, Vertex{20, 0}},  // the triangle's vertex, 5 px away
  };
  for (const Case& c : cases) EXPECT_EQ(viewer.snap_to_shape_vertex(c.at), c.snap) << c.at.x << "," << c.at.y;

  // Path centre-line points are vertices too.
  const LayoutViewer paths = unit_viewer({{kM1, Path::make({{50, 0}}, 10, EndStyle::Butt)}});
  EXPECT_EQ(paths.snap_to_shape_vertex({452, 300}), (Vertex{50, 0}));
}

TEST(Snapping, edge_point_within_fourteen_pixels_rounded_to_the_dbu_grid) {
  const LayoutViewer viewer = unit_viewer({{kM1, Rectangle::make({0, 0}, {100, 100})}});
  struct Case {
    ScreenPoint at;
    std::optional<Vertex> snap;
  };
  const Case cases[] = {
      {{450, 186}, Vertex{50, 100}},   // 14 px above the top edge
      {{450, 185.5f}, std::nullopt},   // 14.5 px
      {{514, 250}, Vertex{100, 50}},   // right of the right edge
      {{386, 250.5f}, Vertex{0, 50}},  // rounded to the nearest DBU
      {{450, 250}, std::nullopt},      // 50 px inside
  };
  for (const Case& c : cases) EXPECT_EQ(viewer.snap_to_shape_edge(c.at), c.snap) << c.at.x << "," << c.at.y;

  // Paths are open: a one-point path has no edge, a two-point path has no
  // closing segment back.
  const LayoutViewer paths = unit_viewer({{kM1, Path::make({{0, 0}}, 10, EndStyle::Butt)},
                                          {kM1, Path::make({{0, 0}, {100, 0}, {100, 100}}, 10, EndStyle::Butt)}});
  EXPECT_EQ(paths.snap_to_shape_edge({450, 295}), (Vertex{50, 0}));
  EXPECT_FALSE(paths.snap_to_shape_edge({450, 250}).has_value());
}

TEST(Snapping, edge_point_stays_exact_far_from_the_origin) {
  LayoutViewer viewer = viewer_with_shapes({{kM1, Rectangle::make({2000000000, 0}, {2100000000, 1000})}});
  viewer.viewport.zoom = 1e-5;
  viewer.viewport.offset = {0, 300};
  // The top edge runs at screen y 299.99 from x 20000 to 21000.
  const auto snap = viewer.snap_to_shape_edge({20500, 290});
  ASSERT_TRUE(snap.has_value());
  EXPECT_EQ(snap->y, 1000);
  EXPECT_NEAR(snap->x, 2050000000, 2000);
}

}  // namespace
}  // namespace vemra
