#include "insertion/placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "geo/containment.hpp"
#include "geo/shape_distance.hpp"
#include "library/library.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Whether the two shapes share area (not just an edge or a corner).
bool overlap_with_area(const Shape& f, const Shape& s) {
  if (!boxes_touch(f.aabb(), s.aabb())) return false;
  if (f.is_rectangle() && s.is_rectangle()) return boxes_share_area(f.aabb(), s.aabb());
  return shapes_intersect(f, s);
}

// The convex pieces of a shape, as the proximity code measures them.
using Piece = std::variant<Rectangle, Polygon, PolygonF64>;

std::vector<Piece> convex_pieces(const Shape& s) {
  std::vector<Piece> out;
  if (const Rectangle* r = s.as_rectangle()) {
    out.emplace_back(*r);
  } else if (const Polygon* p = s.as_polygon()) {
    if (p->polygon_type().is_concave()) {
      for (const Polygon& piece : p->polygon_type().pieces) out.emplace_back(piece);
    } else {
      out.emplace_back(*p);
    }
  } else {
    for (PolygonF64& q : segment_polygons(s.path())) out.emplace_back(std::move(q));
  }
  return out;
}

// Factor at which piece a moved along `dir` first overlaps piece b. The
// operand kinds go rectangle, integer polygon, float polygon; a pair in the
// other order is measured as b moving against `dir`.
double cast_pieces(const Piece& a, const Piece& b, Vector2 dir) {
  if (a.index() <= b.index()) {
    return std::visit(
        [&](const auto& x, const auto& y) -> double {
          using X = std::decay_t<decltype(x)>;
          using Y = std::decay_t<decltype(y)>;
          if constexpr (std::is_same_v<X, PolygonF64> && !std::is_same_v<Y, PolygonF64>) {
            return kInf;  // not reached: ordered by index
          } else if constexpr (std::is_same_v<X, Polygon> && std::is_same_v<Y, Rectangle>) {
            return kInf;  // not reached
          } else {
            return cast_axis(x, y, dir);
          }
        },
        a, b);
  }
  return cast_pieces(b, a, Vector2{-dir.x, -dir.y});
}

// The travels of shape f along each axis and direction before it overlaps
// s, for a pair that touches: 0 towards s, and whatever lies ahead elsewhere.
Proximity touching_travels(const Shape& f, const Shape& s) {
  const std::vector<Piece> fp = convex_pieces(f);
  const std::vector<Piece> sp = convex_pieces(s);
  auto nearest = [&](Vector2 dir) {
    double best = kInf;
    for (const Piece& a : fp) {
      for (const Piece& b : sp) best = std::min(best, cast_pieces(a, b, dir));
    }
    return best;
  };
  Proximity p = Proximity::far_result();
  p.offset = {0.0, 0.0};
  p.distance = 0.0;
  p.travel_plus = {nearest({1, 0}), nearest({0, 1})};
  p.travel_minus = {-nearest({-1, 0}), -nearest({0, -1})};
  // Towards the side that is nearer on each axis.
  p.axis_travel = {p.travel_plus.x <= -p.travel_minus.x ? p.travel_plus.x : p.travel_minus.x,
                   p.travel_plus.y <= -p.travel_minus.y ? p.travel_plus.y : p.travel_minus.y};
  return p;
}

// Below this many members a region is scanned rather than indexed.
constexpr size_t kIndexFrom = 32;

// fn(member) for the members of `region` whose boxes touch `box`, in member
// order, until fn returns false; false when it did. `near` is scratch space,
// kept by the caller so that a run of queries reuses one buffer.
template <class Fn>
bool for_each_near(const Boundary& region, RegionIndex& index, const AABB& box, std::vector<size_t>& near, Fn&& fn) {
  if (region.shapes.size() < kIndexFrom) {
    for (const Shape& s : region.shapes) {
      if (boxes_touch(s.aabb(), box) && !fn(s)) return false;
    }
    return true;
  }
  if (!index.describes(region)) index.rebuild(region);
  near.clear();
  index.for_each_touching(box, [&](size_t pos) { near.push_back(pos); });
  std::sort(near.begin(), near.end());
  for (size_t pos : near) {
    if (!fn(region.shapes[pos])) return false;
  }
  return true;
}

}  // namespace

