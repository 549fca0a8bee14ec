#include "geo/box_clusters.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <span>

#include "geo/union_find.hpp"

namespace vemra {

namespace {

// Both box types read as 64-bit corners.
Box64 corners(const Box64& b) {
  return b;
}
Box64 corners(const AABB& b) {
  return {b.min.x, b.min.y, b.max.x, b.max.y};
}

template <class Box>
bool empty(const Box& box) {
  const Box64 b = corners(box);
  return b.x1 < b.x0 || b.y1 < b.y0;
}

template <class Box>
bool touch(const Box& box_a, const Box& box_b) {
  const Box64 a = corners(box_a), b = corners(box_b);
  return !(a.x1 < b.x0 || a.x0 > b.x1 || a.y1 < b.y0 || a.y0 > b.y1);
}

// Every touching pair among `members`, by a sweep along x.
template <class Box>
void unite_touching(const std::vector<Box>& boxes, std::span<uint32_t> members, UnionFind& uf) {
  auto by_left = [&](uint32_t a, uint32_t b) { return corners(boxes[a]).x0 < corners(boxes[b]).x0; };
  if (members.size() <= 16) {
    // Buckets hold a handful of boxes: insertion sort, without the call overhead.
    for (size_t i = 1; i < members.size(); ++i) {
      uint32_t m = members[i];
      size_t j = i;
      for (; j > 0 && by_left(m, members[j - 1]); --j) members[j] = members[j - 1];
      members[j] = m;
    }
  } else {
    std::sort(members.begin(), members.end(), by_left);
  }
  for (size_t i = 0; i < members.size(); ++i) {
    const Box& a = boxes[members[i]];
    for (size_t j = i + 1; j < members.size() && corners(boxes[members[j]]).x0 <= corners(a).x1; ++j)
      if (touch(a, boxes[members[j]])) uf.unite(members[i], members[j]);
  }
}

// Boxes covering more grid cells than this are compared with every box.
constexpr int64_t kMaxCellsPerBox = 16;
// Beyond this many comparisons for the large boxes, all boxes form one group.
constexpr double kMaxLargeComparisons = 5e7;

template <class Box>
BoxClusters clusters_of(const std::vector<Box>& boxes) {
  const size_t n = boxes.size();
  UnionFind uf(n);

  std::vector<uint32_t> live;
  live.reserve(n);
  double sum_w = 0.0, sum_h = 0.0;
  int64_t ex0 = INT64_MAX, ey0 = INT64_MAX, ex1 = INT64_MIN, ey1 = INT64_MIN;
  for (uint32_t i = 0; i < n; ++i) {
    if (empty(boxes[i])) continue;
    const Box64 b = corners(boxes[i]);
    live.push_back(i);
    sum_w += static_cast<double>(b.x1) - static_cast<double>(b.x0);
    sum_h += static_cast<double>(b.y1) - static_cast<double>(b.y0);
    ex0 = std::min(ex0, b.x0), ey0 = std::min(ey0, b.y0);
    ex1 = std::max(ex1, b.x1), ey1 = std::max(ey1, b.y1);
  }

  if (live.size() <= 64) {
    unite_touching(boxes, live, uf);
  } else {
    double m = static_cast<double>(live.size());
    double span_x = static_cast<double>(ex1) - static_cast<double>(ex0) + 1.0;
    double span_y = static_cast<double>(ey1) - static_cast<double>(ey0) + 1.0;
    // Cells about twice the average box, but no more cells than 4 per box.
    double cell = std::max({2.0 * sum_w / m, 2.0 * sum_h / m, 1.0});
    double cells = std::ceil(span_x / cell) * std::ceil(span_y / cell);
    if (cells > 4.0 * m) cell *= std::sqrt(cells / (4.0 * m));
    auto nx = static_cast<int64_t>(std::ceil(span_x / cell));
    auto ny = static_cast<int64_t>(std::ceil(span_y / cell));
    // Any mapping that never decreases along an axis puts two touching
    // boxes in a common cell: a product stands in for the division.
    const double per_cell = 1.0 / cell;
    auto cell_x = [&](int64_t x) {
      return static_cast<int32_t>(std::clamp<int64_t>(
          static_cast<int64_t>((static_cast<double>(x) - static_cast<double>(ex0)) * per_cell), 0, nx - 1));
    };
    auto cell_y = [&](int64_t y) {
      return static_cast<int32_t>(std::clamp<int64_t>(
          static_cast<int64_t>((static_cast<double>(y) - static_cast<double>(ey0)) * per_cell), 0, ny - 1));
    };

    // Bucket the boxes by cell with a counting sort: after the fill, bucket
    // c is bucketed[start[c] .. start[c + 1]). The cell numbers fit 32 bits:
    // there are at most about 4 cells per box.
    struct Cells {
      int32_t cx0, cy0, cx1, cy1;
      uint32_t box;
    };
    std::vector<Cells> small;
    small.reserve(live.size());
    std::vector<uint32_t> large;
    const size_t buckets = static_cast<size_t>(nx * ny);
    std::vector<uint32_t> start(buckets + 1, 0);
    for (uint32_t i : live) {
      const Box64 b = corners(boxes[i]);
      const int32_t cx0 = cell_x(b.x0), cx1 = cell_x(b.x1), cy0 = cell_y(b.y0), cy1 = cell_y(b.y1);
      if (int64_t{cx1 - cx0 + 1} * (cy1 - cy0 + 1) > kMaxCellsPerBox) {
        large.push_back(i);
        continue;
      }
      small.push_back({cx0, cy0, cx1, cy1, i});
      for (int64_t cy = cy0; cy <= cy1; ++cy)
        for (int64_t cx = cx0; cx <= cx1; ++cx) ++start[static_cast<size_t>(cy * nx + cx)];
    }
    for (size_t c = 1; c <= buckets; ++c) start[c] += start[c - 1];
    std::vector<uint32_t> bucketed(start[buckets]);
    // Filled from each bucket's end down to its start; the order within a
    // bucket does not matter, the sweep sorts it.
    for (const Cells& c : small)
      for (int64_t cy = c.cy0; cy <= c.cy1; ++cy)
        for (int64_t cx = c.cx0; cx <= c.cx1; ++cx) bucketed[--start[static_cast<size_t>(cy * nx + cx)]] = c.box;
    small = {};
    for (size_t c = 0; c < buckets; ++c) {
      if (start[c + 1] - start[c] < 2) continue;
      unite_touching(boxes, std::span<uint32_t>(bucketed.data() + start[c], start[c + 1] - start[c]), uf);
    }

    if (static_cast<double>(large.size()) * m > kMaxLargeComparisons) {
      for (uint32_t i : live) uf.unite(live.front(), i);
    } else {
      for (uint32_t a : large)
        for (uint32_t b : live)
          if (a != b && touch(boxes[a], boxes[b])) uf.unite(a, b);
    }
  }

  // A set's representative is its smallest member, numbered when it is
  // reached; every later member finds its number there.
  BoxClusters out;
  out.cluster_of.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t root = uf.find(i);
    out.cluster_of[i] = root == i ? out.count++ : out.cluster_of[root];
  }
  return out;
}

}  // namespace

BoxClusters cluster_boxes(const std::vector<Box64>& boxes) {
  return clusters_of(boxes);
}

bool few_in_one_cluster(std::span<const Box64> boxes) {
  if (boxes.empty() || boxes.size() > kFewBoxes) return false;
  if (std::any_of(boxes.begin(), boxes.end(), [](const Box64& b) { return empty(b); })) return false;
  std::array<bool, kFewBoxes> reached{};
  reached[0] = true;
  size_t count = 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = 0; j < boxes.size() && reached[i]; ++j)
        if (!reached[j] && touch(boxes[i], boxes[j])) reached[j] = true, ++count, grew = true;
  }
  return count == boxes.size();
}
BoxClusters cluster_boxes(const std::vector<AABB>& boxes) {
  return clusters_of(boxes);
}

}  // namespace vemra
