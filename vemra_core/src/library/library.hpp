// The cells of a layout by handle and by name, with an optional technology.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/cell.hpp"
#include "library/cell_id.hpp"
#include "library/instance.hpp"
#include "library/layer_id.hpp"
#include "project/technology.hpp"
#include "util/result.hpp"

namespace vemra {

// A walk of the instance tree reached a cell that is already on its path.
struct InstanceCycle {
  // The handles from the cell that repeats, down the instance tree, back to it.
  std::vector<CellId> path;
  // Their names, in the same order ("?" for a handle without a stored cell).
  std::vector<std::string> names;
};

// "instance cycle: 'a' (Id(0)) -> 'b' (Id(1)) -> 'a' (Id(0))"
std::string display_text(const InstanceCycle& e);

class Library {
 public:
  using CellMap = std::unordered_map<CellId, Cell>;

  // Empty maps, counter 0, no technology.
  explicit Library(std::string library_name) : name(std::move(library_name)) {}
  static Library with_technology(std::string library_name, Technology tech);

  // Deep copies; the counter is read with one sequentially consistent load.
  Library(const Library& other);
  Library& operator=(const Library& other);
  Library(Library&& other);
  Library& operator=(Library&& other);

  std::string name;
  std::optional<Technology> technology;
  // Each cell under its handle. A stored cell's own `id` need not equal its
  // key (create_cell leaves it Detached).
  CellMap cells;
  // The handle most recently registered for each name; not one-to-one.
  std::unordered_map<std::string, CellId> names;

  void set_technology(Technology tech) { technology = std::move(tech); }

  // Stores a new empty cell under Id(n), n drawn from the counter; the name
  // index points at it. The stored cell's `id` stays Detached.
  CellId create_cell(std::string_view cell_name);
  // Stores a built cell. A Detached cell gets a fresh handle, written into
  // it. A cell carrying Id(n) keeps n when that slot is empty or holds a cell
  // of the same name (which it replaces), and raises the counter past n;
  // when the slot holds a cell of another name, the new cell gets a fresh
  // handle instead, so that an unrelated cell is never silently dropped.
  CellId add_cell(Cell cell);

  const Cell* get_cell(CellId id) const;
  Cell* get_cell(CellId id);
  std::optional<CellId> get_id_by_name(std::string_view cell_name) const;
  // Nothing when the name is unknown or its handle holds no cell.
  const Cell* get_cell_by_name(std::string_view cell_name) const;
  // Nothing without a technology; else the technology's name/abbreviation lookup.
  std::optional<LayerId> layer_id_by_name(std::string_view layer_name) const;

  // A new flat cell with the cell's name and the shapes of the cell and its
  // whole instance tree, placed by the composed placements (no instances,
  // empty cell boundary, `version` = number of shapes). Nothing for an
  // unknown handle; masters missing from the library contribute nothing.
  // An instance cycle is refused with an error.
  Result<std::optional<Cell>, InstanceCycle> flatten(CellId id) const;
  // Adds the subtree of `id`, placed by `placement`, to `target`. An unknown
  // handle adds nothing. On a cycle, `target` keeps what was added before.
  Status<InstanceCycle> flatten_into(CellId id, const Translate& placement, Cell& target) const;

  // The first instance cycle below (and through) `id`, if any.
  std::optional<InstanceCycle> find_cycle(CellId id) const;
  // Whether `to` is `from` or lies in the instance tree below `from`; safe on
  // cyclic hierarchies. An insertion of `child` into `parent` closes a cycle
  // exactly when reaches(child, parent).
  bool reaches(CellId from, CellId to) const;

  // The counter from which new handles are drawn.
  uint64_t next_id() const { return next_id_.load(); }

 private:
  struct Walk;
  Status<InstanceCycle> flatten_walk(CellId id, const Translate& placement, Cell& target, Walk& walk) const;
  uint32_t draw_id();

  std::atomic<uint64_t> next_id_{0};
};

}  // namespace vemra
