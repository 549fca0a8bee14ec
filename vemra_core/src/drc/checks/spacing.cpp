#include "drc/checks/spacing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "geo/box_tree.hpp"
#include "geo/proximity.hpp"
#include "util/numeric.hpp"
#include "util/text.hpp"

namespace vemra {

namespace {

// The larger of the two axis gaps between the boxes; negative when they
// overlap on both axes.
double box_gap(const AABB& a, const AABB& b) {
  const int64_t gx = std::max(int64_t{b.min.x} - a.max.x, int64_t{a.min.x} - b.max.x);
  const int64_t gy = std::max(int64_t{b.min.y} - a.max.y, int64_t{a.min.y} - b.max.y);
  return static_cast<double>(std::max(gx, gy));
}

Vertex rounded(Vector2 p) {
  return {round_i32(p.x), round_i32(p.y)};
}

// The candidate partners of each polygon, by box: for polygon i of `from`,
// calls test(i, j) for every j of `to` whose box comes within `min`, j in
// ascending order, so that the pairs come in the order of a full double loop.
template <class Test>
void for_each_near_pair(const std::vector<const PolygonF64*>& from, const std::vector<const PolygonF64*>& to,
                        uint32_t min, Test&& test) {
  if (from.empty() || to.empty()) return;
  std::vector<AABB> boxes;
  boxes.reserve(to.size());
  std::vector<uint32_t> members;
  members.reserve(to.size());
  for (size_t j = 0; j < to.size(); ++j) {
    boxes.push_back(to[j]->aabb());
    members.push_back(static_cast<uint32_t>(j));
  }
  BoxTree tree(boxes, members);
  std::vector<uint32_t> near;
  for (size_t i = 0; i < from.size(); ++i) {
    near.clear();
    tree.for_each_touching(from[i]->aabb().grown(min, min, min, min), [&](uint32_t j) { near.push_back(j); });
    std::sort(near.begin(), near.end());
    for (uint32_t j : near) test(i, static_cast<size_t>(j));
  }
}

// The same pairs i < j of one list, in the same order, for less: the boxes
// grown by half of min (rounded up) are joined in one tree, where touching
// groups are compared with each other rather than every box queried from the
// root, and the pairs found are then put in order, bucketed by i. The tree is
// walked twice, counting the partners of each i and then placing them, so
// that the pairs are never held twice over. Pairs whose boxes keep min apart
// are dropped in the walk, by the boxes it holds: on a legal layout that is
// most of them, and then the second walk is not needed. Pairs a little
// farther than min apart may come too. Calls reserve(count of candidate
// pairs) first.
template <class Reserve, class Test>
void for_each_near_pair_among(const std::vector<const PolygonF64*>& polygons, uint32_t min, Reserve&& reserve,
                              Test&& test) {
  const size_t n = polygons.size();
  const uint32_t half = min / 2 + min % 2;
  std::vector<AABB> boxes(n);
  std::vector<uint32_t> members(n);
  // Unless a box reaches the 32-bit bounds, its grown box is exact: two
  // polygons' boxes then lie 2 × half farther apart than their grown ones.
  bool exact = true;
  for (size_t k = 0; k < n; ++k) {
    const AABB own = polygons[k]->aabb();
    boxes[k] = own.grown(half, half, half, half);
    exact = exact && int64_t{boxes[k].min.x} == int64_t{own.min.x} - half &&
            int64_t{boxes[k].min.y} == int64_t{own.min.y} - half &&
            int64_t{boxes[k].max.x} == int64_t{own.max.x} + half &&
            int64_t{boxes[k].max.y} == int64_t{own.max.y} + half;
    members[k] = static_cast<uint32_t>(k);
  }
  const BoxTree tree(boxes, members);
  boxes = {};
  // What gap_below tests first (a pair whose boxes keep min apart is never
  // close), in whole numbers.
  const int64_t below = int64_t{min} - 2 * int64_t{half};
  auto near = [&](const AABB& a, const AABB& b) {
    if (!exact) return true;
    const int64_t gx = std::max(int64_t{b.min.x} - a.max.x, int64_t{a.min.x} - b.max.x);
    const int64_t gy = std::max(int64_t{b.min.y} - a.max.y, int64_t{a.min.y} - b.max.y);
    return std::max(gx, gy) < below;
  };
  std::vector<uint32_t> begin(n + 1, 0);
  size_t count = 0;
  tree.for_each_touching_pair_with_boxes([&](uint32_t a, uint32_t b, const AABB& box_a, const AABB& box_b) {
    if (near(box_a, box_b)) ++begin[std::min(a, b) + 1], ++count;
  });
  reserve(count);
  if (count == 0) return;
  for (size_t k = 0; k < n; ++k) begin[k + 1] += begin[k];
  std::vector<uint32_t> partners(begin[n]);
  // The next free place of each i, in the members' storage, no longer needed.
  std::vector<uint32_t>& next = members;
  std::copy(begin.begin(), begin.end() - 1, next.begin());
  tree.for_each_touching_pair_with_boxes([&](uint32_t a, uint32_t b, const AABB& box_a, const AABB& box_b) {
    if (!near(box_a, box_b)) return;
    if (b < a) std::swap(a, b);
    partners[next[a]++] = b;
  });
  for (size_t i = 0; i < n; ++i) {
    const auto first = partners.begin() + begin[i], last = partners.begin() + begin[i + 1];
    std::sort(first, last);
    for (auto j = first; j != last; ++j) test(i, static_cast<size_t>(*j));
  }
}

// How a pair closer than the rule lies; nothing when it keeps `min` apart.
std::optional<ConvexGap> gap_below(const PolygonF64& a, const PolygonF64& b, uint32_t min) {
  const double min_f = static_cast<double>(min);
  if (box_gap(a.aabb(), b.aabb()) >= min_f) return std::nullopt;
  const ConvexGap gap = convex_gap(a, b);
  if (gap.kind == Proximity::Kind::Separated && gap.distance >= min_f) return std::nullopt;
  return gap;
}

// What follows the distance in every finding of a check: " DBU on layer
// metal1 (min 50)", or " DBU between layer metal1 and layer metal2 (min
// 40)". The same for all of them, so made once and shared.
std::string message_tail(const Technology& tech, LayerId layer, std::optional<LayerId> other, uint32_t min) {
  return other ? fmt::format(" DBU between layer {} and layer {} (min {})", tech.layer_label(layer),
                             tech.layer_label(*other), min)
               : fmt::format(" DBU on layer {} (min {})", tech.layer_label(layer), min);
}

// "spacing 5.00" of the finding's own distance, then the tail.
std::string spacing_message(const Violation& v, const std::string& tail) {
  return "spacing " + format_fixed(v.actual_dbu(), 2) + tail;
}

SharedCommon shared_common(const Cell& cell, const Technology& tech, LayerId layer, std::optional<LayerId> other,
                           const DRCRule& rule, uint32_t min) {
  return SharedCommon(cell.name, rule, spacing_message, message_tail(tech, layer, other, min));
}

Violation gap_violation(LayerId layer, std::optional<LayerId> other, SharedCommon& common, const PolygonF64& a,
                        const ConvexGap& gap, uint32_t min) {
  const std::vector<Vector2>& va = a.vertices();
  double actual = 0.0;
  ViolationGeometry geometry = ViolationGeometry::vertex(va.empty() ? Vertex{0, 0} : rounded(va.front()));
  if (gap.kind == Proximity::Kind::Separated) {
    actual = gap.distance;
    Vector2 s{0.0, 0.0};
    double best = -INFINITY;
    for (const Vector2& v : va) {
      const double along = v.x * gap.offset.x + v.y * gap.offset.y;
      if (along >= best) {
        best = along;
        s = v;
      }
    }
    geometry = ViolationGeometry::edge(rounded(s), rounded({s.x + gap.offset.x, s.y + gap.offset.y}));
  }
  return make_violation(common.get(), layer, other, std::move(geometry), actual, min,
                        static_cast<double>(min) - actual);
}

// A pair found closer than min, by the index of its first polygon: the gap
// of convex_gap, in 32 bytes. All pairs are measured before any finding is
// made, so that the list of findings is allocated once at its size rather
// than regrown record by record.
struct Close {
  Vector2 offset;
  double distance;
  uint32_t first;
  Proximity::Kind kind;

