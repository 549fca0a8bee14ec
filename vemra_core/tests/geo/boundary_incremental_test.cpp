// Compaction after an earlier one only works on the members appended since;
// it must leave the same region as compacting everything again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/box_grid.hpp"

namespace vemra {
namespace {

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Shape(Rectangle::make({x0, y0}, {x1, y1}));
}

// Winding number of the members (paths left out) in every cell of the grid
// spanned by their coordinates; all edges must be horizontal or vertical.
struct Winding {
  std::vector<int32_t> xs, ys;
  std::vector<int> cells;
};

Winding winding(const std::vector<Shape>& members, std::vector<int32_t> xs, std::vector<int32_t> ys) {
  auto at = [](const std::vector<int32_t>& v, int32_t c) {
    return static_cast<size_t>(std::lower_bound(v.begin(), v.end(), c) - v.begin());
  };
  Winding w{xs, ys, std::vector<int>(xs.size() * ys.size(), 0)};
  for (const Shape& s : members) {
    if (s.is_path()) continue;
    const Polygon p = s.to_polygon();
    const auto& v = p.vertices();
    for (size_t i = 0; i < v.size(); ++i) {
      const Vertex& a = v[i];
      const Vertex& b = v[(i + 1) % v.size()];
      if (a.x != b.x) continue;
      const int d = b.y > a.y ? -1 : 1;  // an upward edge adds to the cells on its left
      for (size_t y = at(ys, std::min(a.y, b.y)); y < at(ys, std::max(a.y, b.y)); ++y)
        w.cells[y * xs.size() + at(xs, a.x)] += d;
    }
  }
  for (size_t y = 0; y < ys.size(); ++y)
    for (size_t x = 1; x < xs.size(); ++x) w.cells[y * xs.size() + x] += w.cells[y * xs.size() + x - 1];
  return w;
}

// Same winding everywhere and the same paths.
::testing::AssertionResult same_region(const Boundary& got, const Boundary& want) {
  std::vector<int32_t> xs, ys;
  for (const Boundary* b : {&got, &want})
    for (const Shape& s : b->shapes) {
      if (s.is_path()) continue;
      const Polygon p = s.to_polygon();
      for (const Vertex& v : p.vertices()) xs.push_back(v.x), ys.push_back(v.y);
    }
  for (auto* v : {&xs, &ys}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  const Winding g = winding(got.shapes, xs, ys), w = winding(want.shapes, xs, ys);
  for (size_t c = 0; c < g.cells.size(); ++c)
    if (g.cells[c] != w.cells[c])
      return ::testing::AssertionFailure()
             << "winding " << g.cells[c] << " where a full compaction winds " << w.cells[c] << ", at cell ("
             << xs[c % xs.size()] << ", " << ys[c / xs.size()] << ")";
  auto paths = [](const Boundary& b) {
    std::vector<std::vector<Vertex>> out;
    for (const Shape& s : b.shapes)
      if (s.is_path()) out.emplace_back(s.path().vertices().begin(), s.path().vertices().end());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const Vertex& p, const Vertex& q) {
        return p.x != q.x ? p.x < q.x : p.y < q.y;
      });
    });
    return out;
  };
  if (paths(got) != paths(want)) return ::testing::AssertionFailure() << "the paths differ";
  if (got.aabb != want.aabb) return ::testing::AssertionFailure() << "the boxes differ";
  return ::testing::AssertionSuccess();
}

// Rectangles, L-shaped polygons and the odd path, on a small field so that
// most touch; with `clockwise_too`, also rectangles given with mirrored
// corners and L shapes listed clockwise.
Shape random_member(std::mt19937& rng, bool clockwise_too) {
  std::uniform_int_distribution<int> kind(0, 19), at(0, 60), size(1, 9);
  const int k = kind(rng);
  const int32_t x = at(rng), y = at(rng), w = size(rng), h = size(rng);
  if (k == 0) return Shape(Path::make({{x, y}, {x + w, y}}, 2, EndStyle::Butt));
  if (k == 1 && clockwise_too) return rect(x + w, y, x, y + h);
  if (k <= 6) {
    const int32_t a = std::max(1, w / 2), b = std::max(1, h / 2);
    std::vector<Vertex> l{{x, y}, {x + w, y}, {x + w, y + b}, {x + a, y + b}, {x + a, y + h}, {x, y + h}};
    if (k == 2 && clockwise_too) std::reverse(l.begin(), l.end());
    return Shape(Polygon::make(std::move(l)));
  }
  return rect(x, y, x + w, y + h);
}

