// The cells of a layout by handle and by name, with an optional technology.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "library/cell.hpp"
#include "library/cell_id.hpp"
#include "library/enclosure_tracker.hpp"
#include "library/instance.hpp"
#include "rules/layer_id.hpp"
#include "technology/technology.hpp"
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

  // Whether `to` is `from` or lies in the instance tree below `from`; safe on
  // cyclic hierarchies. An insertion of `child` into `parent` closes a cycle
  // exactly when reaches(child, parent).
  bool reaches(CellId from, CellId to) const;
  // Whether reaches(f, to) for some f of `from`, in one walk that enters
  // each cell once.
  bool reaches_from_any(std::span<const CellId> from, CellId to) const;
  // Whether `ancestor` is reached from `cell` through the recorded parents
  // (not `cell` itself); safe on cyclic records.
  bool has_ancestor(CellId cell, CellId ancestor) const;
  // Whether has_ancestor(cell, a) for some a of `ancestors`, in one walk.
  bool has_any_ancestor(CellId cell, std::span<const CellId> ancestors) const;

  // --- insertion across cells, with region and keep-out upkeep ---
  // Checked insertion. Without a technology: add_shape_to_cell_unchecked.
  // An unknown cell: the LayerNotFound report on standard error, false. The
  // shape is tested at its place against the layer's stored regions (a
  // layer the cell does not have yet is tested against the regions it would
  // get); refused: the ShapeRejected report on standard error, false, and
  // nothing changes. Legal: inserted with maintenance, true.
  bool add_shape_to_cell(CellId cell, LayerId layer, Shape shape);
  // Adds the shape (raising the cell's version). With a technology, also
  // keeps the interaction regions current, grows the cell's keep-out
  // boundary by the shape grown by its layer's keep-out spacing, and carries
  // that to every cell that instantiates it. False, with a line on standard
  // error, only for an unknown cell.
  bool add_shape_to_cell_unchecked(CellId cell, LayerId layer, Shape shape);
  // Appends the instance to `parent` (raising its version), adds the child's
  // placed keep-out boundary to the parent's and carries it further up, and
  // records the parent on the child. False, with nothing changed, for an
  // unknown parent or child, and for an instance that would make a cell its
  // own ancestor (through `child` or the instance's own cell).
  bool add_instance_to_cell(CellId parent, CellId child, Instance instance);
  // Adds `delta`, placed by every instance of the cell in every parent (once
  // per instance), to those parents' keep-out boundaries, and so on upwards.
  // Each cell is reached once per path; a cyclic parent chain is not
  // followed round. Nothing for an unknown cell.
  void propagate_cell_boundary_delta(CellId cell, const Boundary& delta);
  // Full rebuild of the cell's interaction regions and recomputation of its
  // keep-out boundary (placed instance outlines plus every layer grown by its
  // keep-out spacing); parents are not updated. Nothing without a technology
  // or for an unknown cell.
  void rebuild_cache_for_cell(CellId cell);

  // The counter from which new handles are drawn.
  uint64_t next_id() const { return next_id_.load(); }

 private:
  struct Walk;
  Status<InstanceCycle> flatten_walk(CellId id, const Translate& placement, Cell& target, Walk& walk) const;
  uint32_t draw_id();

  std::atomic<uint64_t> next_id_{0};

  // Which layers of a cell hold regions that the library's insertions have
  // kept complete, for the rules version and cell version after the last
  // insertion: those layers' own maps can then grow by the new shape alone.
  struct Maintained {
    uint64_t rules_version = 0;
    uint64_t cell_version = 0;
    std::unordered_set<LayerId> layers;
    // Enclosure complements followed shape by shape; valid only as long as
    // the layers above are.
    std::vector<EnclosureTracker> enclosures;
  };
  std::unordered_map<CellId, Maintained> maintained_;
};

}  // namespace vemra