Anchor Anchor::from_shape_on_layer(const Shape& shape, LayerId layer) {
  Shapes a;
  a.layers.push_back(AnchorLayer{layer, {shape}, shape.aabb()});
  a.aabb = shape.aabb();
  return Anchor{std::move(a)};
}

Anchor Anchor::from_cell(const Cell& cell) {
  Shapes a;
  a.aabb = cell.cell_boundary.aabb;
  for (const auto& [id, layer] : cell.layers) {
    if (layer.boundary().shapes.empty()) continue;
    a.layers.push_back(AnchorLayer{id, layer.boundary().shapes, layer.boundary().aabb});
  }
  return Anchor{std::move(a)};
}

Anchor Anchor::from_instance(const Cell& master, const Translate& translate) {
  Shapes a;
  for (const Shape& s : master.cell_boundary.shapes) a.aabb = AABB::union_of(a.aabb, s.transform(translate).aabb());
  for (const auto& [id, layer] : master.layers) {
    if (layer.boundary().shapes.empty()) continue;
    AnchorLayer placed{id, transformed_shapes(layer.boundary().shapes, translate), kEmptyAABB};
    for (const Shape& s : placed.shapes) placed.aabb = AABB::union_of(placed.aabb, s.aabb());
    a.layers.push_back(std::move(placed));
  }
  return Anchor{std::move(a)};
}

const AABB& Anchor::aabb() const {
  if (const Shapes* s = as_shapes()) return s->aabb;
  return std::get<Aabb>(value).aabb;
}

namespace {

// The coordinate along the side in exact arithmetic: the low edge of an
// object of size `s` aligned on the span lo..hi. Centring halves towards
// zero, so an object 3 longer than the span starts 1 before it.
int64_t aligned(Align align, int64_t lo, int64_t hi, int64_t s) {
  switch (align) {
    case Align::Center:
      return lo + (hi - (s + lo)) / 2;
    case Align::Start:
      return lo;
    case Align::End:
      return hi - s;
  }
  return lo;
}

}  // namespace

Translate Placement::place_aabb(const AABB& b) const {
  const AABB& a = anchor.aabb();
  const int32_t g = gap.value;
  const int32_t w = wrapping_sub(b.max.x, b.min.x);
  const int32_t h = wrapping_sub(b.max.y, b.min.y);
  // Halved in 64 bits, so that a span wider than half the range still
  // centres; the result wraps.
  auto along = [&](int32_t lo, int32_t hi, int32_t size) {
    return static_cast<int32_t>(static_cast<uint32_t>(aligned(align, lo, hi, size)));
  };
  int32_t x = 0, y = 0;
  switch (side) {
    case Side::Left:
      x = saturating_sub(saturating_sub(a.min.x, g), w);
      y = along(a.min.y, a.max.y, h);
      break;
    case Side::Right:
      x = saturating_add(a.max.x, g);
      y = along(a.min.y, a.max.y, h);
      break;
    case Side::Top:
      y = saturating_add(a.max.y, g);
      x = along(a.min.x, a.max.x, w);
      break;
    case Side::Bottom:
      y = saturating_sub(saturating_sub(a.min.y, g), h);
      x = along(a.min.x, a.max.x, w);
      break;
  }
  return Translate{wrapping_sub(x, b.min.x), wrapping_sub(y, b.min.y), Orientation::R0};
}