  Close(uint32_t i, const ConvexGap& gap) : offset(gap.offset), distance(gap.distance), first(i), kind(gap.kind) {}
  ConvexGap gap() const { return {kind, offset, distance}; }
};

std::vector<Violation> violations_of(const std::vector<Close>& close, const Cell& cell, const Technology& tech,
                                     LayerId layer, std::optional<LayerId> other, const DRCRule& rule,
                                     const std::vector<const PolygonF64*>& first, uint32_t min) {
  std::vector<Violation> out;
  if (close.empty()) return out;
  SharedCommon shared = shared_common(cell, tech, layer, other, rule, min);
  out.reserve(close.size());
  for (const Close& c : close) out.push_back(gap_violation(layer, other, shared, *first[c.first], c.gap(), min));
  return out;
}

std::vector<const PolygonF64*> pointers(const std::vector<PolygonF64>& polygons) {
  std::vector<const PolygonF64*> out;
  out.reserve(polygons.size());
  for (const PolygonF64& p : polygons) out.push_back(&p);
  return out;
}

}  // namespace

std::optional<Violation> spacing_violation(const Cell& cell, const Technology& tech, LayerId layer,
                                           std::optional<LayerId> other, const DRCRule& rule, const PolygonF64& a,
                                           const PolygonF64& b, uint32_t min) {
  const std::optional<ConvexGap> gap = gap_below(a, b, min);
  if (!gap) return std::nullopt;
  SharedCommon shared = shared_common(cell, tech, layer, other, rule, min);
  return gap_violation(layer, other, shared, a, *gap, min);
}

std::vector<Violation> check_min_spacing(const Cell& cell, const Technology& tech, LayerId layer, const DRCRule& rule,
                                         uint32_t min) {
  LayerGeometry geometry(cell);
  return check_min_spacing(geometry, tech, layer, rule, min);
}

std::vector<Violation> check_min_spacing(LayerGeometry& geometry, const Technology& tech, LayerId layer,
                                         const DRCRule& rule, uint32_t min) {
  if (geometry.polygons(layer.layer).size() < 2) return {};
  // Hole rings are not partners: measured against its own outer ring, a
  // hole would flag every frame and guard ring.
  const std::vector<const PolygonF64*>& pieces = geometry.spacing_piece_refs(layer.layer);
  std::vector<Close> close;
  // Room for every candidate up to 2^20 of them (32 MB), so that the usual
  // layout never regrows and copies the list; beyond that only a share, since
  // far-apart slanted shapes can make candidates of nearly every pair and a
  // reservation for all of them would take memory that nothing fills.
  const auto reserve = [&](size_t candidates) {
    close.reserve(std::min(candidates, std::max(size_t{4096} + candidates / 8, size_t{1} << 20)));
  };
  for_each_near_pair_among(pieces, min, reserve, [&](size_t i, size_t j) {
    if (std::optional<ConvexGap> gap = gap_below(*pieces[i], *pieces[j], min))
      close.emplace_back(static_cast<uint32_t>(i), *gap);
  });
  return violations_of(close, geometry.cell(), tech, layer, std::nullopt, rule, pieces, min);
}

std::vector<Violation> check_min_spacing_cross(const Cell& cell, const Technology& tech, LayerId layer, LayerId other,
                                               const DRCRule& rule, uint32_t min) {
  LayerGeometry geometry(cell);
  return check_min_spacing_cross(geometry, tech, layer, other, rule, min);
}

std::vector<Violation> check_min_spacing_cross(LayerGeometry& geometry, const Technology& tech, LayerId layer,
                                               LayerId other, const DRCRule& rule, uint32_t min) {
  const std::vector<const PolygonF64*> a = pointers(geometry.polygons(layer.layer));
  const std::vector<const PolygonF64*> b = pointers(geometry.polygons(other.layer));
  // One layer number on both sides gathers the same shapes twice over: a
  // shape is not its own neighbour, nor are the segments of one path each
  // other's, and each pair is measured once.
  const bool same_shapes = layer.layer == other.layer;
  const std::vector<const Shape*>* sources = same_shapes ? &geometry.sources(layer.layer) : nullptr;
  std::vector<Close> close;
  for_each_near_pair(a, b, min, [&](size_t i, size_t j) {
    if (same_shapes && (j <= i || (*sources)[i] == (*sources)[j])) return;
    if (std::optional<ConvexGap> gap = gap_below(*a[i], *b[j], min)) close.emplace_back(static_cast<uint32_t>(i), *gap);
  });
  return violations_of(close, geometry.cell(), tech, layer, other, rule, a, min);
}

}  // namespace vemra
