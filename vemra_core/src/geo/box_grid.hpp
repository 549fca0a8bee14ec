// A changing set of closed boxes, each held under a number the caller picks,
// answering "which boxes touch this one" in time that follows the answer,
// not the set.
#pragma once

#include <bit>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/box_tree.hpp"

namespace vemra {

// Boxes are filed by size class: a box whose longer side is below 2^c DBU
// goes into a grid of 2^c-DBU cells, under the cell of its lower-left
// corner, so that a query looks, per class, only at the cells where a box of
// that class touching it can start (or at the class's occupied cells, when
// those are fewer). Empty and inverted boxes are kept aside in one list and
// tested against every query. Touching is `boxes_touch` on the coordinates
// as stored.
class BoxGrid {
 public:
  bool contains(uint32_t id) const { return id < slot_.size() && slot_[id].kind != kNotHeld; }
  size_t size() const { return size_; }
  // Holds `box` under `id`; an id already held is replaced.
  void insert(uint32_t id, const AABB& box);
  // Nothing happens for an id that is not held.
  void remove(uint32_t id);
  // The box held under `from` is held under `to` instead; `to` must not be held.
  void renumber(uint32_t from, uint32_t to);
  void clear();

  // Calls visit(id) for every held box that touches `query`. The grid must
  // not change during the walk.
  template <class Visit>
  void for_each_touching(const AABB& query, Visit&& visit) const;

 private:
  static constexpr uint8_t kNotHeld = 0xFF;
  static constexpr uint8_t kOdd = 0xFE;  // empty or inverted: in odd_

  struct Entry {
    AABB box;
    uint32_t id;
  };
  struct Slot {
    uint8_t kind = kNotHeld;  // the size class, kOdd or kNotHeld
    uint64_t cell = 0;
  };
  using Cells = std::unordered_map<uint64_t, std::vector<Entry>>;

  static uint8_t size_class(const AABB& box);
  static uint64_t cell_key(int64_t cx, int64_t cy) {
    return (uint64_t{static_cast<uint32_t>(cx)} << 32) | static_cast<uint32_t>(cy);
  }
  std::vector<Entry>& list_of(const Slot& s) { return s.kind == kOdd ? odd_ : classes_[s.kind][s.cell]; }
  void drop_if_empty(const Slot& s);

  // By size class, up to the largest class held so far: a grid kept beside
  // each of many small (or empty) boundaries holds no map it does not use.
  std::vector<Cells> classes_;
  // Bit c set while class c holds a box: a query skips the empty classes
  // without reading their maps, which a grid kept beside each of many small
  // boundaries would otherwise fetch from memory every time.
  uint64_t occupied_ = 0;
  std::vector<Entry> odd_;
  std::vector<Slot> slot_;  // by id
  size_t size_ = 0;
};

template <class Visit>
void BoxGrid::for_each_touching(const AABB& query, Visit&& visit) const {
  for (const Entry& e : odd_)
    if (boxes_touch(e.box, query)) visit(e.id);
  const bool ordinary = query.min.x <= query.max.x && query.min.y <= query.max.y;
  for (uint64_t todo = occupied_; todo != 0; todo &= todo - 1) {
    const auto c = static_cast<size_t>(std::countr_zero(todo));
    const Cells& cells = classes_[c];
    auto scan = [&](const std::vector<Entry>& list) {
      for (const Entry& e : list)
        if (boxes_touch(e.box, query)) visit(e.id);
    };
    // Lower-left corners within (longest side) of the query, floored to cells.
    const int64_t x0 = (int64_t{query.min.x} - (int64_t{1} << c) + 1) >> c, x1 = int64_t{query.max.x} >> c;
    const int64_t y0 = (int64_t{query.min.y} - (int64_t{1} << c) + 1) >> c, y1 = int64_t{query.max.y} >> c;
    const double span = ordinary ? static_cast<double>(x1 - x0 + 1) * static_cast<double>(y1 - y0 + 1) : 0.0;
    if (!ordinary || span > static_cast<double>(cells.size())) {
      for (const auto& [key, list] : cells) scan(list);
      continue;
    }
    for (int64_t cx = x0; cx <= x1; ++cx) {
      for (int64_t cy = y0; cy <= y1; ++cy) {
        auto it = cells.find(cell_key(cx, cy));
        if (it != cells.end()) scan(it->second);
      }
    }
  }
}

}  // namespace vemra
