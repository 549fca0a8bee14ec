// Grouping of boxes into clusters that touch, directly or through others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geo/aabb.hpp"

namespace vemra {

// A closed box with 64-bit coordinates; empty when x1 < x0 or y1 < y0.
struct Box64 {
  int64_t x0, y0, x1, y1;
};

// Cluster number of every box, in [0, count), numbered in the order of each
// cluster's first box. Boxes that share any point (an edge or a corner is
// enough) are in one cluster; an empty box is a cluster of its own. Near-linear for boxes of similar size: boxes are
// bucketed on a grid and compared only within their buckets.
struct BoxClusters {
  std::vector<uint32_t> cluster_of;
  uint32_t count = 0;
};
BoxClusters cluster_boxes(const std::vector<Box64>& boxes);
// The same for boxes of 32-bit corners, half the memory to sweep.
BoxClusters cluster_boxes(const std::vector<AABB>& boxes);

// Whether a few boxes (at most kFewBoxes, none empty) form one cluster, as
// cluster_boxes would find them; false for more or for an empty one. Small
// overlays are frequent, and this asks nothing of the heap.
inline constexpr size_t kFewBoxes = 16;
bool few_in_one_cluster(std::span<const Box64> boxes);

}  // namespace vemra
