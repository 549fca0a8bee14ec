// Test helper: the first instance cycle below a cell, found the way the
// walks of the library find one (an explicit stack, each cell entered once).
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "library/library.hpp"

namespace vemra::test {

// The first instance cycle below (and through) `id`, if any.
inline std::optional<InstanceCycle> find_cycle(const Library& lib, CellId id) {
  struct Frame {
    CellId id;
    size_t next_instance;
  };
  std::vector<Frame> stack;
  std::vector<CellId> path;
  std::unordered_set<CellId> on_path;
  std::unordered_set<CellId> done;
  if (!lib.get_cell(id)) return std::nullopt;
  stack.push_back({id, 0});
  path.push_back(id);
  on_path.insert(id);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const Cell* cell = lib.get_cell(top.id);
    if (top.next_instance >= cell->instances.size()) {
      done.insert(top.id);
      on_path.erase(top.id);
      path.pop_back();
      stack.pop_back();
      continue;
    }
    const CellId child = cell->instances[top.next_instance++].cell_id;
    if (!lib.get_cell(child) || done.contains(child)) continue;
    if (on_path.contains(child)) {
      InstanceCycle cycle;
      cycle.path.assign(std::find(path.begin(), path.end(), child), path.end());
      cycle.path.push_back(child);
      for (CellId c : cycle.path) cycle.names.push_back(lib.get_cell(c)->name);
      return cycle;
    }
    stack.push_back({child, 0});
    path.push_back(child);
    on_path.insert(child);
  }
  return std::nullopt;
}

}  // namespace vemra::test
