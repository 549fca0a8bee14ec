#include "geo/box_clusters.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "geo/union_find.hpp"

namespace vemra {

namespace {

bool empty(const Box64& b) { return b.x1 < b.x0 || b.y1 < b.y0; }

bool touch(const Box64& a, const Box64& b) {
  return !(a.x1 < b.x0 || a.x0 > b.x1 || a.y1 < b.y0 || a.y0 > b.y1);
}

// Every touching pair among `members`, by a sweep along x.
void unite_touching(const std::vector<Box64>& boxes, std::vector<uint32_t>& members, UnionFind& uf) {
  auto by_left = [&](uint32_t a, uint32_t b) { return boxes[a].x0 < boxes[b].x0; };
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
    const Box64& a = boxes[members[i]];
    for (size_t j = i + 1; j < members.size() && boxes[members[j]].x0 <= a.x1; ++j)
      if (touch(a, boxes[members[j]])) uf.unite(members[i], members[j]);
  }
}

// Boxes covering more grid cells than this are compared with every box.
constexpr int64_t kMaxCellsPerBox = 16;
// Beyond this many comparisons for the large boxes, all boxes form one group.
constexpr double kMaxLargeComparisons = 5e7;

}  // namespace

BoxClusters cluster_boxes(const std::vector<Box64>& boxes) {
  size_t n = boxes.size();
  UnionFind uf(n);

  std::vector<uint32_t> live;
  double sum_w = 0.0, sum_h = 0.0;
  int64_t ex0 = INT64_MAX, ey0 = INT64_MAX, ex1 = INT64_MIN, ey1 = INT64_MIN;
  for (uint32_t i = 0; i < n; ++i) {
    const Box64& b = boxes[i];
    if (empty(b)) continue;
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
    auto cell_x = [&](int64_t x) {
      return std::clamp<int64_t>(static_cast<int64_t>((static_cast<double>(x) - static_cast<double>(ex0)) / cell), 0,
                                 nx - 1);
    };
    auto cell_y = [&](int64_t y) {
      return std::clamp<int64_t>(static_cast<int64_t>((static_cast<double>(y) - static_cast<double>(ey0)) / cell), 0,
                                 ny - 1);
    };

    // Bucket the boxes by cell with a counting sort.
    struct Cells {
      int64_t cx0, cy0, cx1, cy1;
      uint32_t box;
    };
    std::vector<Cells> small;
    small.reserve(live.size());
    std::vector<uint32_t> large;
    std::vector<uint32_t> count(static_cast<size_t>(nx * ny) + 1, 0);
    for (uint32_t i : live) {
      const Box64& b = boxes[i];
      int64_t cx0 = cell_x(b.x0), cx1 = cell_x(b.x1), cy0 = cell_y(b.y0), cy1 = cell_y(b.y1);
      if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCellsPerBox) {
        large.push_back(i);
        continue;
      }
      small.push_back({cx0, cy0, cx1, cy1, i});
      for (int64_t cy = cy0; cy <= cy1; ++cy)
        for (int64_t cx = cx0; cx <= cx1; ++cx) ++count[static_cast<size_t>(cy * nx + cx) + 1];
    }
    for (size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
    std::vector<uint32_t> bucketed(count.back());
    std::vector<uint32_t> fill(count.begin(), count.end() - 1);
    for (const Cells& c : small)
      for (int64_t cy = c.cy0; cy <= c.cy1; ++cy)
        for (int64_t cx = c.cx0; cx <= c.cx1; ++cx) bucketed[fill[static_cast<size_t>(cy * nx + cx)]++] = c.box;
    std::vector<uint32_t> members;
    for (size_t c = 0; c + 1 < count.size(); ++c) {
      if (count[c + 1] - count[c] < 2) continue;
      members.assign(bucketed.begin() + count[c], bucketed.begin() + count[c + 1]);
      unite_touching(boxes, members, uf);
    }

    if (static_cast<double>(large.size()) * m > kMaxLargeComparisons) {
      for (uint32_t i : live) uf.unite(live.front(), i);
    } else {
      for (uint32_t a : large)
        for (uint32_t b : live)
          if (a != b && touch(boxes[a], boxes[b])) uf.unite(a, b);
    }
  }

  BoxClusters out;
  out.cluster_of.assign(n, 0);
  std::vector<uint32_t> label(n, UINT32_MAX);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t root = uf.find(i);
    if (label[root] == UINT32_MAX) label[root] = out.count++;
    out.cluster_of[i] = label[root];
  }
  return out;
}

}  // namespace vemra
