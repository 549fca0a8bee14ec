/*
 * Keeps BoxGrid's filing current as boxes come and go. Each id's Slot records its size class and
 * cell, or the odd list, so remove and renumber search just that one list. Emptied cells are
 * erased, and a class's bit in occupied_ is cleared once it has no cells, so queries skip it.
 */
#include "geo/box_grid.hpp"

#include <algorithm>
#include <bit>

namespace vemra {

uint8_t BoxGrid::size_class(const AABB& box) {
  const auto w = static_cast<uint64_t>(int64_t{box.max.x} - box.min.x);
  // E.g. a box 5 wide and 3 high: the bit width of 5 is 3, so class 3 with 8-DBU cells.
  const auto h = static_cast<uint64_t>(int64_t{box.max.y} - box.min.y);
  // Longer side below 2^c: c is the bit width of that side.
  return static_cast<uint8_t>(std::bit_width(std::max(w, h)));
}

void BoxGrid::insert(uint32_t id, const AABB& box) {
  // Removing first makes a re-insert replace the old entry instead of leaving it in another cell.
  remove(id);
  if (id >= slot_.size()) slot_.resize(std::max<size_t>(id + 1, slot_.size() * 2));
  Slot& s = slot_[id];
  if (box.min.x > box.max.x || box.min.y > box.max.y) {
    s.kind = kOdd;
  } else {
    s.kind = size_class(box);
    s.cell = cell_key(int64_t{box.min.x} >> s.kind, int64_t{box.min.y} >> s.kind);
    if (s.kind >= classes_.size()) classes_.resize(s.kind + 1);
    occupied_ |= uint64_t{1} << s.kind;
  }
  list_of(s).push_back({box, id});
  ++size_;
}

void BoxGrid::drop_if_empty(const Slot& s) {
  if (s.kind == kOdd) return;
  auto it = classes_[s.kind].find(s.cell);
  if (!it->second.empty()) return;
  classes_[s.kind].erase(it);
  if (classes_[s.kind].empty()) occupied_ &= ~(uint64_t{1} << s.kind);
}

void BoxGrid::remove(uint32_t id) {
  if (!contains(id)) return;
  Slot& s = slot_[id];
  std::vector<Entry>& list = list_of(s);
  auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; });
  *it = list.back();
  list.pop_back();
  drop_if_empty(s);
  s.kind = kNotHeld;
  --size_;
}

void BoxGrid::renumber(uint32_t from, uint32_t to) {
  if (!contains(from) || from == to) return;
  if (to >= slot_.size()) slot_.resize(std::max<size_t>(to + 1, slot_.size() * 2));
  const Slot s = slot_[from];
  std::vector<Entry>& list = list_of(s);
  std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id == from; })->id = to;
  slot_[to] = s;
  slot_[from].kind = kNotHeld;
}

void BoxGrid::clear() {
  classes_.clear();
  occupied_ = 0;
  odd_.clear();
  slot_.clear();
  size_ = 0;
}

}  // namespace vemra
