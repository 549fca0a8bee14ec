#include "drc/checks/spacing_pieces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
    for (size_t i = 0; i < v.size(); ++i) twice += v[i].x * v[(i + 1) % v.size()].y - v[(i + 1) % v.size()].x * v[i].y;
    if (twice > 0.0) out.push_back(std::move(ring));
  }
  return out;
}

// The group of each of n items, named by its first member, where every pair
// (i, j) that `joins` is in one group: every pair compared, the plain way.
template <class Joins>
std::vector<size_t> groups_of(size_t n, Joins joins) {
  std::vector<size_t> group(n);
  for (size_t i = 0; i < n; ++i) group[i] = i;
  auto find = [&](size_t i) {
    while (group[i] != i) i = group[i];
    return i;
  };
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (!joins(i, j)) continue;
      const size_t ri = find(i), rj = find(j);
      group[std::max(ri, rj)] = std::min(ri, rj);
    }
  }
  for (size_t i = 0; i < n; ++i) group[i] = find(i);
  return group;
}

// The same, each set of polygons whose boxes touch (compared pair by pair)
// united on its own: one overlay run over everything may give two outer
// rings that share a stretch of edge, which are one connected piece.
std::vector<PolygonF64> outer_rings_by_touching_boxes(const std::vector<PolygonF64>& polygons) {
  const std::vector<size_t> group = groups_of(polygons.size(), [&](size_t i, size_t j) {
    const AABB a = polygons[i].aabb(), b = polygons[j].aabb();
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
  });
  std::vector<std::vector<PolygonF64>> members(polygons.size());
  for (size_t i = 0; i < polygons.size(); ++i) members[group[i]].push_back(polygons[i]);
  std::vector<PolygonF64> out;
  for (const std::vector<PolygonF64>& m : members)
    for (PolygonF64& ring : united_outer_rings(m)) out.push_back(std::move(ring));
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
    EXPECT_EQ(hulls(spacing_pieces(polygons)), hulls(outer_rings_by_touching_boxes(polygons))) << "round " << round;
  }
}

// Large groups of rectangles on a grid, where most corners lie inside a
// group's hull and the neighbour search spans several tree levels: the
// pieces of comparing every pair of rectangles (sharing an edge or area
// joins, a corner alone does not). The last rounds lie beyond 2^30, where
// the rectangles' doubled corners no longer fit the search's 32-bit boxes.
TEST(SpacingPieces, large_rectangle_groups_match_comparing_every_pair) {
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> cell(0, 150), size(1, 4);
  for (int round = 0; round < 6; ++round) {
    const double shift = round < 4 ? 0.0 : 1.5e9;
    std::vector<PolygonF64> polygons;
    std::vector<std::array<double, 4>> boxes;
    for (int i = 0; i < 2000; ++i) {
      const double x = shift + cell(rng) * 10.0, y = shift + cell(rng) * 10.0;
      boxes.push_back({x, y, x + size(rng) * 10.0, y + size(rng) * 10.0});
      polygons.push_back(rect(boxes.back()[0], boxes.back()[1], boxes.back()[2], boxes.back()[3]));
    }
    const std::vector<size_t> group = groups_of(boxes.size(), [&](size_t i, size_t j) {
      const auto& a = boxes[i];
      const auto& b = boxes[j];
      const double ox = std::min(a[2], b[2]) - std::max(a[0], b[0]), oy = std::min(a[3], b[3]) - std::max(a[1], b[1]);
      return (ox > 0 && oy >= 0) || (ox >= 0 && oy > 0);
    });
    auto find = [&](size_t i) { return group[i]; };
    std::vector<std::vector<Vector2>> corners(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      const auto& b = boxes[i];
      corners[find(i)].insert(corners[find(i)].end(), {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}});
    }
    std::vector<Hull> expected, got;
    for (const std::vector<Vector2>& c : corners)
      if (!c.empty()) expected.push_back(hull(c));
    for (const PolygonF64& p : spacing_pieces(polygons)) got.push_back(hull(p.vertices()));
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    ASSERT_GT(expected.size(), 50u);
    EXPECT_EQ(got, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace vemra
