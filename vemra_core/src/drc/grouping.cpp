#include "drc/grouping.hpp"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "geo/boolean.hpp"
#include "geo/union_find.hpp"
#include "rules/rule.hpp"

namespace vemra {

IndexGroups group_by_overlap(const std::vector<PolygonF64>& polygons) {
  const size_t n = polygons.size();
  if (n == 0) return {};
  // Which root stands for a set is of no consequence: groups come out of a
  // hash map in no fixed order anyway.
  UnionFind sets(n);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j)
      if (polygons_overlap_f64(polygons[i], polygons[j])) sets.unite(i, j);
  std::unordered_map<size_t, std::vector<size_t>> by_root;
  for (uint32_t i = 0; i < n; ++i) by_root[sets.find(i)].push_back(i);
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
