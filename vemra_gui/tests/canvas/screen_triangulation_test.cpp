#include "viewer/canvas/screen_triangulation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vemra {
namespace {

double area2(ScreenPoint a, ScreenPoint b, ScreenPoint c) {
  return std::abs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
}

double polygon_area2(const std::vector<ScreenPoint>& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const ScreenPoint& a = p[i];
    const ScreenPoint& b = p[(i + 1) % p.size()];
    s += double(a.x) * b.y - double(b.x) * a.y;
  }
  return std::abs(s);
}

// Even-odd test, enough for the simple outlines here.
bool inside(const std::vector<ScreenPoint>& p, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) in = !in;
  }
  return in;
}

TEST(ScreenTriangulation, concave_regions_are_covered_exactly_without_painting_outside) {
  // A U whose first vertex sees across the notch: a fan from it would cover
  // the notch.
  const std::vector<std::vector<ScreenPoint>> shapes = {
      {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}},
      {{10, 30}, {0, 30}, {0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}},  // same U, other start
      {{0, 0}, {0, 30}, {10, 30}, {10, 10}, {20, 10}, {20, 30}, {30, 30}, {30, 0}},  // clockwise
      {{0, 0}, {40, 0}, {40, 40}, {0, 40}},
  };
  for (const auto& poly : shapes) {
    const auto idx = triangulate_screen_polygon(poly);
    ASSERT_EQ(idx.size() % 3, 0u);
    EXPECT_EQ(idx.size() / 3, poly.size() - 2);
    double total = 0;
    for (size_t t = 0; t < idx.size(); t += 3) {
      const ScreenPoint a = poly[idx[t]], b = poly[idx[t + 1]], c = poly[idx[t + 2]];
      total += area2(a, b, c);
      EXPECT_TRUE(inside(poly, (a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0));
    }
    EXPECT_DOUBLE_EQ(total, polygon_area2(poly));
  }
}

TEST(ScreenTriangulation, degenerate_input_gives_no_or_partial_cover_but_always_valid_indices) {
  EXPECT_TRUE(triangulate_screen_polygon(std::vector<ScreenPoint>{{0, 0}, {1, 1}}).empty());
  // Repeated and collinear points add no triangles of their own.
  const std::vector<ScreenPoint> square{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}};
  auto idx = triangulate_screen_polygon(square);
  double total = 0;
  for (size_t t = 0; t < idx.size(); t += 3) total += area2(square[idx[t]], square[idx[t + 1]], square[idx[t + 2]]);
  EXPECT_DOUBLE_EQ(total, 200.0);
  // A bow tie crosses itself: the result still indexes only given points.
  const std::vector<ScreenPoint> bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  for (uint32_t i : triangulate_screen_polygon(bow)) EXPECT_LT(i, bow.size());
}

}  // namespace
}  // namespace vemra