bool Placement::fits(const AABB& b) const {
  const AABB& a = anchor.aabb();
  const int64_t g = gap.value;
  const int64_t w = int64_t{b.max.x} - b.min.x;
  const int64_t h = int64_t{b.max.y} - b.min.y;
  int64_t x = 0, y = 0;
  switch (side) {
    case Side::Left:
      x = a.min.x - g - w;
      y = aligned(align, a.min.y, a.max.y, h);
      break;
    case Side::Right:
      x = a.max.x + g;
      y = aligned(align, a.min.y, a.max.y, h);
      break;
    case Side::Top:
      y = a.max.y + g;
      x = aligned(align, a.min.x, a.max.x, w);
      break;
    case Side::Bottom:
      y = a.min.y - g - h;
      x = aligned(align, a.min.x, a.max.x, w);
      break;
  }
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  auto in_range = [&](int64_t v) { return v >= lo && v <= hi; };
  return in_range(x) && in_range(x + w) && in_range(y) && in_range(y + h);
}

std::optional<int32_t> slide_delta(const Proximity& proximity, Side side, int32_t gap) {
  if (!proximity.is_separated()) return 0;
  double t = 0.0;
  switch (side) {
    case Side::Left:
      t = proximity.travel_plus.x;
      break;
    case Side::Right:
      t = proximity.travel_minus.x;
      break;
    case Side::Top:
      t = proximity.travel_minus.y;
      break;
    case Side::Bottom:
      t = proximity.travel_plus.y;
      break;
  }
  if (!std::isfinite(t)) return std::nullopt;
  int32_t d = wrapping_sub(saturate_i32(std::floor(std::fabs(t))), gap);
  if (d < 0) d = 0;
  return side == Side::Right || side == Side::Top ? -d : d;
}

std::optional<uint32_t> max_layer_spacing(const Technology& technology, LayerId a, LayerId b) {
  return technology.min_spacing(a, b);
}

namespace {

bool legal_placement(const Shape& shape, const Translate& translate, const Cell& cell, LayerId layer_id,
                     std::vector<size_t>& near) {
  if (shape.is_path()) return true;
  const Layer* layer = cell.get_layer(layer_id);
  if (!layer) return true;
  const Shape f = shape.transform(translate);
  const AABB& box = f.aabb();
  for (const auto& [neighbour, entry] : layer->interactions) {
    if (!for_each_near(entry.forbidden, entry.forbidden_index, box, near,
                       [&](const Shape& s) { return !overlap_with_area(f, s); }))
      return false;
  }
  std::optional<PolygonF64> outer;
  for (const auto& [neighbour, entry] : layer->interactions) {
    // Only what the footprint reaches into must be covered whole: a via's
    // enclosure does not stop metal elsewhere on the layer.
    const bool covered = for_each_near(entry.required, entry.required_index, box, near, [&](const Shape& r) {
      if (!overlap_with_area(f, r)) return true;
      if (!outer) outer = f.to_polygon_f64s().front();
      for (const PolygonF64& piece : r.to_polygon_f64s()) {
        if (!polygon_covers(*outer, piece)) return false;
      }
      return true;
    });
    if (!covered) return false;
  }
  return true;
}

}  // namespace

bool is_legal_placement(const Shape& shape, const Translate& translate, const Cell& cell, LayerId layer_id) {
  std::vector<size_t> near;
  return legal_placement(shape, translate, cell, layer_id, near);
}

namespace {

// Farther than any travel the proximity code reports (DBU).
constexpr int64_t kReach = 524288 + 1;

// The members of one region that can decide the proximity of footprint f:
// those nearest to it, and along each axis and direction those it would meet
// first. Every other member is farther than the nearest and lies beyond the
// first obstacle in each direction, so it changes nothing in the fold.
class NearMembers {
 public:
  NearMembers(const Boundary& region, RegionIndex& index, const Shape& footprint)
      : region_(region), index_(index), footprint_(footprint), f_(footprint.aabb()) {
    if (!index_.describes(region_)) index_.rebuild(region_);
  }

