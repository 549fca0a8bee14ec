#include "insertion/insertion_check.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drc/checks/layer_geometry.hpp"
#include "drc/new_violations.hpp"
#include "drc/run_drc.hpp"
#include "geo/box_clusters.hpp"
#include "geo/box_tree.hpp"

namespace vemra {

namespace {

std::vector<Violation> new_ones(const DrcResult& before, DrcResult& after) {
  std::vector<Violation> fresh;
  for (size_t i : new_violation_indexes(before.violations, after.violations)) {
    fresh.push_back(std::move(after.violations[i]));
  }
  return fresh;
}

// The region a shape can occupy: a rectangle stored with swapped corners still
// covers the box between them. A shape without vertices occupies nothing.
AABB covered_box(const Shape& shape) {
  const AABB& b = shape.aabb();
  if (b == kEmptyAABB) return b;
  return AABB{{std::min(b.min.x, b.max.x), std::min(b.min.y, b.max.y)},
              {std::max(b.min.x, b.max.x), std::max(b.min.y, b.max.y)}};
}

// How many polygons the checks gather from the shape: one per segment of a
// path, one for any other shape.
size_t gathered_count(const Shape& shape) {
  const Path* path = shape.as_path();
  if (!path) return 1;
  return path->vertices().size() < 2 ? 0 : path->vertices().size() - 1;
}

// Whether uniting the polygon alone may leave more than one piece (it
// crosses or touches itself) or stop (it has fewer than 3 vertices).
bool may_part_alone(const Shape& shape) {
  const Polygon* p = shape.as_polygon();
  return p != nullptr && (p->vertices().size() < 3 || !simple_ring(p->vertices()));
}

// `b` grown by `d` on every side, saturated to the 32-bit range; an empty box
// stays empty.
AABB grown(const AABB& b, uint32_t d) {
  return b == kEmptyAABB ? b : b.grown(d, d, d, d);
}

// Cells wide enough for a typical member to reach only a few.
int64_t cell_side(const std::vector<AABB>& boxes) {
  std::vector<int64_t> sides;
  for (const AABB& b : boxes) {
    if (b.is_empty()) continue;
    sides.push_back(std::max(int64_t{b.max.x} - b.min.x, int64_t{b.max.y} - b.min.y));
  }
  if (sides.empty()) return 0;
  std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
  return std::max<int64_t>(64, 4 * sides[sides.size() / 2]);
}

}  // namespace

std::vector<Violation> insert_checked(Cell& cell, const Technology& tech, LayerId layer, Shape shape) {
  DrcResult before = run_drc(cell, tech);
  cell.add_shape_compacted(layer, std::move(shape));
  DrcResult after = run_drc(cell, tech);
  return new_ones(before, after);
}

void InsertionChecker::Number::index(uint32_t g, const AABB& old_box) {
  if (seen.size() < groups.size()) seen.resize(groups.size(), 0);
  const AABB& b = groups[g].box;
  if (b.is_empty() || cell == 0) return;
  auto span = [&](int32_t lo, int32_t hi) {
    return std::pair{static_cast<int64_t>(std::floor(static_cast<double>(lo) / static_cast<double>(cell))),
                     static_cast<int64_t>(std::floor(static_cast<double>(hi) / static_cast<double>(cell)))};
  };
  const auto [x0, x1] = span(b.min.x, b.max.x);
  const auto [y0, y1] = span(b.min.y, b.max.y);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > 16) {
    if (old_box.is_empty() || std::find(wide.begin(), wide.end(), g) == wide.end()) wide.push_back(g);
    return;
  }
  std::pair<int64_t, int64_t> ox{1, 0}, oy{1, 0};
  if (!old_box.is_empty()) ox = span(old_box.min.x, old_box.max.x), oy = span(old_box.min.y, old_box.max.y);
  for (int64_t x = x0; x <= x1; ++x) {
    for (int64_t y = y0; y <= y1; ++y) {
      if (x >= ox.first && x <= ox.second && y >= oy.first && y <= oy.second) continue;
      grid[(static_cast<uint64_t>(x) << 32) ^ static_cast<uint32_t>(y)].push_back(g);
    }
  }
}

