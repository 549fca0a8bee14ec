// The points of a snap rounding, kept for the question an edge asks of them:
// whose pixels might it pass? A k-d tree of the points, each node with the
// box of its points; a node whose pixels (the box widened by half a unit)
// lie wholly on one side of the edge's line, or outside the edge's box, is
// passed over. A long slanted edge thus looks at the nodes along it, not at
// every point of its x range. Only for geo/clipper_bridge/*.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <polyclipping/clipper.hpp>
#include <utility>
#include <vector>

namespace vemra::clipper_bridge {

class PixelTree {
 public:
  // Any points, any order; repeats are kept (each visited once).
  explicit PixelTree(std::vector<ClipperLib::IntPoint> points) : points_(std::move(points)) {
    if (points_.empty()) return;
    // Built with an explicit stack: a node holds [begin, end) of points_.
    struct Pending {
      uint32_t node, begin, end;
    };
    nodes_.push_back({});
    std::vector<Pending> stack = {{0, 0, static_cast<uint32_t>(points_.size())}};
    while (!stack.empty()) {
      const Pending p = stack.back();
      stack.pop_back();
      Node& n = nodes_[p.node];
      n.begin = p.begin, n.end = p.end;
      n.x0 = n.x1 = points_[p.begin].X, n.y0 = n.y1 = points_[p.begin].Y;
      for (uint32_t k = p.begin + 1; k < p.end; ++k) {
        n.x0 = std::min(n.x0, points_[k].X), n.x1 = std::max(n.x1, points_[k].X);
        n.y0 = std::min(n.y0, points_[k].Y), n.y1 = std::max(n.y1, points_[k].Y);
      }
      if (p.end - p.begin <= kLeaf) continue;
      // Halved across the box's longer side.
      const bool by_x = static_cast<__int128>(n.x1) - n.x0 >= static_cast<__int128>(n.y1) - n.y0;
      const uint32_t mid = p.begin + (p.end - p.begin) / 2;
      std::nth_element(points_.begin() + p.begin, points_.begin() + mid, points_.begin() + p.end,
                       [by_x](const ClipperLib::IntPoint& u, const ClipperLib::IntPoint& v) {
                         return by_x ? (u.X != v.X ? u.X < v.X : u.Y < v.Y) : (u.Y != v.Y ? u.Y < v.Y : u.X < v.X);
                       });
      const auto first = static_cast<uint32_t>(nodes_.size());
      n.children = first;
      nodes_.emplace_back();
      nodes_.emplace_back();
      stack.push_back({first, p.begin, mid});
      stack.push_back({first + 1, mid, p.end});
    }
  }

  // Calls visit(point) for each point whose closed pixel (the unit square
  // centred on it) segment ab may meet: every one that it does meet, and
  // some that it does not. Exact for coordinates within ±2^60.
  template <class Visit>
  void for_each_near(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, Visit&& visit) {
    if (nodes_.empty()) return;
    // Doubled, so that the pixels' sides are integers.
    const __int128 ax = 2 * static_cast<__int128>(a.X), ay = 2 * static_cast<__int128>(a.Y);
    const __int128 bx = 2 * static_cast<__int128>(b.X), by = 2 * static_cast<__int128>(b.Y);
    const __int128 sx0 = std::min(ax, bx), sx1 = std::max(ax, bx), sy0 = std::min(ay, by), sy1 = std::max(ay, by);
    auto may_meet = [&](const Node& n) {
      const __int128 x0 = 2 * static_cast<__int128>(n.x0) - 1, x1 = 2 * static_cast<__int128>(n.x1) + 1;
      const __int128 y0 = 2 * static_cast<__int128>(n.y0) - 1, y1 = 2 * static_cast<__int128>(n.y1) + 1;
      if (sx1 < x0 || sx0 > x1 || sy1 < y0 || sy0 > y1) return false;
      int sides = 0;
      for (const __int128 x : {x0, x1})
        for (const __int128 y : {y0, y1}) {
          const __int128 c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
          sides |= c > 0 ? 1 : c < 0 ? 2 : 3;
        }
      return sides == 3;
    };
    std::vector<uint32_t>& stack = stack_;
    stack.assign(1, 0);
    while (!stack.empty()) {
      const Node& n = nodes_[stack.back()];
      stack.pop_back();
      if (!may_meet(n)) continue;
      if (n.children == 0) {
        for (uint32_t k = n.begin; k < n.end; ++k) visit(points_[k]);
        continue;
      }
      stack.push_back(n.children);
      stack.push_back(n.children + 1);
    }
  }

 private:
  static constexpr uint32_t kLeaf = 8;

  struct Node {
    ClipperLib::cInt x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the box of its points
    uint32_t begin = 0, end = 0;
    uint32_t children = 0;  // the first of two; 0 for a leaf
  };

  std::vector<ClipperLib::IntPoint> points_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> stack_;  // reused from one question to the next
};

}  // namespace vemra::clipper_bridge
