#include "geo/keyhole.hpp"

#include <gtest/gtest.h>

#include <random>

#include "geo/containment.hpp"
#include "geo/polygon.hpp"
#include "geo/rings.hpp"

namespace vemra {
namespace {

using Ring = std::vector<Vertex>;

Ring ccw_box(int x0, int y0, int x1, int y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
Ring cw_box(int x0, int y0, int x1, int y1) {
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

std::vector<Vector2> floats(const Ring& r) {
  std::vector<Vector2> out;
  for (const Vertex& v : r) out.push_back({double(v.x), double(v.y)});
  return out;
}

double triangle_area_sum(const Polygon& p) {
  if (!p.polygon_type().is_concave())
    return test::signed_area(std::vector<Vertex>(p.vertices().begin(), p.vertices().end()));
  double sum = 0.0;
  for (const Polygon& t : p.polygon_type().pieces)
    sum += test::signed_area(std::vector<Vertex>(t.vertices().begin(), t.vertices().end()));
  return sum;
}

// The joined ring encloses the outer minus the holes: its area is theirs, its
// triangles add up to it without a failed triangulation, and the holes'
// centres are outside while points between them are inside.
// A cut adds both its end points once more, unless the hole touches the outer
// ring at a shared vertex (`shared_points`), which is passed through twice.
void expect_keyholed(const Ring& outer, const std::vector<Ring>& holes, const std::vector<Vector2>& inside,
                     const std::vector<Vector2>& outside, size_t shared_points = 0) {
  double want = test::signed_area(outer);
  for (const Ring& h : holes) want += test::signed_area(h);
  Ring joined = join_holes(outer, holes);
  size_t expected_size = outer.size();
  for (const Ring& h : holes) expected_size += h.size() + 2;
  EXPECT_EQ(joined.size(), expected_size - 2 * shared_points);
  EXPECT_DOUBLE_EQ(test::signed_area(joined), want);
  testing::internal::CaptureStderr();
  Polygon p = Polygon::make(joined);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_DOUBLE_EQ(triangle_area_sum(p), want);
  const std::vector<Vector2> ring = floats(joined);
  for (const Vector2& q : inside) EXPECT_TRUE(point_in_polygon(ring, q.x, q.y, 0.0)) << q.x << "," << q.y;
  for (const Vector2& q : outside) EXPECT_FALSE(point_in_polygon(ring, q.x, q.y, 0.0)) << q.x << "," << q.y;
}

TEST(JoinHoles, square_ring_becomes_one_keyholed_ring_with_an_empty_hole) {
  expect_keyholed(ccw_box(0, 0, 100, 100), {cw_box(40, 40, 60, 60)}, {{20, 50}, {80, 50}, {50, 90}},
                  {{50, 50}, {45, 55}, {150, 50}});
  EXPECT_EQ(join_holes(ccw_box(0, 0, 10, 10), {}), ccw_box(0, 0, 10, 10));
}

TEST(JoinHoles, cut_goes_round_an_outer_corner_that_hides_the_nearest_vertex) {
  // A U shape whose nearest vertex to the hole lies across the notch.
  const Ring u{{0, 0}, {100, 0}, {100, 100}, {70, 100}, {70, 30}, {60, 30}, {60, 100}, {0, 100}};
  expect_keyholed(u, {cw_box(72, 40, 90, 50)}, {{95, 45}, {65, 10}}, {{80, 45}, {65, 60}});
}

TEST(JoinHoles, several_holes_including_holes_that_hide_each_other) {
  expect_keyholed(ccw_box(0, 0, 200, 100),
                  {cw_box(10, 40, 30, 60), cw_box(50, 40, 70, 60), cw_box(90, 40, 110, 60), cw_box(130, 45, 190, 55)},
                  {{40, 50}, {80, 50}, {120, 50}, {195, 50}}, {{20, 50}, {60, 50}, {100, 50}, {160, 50}});
}

TEST(JoinHoles, hole_touching_the_outer_ring_at_a_point) {
  const Ring outer = ccw_box(0, 0, 100, 100);
  const Ring hole{{100, 50}, {80, 40}, {80, 60}};  // clockwise, tip on the right side
  expect_keyholed(outer, {hole}, {{50, 50}, {90, 30}}, {{85, 50}});
}

TEST(JoinHoles, hole_sharing_a_vertex_with_the_outer_ring) {
  const Ring hole{{100, 100}, {95, 80}, {80, 95}};  // clockwise, tip on the outer corner
  expect_keyholed(ccw_box(0, 0, 100, 100), {hole}, {{50, 50}, {99, 90}}, {{92, 92}}, 1);
}

TEST(JoinHoles, random_grids_of_holes_triangulate_to_their_area) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int cells = 2 + int(rng() % 5);
    Ring outer = ccw_box(0, 0, cells * 20, cells * 20);
    std::vector<Ring> holes;
    std::vector<Vector2> outside;
    for (int i = 0; i < cells; ++i)
      for (int j = 0; j < cells; ++j) {
        if (rng() % 3 == 0) continue;
        const int x0 = i * 20 + 2 + int(rng() % 5), y0 = j * 20 + 2 + int(rng() % 5);
        const int x1 = x0 + 3 + int(rng() % 8), y1 = y0 + 3 + int(rng() % 8);
        if (rng() % 2) {
          holes.push_back(cw_box(x0, y0, x1, y1));
        } else {  // a clockwise triangle
          holes.push_back({{x0, y0}, {x0, y1}, {x1, y0}});
        }
        outside.push_back({x0 + 0.5, y0 + 0.5});
      }
    expect_keyholed(outer, holes, {{0.5, 0.5}}, outside);
  }
}

}  // namespace
}  // namespace vemra
