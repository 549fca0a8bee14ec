#include "drc/grouping.hpp"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "drc/rule.hpp"
#include "geo/boolean.hpp"

namespace vemra {

namespace {

class UnionFind {
 public:
  explicit UnionFind(size_t n) : parent_(n), rank_(n, 0) {
    for (size_t i = 0; i < n; ++i) parent_[i] = i;
  }

  // Path halving: every node visited is pointed at its grandparent.
  size_t find(size_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }

  // On equal ranks the root of j goes under the root of i.
  void unite(size_t i, size_t j) {
    size_t ri = find(i), rj = find(j);
    if (ri == rj) return;
    if (rank_[ri] < rank_[rj]) {
      parent_[ri] = rj;
    } else if (rank_[ri] > rank_[rj]) {
      parent_[rj] = ri;
    } else {
      parent_[rj] = ri;
      ++rank_[ri];
    }
  }

 private:
  std::vector<size_t> parent_;
  std::vector<uint8_t> rank_;
};

}  // namespace

IndexGroups group_by_overlap(const std::vector<PolygonF64>& polygons) {
  const size_t n = polygons.size();
  if (n == 0) return {};
  UnionFind sets(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (polygons_overlap_f64(polygons[i], polygons[j])) sets.unite(i, j);
  std::unordered_map<size_t, std::vector<size_t>> by_root;
  for (size_t i = 0; i < n; ++i) by_root[sets.find(i)].push_back(i);
  IndexGroups groups;
  groups.reserve(by_root.size());
  for (auto& [root, members] : by_root) groups.push_back(std::move(members));
  return groups;
}

double shoelace_area(const PolygonF64& polygon) {
  return std::fabs(signed_area(polygon.vertices()));
}

std::vector<size_t> select_largest_per_group(const std::vector<PolygonF64>& polygons, const IndexGroups& groups) {
  std::vector<size_t> chosen;
  chosen.reserve(groups.size());
  for (const std::vector<size_t>& group : groups) {
    if (group.empty()) panic_with(DrcError(DrcError::InternalInvariant{"group_by_overlap produced an empty group"}));
    size_t best = group.front();
    double best_area = shoelace_area(polygons[best]);
    for (size_t k = 1; k < group.size(); ++k) {
      const double area = shoelace_area(polygons[group[k]]);
      // Strictly larger only: ties keep the earlier member, NaN never wins.
      if (area > best_area) {
        best = group[k];
        best_area = area;
      }
    }
    chosen.push_back(best);
  }
  return chosen;
}

}  // namespace vemra
