/*
 * Keeps the cells of a library by handle and their handles by name, and hands out handles from one
 * atomic counter that add_cell also raises past any handle it keeps. Creating or adding a cell
 * writes both maps and drops the handle's entry in maintained_. Flattening walks instances depth
 * first from a root, copying each cell's shapes into one target with the placements added up along
 * the way. The walk's path detects instance cycles and reports them. reaches and reaches_from_any
 * search the same instance graph without copying anything.
 */
#include "library/library.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "errors/stop.hpp"

namespace vemra {

// Names shorter than the path show as '?'. For path Id(1), Id(2), Id(1) named a, b, a this gives
// "instance cycle: 'a' (Id(1)) -> 'b' (Id(2)) -> 'a' (Id(1))".
std::string display_text(const InstanceCycle& e) {
  std::string out = "instance cycle: ";
  for (size_t i = 0; i < e.path.size(); ++i) {
    if (i > 0) out += " -> ";
    out += fmt::format("'{}' ({})", i < e.names.size() ? e.names[i] : std::string("?"), debug_text(e.path[i]));
  }
  return out;
}

Library Library::with_technology(std::string library_name, Technology tech) {
  Library lib(std::move(library_name));
  lib.technology = std::move(tech);
  return lib;
}

// The atomic counter cannot be copied, so its current value is loaded and stored in the new
// library.
Library::Library(const Library& other)
    : name(other.name),
      technology(other.technology),
      cells(other.cells),
      names(other.names),
      next_id_(other.next_id_.load()),
      maintained_(other.maintained_) {}

Library& Library::operator=(const Library& other) {
  if (this != &other) {
    name = other.name;
    technology = other.technology;
    cells = other.cells;
    names = other.names;
    next_id_.store(other.next_id_.load());
    maintained_ = other.maintained_;
  }
  return *this;
}

// An atomic cannot be moved either: the counter's value is read, and `other` keeps its own
// counter.
Library::Library(Library&& other)
    : name(std::move(other.name)),
      technology(std::move(other.technology)),
      cells(std::move(other.cells)),
      names(std::move(other.names)),
      next_id_(other.next_id_.load()),
      maintained_(std::move(other.maintained_)) {}

Library& Library::operator=(Library&& other) {
  if (this != &other) {
    name = std::move(other.name);
    technology = std::move(other.technology);
    cells = std::move(other.cells);
    names = std::move(other.names);
    next_id_.store(other.next_id_.load());
    maintained_ = std::move(other.maintained_);
  }
  return *this;
}

// If compare_exchange_weak fails, even spuriously, it reloads `current` and the check runs again.
// Each caller therefore gets a distinct number, and the counter moves by exactly one per success.
// At 4294967295 the call returns that handle and leaves 4294967296, so the next call stops.
uint32_t Library::draw_id() {
  // Once Id(4294967295) is taken the next handle would wrap to Id(0) and
  // replace a stored cell: refuse instead, leaving the counter as it is.
  uint64_t current = next_id_.load();
  do {
    if (current > UINT32_MAX) {
      stop(fmt::format("library '{}' has handed out every cell handle up to Id({}); no new cell can be created", name,
                       UINT32_MAX));
    }
  } while (!next_id_.compare_exchange_weak(current, current + 1));
  return static_cast<uint32_t>(current);
}

// A name already in use is moved to the new handle; the older cell stays stored under its old
// handle.
CellId Library::create_cell(std::string_view cell_name) {
  const CellId id = CellId::id(draw_id());
  names.insert_or_assign(std::string(cell_name), id);
  cells.insert_or_assign(id, Cell(std::string(cell_name)));
  maintained_.erase(id);
  return id;
}

CellId Library::add_cell(Cell cell) {
  CellId id;
  bool keep = false;
  // A detached cell always gets a fresh handle. An Id is kept when it is free or already held by a
  // cell of the same name, which is then replaced.
  if (cell.id.is_id()) {
    auto slot = cells.find(cell.id);
    keep = slot == cells.end() || slot->second.name == cell.name;
  }
  if (keep) {
    id = cell.id;
    const uint64_t n = id.number();
    uint64_t current = next_id_.load();
    // Raises the counter to n + 1 only if it is not already past n, so later draws never reuse n.
    // For example, with the counter at 5 and Id(9) kept, the counter becomes 10.
    while (current <= n && !next_id_.compare_exchange_weak(current, n + 1)) {
    }
  } else {
    id = CellId::id(draw_id());
    cell.id = id;
  }
  names.insert_or_assign(cell.name, id);
  cells.insert_or_assign(id, std::move(cell));
  maintained_.erase(id);
  return id;
}

const Cell* Library::get_cell(CellId id) const {
  auto it = cells.find(id);
  return it == cells.end() ? nullptr : &it->second;
}

Cell* Library::get_cell(CellId id) {
  auto it = cells.find(id);
  return it == cells.end() ? nullptr : &it->second;
}

std::optional<CellId> Library::get_id_by_name(std::string_view cell_name) const {
  auto it = names.find(std::string(cell_name));
  if (it == names.end()) return std::nullopt;
  return it->second;
}

const Cell* Library::get_cell_by_name(std::string_view cell_name) const {
  auto id = get_id_by_name(cell_name);
  return id ? get_cell(*id) : nullptr;
}

std::optional<LayerId> Library::layer_id_by_name(std::string_view layer_name) const {
  if (!technology) return std::nullopt;
  return technology->layer_id(layer_name);
}

// The handles on the path from the walk's root to the current cell.
struct Library::Walk {
  std::vector<CellId> path;
  // Mirrors `path` for membership tests. A cell already on it means the instance closes a cycle.
  std::unordered_set<CellId> on_path;