bool turns_clockwise(const Shape& s) {
  if (s.is_path()) return false;
  const Polygon p = s.to_polygon();
  std::vector<Vertex> v(p.vertices().begin(), p.vertices().end());
  int64_t twice = 0;
  for (size_t i = 0; i < v.size(); ++i)
    twice += int64_t{v[i].x} * v[(i + 1) % v.size()].y - int64_t{v[(i + 1) % v.size()].x} * v[i].y;
  return twice < 0;
}

bool same_members(const Boundary& a, const Boundary& b) {
  if (a.shapes.size() != b.shapes.size() || a.aabb != b.aabb) return false;
  for (size_t k = 0; k < a.shapes.size(); ++k) {
    if (a.shapes[k].kind() != b.shapes[k].kind() || a.shapes[k].aabb() != b.shapes[k].aabb()) return false;
    if (!a.shapes[k].is_path() && !(a.shapes[k].to_polygon() == b.shapes[k].to_polygon())) return false;
  }
  return true;
}

TEST(BoundaryIncrementalCompaction, equals_a_full_compaction_on_random_sequences) {
  std::mt19937 rng(1812);
  std::uniform_int_distribution<int> length(1, 90), batch(1, 4), how(0, 9);
  int incremental_steps = 0, clockwise_steps = 0;
  for (int round = 0; round < 400; ++round) {
    // A member turning clockwise counts with its sign until some compaction
    // puts it in a cluster, and which one does depends on how earlier
    // compactions cut the region into members: such a member makes the
    // compaction a full one, and the round ends there.
    const bool clockwise_too = round % 2 == 1;
    Boundary incremental;  // compacted as the members arrive
    Boundary stepwise;     // the same, but every compaction a full one
    Boundary once;         // everything, compacted once at the end
    const int n = length(rng);
    bool clockwise_seen = false;
    for (int i = 0; i < n && !clockwise_seen;) {
      const int m = batch(rng);
      const bool by_merge = how(rng) == 0;
      Boundary before = incremental;
      Boundary other;
      for (int k = 0; k < m && i < n; ++k, ++i) {
        const Shape s = random_member(rng, clockwise_too);
        clockwise_seen = clockwise_seen || turns_clockwise(s);
        once.push(s);
        stepwise.push(s);
        before.push(s);
        if (by_merge) {
          other.push(s);
        } else {
          incremental.push(s);
        }
      }
      if (by_merge) {
        incremental.merge(other);
      } else {
        incremental.compact();
      }
      if (clockwise_seen) {
        before.forget_compaction();
        before.compact();
        ASSERT_TRUE(same_members(incremental, before)) << "round " << round << " after " << i << " members";
        ++clockwise_steps;
        break;
      }
      stepwise.forget_compaction();
      stepwise.compact();
      if (how(rng) == 1) incremental = Boundary(incremental);  // copies keep compacting incrementally
      ASSERT_TRUE(same_region(incremental, stepwise)) << "round " << round << " after " << i << " members";
      ++incremental_steps;
    }
    if (clockwise_seen) continue;
    once.compact();
    ASSERT_TRUE(same_region(incremental, once)) << "round " << round;
  }
  EXPECT_GT(incremental_steps, 3000);
  EXPECT_GT(clockwise_steps, 100);
}