  // Positions in member order.
  std::vector<size_t> find() {
    const AABB& all = region_.aabb;
    // Nearest: grow a square around f until it meets a member, then take
    // everything within √2 of that reach.
    for (int64_t r = 64;; r *= 2) {
      const AABB q = f_.grown(r, r, r, r);
      if (gather(q) || q.contains(all)) {
        const int64_t r2 = r + r / 2 + 1;
        gather(f_.grown(r2, r2, r2, r2));
        break;
      }
    }
    // Along each axis: strips ahead of f, lengthened until an obstacle is
    // met, then long enough to hold every member that could be met as soon.
    for (int dir = 0; dir < 4; ++dir) {
      for (int64_t d = 64;; d *= 2) {
        const bool found = gather(strip(dir, d));
        const double t = found ? nearest_travel(dir) : std::numeric_limits<double>::infinity();
        if (std::isfinite(t)) {
          gather(strip(dir, static_cast<int64_t>(std::ceil(t)) + 1));
          break;
        }
        if (d > kReach || reaches_end(dir, d, all)) break;
      }
    }
    std::sort(out_.begin(), out_.end());
    return out_;
  }

  // shape_distance(footprint, member at pos), measured once: the search has
  // already measured most of the members it returns.
  const Proximity& distance_to(size_t pos) {
    auto [it, fresh] = measured_.try_emplace(pos);
    if (fresh) it->second = shape_distance(footprint_, region_.shapes[pos]);
    return it->second;
  }

 private:
  // The stretch of length d ahead of f along direction dir (0: +x, 1: -x,
  // 2: +y, 3: -y), as wide as f.
  AABB strip(int dir, int64_t d) const {
    switch (dir) {
      case 0:
        return f_.grown(0, 0, d, 0);
      case 1:
        return f_.grown(d, 0, 0, 0);
      case 2:
        return f_.grown(0, 0, 0, d);
      default:
        return f_.grown(0, d, 0, 0);
    }
  }

  // Whether the strip of length d reaches past the far side of the region.
  bool reaches_end(int dir, int64_t d, const AABB& all) const {
    switch (dir) {
      case 0:
        return int64_t{f_.max.x} + d >= all.max.x;
      case 1:
        return int64_t{f_.min.x} - d <= all.min.x;
      case 2:
        return int64_t{f_.max.y} + d >= all.max.y;
      default:
        return int64_t{f_.min.y} - d <= all.min.y;
    }
  }

  bool gather(const AABB& q) {
    bool any = false;
    index_.for_each_touching(q, [&](size_t pos) {
      any = true;
      if (!taken_.insert(pos).second) return;
      out_.push_back(pos);
      fresh_.push_back(pos);
    });
    return any;
  }

  // The smallest travel along dir of the footprint to the members gathered
  // since the last call.
  double nearest_travel(int dir) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t pos : fresh_) {
      const Proximity& p = distance_to(pos);
      if (!p.is_separated()) return 0.0;  // already in contact: nothing to lengthen
      const double t = dir == 0   ? p.travel_plus.x
                       : dir == 1 ? -p.travel_minus.x
                       : dir == 2 ? p.travel_plus.y
                                  : -p.travel_minus.y;
      best = std::min(best, t);
    }
    fresh_.clear();
    return best;
  }

  const Boundary& region_;
  RegionIndex& index_;
  const Shape& footprint_;
  AABB f_;
  // A set, not a flag per member: a query must not cost a pass over the region.
  std::unordered_set<size_t> taken_;
  std::vector<size_t> out_;
  std::vector<size_t> fresh_;
  std::unordered_map<size_t, Proximity> measured_;
};

}  // namespace

