// Winding numbers of rectilinear contour sets cell by cell, for tests that
// compare overlay results with the region their input encloses.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <polyclipping/clipper.hpp>
#include <vector>

namespace vemra::test {

// The sorted distinct x and y coordinates of the contour sets: the grid.
struct Grid {
  std::vector<int64_t> xs, ys;
};

inline Grid grid_of(std::initializer_list<const std::vector<ClipperLib::Path>*> sets) {
  Grid g;
  for (const std::vector<ClipperLib::Path>* set : sets)
    for (const ClipperLib::Path& p : *set)
      for (const ClipperLib::IntPoint& q : p) g.xs.push_back(q.X), g.ys.push_back(q.Y);
  for (auto* v : {&g.xs, &g.ys}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  return g;
}

// The winding number of the contours in every cell of the grid spanned by
// xs and ys (all edges horizontal or vertical), row by row: equal for contour
// sets that cover the same region with the same multiplicity, however they
// are cut into contours.
inline std::vector<int> winding_grid(const std::vector<ClipperLib::Path>& paths, const std::vector<int64_t>& xs,
                                     const std::vector<int64_t>& ys) {
  auto at = [](const std::vector<int64_t>& v, int64_t c) {
    return static_cast<size_t>(std::lower_bound(v.begin(), v.end(), c) - v.begin());
  };
  const size_t w = xs.size(), h = ys.size();
  std::vector<int> grid(w * h, 0);
  for (const ClipperLib::Path& p : paths) {
    for (size_t i = 0; i < p.size(); ++i) {
      const ClipperLib::IntPoint& a = p[i];
      const ClipperLib::IntPoint& b = p[(i + 1) % p.size()];
      if (a.X != b.X) continue;
      // An upward edge has the region on its left: cells to its left gain.
      const int d = b.Y > a.Y ? -1 : 1;
      const size_t x = at(xs, a.X);
      for (size_t y = at(ys, std::min(a.Y, b.Y)); y < at(ys, std::max(a.Y, b.Y)); ++y) grid[y * w + x] += d;
    }
  }
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 1; x < w; ++x) grid[y * w + x] += grid[y * w + x - 1];
  return grid;
}

// `got` must wind 1 wherever `input` winds non-zero and 0 elsewhere, cell by
// cell over the grid spanned by both sets' coordinates.
inline ::testing::AssertionResult covers_non_zero_region(const std::vector<ClipperLib::Path>& got,
                                                         const std::vector<ClipperLib::Path>& input) {
  const Grid grid = grid_of({&got, &input});
  const std::vector<int64_t>& xs = grid.xs;
  const std::vector<int64_t>& ys = grid.ys;
  std::vector<int> g = winding_grid(got, xs, ys), w = winding_grid(input, xs, ys);
  for (size_t c = 0; c < g.size(); ++c)
    if (g[c] != (w[c] != 0 ? 1 : 0))
      return ::testing::AssertionFailure() << "winding " << g[c] << " where the input winds " << w[c] << ", at cell ("
                                           << xs[c % xs.size()] << ", " << ys[c / xs.size()] << ")";
  return ::testing::AssertionSuccess();
}

inline int64_t doubled_area(const ClipperLib::Path& p) {
  int64_t a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const ClipperLib::IntPoint& u = p[i];
    const ClipperLib::IntPoint& w = p[(i + 1) % p.size()];
    a += u.X * w.Y - w.X * u.Y;
  }
  return a;
}

// Each outer (counter-clockwise) contour with the holes that follow it winds
// 0 or 1 on its own over the grid: holes are listed after the contour that
// holds them, and no hole comes first.
inline ::testing::AssertionResult holes_follow_their_outer_contour(const std::vector<ClipperLib::Path>& got,
                                                                   const Grid& grid) {
  for (size_t k = 0; k < got.size();) {
    if (doubled_area(got[k]) < 0) return ::testing::AssertionFailure() << "hole " << k << " before any outer contour";
    size_t end = k + 1;
    while (end < got.size() && doubled_area(got[end]) < 0) ++end;
    const std::vector<ClipperLib::Path> region(got.begin() + static_cast<std::ptrdiff_t>(k),
                                               got.begin() + static_cast<std::ptrdiff_t>(end));
    for (int w : winding_grid(region, grid.xs, grid.ys))
      if (w != 0 && w != 1) return ::testing::AssertionFailure() << "contour " << k << " with its holes winds " << w;
    k = end;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vemra::test