  // Takes the path from the first occurrence of `id`, then repeats `id` to close the loop.
  InstanceCycle cycle_back_to(CellId id, const Library& lib) const {
    InstanceCycle cycle;
    auto start = std::find(path.begin(), path.end(), id);
    cycle.path.assign(start, path.end());
    cycle.path.push_back(id);
    for (CellId c : cycle.path) {
      const Cell* cell = lib.get_cell(c);
      cycle.names.push_back(cell ? cell->name : std::string("?"));
    }
    return cycle;
  }
};

Status<InstanceCycle> Library::flatten_walk(CellId id, const Translate& placement, Cell& target, Walk& walk) const {
  // Depth-first with an explicit stack (a hierarchy can be far deeper than
  // the thread's stack allows): a cell's own shapes, then each instance's
  // subtree in order.
  struct Frame {
    const Cell* cell;
    Translate placement;
    size_t next_instance;
  };
  std::vector<Frame> stack;
  // Shapes are copied before the frame is pushed. After a cycle error, `target` keeps everything
  // copied so far.
  auto enter = [&](CellId cid, const Translate& at) -> Status<InstanceCycle> {
    const Cell* cell = get_cell(cid);
    // A handle with no stored cell adds nothing and is not entered.
    if (!cell) return Unit{};
    if (walk.on_path.contains(cid)) return Err(walk.cycle_back_to(cid, *this));
    walk.path.push_back(cid);
    walk.on_path.insert(cid);
    for (const auto& [layer_id, layer] : cell->layers) {
      for (const Shape& s : layer.shapes) target.add_shape_unchecked(layer_id, s.transform(at));
    }
    stack.push_back({cell, at, 0});
    return Unit{};
  };
  if (auto r = enter(id, placement); !r.ok()) return r;
  while (!stack.empty()) {
    // `top` is not used after enter, whose push may move the stack's frames.
    Frame& top = stack.back();
    if (top.next_instance >= top.cell->instances.size()) {
      // Leaving the cell takes it off the path, so another branch may place the same cell again
      // without it counting as a cycle.
      walk.on_path.erase(walk.path.back());
      walk.path.pop_back();
      stack.pop_back();
      continue;
    }
    const Instance& inst = top.cell->instances[top.next_instance++];
    const Translate at = top.placement + inst.translate;
    if (auto r = enter(inst.cell_id, at); !r.ok()) return r;
  }
  return Unit{};
}

Status<InstanceCycle> Library::flatten_into(CellId id, const Translate& placement, Cell& target) const {
  // Each call starts with an empty path.
  Walk walk;
  return flatten_walk(id, placement, target, walk);
}

Result<std::optional<Cell>, InstanceCycle> Library::flatten(CellId id) const {
  const Cell* source = get_cell(id);
  // An unknown handle is not an error: it yields an empty optional.
  if (!source) return std::optional<Cell>();
  Cell target(source->name);
  auto r = flatten_into(id, Translate{}, target);
  if (!r.ok()) return Err(std::move(r).error());
  return std::optional<Cell>(std::move(target));
}

bool Library::reaches(CellId from, CellId to) const {
  return reaches_from_any(std::span<const CellId>(&from, 1), to);
}

bool Library::reaches_from_any(std::span<const CellId> from, CellId to) const {
  // Every cell counts as reaching itself.
  if (std::find(from.begin(), from.end(), to) != from.end()) return true;
  std::unordered_set<CellId> seen(from.begin(), from.end());
  std::vector<CellId> todo(seen.begin(), seen.end());
  while (!todo.empty()) {
    const Cell* cell = get_cell(todo.back());
    todo.pop_back();
    if (!cell) continue;
    for (const Instance& inst : cell->instances) {
      if (inst.cell_id == to) return true;
      // `seen` visits each cell once, so cycles end the search. Handles without a stored cell are
      // skipped when popped.
      if (seen.insert(inst.cell_id).second) todo.push_back(inst.cell_id);
    }
  }
  return false;
}

}  // namespace vemra