Proximity max_legal_translation(const Shape& shape, const Translate& translate, const Cell& cell, LayerId layer_id) {
  Proximity acc = Proximity::far_result();
  const Layer* layer = cell.get_layer(layer_id);
  if (!layer) return acc;
  const Shape f = shape.transform(translate);
  // `p` is shape_distance(f, s).
  auto fold = [&](const Shape& s, Proximity p) {
    if (p.is_touching()) p = touching_travels(f, s);
    acc = combine(acc, p);
    return !acc.is_overlapping();
  };
  for (const auto& [neighbour, entry] : layer->interactions) {
    const Boundary& region = entry.forbidden;
    if (region.shapes.size() < kIndexFrom) {
      for (const Shape& s : region.shapes) {
        if (!fold(s, shape_distance(f, s))) return acc;
      }
      continue;
    }
    NearMembers near(region, entry.forbidden_index, f);
    for (size_t pos : near.find()) {
      if (!fold(region.shapes[pos], near.distance_to(pos))) return acc;
    }
  }
  return acc;
}

namespace {

// Moves the placement by d DBU across the side it lies on (wrapping).
void slide_across(Translate& t, Side side, int32_t d) {
  if (side == Side::Left || side == Side::Right) {
    t.x = wrapping_add(t.x, d);
  } else {
    t.y = wrapping_add(t.y, d);
  }
}

}  // namespace

bool is_legal_instance_placement(const Cell& master, const Translate& translate, const Cell& parent) {
  std::vector<size_t> near;
  for (const auto& [id, layer] : master.layers) {
    for (const Shape& s : layer.shapes) {
      if (!legal_placement(s, translate, parent, id, near)) return false;
    }
  }
  return true;
}

std::optional<Shape> place_shape(Cell& cell, LayerId layer, Shape shape, const Placement& placement) {
  // Coordinates from an empty box would wrap into a shape spanning the plane.
  if (placement.anchor.aabb().is_empty()) return std::nullopt;
  Translate t = placement.place_aabb(shape.aabb());
  if (placement.gap.kind == Gap::Kind::FromDrc) {
    const Proximity p = max_legal_translation(shape, t, cell, layer);
    slide_across(t, placement.side, slide_delta(p, placement.side, placement.gap.value).value_or(0));
  }
  if (!is_legal_placement(shape, t, cell, layer)) return std::nullopt;
  Shape moved = shape.transform(t);
  cell.add_shape_unchecked(layer, moved);
  return moved;
}

std::optional<Instance> place_instance(Cell& parent, const Library& library, CellId master_id, std::string name,
                                       const Placement& placement) {
  const Cell* master = library.get_cell(master_id);
  if (!master || master->cell_boundary.aabb == AABB::EMPTY) return std::nullopt;
  if (placement.anchor.aabb().is_empty()) return std::nullopt;
  Translate t = placement.place_aabb(master->cell_boundary.aabb);

  const Anchor::Shapes* anchor = placement.anchor.as_shapes();
  if (placement.gap.kind == Gap::Kind::FromDrc && anchor) {
    std::optional<int32_t> slide;
    for (const auto& [id, layer] : master->layers) {
      if (layer.shapes.empty()) continue;
      Boundary moved;
      for (const Shape& s : layer.shapes) moved.push(s.transform(t));
      for (const AnchorLayer& a : anchor->layers) {
        uint32_t spacing = 0;
        if (library.technology) spacing = max_layer_spacing(*library.technology, id, a.layer).value_or(0);
        const Boundary keep_out = a.as_boundary().expand(threshold_distance(spacing));
        std::optional<int32_t> c =
            slide_delta(Boundary::distance(moved, keep_out), placement.side, placement.gap.value);
        if (c && (!slide || std::abs(static_cast<int64_t>(*c)) < std::abs(static_cast<int64_t>(*slide)))) slide = c;
      }
    }
    slide_across(t, placement.side, slide.value_or(0));
  }
  if (!is_legal_instance_placement(*master, t, parent)) return std::nullopt;
  Instance instance{std::move(name), master_id, t};
  parent.add_instance(instance, library);
  return instance;
}

}  // namespace vemra
