// Insertion of one shape into a cell together with the rule findings that it
// introduces: the plain definition, which checks the whole cell before and
// after, and a checker that re-checks only what the new shape can affect.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "drc/violation.hpp"
#include "geo/aabb.hpp"
#include "geo/shape.hpp"
#include "library/cell.hpp"
#include "rules/layer_id.hpp"
#include "technology/technology.hpp"

namespace vemra {

// Adds `shape` to `layer` (Cell::add_shape_unchecked), compacts the cell's
// outlines and returns the violations that the insertion introduces: those of
// run_drc after the insertion that run_drc before it does not account for,
// counted by fingerprint (new_violation_indexes), in the order of the check
// after. An internal stop of the check before leaves the cell unchanged; one
// of the check after leaves the shape inserted.
std::vector<Violation> insert_checked(Cell& cell, const Technology& tech, LayerId layer, Shape shape);

// The same insertion and the same findings (as a multiset; their order is
// the order of a check, which is not fixed), at a cost that follows the
// neighbourhood of the new shape rather than the whole cell. It keeps, per
// layer number, the groups of shapes that touch through chains of boxes, and
// checks before and after only a cell made of the groups that the new shape
// joins, the groups within the largest rule distance of those, and, for an
// enclosure, the outer groups around the inner groups involved. Everything
// else is checked identically before and after, so it cannot differ.
//
// The groups describe one cell: they are rebuilt whenever the cell's version
// differs from the one they were made for (a shape or instance added by other
// means). A shape on a layer the cell does not yet have makes the implicit
// grid and angle rules of a new layer apply to every shape of its layer
// number, so that insertion is checked whole.
//
// Both insertions store and compact as Cell::add_shape_compacted does.
class InsertionChecker {
 public:
  // check, then commit. An internal stop of either check leaves the cell
  // unchanged.
  std::vector<Violation> insert(Cell& cell, const Technology& tech, LayerId layer, Shape shape);
  // The violations that inserting `shape` on `layer` would introduce; the
  // cell is not changed, so that a caller may still refuse the shape.
  std::vector<Violation> check(const Cell& cell, const Technology& tech, LayerId layer, const Shape& shape);
  // Stores the shape as insert does, keeping the groups current.
  void commit(Cell& cell, LayerId layer, Shape shape);
  // The insertion and compaction alone, without any check.
  void insert_unchecked(Cell& cell, LayerId layer, Shape shape);

 private:
  struct Member {
    LayerId layer;
    uint32_t index;  // in the layer's shape list
    AABB box;
  };
  // Merged-away groups stay, empty and with the empty box, so that group
  // numbers never change.
  struct Group {
    AABB box;
    std::vector<uint32_t> members;  // into `members` of the layer number
  };
  struct Number {
    std::vector<Member> members;
    std::vector<Group> groups;
    // Groups by the square cells of side `cell` (DBU) that their boxes reach;
    // a box reaching more than a few cells is listed in `wide` instead.
    int64_t cell = 0;  // chosen with the first members
    std::unordered_map<uint64_t, std::vector<uint32_t>> grid;
    std::vector<uint32_t> wide;
    std::vector<uint32_t> seen;  // per group: the query that last met it
    uint32_t query = 0;
    uint32_t live_from = 0;  // the groups before it are all merged away
    size_t pieces = 0;       // polygons the checks gather from the members

    // Lists group g under the cells of its box that `old_box` did not reach.
    void index(uint32_t g, const AABB& old_box);
    // The live groups whose box touches `box`.
    std::vector<uint32_t> near(const AABB& box);
  };

  void rebuild(const Cell& cell);
  // The groups with a member whose box touches `box`: those a shape there joins.
  static std::vector<uint32_t> touched_groups(Number& number, const AABB& box);
  // Adds the shape to the cell and compacts its outlines; the groups are
  // not updated.
  void store(Cell& cell, LayerId layer, Shape shape);
  // Adds the shape last stored on `layer` and merges the groups it touches.
  void add_member(const Cell& cell, LayerId layer);

  std::unordered_map<uint16_t, Number> numbers_;
  uint64_t version_ = UINT64_MAX;  // of the cell the groups describe
};

}  // namespace vemra