TEST(BoundaryIncrementalCompaction, members_away_from_the_new_shape_stay_as_they_are) {
  Boundary b;
  b.push(rect(0, 0, 10, 10));
  b.push(rect(10, 0, 20, 10));
  b.push(rect(100, 100, 110, 110));
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  const std::vector<Shape> before = b.shapes;
  b.push(rect(200, 0, 210, 10));
  b.compact();
  ASSERT_EQ(b.shapes.size(), 3u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(b.shapes[k].kind(), before[k].kind());
    EXPECT_EQ(b.shapes[k].to_polygon(), before[k].to_polygon());
  }
  EXPECT_TRUE(b.shapes[2].is_rectangle());
  EXPECT_EQ(b.aabb, (AABB{{0, 0}, {210, 110}}));
  // A shape bridging two members unites the three; the far one stays.
  b.push(rect(15, 5, 205, 6));
  b.compact();
  ASSERT_EQ(b.shapes.size(), 2u);
  EXPECT_TRUE(b.shapes[0].is_rectangle());
  EXPECT_EQ(b.shapes[0].aabb(), (AABB{{100, 100}, {110, 110}}));
}

TEST(BoundaryIncrementalCompaction, the_cluster_box_takes_in_what_it_reaches_as_a_full_compaction_does) {
  // The new shape touches only the first box, but their joint box reaches the
  // second: a full compaction unites all three (the second box comes back as
  // a polygon of its own), and so does the incremental one.
  std::vector<Shape> members{rect(0, 0, 10, 10), rect(11, 10, 20, 20), rect(10, 0, 12, 5)};
  Boundary incremental;
  incremental.push(members[0]);
  incremental.push(members[1]);
  incremental.compact();
  incremental.push(members[2]);
  incremental.compact();
  Boundary full;
  for (const Shape& s : members) full.push(s);
  full.compact();
  ASSERT_EQ(full.shapes.size(), 2u);
  EXPECT_TRUE(full.shapes[0].is_polygon() && full.shapes[1].is_polygon());
  EXPECT_TRUE(same_members(incremental, full));
}

TEST(BoundaryIncrementalCompaction, a_degenerate_new_polygon_stops_as_a_full_compaction_does) {
  Boundary b;
  b.push(rect(0, 0, 10, 10));
  b.compact();
  b.push(Shape(Polygon::make({{5, 5}, {20, 20}})));
  const std::vector<Shape> before = b.shapes;
  EXPECT_ANY_THROW(b.compact());
  ASSERT_EQ(b.shapes.size(), before.size());
  EXPECT_EQ(b.shapes[1].polygon().vertices().size(), 2u);
}

// The grid against a plain scan over the same boxes, through inserts,
// removals and renumbering, with boxes from a point to the whole plane.
TEST(BoxGrid, reports_exactly_the_boxes_a_plain_scan_finds) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> op(0, 9), id(0, 199), coarse(0, 3);
  std::uniform_int_distribution<int32_t> coord(-1000, 1000);
  auto random_box = [&] {
    const int scale = coarse(rng);
    int32_t x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    if (scale == 0) return AABB{{x0, y0}, {x1, y1}};  // possibly inverted
    if (scale == 1) return AABB{{INT32_MIN, y0 < y1 ? y0 : y1}, {INT32_MAX, y0 < y1 ? y1 : y0}};
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (scale == 2) return AABB{{x0, y0}, {x0 + (x1 - x0) / 50, y0 + (y1 - y0) / 50}};
    return AABB{{x0, y0}, {x1, y1}};
  };
  BoxGrid grid;
  std::vector<std::optional<AABB>> plain(400);
  for (int step = 0; step < 20000; ++step) {
    const int o = op(rng);
    const auto i = static_cast<uint32_t>(id(rng));
    if (o <= 4) {
      const AABB b = random_box();
      grid.insert(i, b);
      plain[i] = b;
    } else if (o <= 6) {
      grid.remove(i);
      plain[i].reset();
    } else if (o == 7) {
      const uint32_t to = i + 200;
      if (!plain[to]) {
        grid.renumber(i, to);
        plain[to] = plain[i];
        plain[i].reset();
      }
    } else {
      const AABB q = random_box();
      std::vector<uint32_t> got, want;
      grid.for_each_touching(q, [&](uint32_t k) { got.push_back(k); });
      for (uint32_t k = 0; k < plain.size(); ++k)
        if (plain[k] && boxes_touch(*plain[k], q)) want.push_back(k);
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, want) << "step " << step;
    }
    size_t held = 0;
    for (const auto& p : plain) held += p.has_value();
    ASSERT_EQ(grid.size(), held);
  }
}

}  // namespace
}  // namespace vemra
