#include "drc/checks/spacing_pieces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "geo/boolean.hpp"

namespace vemra {
namespace {

using Hull = std::vector<std::pair<double, double>>;

// Counter-clockwise hull of a vertex list, started at its smallest point: a
// canonical form that both ways of finding pieces must agree on.
Hull hull(const std::vector<Vector2>& v) {
  std::vector<std::pair<double, double>> p;
  for (const Vector2& q : v) p.emplace_back(q.x, q.y);
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end()), p.end());
  auto turn = [](auto o, auto a, auto b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  Hull h;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t base = h.size();
    for (const auto& q : p) {
      while (h.size() >= base + 2 && turn(h[h.size() - 2], h.back(), q) <= 0) h.pop_back();
      h.push_back(q);
    }
    h.pop_back();
    std::reverse(p.begin(), p.end());
  }
  return h;
}

std::vector<Hull> hulls(const std::vector<PolygonF64>& pieces) {
  std::vector<Hull> out;
  for (const PolygonF64& p : pieces) out.push_back(hull(p.vertices()));
  std::sort(out.begin(), out.end());
  return out;
}

// The plain way: the union's outer rings.
std::vector<PolygonF64> united_outer_rings(const std::vector<PolygonF64>& polygons) {
  std::vector<PolygonF64> out;
  for (PolygonF64& ring : run_f64(contours_f64(polygons), {}, BooleanRule::SubjectUnion)) {
    double twice = 0.0;
    const auto& v = ring.vertices();
    for (size_t i = 0; i < v.size(); ++i)
      twice += v[i].x * v[(i + 1) % v.size()].y - v[(i + 1) % v.size()].x * v[i].y;
    if (twice > 0.0) out.push_back(std::move(ring));
  }
  return out;
}

PolygonF64 rect(double x0, double y0, double x1, double y1) {
  return PolygonF64::make({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

TEST(SpacingPieces, shared_edges_join_and_shared_corners_do_not) {
  // Two squares sharing an edge are one piece; a third meeting them at a
  // corner only is another; a clockwise rectangle counts the same.
  const std::vector<PolygonF64> polygons = {rect(0, 0, 10, 10), rect(10, 0, 20, 10),
                                            PolygonF64::make({{20, 10}, {20, 20}, {30, 20}, {30, 10}})};
  const std::vector<Hull> expected = {{{0, 0}, {20, 0}, {20, 10}, {0, 10}}, {{20, 10}, {30, 10}, {30, 20}, {20, 20}}};
  EXPECT_EQ(hulls(spacing_pieces(polygons)), expected);
  EXPECT_EQ(hulls(united_outer_rings(polygons)), expected);
}

TEST(SpacingPieces, a_frame_is_one_piece_and_an_island_in_its_hole_another) {
  const std::vector<PolygonF64> polygons = {rect(0, 0, 100, 10), rect(0, 90, 100, 100), rect(0, 0, 10, 100),
                                            rect(90, 0, 100, 100), rect(40, 40, 60, 60)};
  const std::vector<Hull> expected = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                      {{40, 40}, {60, 40}, {60, 60}, {40, 60}}};
  EXPECT_EQ(hulls(spacing_pieces(polygons)), expected);
}

// Random rectangles on a coarse grid (many shared edges, corners and
// overlaps), half-unit path segments and a few triangles: the same hulls as
// the outer rings of the union.
TEST(SpacingPieces, same_hulls_as_the_union_on_random_layouts) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> cell(0, 30), size(1, 4), coin(0, 9);
  for (int round = 0; round < 20; ++round) {
    std::vector<PolygonF64> polygons;
    for (int i = 0; i < 120; ++i) {
      const double x = cell(rng) * 10.0, y = cell(rng) * 10.0;
      const int kind = coin(rng);
      if (kind == 0) {
        polygons.push_back(PolygonF64::make({{x, y}, {x + 25, y}, {x, y + 15}}));
      } else if (kind == 1) {
        polygons.push_back(rect(x - 2.5, y, x + 2.5, y + size(rng) * 10.0));  // a 5-wide path segment
      } else {
        polygons.push_back(rect(x, y, x + size(rng) * 10.0, y + size(rng) * 10.0));
      }
    }
    EXPECT_EQ(hulls(spacing_pieces(polygons)), hulls(united_outer_rings(polygons))) << "round " << round;
  }
}

}  // namespace
}  // namespace vemra