std::vector<uint32_t> InsertionChecker::Number::near(const AABB& box) {
  std::vector<uint32_t> out;
  if (box.is_empty()) return out;
  if (seen.size() < groups.size()) seen.resize(groups.size(), 0);
  ++query;
  auto take = [&](uint32_t g) {
    if (seen[g] == query) return;
    seen[g] = query;
    if (boxes_touch(groups[g].box, box)) out.push_back(g);
  };
  const double c = static_cast<double>(cell);
  const auto x0 = static_cast<int64_t>(std::floor(box.min.x / c)), x1 = static_cast<int64_t>(std::floor(box.max.x / c));
  const auto y0 = static_cast<int64_t>(std::floor(box.min.y / c)), y1 = static_cast<int64_t>(std::floor(box.max.y / c));
  if (cell == 0 || (x1 - x0 + 1) * (y1 - y0 + 1) > 4 * static_cast<int64_t>(groups.size()) + 64) {
    for (uint32_t g = 0; g < groups.size(); ++g) take(g);
  } else {
    for (int64_t x = x0; x <= x1; ++x) {
      for (int64_t y = y0; y <= y1; ++y) {
        auto it = grid.find((static_cast<uint64_t>(x) << 32) ^ static_cast<uint32_t>(y));
        if (it == grid.end()) continue;
        for (uint32_t g : it->second) take(g);
      }
    }
    for (uint32_t g : wide) take(g);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void InsertionChecker::rebuild(const Cell& cell) {
  numbers_.clear();
  for (const auto& [id, layer] : cell.layers) {
    Number& number = numbers_[id.layer];
    for (size_t i = 0; i < layer.shapes.size(); ++i) {
      number.members.push_back({id, static_cast<uint32_t>(i), covered_box(layer.shapes[i])});
      number.pieces += gathered_count(layer.shapes[i]);
    }
  }
  for (auto& [n, number] : numbers_) {
    std::vector<Box64> boxes;
    std::vector<AABB> member_boxes;
    boxes.reserve(number.members.size());
    for (const Member& m : number.members) {
      boxes.push_back({m.box.min.x, m.box.min.y, m.box.max.x, m.box.max.y});
      member_boxes.push_back(m.box);
    }
    BoxClusters clusters = cluster_boxes(boxes);
    number.groups.assign(clusters.count, Group{kEmptyAABB, {}});
    for (uint32_t i = 0; i < number.members.size(); ++i) {
      Group& g = number.groups[clusters.cluster_of[i]];
      g.box = AABB::union_of(g.box, number.members[i].box);
      g.members.push_back(i);
    }
    number.cell = cell_side(member_boxes);
    for (uint32_t g = 0; g < number.groups.size(); ++g) number.index(g, kEmptyAABB);
  }
  version_ = cell.version;
}

std::vector<uint32_t> InsertionChecker::touched_groups(Number& number, const AABB& box) {
  std::vector<uint32_t> out;
  for (uint32_t g : number.near(box)) {
    for (uint32_t m : number.groups[g].members) {
      if (boxes_touch(number.members[m].box, box)) {
        out.push_back(g);
        break;
      }
    }
  }
  return out;
}

void InsertionChecker::add_member(const Cell& cell, LayerId layer) {
  const Layer& stored = *cell.get_layer(layer);
  Number& number = numbers_[layer.layer];
  const auto index = static_cast<uint32_t>(number.members.size());
  const AABB box = covered_box(stored.shapes.back());
  number.members.push_back({layer, static_cast<uint32_t>(stored.shapes.size() - 1), box});
  number.pieces += gathered_count(stored.shapes.back());
  if (number.cell == 0) number.cell = cell_side({box});

  // The groups it touches join it, in the largest of them, so that every
  // member moves O(log n) times.
  const std::vector<uint32_t> joined = touched_groups(number, box);
  if (joined.empty()) {
    number.groups.push_back(Group{box, {index}});
    number.index(static_cast<uint32_t>(number.groups.size() - 1), kEmptyAABB);
    return;
  }
  uint32_t into = joined[0];
  for (uint32_t g : joined)
    if (number.groups[g].members.size() > number.groups[into].members.size()) into = g;
  Group& target = number.groups[into];
  const AABB old_box = target.box;
  for (uint32_t g : joined) {
    if (g == into) continue;
    Group& from = number.groups[g];
    target.members.insert(target.members.end(), from.members.begin(), from.members.end());
    target.box = AABB::union_of(target.box, from.box);
    from.members.clear();
    from.members.shrink_to_fit();
    from.box = kEmptyAABB;
  }
  target.members.push_back(index);
  target.box = AABB::union_of(target.box, box);
  number.index(into, old_box);
}

void InsertionChecker::store(Cell& cell, LayerId layer, Shape shape) {
  // Each outline remembers its last compaction and unites only the new
  // member with the members its growing box reaches.
  cell.add_shape_compacted(layer, std::move(shape));
}

void InsertionChecker::insert_unchecked(Cell& cell, LayerId layer, Shape shape) {
  // The groups are left to be rebuilt by the next checked insertion, so that
  // a bulk load does not maintain them shape by shape.
  store(cell, layer, std::move(shape));
}

std::vector<Violation> InsertionChecker::insert(Cell& cell, const Technology& tech, LayerId layer, Shape shape) {
  std::vector<Violation> found = check(cell, tech, layer, shape);
  commit(cell, layer, std::move(shape));
  return found;
}

void InsertionChecker::commit(Cell& cell, LayerId layer, Shape shape) {
  if (version_ != cell.version) rebuild(cell);
  store(cell, layer, std::move(shape));
  add_member(cell, layer);
  version_ = cell.version;
}

std::vector<Violation> InsertionChecker::check(const Cell& cell, const Technology& tech, LayerId layer,
                                               const Shape& shape) {
  if (version_ != cell.version) rebuild(cell);
  if (!cell.get_layer(layer)) {
    // The whole check, against a copy that shares every layer but the new one.
    DrcResult before = run_drc(cell, tech);
    Cell with(cell.name);
    with.layers = cell.layers;
    with.layers.edit_or_create(layer).layer.shapes.push_back(shape);
    DrcResult after = run_drc(with, tech);
    return new_ones(before, after);
  }

  // The groups to check, by layer number, each possibly more than once. A
  // list rather than a flag per group: the cost must follow the neighbourhood,
  // not the number of groups in the cell.
  std::unordered_map<uint16_t, std::vector<uint32_t>> picked;
  auto pick = [&](uint16_t n, uint32_t g) { picked[n].push_back(g); };
  // Picks the groups of layer number `n` whose box comes within `d` of `box`,
  // and returns their indexes.
  auto pick_near = [&](uint16_t n, const AABB& box, uint32_t d) {
    std::vector<uint32_t> near;
    auto it = numbers_.find(n);
    if (it == numbers_.end()) return near;
    near = it->second.near(grown(box, d));
    for (uint32_t g : near) pick(n, g);
    return near;
  };

  // The groups the new shape joins, and the region they will form.
  const uint16_t n = layer.layer;
  const AABB box = covered_box(shape);
  AABB merged = box;
  for (uint32_t g : touched_groups(numbers_[n], box)) {
    pick(n, g);
    merged = AABB::union_of(merged, numbers_[n].groups[g].box);
  }
  // What lies within each rule's distance of that region. Widths, grid and
  // angles look no further than the region itself.
  for (const RuleEntry& e : tech.rules()) {
    if (!e.enabled) continue;
    const DRCRule& rule = e.rule;
    const auto t = static_cast<uint32_t>(rule.kind.value());
    const uint16_t a = rule.scope.layer().layer;
    const auto other = rule.scope.other();
    if (rule.kind.tag() == RuleKind::Tag::MinSpacing) {
      if (!other) {
        if (a == n) pick_near(n, merged, t);
      } else {
        if (a == n) pick_near(other->layer, merged, t);
        if (other->layer == n) pick_near(a, merged, t);
      }
    } else if (rule.kind.tag() == RuleKind::Tag::MinEnclosure && other) {
      const uint16_t outer = a, inner = other->layer;
      if (inner == n) pick_near(outer, merged, t);
      if (outer == n) {
        // The residue of every inner group that the changed outer region
        // reaches depends on all the outer shapes around that group.
        for (uint32_t g : pick_near(inner, merged, t)) pick_near(outer, numbers_[inner].groups[g].box, t);
      }
    }
  }

  // The spacing within a layer unites its polygons only when it has two or
  // more: a self-crossing polygon alone is left as it is, while beside any
  // other polygon of the layer its loops become partners at distance 0 (and
  // a polygon of fewer than 3 vertices stops the check). So when the cell
  // checked here would hold such a polygon alone, it also holds as many
  // other polygons of the layer as that test tells apart (two), taking whole
  // groups from elsewhere: a group that the new shape does not reach is
  // found alike before and after.
  bool spaced = false;
  for (const RuleEntry& e : tech.rules()) {
    spaced = spaced || (e.enabled && e.rule.kind.tag() == RuleKind::Tag::MinSpacing && !e.rule.scope.other() &&
                        e.rule.scope.layer().layer == n);
  }
  if (spaced) {
    std::vector<uint32_t>& mine = picked[n];
    std::sort(mine.begin(), mine.end());
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
    Number& number = numbers_[n];
    const Shape* lone = nullptr;  // the one polygon of the picked groups
    size_t have = 0;
    for (uint32_t g : mine) {
      for (uint32_t m : number.groups[g].members) {
        const Member& member = number.members[m];
        const Shape& s = cell.layers.at(member.layer).shapes[member.index];
        const size_t count = gathered_count(s);
        have += count;
        if (count > 0) lone = &s;
      }
    }
    // Where the two cells' counts fall on different sides of the test: a
    // lone polygon here that is not alone in the cell, the new shape alone
    // here beside polygons elsewhere, or the cell's one polygon elsewhere
    // that the new shape joins. Only a polygon that may part makes that
    // matter, and the last case is cheap (the layer has one polygon).
    const size_t whole = number.pieces, added = gathered_count(shape);
    const bool parts = (have == 1 && whole >= 2 && may_part_alone(*lone)) ||
                       (have == 0 && added == 1 && whole >= 1 && may_part_alone(shape)) ||
                       (have == 0 && added >= 1 && whole == 1);
    // Merged-away groups never come back: the scan resumes past them.
    while (number.live_from < number.groups.size() && number.groups[number.live_from].members.empty())
      ++number.live_from;
    const auto picked_count = static_cast<std::ptrdiff_t>(mine.size());
    // The smallest of a few groups at a time, so that a large group (a power
    // mesh) is not checked twice over for a shape far from it.
    constexpr size_t kCandidates = 16;
    std::vector<uint32_t> candidates;
    for (uint32_t g = number.live_from; parts && have < 2 && g < number.groups.size();) {
      candidates.clear();
      for (; g < number.groups.size() && candidates.size() < kCandidates; ++g) {
        if (number.groups[g].members.empty() || std::binary_search(mine.begin(), mine.begin() + picked_count, g))
          continue;
        candidates.push_back(g);
      }
      std::stable_sort(candidates.begin(), candidates.end(), [&](uint32_t x, uint32_t y) {
        return number.groups[x].members.size() < number.groups[y].members.size();
      });
      for (size_t k = 0; k < candidates.size() && have < 2; ++k) {
        for (uint32_t m : number.groups[candidates[k]].members) {
          const Member& member = number.members[m];
          have += gathered_count(cell.layers.at(member.layer).shapes[member.index]);
        }
        mine.push_back(candidates[k]);
      }
    }
  }

  // A cell of the picked groups, with every layer of the cell (the implicit
  // rules go by the cell's layers) and each layer's shapes in stored order.
  Cell local(cell.name);
  for (const auto& [id, l] : cell.layers) local.layers.edit_or_create(id);
  std::unordered_map<LayerId, std::vector<uint32_t>> chosen;
  for (auto& [number_id, groups] : picked) {
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    const Number& number = numbers_[number_id];
    for (uint32_t g : groups) {
      for (uint32_t m : number.groups[g].members) chosen[number.members[m].layer].push_back(number.members[m].index);
    }
  }
  for (auto& [id, indexes] : chosen) {
    std::sort(indexes.begin(), indexes.end());
    const std::vector<Shape>& from = cell.layers.at(id).shapes;
    std::vector<Shape>& to = local.layers.edit_at(id).shapes;
    to.reserve(indexes.size() + 1);
    for (uint32_t i : indexes) to.push_back(from[i]);
  }

  DrcResult before = run_drc(local, tech);
  local.layers.edit_at(layer).shapes.push_back(shape);
  DrcResult after = run_drc(local, tech);
  return new_ones(before, after);
}

}  // namespace vemra
