#include "drc/checks/width/min_width.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "drc/checks/layer_geometry.hpp"
#include "drc/checks/width/lone_path.hpp"
#include "drc/checks/width/opening_cover.hpp"
#include "drc/checks/width/opening_tiles.hpp"
#include "drc/checks/width/sliced_difference.hpp"
#include "drc/checks/width/wide_pieces.hpp"
#include "drc/checks/width/wide_rectilinear.hpp"
#include "drc/checks/width/wide_slanted.hpp"
#include "drc/checks/width/width_necks.hpp"
#include "drc/checks/width/width_probes.hpp"
#include "drc/layer_shapes.hpp"
#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"
#include "geo/box_tree.hpp"
#include "geo/containment.hpp"
#include "geo/offset.hpp"
#include "geo/shape.hpp"
#include "util/text.hpp"

namespace vemra {

namespace {

double area_of(const PolygonF64& p) {
  return std::fabs(signed_area(p.vertices()));
}

// The outer ring counter-clockwise, the holes clockwise.
Rings oriented(const Rings& rings) {
  Rings out;
  out.reserve(rings.size());
  for (size_t k = 0; k < rings.size(); ++k) {
    std::vector<Vector2> ring = rings[k].to_ccw();
    if (k > 0) std::reverse(ring.begin(), ring.end());
    out.push_back(PolygonF64::with_type(std::move(ring), rings[k].polygon_type()));
  }
  return out;
}

// Area of oriented rings: the outer's less its holes'.
double net_area(const Rings& rings) {
  double a = 0.0;
  for (const PolygonF64& r : rings) a += signed_area(r.vertices());
  return a;
}

// The overlay and offsets place points on a grid of 1/65536 DBU: a contour
// moves by less than two grid steps.
constexpr double kRoundingBand = 2.0 / 65536.0;

double perimeter(const Rings& rings) {
  double sum = 0.0;
  for (const PolygonF64& r : rings) {
    const std::vector<Vector2>& v = r.vertices();
    for (size_t i = 0, n = v.size(); i < n; ++i)
      sum += std::hypot(v[(i + 1) % n].x - v[i].x, v[(i + 1) % n].y - v[i].y);
  }
  return sum;
}

void append(std::vector<PolygonF64>& out, std::vector<PolygonF64> more) {
  for (PolygonF64& p : more) out.push_back(std::move(p));
}

// The regions' rings in batches of regions near one another: ordered by
// the centre of their boxes along the longer side of the whole, then cut
// into runs of about kBatchPoints points.
std::vector<std::vector<PolygonF64>> nearby_batches(std::vector<Rings> regions) {
  constexpr size_t kBatchPoints = 1024;
  std::vector<std::vector<PolygonF64>> out;
  if (regions.empty()) return out;
  std::vector<BoundsF64> boxes;
  boxes.reserve(regions.size());
  BoundsF64 all = float_bounds(regions.front().front());
  for (const Rings& r : regions) {
    boxes.push_back(float_bounds(r.front()));
    const BoundsF64& b = boxes.back();
    all = {std::fmin(all.x0, b.x0), std::fmin(all.y0, b.y0), std::fmax(all.x1, b.x1), std::fmax(all.y1, b.y1)};
  }
  const bool along_x = all.x1 - all.x0 >= all.y1 - all.y0;
  std::vector<uint32_t> order(regions.size());
  std::iota(order.begin(), order.end(), 0u);
  auto centre = [&](uint32_t k) { return along_x ? boxes[k].x0 + boxes[k].x1 : boxes[k].y0 + boxes[k].y1; };
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return centre(a) < centre(b); });
  size_t points = kBatchPoints;
  for (uint32_t k : order) {
    if (points >= kBatchPoints) out.emplace_back(), points = 0;
    for (PolygonF64& ring : regions[k]) {
      points += ring.vertices().size();
      out.back().push_back(std::move(ring));
    }
  }
  return out;
}

// The opening of oriented rings; a big region tile by tile unless
// `whole_region` (one with slanted edges only when `simple`: its rings
// neither cross nor overlap).
std::vector<PolygonF64> opening_of(const Rings& rings, const WidthThresholds& th, bool whole_region, bool simple) {
  double area = net_area(rings);
  auto whole = [&]() { return area > th.a_min ? rings : Rings{}; };
  std::vector<PolygonF64> remainder;
  std::optional<TiledOpening> tiled;
  if (!whole_region) tiled = opening_by_tiles(rings, th.r, th.wf, simple);
  if (tiled) {
    // A rectilinear region shrinks exactly, and a slanted one up to the
    // overlay's rounding, so its shrunk area stays below its own; the
    // rounding shortcut below only spares work.
    if (tiled->nothing_eroded) return whole();
    remainder = std::move(tiled->remainder);
  } else {
    std::vector<PolygonF64> eroded = offset_rings_f64(rings, -th.r);
    if (eroded.empty()) return whole();
    if (net_area(eroded) >= area) return whole();
    std::vector<Rings> eroded_pieces = regions_of(std::move(eroded));
    size_t vertices = 0;
    for (const PolygonF64& ring : rings) vertices += ring.vertices().size();
    if (eroded_pieces.size() > 1 && !whole_region && eroded_pieces.size() * vertices <= kOpenedBoundWork) {
      // Several pieces, whose openings overlap: the part of the region that
      // none of them covers, bounded by their areas and overlaps, with the
      // difference's rounding along every ring it would be given and the
      // offsetter's own along the pieces grown here.
      if (std::optional<std::vector<PolygonF64>> grown = convex_pieces_grown(eroded_pieces, th.r)) {
        const double rounding = (perimeter(rings) + 2.0 * perimeter(*grown)) * kRoundingBand;
        if (rounding < 0.25 * th.a_min && opened_leaves_less_than(rings, *grown, 0.25 * th.a_min - rounding)) return {};
      }
    }
    std::vector<PolygonF64> opened = grown_back(eroded_pieces, th.r);
    if (opened.empty()) return whole();
    // What the opening removes has at least the area that it lacks, and at
    // most that plus what the offsets' rounding adds outside the rings. When
    // even that stays below the area bound, no piece of the remainder can
    // pass it: the difference is not needed. (One eroded piece: its opening
    // does not overlap itself, so its area is not counted twice.)
    if (eroded_pieces.size() == 1) {
      double rounding = perimeter(rings) * kRoundingBand;
      if (rounding < 0.25 * th.a_min && area - net_area(opened) <= 0.25 * th.a_min) return {};
    }
    remainder = whole_region ? or_panic(difference_f64(rings, opened)) : difference_by_slabs(rings, opened);
  }
  std::vector<Rings> pieces;
  for (Rings& piece : regions_of(std::move(remainder)))
    if (net_area(piece) > th.a_min) pieces.push_back(std::move(piece));
  // Each piece is cleaned of slivers by shrinking and growing by eps. The
  // pieces of one overlay keep apart (they meet at most at points), so
  // shrunk together they shrink each as alone: nearby pieces share one run
  // of the offsetter, many small runs cost more than their vertices. Grown
  // back each alone, so that two pieces that meet stay two.
  std::vector<PolygonF64> out;
  for (const std::vector<PolygonF64>& batch : nearby_batches(std::move(pieces)))
    for (const Rings& shrunk : regions_of(offset_rings_f64(batch, -th.eps)))
      for (Rings& cleaned : regions_of(offset_rings_f64(shrunk, th.eps)))
        if (net_area(cleaned) > th.a_min) append(out, std::move(cleaned));
  return out;
}

// Whether the ring has whole coordinates within the 32-bit range and meets
// itself only at its corners (as drawn polygons mostly are).
bool simple_integer_ring(const PolygonF64& ring) {
  std::vector<Vertex> v;
  v.reserve(ring.vertices().size());
  for (const Vector2& p : ring.vertices()) {
    if (!(p.x == std::trunc(p.x) && p.y == std::trunc(p.y) && std::fabs(p.x) <= INT32_MAX &&
          std::fabs(p.y) <= INT32_MAX))
      return false;
    v.push_back({static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)});
  }
  return simple_ring(v);
}

bool has_area(const PolygonF64& p) {
  double a = signed_area(p.vertices());
  return a != 0.0 && !std::isnan(a);
}

// The shorter side of a region that is one axis-parallel rectangle.
std::optional<double> rectangle_width(const Rings& rings) {
  if (rings.size() != 1) return std::nullopt;
  std::optional<RectangleF64> r = axis_rectangle(rings[0]);
  if (!r) return std::nullopt;
  return std::fmin(r->x1 - r->x0, r->y1 - r->y0);
}

std::vector<PolygonF64> kept_and_united(std::vector<PolygonF64> raw, double a_min) {
  std::vector<PolygonF64> kept;
  for (PolygonF64& p : raw)
    if (area_of(p) > a_min) kept.push_back(std::move(p));
  if (kept.empty()) return {};
  if (auto e = validate_f64(kept)) panic_with(*e);
  return run_f64(contours_f64(kept), {}, BooleanRule::SubjectUnion);
}

// Where a strip of the probes ends on a corner of the opening, both give
// that corner, each rounded its own way: a grid step or two apart, which
// decides whether the two overlap along a sliver of an edge or miss each
// other, and which way the rounding goes changes with the orientation. A
// vertex of the opening (`raw`'s first `opened` pieces) that near a vertex
// of a strip takes the strip's, so the corner is one point in every
// orientation. The strips are left as the probes made them.
void snap_opening_to_strips(std::vector<PolygonF64>& raw, size_t opened) {
  constexpr double kSnap = 1e-4;
  if (opened == 0 || opened == raw.size()) return;
  auto key = [](double x, double y) {
    return static_cast<uint64_t>(static_cast<int64_t>(std::floor(x / kSnap))) * 0x9E3779B97F4A7C15ull ^
           static_cast<uint64_t>(static_cast<int64_t>(std::floor(y / kSnap)));
  };
  // The strips' corners by key, each key's corners chained in the strips'
  // order: one flat table rather than a list per cell, which on a big region
  // costs an allocation per corner and scatters them over the heap.
  std::vector<Vector2> corner;
  for (size_t k = opened; k < raw.size(); ++k)
    corner.insert(corner.end(), raw[k].vertices().begin(), raw[k].vertices().end());
  constexpr uint32_t kEnd = UINT32_MAX;
  size_t slots = 16;
  while (slots < 2 * corner.size()) slots *= 2;
  std::vector<uint64_t> slot_key(slots);
  std::vector<uint32_t> slot_first(slots, kEnd), next(corner.size(), kEnd);
  auto slot_of = [&](uint64_t k) {
    size_t s = static_cast<size_t>((k ^ (k >> 29)) * 0xBF58476D1CE4E5B9ull >> 7) & (slots - 1);
    while (slot_first[s] != kEnd && slot_key[s] != k) s = (s + 1) & (slots - 1);
    return s;
  };
  // Added last to first, each at the head of its chain: chains run first to last.
  for (size_t c = corner.size(); c-- > 0;) {
    const uint64_t k = key(corner[c].x, corner[c].y);
    const size_t s = slot_of(k);
    slot_key[s] = k;
    next[c] = slot_first[s];
    slot_first[s] = static_cast<uint32_t>(c);
  }
  for (size_t k = 0; k < opened; ++k) {
    std::vector<Vector2> v = raw[k].vertices();
    bool moved = false;
    for (Vector2& p : v) {
      const Vector2* nearest = nullptr;
      double best = kSnap;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          for (uint32_t c = slot_first[slot_of(key(p.x + dx * kSnap, p.y + dy * kSnap))]; c != kEnd; c = next[c]) {
            const double d = std::fmax(std::fabs(corner[c].x - p.x), std::fabs(corner[c].y - p.y));
            if (d < best) best = d, nearest = &corner[c];
          }
        }
      if (nearest && !(nearest->x == p.x && nearest->y == p.y)) p = *nearest, moved = true;
    }
    if (!moved) continue;
    // Two corners taken to one point are one corner.
    std::vector<Vector2> ring;
    for (const Vector2& p : v)
      if (ring.empty() || !(p.x == ring.back().x && p.y == ring.back().y)) ring.push_back(p);
    while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
    if (ring.size() >= 3) raw[k] = PolygonF64::with_type(std::move(ring), raw[k].polygon_type());
  }
}

// The narrow regions of one region of a layer (oriented rings). With
// `shortcuts`, a rectilinear region that is a union of rectangles at least w
// wide, or any region that the opening gives back by opening_gives_back (or,
// as the caller knows with `given_back`, by another certificate), is
// passed when the probes find nothing (the opening then removes only the
// overlay's rounding, slivers that its clean-up and area bound drop), and a
// big one is opened tile by tile.
// With `widths`, the widths of the strips that the probes found are
// appended to it.
// `drawn`, when given, makes the convex shapes the region was drawn as
// (opening_gives_back_by_pieces, probes_miss_by_pieces), asked for only
// when the cheaper tests fail.
// A region of no more edges than this is tested pair by pair: whether its
// probes are clear of its edges.
constexpr size_t kFewEdges = 64;

std::vector<Rings> narrow_regions(const Rings& rings, const WidthThresholds& th, bool shortcuts,
                                  std::vector<StripWidth>* widths = nullptr, bool given_back = false,
                                  const std::function<std::vector<PolygonF64>()>* drawn = nullptr) {
  if (std::optional<double> side = rectangle_width(rings)) {
    // Both detectors find an axis-parallel rectangle whole when it is
    // narrower than w and nothing of it otherwise.
    if (th.wf > *side && net_area(rings) > th.a_min) return {rings};
    return {};
  }
  // A region that the opening gives back (up to slivers of the overlay's
  // rounding, which the clean-up and the area bound drop) and in which the
  // probes find nothing has no narrow part.
  if (shortcuts) {
    // The convex shapes that make the region: those it was drawn as, or
    // the region itself.
    std::optional<std::vector<PolygonF64>> pieces;
    auto shapes = [&]() -> const std::vector<PolygonF64>& {
      if (!pieces) pieces = drawn ? (*drawn)() : std::vector<PolygonF64>{rings.front()};
      return *pieces;
    };
    const bool shapes_known = drawn || rings.size() == 1;
    // The drawn shapes before the sweep: where there are several, they
    // overlap, and the sweep then rarely passes the notches where they meet.
    if ((given_back || covered_by_wide_rectangles(rings, th.wf) ||
         (drawn && opening_gives_back_by_pieces(rings, shapes(), th.r)) || opening_gives_back(rings, th.r)) &&
        ((shapes_known && probes_miss_by_pieces(rings, shapes(), th.wf)) ||
         probes_clear_of_edges(rings, th.wf, kFewEdges) || probes_find_no_strip(rings, th.wf)))
      return {};
  }
  std::vector<PolygonF64> raw = opening_of(rings, th, !shortcuts, true);
  const size_t opened = raw.size();
  append(raw, edge_perp_violations_rings(rings, th.wf, true, 1.0, ProbeWalk::Local, widths, shortcuts));
  snap_opening_to_strips(raw, opened);
  std::vector<Rings> out;
  for (Rings& region : regions_of(kept_and_united(std::move(raw), th.a_min)))
    if (net_area(region) > th.a_min) out.push_back(std::move(region));
  return out;
}

// The shorter side of the outer ring's box; a hole narrows that to the band
// between the hole's box and the outer box (a frame of 10 wide bars is 10
// wide, not as wide as its box). A hole of no more than `a_min` is a seam
// left where the detectors' pieces were united, not a hole of the layer:
// the walk the other way (the layout mirrored) closes it.
double measured_width(const Rings& region, double a_min) {
  BoundsF64 o = float_bounds(region.front());
  double m = std::fmin(o.x1 - o.x0, o.y1 - o.y0);
  for (size_t k = 1; k < region.size(); ++k) {
    if (!(std::fabs(signed_area(region[k].vertices())) > a_min)) continue;
    BoundsF64 h = float_bounds(region[k]);
    m = std::fmin(m, std::fmin(std::fmin(h.x0 - o.x0, o.x1 - h.x1), std::fmin(h.y0 - o.y0, o.y1 - h.y1)));
  }
  return m;
}

// "measured width: 50 DBU", of the finding's own measure.
std::string width_message(const Violation& v, const std::string&) {
  return "measured width: " + format_fixed(v.actual_dbu(), 0) + " DBU";
}

// A rectangle's shorter side, extents in 64 bits and without sign: corners
// given the wrong way round still span the same rectangle.
double shorter_side(const Rectangle& r) {
  int64_t dx = std::llabs(int64_t{r.upper_right.x} - r.lower_left.x);
  int64_t dy = std::llabs(int64_t{r.upper_right.y} - r.lower_left.y);
  return static_cast<double>(std::min(dx, dy));
}

// The same of a rectangle's box (its corners sorted), read from the grouping
// rather than from the stored shape.
double shorter_side(const AABB& box) {
  return static_cast<double>(std::min(int64_t{box.max.x} - box.min.x, int64_t{box.max.y} - box.min.y));
}

// The bends of Butt paths among a group's pieces: each segment is its own
// quadrilateral, so the outer corner of a bend is notched and the cut
// across the bend is narrower than the path (W/sqrt(2) at a right angle). A
// chord with both ends in both quadrilaterals of a bend measures that notch,
// not a narrowing of the drawn path, whose narrowness the other detectors
// judge. The quadrilaterals are made when a neck first asks.
class ButtBends {
 public:
  ButtBends() = default;
  // `pairs`: the pieces of two consecutive segments of one Butt path;
  // `piece` makes a piece's quadrilateral.
  ButtBends(std::vector<std::pair<uint32_t, uint32_t>> pairs, std::function<PolygonF64(uint32_t)> piece)
      : pairs_(std::move(pairs)), piece_(std::move(piece)) {}

  bool empty() const { return pairs_.empty(); }

  // Whether both ends of the chord lie in both quadrilaterals of one bend,
  // or within the overlay's rounding of them.
  bool across(const WidthNeck& n) {
    if (pairs_.empty()) return false;
    if (!tree_) make();
    bool found = false;
    tree_->for_each_touching(covering_box(std::fmin(n.a.x, n.b.x), std::fmin(n.a.y, n.b.y), std::fmax(n.a.x, n.b.x),
                                          std::fmax(n.a.y, n.b.y)),
                             [&](uint32_t k) {
                               for (const PolygonF64& q : quads_[k])
                                 for (const Vector2& p : {n.a, n.b})
                                   if (!point_in_polygon(q.vertices(), p.x, p.y, kTolerance)) return;
                               found = true;
                             });
    return found;
  }

 private:
  static constexpr double kTolerance = 1e-3;

  void make() {
    std::vector<AABB> boxes;
    std::vector<uint32_t> members;
    for (const auto& [first, second] : pairs_) {
      std::array<PolygonF64, 2> q = {piece_(first), piece_(second)};
      const BoundsF64 a = float_bounds(q[0]), b = float_bounds(q[1]);
      members.push_back(static_cast<uint32_t>(boxes.size()));
      boxes.push_back(covering_box(std::fmax(a.x0, b.x0) - kTolerance, std::fmax(a.y0, b.y0) - kTolerance,
                                   std::fmin(a.x1, b.x1) + kTolerance, std::fmin(a.y1, b.y1) + kTolerance));
      quads_.push_back(std::move(q));
    }
    tree_.emplace(boxes, members);
  }

  std::vector<std::pair<uint32_t, uint32_t>> pairs_;
  std::function<PolygonF64(uint32_t)> piece_;
  std::vector<std::array<PolygonF64, 2>> quads_;
  std::optional<BoxTree> tree_;
};

// Whether the shape is a Butt path: its bends are notched.
bool butt_path(const Shape& s) {
  const Path* path = s.as_path();
  return path && path->end_style() == EndStyle::Butt;
}

// The narrow regions found in a region, for point tests: a region is
// prepared when a point first falls in its box, since a big one is asked
// many times and most regions never.
class FoundRegions {
 public:
  explicit FoundRegions(const std::vector<Rings>& found) : found_(found), prepared_(found.size()) {
    std::vector<AABB> boxes;
    std::vector<uint32_t> members;
    for (const Rings& f : found) {
      members.push_back(static_cast<uint32_t>(boxes.size()));
      boxes.push_back(f.front().aabb());
    }
    tree_.emplace(boxes, members);
  }

  // Calls hit(k) for each found region k that holds p (holes and all), or
  // lies within `near` of it, in no fixed order.
  template <class Hit>
  void for_each_holding(const Vector2& p, double near, Hit&& hit) {
    const AABB probe = covering_box(p.x - near, p.y - near, p.x + near, p.y + near);
    tree_->for_each_touching(probe, [&](uint32_t k) {
      if (!prepared_[k]) prepared_[k].emplace(found_[k]);
      if (prepared_[k]->contains(p.x, p.y, near)) hit(k);
    });
  }

 private:
  const std::vector<Rings>& found_;
  std::vector<std::optional<PreparedRings>> prepared_;
  std::optional<BoxTree> tree_;
};

class WidthReport {
 public:
  WidthReport(const Cell& cell, LayerId layer, const DRCRule& rule, uint32_t w)
      : layer_(layer), common_(cell.name, rule, width_message), w_(w), th_(WidthThresholds::of(w)) {}

  const WidthThresholds& thresholds() const { return th_; }

  void add(PolygonF64 region, double measured) {
    out_.push_back(make_violation(common_.get(), layer_, std::nullopt, ViolationGeometry::region(std::move(region)),
                                  measured, w_, th_.wf - measured));
  }

  // Each narrow region measured by its box (measured_width), or by the
  // narrowest strip of the probes that it holds where that is narrower by
  // more than kSameWidth: the box of a bent strip spans its bend, not its
  // width.
  // `given_back`: the caller knows that the opening gives the region back.
  void check_region(const Rings& region, bool shortcuts, ButtBends* bends = nullptr, bool given_back = false,
                    const std::function<std::vector<PolygonF64>()>* drawn = nullptr) {
    std::vector<StripWidth> widths;
    std::vector<Rings> found = narrow_regions(region, th_, shortcuts, &widths, given_back, drawn);
    std::vector<double> strip(found.size(), std::numeric_limits<double>::infinity());
    FoundRegions holding(found);
    if (!found.empty())
      for (const StripWidth& s : widths)
        holding.for_each_holding(s.at, kNearFound, [&](uint32_t k) { strip[k] = std::fmin(strip[k], s.width); });
    for (size_t k = 0; k < found.size(); ++k) {
      const double box = measured_width(found[k], th_.a_min);
      add(found[k].front(), strip[k] < box - kSameWidth ? strip[k] : box);
    }
    add_necks(region, holding, bends, shortcuts);
  }

  // Whether check_region finds nothing in the region; what it finds is not
  // kept.
  bool finds_nothing_in(const Rings& region, ButtBends* bends, bool given_back) {
    const size_t before = out_.size();
    check_region(region, true, bends, given_back);
    if (out_.size() == before) return true;
    out_.erase(out_.begin() + static_cast<std::ptrdiff_t>(before), out_.end());
    return false;
  }

  std::vector<Violation> take() { return std::move(out_); }

 private:
  // The necks of the region that the other detectors left out: a neck whose
  // chord's midpoint lies in a region found already (`found`, holes and
  // all) or in the square of a narrower neck is the same pinch. Necks of
  // one width (within kSameNeck) are judged together, against the necks
  // narrower than them only: which of two equal necks comes first is a
  // matter of coordinates, which a rotation or a mirror reorders, so
  // neither hides the other. Each is reported as the part of the region
  // within the square of side d centred on that midpoint, measured d,
  // however small its area: a 1 DBU neck matters.
  void add_necks(const Rings& region, FoundRegions& found, ButtBends* bends, bool batched) {
    if (batched && chords_all_across_bends(region, bends)) return;
    std::vector<WidthNeck> necks = width_necks(region, th_.wf);
    if (necks.empty()) return;
    // The squares of the necks kept so far, by the cell of side w that holds
    // their centre: a square is narrower than w, so a point in it lies in
    // its centre's cell or a neighbouring one.
    std::unordered_map<uint64_t, std::vector<RectangleF64>> squares;
    auto cell_key = [](double cx, double cy) {
      return static_cast<uint64_t>(static_cast<int64_t>(std::floor(cx))) * 0x9E3779B97F4A7C15ull ^
             static_cast<uint64_t>(static_cast<int64_t>(std::floor(cy)));
    };
    std::vector<NeckSquare> kept;
    size_t level = 0;  // the first kept neck of the current width
    for (size_t i = 0; i < necks.size(); ++i) {
      const WidthNeck& n = necks[i];
      // A wider neck than the last: the squares of the last width now hide.
      if (i > 0 && n.width - necks[i - 1].width > kSameNeck) {
        for (; level < kept.size(); ++level)
          squares[cell_key(kept[level].mid.x / th_.wf, kept[level].mid.y / th_.wf)].push_back(kept[level].square);
      }
      if (bends && bends->across(n)) continue;
      const Vector2 mid{(n.a.x + n.b.x) * 0.5, (n.a.y + n.b.y) * 0.5};
      bool known = false;
      found.for_each_holding(mid, kNearFound, [&](uint32_t) { known = true; });
      const double cx = mid.x / th_.wf, cy = mid.y / th_.wf;
      for (int dx = -1; dx <= 1 && !known; ++dx)
        for (int dy = -1; dy <= 1 && !known; ++dy) {
          auto it = squares.find(cell_key(cx + dx, cy + dy));
          if (it == squares.end()) continue;
          for (const RectangleF64& q : it->second)
            known = known || (mid.x >= q.x0 && mid.x <= q.x1 && mid.y >= q.y0 && mid.y <= q.y1);
        }
      if (known) continue;
      const double h = n.width * 0.5;
      kept.push_back({RectangleF64{mid.x - h, mid.y - h, mid.x + h, mid.y + h}, mid, n.width});
    }
    std::vector<PolygonF64> parts = batched ? neck_regions(region, kept) : std::vector<PolygonF64>{};
    for (size_t k = 0; k < kept.size(); ++k)
      add(batched ? std::move(parts[k]) : neck_region(region, kept[k].square, kept[k].mid), kept[k].width);
  }

  // Whether every chord that width_necks would measure in a small region
  // (neck_candidates) lies across a bend of a Butt path, or there is none:
  // the necks it finds are among those chords, and add_necks passes over
  // every one of them, so it would report nothing. Most regions have no
  // chord shorter than w; a bent Butt path has just those across its bends.
  bool chords_all_across_bends(const Rings& region, ButtBends* bends) const {
    constexpr size_t kMostEdges = 64;
    const std::optional<std::vector<WidthNeck>> chords = neck_candidates(region, th_.wf, kMostEdges);
    if (!chords) return false;
    // A chord to an end of two edges is listed for each, and again from its
    // other end where that is a reflex corner too.
    std::vector<WidthNeck> across;
    for (const WidthNeck& c : *chords) {
      auto same = [&c](const WidthNeck& a) { return a.a == c.a && a.b == c.b && a.width == c.width; };
      if (std::any_of(across.begin(), across.end(), same)) continue;
      if (!bends || !bends->across(c)) return false;
      across.push_back(c);
    }
    return true;
  }

  struct NeckSquare {
    RectangleF64 square;
    Vector2 mid;
    double width;
  };

  static PolygonF64 square_polygon(const RectangleF64& q) {
    return PolygonF64::make({{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}});
  }

  // Whether the piece has area and holds the midpoint.
  static bool holds_mid(const PolygonF64& piece, const Vector2& mid) {
    return signed_area(piece.vertices()) > 0.0 && point_in_polygon(piece.vertices(), mid.x, mid.y, kNearFound);
  }

  // neck_region of every square, with one overlay for many squares: the
  // squares are dealt into batches in which no two touch, and each batch
  // is cut out of the region at once. Each piece then lies in one square,
  // made of the same crossings as the overlay of that square alone would
  // make. A region with many necks is thus not overlaid once per neck.
  static std::vector<PolygonF64> neck_regions(const Rings& region, const std::vector<NeckSquare>& necks) {
    std::vector<PolygonF64> out(necks.size());
    auto box_of = [](const RectangleF64& q) { return covering_box(q.x0, q.y0, q.x1, q.y1); };
    auto touch = [](const RectangleF64& a, const RectangleF64& b) {
      return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    };
    // Dealt greedily, the squares of each batch kept by the cell of side
    // `side` that holds their midpoint: a square reaches at most into the
    // neighbouring cells.
    std::vector<std::vector<uint32_t>> by_batch;
    std::vector<std::unordered_map<uint64_t, std::vector<uint32_t>>> grids;
    double side = 0.0;
    for (const NeckSquare& n : necks) side = std::fmax(side, n.square.x1 - n.square.x0);
    side = std::fmax(side, 1.0);
    auto key = [side](double x, double y) {
      return static_cast<uint64_t>(static_cast<int64_t>(std::floor(x / side))) * 0x9E3779B97F4A7C15ull ^
             static_cast<uint64_t>(static_cast<int64_t>(std::floor(y / side)));
    };
    for (uint32_t k = 0; k < necks.size(); ++k) {
      const RectangleF64& q = necks[k].square;
      size_t b = 0;
      for (; b < grids.size(); ++b) {
        bool clash = false;
        for (int dx = -1; dx <= 1 && !clash; ++dx)
          for (int dy = -1; dy <= 1 && !clash; ++dy) {
            auto it = grids[b].find(key(necks[k].mid.x + dx * side, necks[k].mid.y + dy * side));
            if (it == grids[b].end()) continue;
            for (uint32_t j : it->second) clash = clash || touch(q, necks[j].square);
          }
        if (!clash) break;
      }
      if (b == grids.size()) grids.emplace_back(), by_batch.emplace_back();
      grids[b][key(necks[k].mid.x, necks[k].mid.y)].push_back(k);
      by_batch[b].push_back(k);
    }
    for (const std::vector<uint32_t>& batch : by_batch) {
      std::vector<PolygonF64> cut;
      std::vector<AABB> cut_boxes;
      for (uint32_t k : batch) {
        cut.push_back(square_polygon(necks[k].square));
        cut_boxes.push_back(box_of(necks[k].square));
      }
      std::vector<uint32_t> members(batch.size());
      std::iota(members.begin(), members.end(), 0u);
      BoxTree tree(cut_boxes, members);
      std::vector<bool> done(batch.size(), false);
      for (PolygonF64& piece : or_panic(intersection_f64(region, cut))) {
        const BoundsF64 b = float_bounds(piece);
        const Vector2 c{(b.x0 + b.x1) * 0.5, (b.y0 + b.y1) * 0.5};
        tree.for_each_touching(covering_box(c.x, c.y, c.x, c.y), [&](uint32_t m) {
          const RectangleF64& q = necks[batch[m]].square;
          if (done[m] || !(c.x >= q.x0 && c.x <= q.x1 && c.y >= q.y0 && c.y <= q.y1)) return;
          if (!holds_mid(piece, necks[batch[m]].mid)) return;
          out[batch[m]] = piece;
          done[m] = true;
        });
      }
      for (size_t m = 0; m < batch.size(); ++m)
        if (!done[m]) out[batch[m]] = square_polygon(necks[batch[m]].square);
    }
    return out;
  }

  // The part of the region within the square that holds the midpoint; the
  // square itself should the overlay leave nothing there.
  static PolygonF64 neck_region(const Rings& region, const RectangleF64& square, const Vector2& mid) {
    PolygonF64 box = square_polygon(square);
    for (PolygonF64& piece : or_panic(intersection_f64(region, {box})))
      if (holds_mid(piece, mid)) return piece;
    return box;
  }

  // How far from a found region a midpoint may lie and still be in it: the
  // overlay moves contours by a few 1/65536 DBU.
  static constexpr double kNearFound = 1e-3;
  // Necks whose widths differ by no more than this (DBU), one to the next,
  // are of one width: the overlay's rounding of their ends cannot order them.
  static constexpr double kSameNeck = 1e-3;
  // A straight strip's box and its probes give its width two ways, which
  // differ by the overlay's rounding and the probes' bisection: within this
  // (DBU) the box stands, so that the rounding cannot pick between them.
  static constexpr double kSameWidth = 0.5;

  LayerId layer_;
  SharedCommon common_;
  uint32_t w_;
  WidthThresholds th_;
  std::vector<Violation> out_;
};

// Whether the group's pieces are axis-parallel rectangles each at least w wide and
// high, within a box small enough that the probes' tolerance at edge ends
// (1e-9 of an edge's length) stays far below the walk step, and every two
// of them that touch by more than a corner share a box (a segment where
// they only abut) whose diagonal is at least w. Their union then has no narrow part: every
// point of it lies in a w × w square inside it, a probe ray from its
// boundary runs through the inside of one of the rectangles for at least w,
// and its reflex corners, which lie where two rectangles cross, are no
// nearer than that diagonal to the boundary across the junction. Without
// the last condition two blocks meeting over a short stretch, or overlapping
// corner to corner, would pass with a neck.
bool wide_rectangles(const LayerGroups& groups, const uint32_t* members, size_t count, double w) {
  constexpr double kMaxExtent = 1e8;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  std::vector<RectangleF64> rects(count);
  for (size_t m = 0; m < count; ++m) {
    // A Rectangle's piece is its box; only other pieces need making.
    const uint32_t k = members[m];
    std::optional<RectangleF64> r;
    if (groups.is_rectangle[k]) {
      const AABB& b = groups.box[k];
      if (b.has_area())
        r = RectangleF64{static_cast<double>(b.min.x), static_cast<double>(b.min.y), static_cast<double>(b.max.x),
                         static_cast<double>(b.max.y)};
    } else {
      r = axis_rectangle(groups.piece(k));
    }
    if (!r || !(std::fmin(r->x1 - r->x0, r->y1 - r->y0) >= w)) return false;
    rects[m] = *r;
    x0 = std::fmin(x0, r->x0), x1 = std::fmax(x1, r->x1);
    y0 = std::fmin(y0, r->y0), y1 = std::fmax(y1, r->y1);
  }
  if (!(x1 - x0 < kMaxExtent && y1 - y0 < kMaxExtent)) return false;
  return !has_narrow_junction(rects, w);
}

// The findings of both detectors on a polygon that crosses or touches
// itself, read as the region it covers (its non-zero union, each region an
// outer ring with its holes), as the cell check finds them: read as a ring,
// its loops would hand the opening a clockwise lobe to leave whole, and the
// probes edges that run through solid material.
std::vector<PolygonF64> covered_region_raw(const PolygonF64& polygon, const WidthThresholds& th) {
  std::vector<PolygonF64> raw;
  for (const Rings& region : regions_of(run_f64({polygon.vertices()}, {}, BooleanRule::SubjectUnion))) {
    if (!has_area(region.front())) continue;
    for (Rings& found : narrow_regions(oriented(region), th, true)) append(raw, std::move(found));
  }
  return raw;
}

// The outline of the group when it is every segment of one Butt path, in
// order, and butt_path_outline can draw it.
std::optional<PolygonF64> lone_butt_path(const LayerGroups& groups, const uint32_t* members, size_t count) {
  const Shape* source = groups.source[members[0]];
  if (count < 2 || !butt_path(*source) || source->path().vertices().size() != count + 1) return std::nullopt;
  std::vector<PolygonF64> quads;
  quads.reserve(count);
  for (size_t m = 0; m < count; ++m) {
    if (groups.source[members[m]] != source || groups.segment[members[m]] != m) return std::nullopt;
    quads.push_back(groups.piece(members[m]));
  }
  return butt_path_outline(source->path().vertices(), quads);
}

// The contour as one region when it is an axis-parallel rectangle with area:
// the union of it alone would give the same ring back.
std::optional<Rings> rectangle_region(ContourF64 contour) {
  Rings ring{PolygonF64::make(std::move(contour))};
  if (!rectangle_width(ring)) return std::nullopt;
  return ring;
}

}  // namespace

WidthThresholds WidthThresholds::of(uint32_t w) {
  WidthThresholds th;
  th.wf = static_cast<double>(w);
  th.eps = th.wf * 0.0001;
  th.r = th.wf * 0.5 - th.eps;
  th.a_min = (th.r * 0.01) * th.r;
  return th;
}

std::vector<PolygonF64> morphological_opening_violations_rings(const std::vector<PolygonF64>& rings,
                                                               const WidthThresholds& th) {
  if (rings.empty()) return {};
  return opening_of(oriented(rings), th, false, false);
}

std::vector<PolygonF64> morphological_opening_violations(const PolygonF64& polygon, const WidthThresholds& th) {
  return opening_of(oriented({polygon}), th, false, simple_integer_ring(polygon));
}

namespace {

// collect_min_width_violations_raw; `by_slabs`: the probes' pieces of a big
// polygon clipped to it slab by slab.
std::vector<PolygonF64> raw_findings(const std::vector<PolygonF64>& polygons, const WidthThresholds& th,
                                     bool by_slabs) {
  std::vector<PolygonF64> raw;
  for (const PolygonF64& p : polygons) {
    if (!has_area(p)) continue;
    if (contour_meets_itself(p.vertices())) {
      append(raw, covered_region_raw(p, th));
      continue;
    }
    append(raw, morphological_opening_violations(p, th));
    append(raw, edge_perp_violations_impl(p, th.wf, true, 1.0, ProbeWalk::Local, by_slabs));
  }
  return raw;
}

}  // namespace

std::vector<PolygonF64> collect_min_width_violations_raw(const std::vector<PolygonF64>& polygons,
                                                         const WidthThresholds& th) {
  return raw_findings(polygons, th, false);
}

std::vector<PolygonF64> check_min_width_poly(const std::vector<PolygonF64>& polygons, uint32_t w) {
  WidthThresholds th = WidthThresholds::of(w);
  if (!(th.r > 0.0)) return {};
  std::vector<PolygonF64> out;
  for (PolygonF64& p : kept_and_united(raw_findings(polygons, th, true), th.a_min))
    if (area_of(p) > th.a_min) out.push_back(std::move(p));
  return out;
}

std::vector<PolygonF64> check_min_width_poly_repair_unioned(const std::vector<PolygonF64>& polygons, uint32_t w) {
  WidthThresholds th = WidthThresholds::of(w);
  if (!(th.r > 0.0)) return {};
  double step = std::fmax(th.wf * 0.125, 1.0);
  std::vector<PolygonF64> strips;
  for (const PolygonF64& p : polygons)
    if (has_area(p)) append(strips, edge_perp_violations_impl(p, th.wf, false, step));
  if (strips.empty()) return {};
  if (auto e = validate_f64(strips)) panic_with(*e);
  return run_f64(contours_f64(strips), {}, BooleanRule::SubjectUnion);
}

std::vector<Violation> check_min_width(const Cell& cell, LayerId layer, const DRCRule& rule, uint32_t w) {
  LayerGeometry geometry(cell);
  return check_min_width(geometry, layer, rule, w);
}

std::vector<Violation> check_min_width(LayerGeometry& geometry, LayerId layer, const DRCRule& rule, uint32_t w) {
  WidthReport report(geometry.cell(), layer, rule, w);
  if (!(report.thresholds().r > 0.0)) return {};
  const LayerGroups& groups = geometry.groups(layer.layer);

  // Lone rectangles measured directly, first; then the other groups.
  for (size_t g = 0; g < groups.lists.count(); ++g) {
    if (!groups.lone_rectangle[g]) continue;
    const uint32_t k = groups.lists.first(g)[0];
    const double side = shorter_side(groups.box[k]);
    if (report.thresholds().wf > side) report.add(PolygonF64::from_rectangle(*groups.rectangle(k)), side);
  }
  for (size_t g = 0; g < groups.lists.count(); ++g) {
    if (groups.lone_rectangle[g]) continue;
    const uint32_t* members = groups.lists.first(g);
    const size_t count = groups.lists.size(g);
    if (count == 1) {
      ContourF64 alone = groups.contour(members[0]);
      make_counter_clockwise(alone);
      // A polygon alone is its own region, as it was drawn, unless it crosses
      // or touches itself: then it is united like the rest of the layer, or
      // the detectors would read its loops as rings of a region.
      const Polygon* drawn = groups.source[members[0]]->as_polygon();
      if (drawn && simple_ring(drawn->vertices())) {
        PolygonF64 f = PolygonF64::make(std::move(alone));
        if (has_area(f)) report.check_region({std::move(f)}, true);
        continue;
      }
      if (std::optional<Rings> rect = rectangle_region(std::move(alone))) {
        report.check_region(*rect, true);
        continue;
      }
    } else if (wide_rectangles(groups, members, count, report.thresholds().wf)) {
      continue;
    }
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t m = 0; m + 1 < count; ++m) {
      const uint32_t k = members[m], next = members[m + 1];
      if (next == k + 1 && groups.source[k] == groups.source[next] && groups.segment[next] == groups.segment[k] + 1 &&
          butt_path(*groups.source[k]))
        pairs.emplace_back(k, next);
    }
    ButtBends bends(std::move(pairs), [&groups](uint32_t k) { return groups.piece(k); });
    // A lone Butt path whose outline, drawn without the overlay, holds
    // nothing narrow is passed; otherwise its findings come from the
    // overlay's outline as for any group, whose rounding decides how the
    // detectors' pieces meet.
    if (std::optional<PolygonF64> outline = lone_butt_path(groups, members, count)) {
      const Path& path = groups.source[members[0]]->path();
      const bool given_back = butt_path_opening_gives_back(path.vertices(), path.width(), report.thresholds().r);
      if (report.finds_nothing_in({std::move(*outline)}, &bends, given_back)) continue;
    }
    // A group that makes one region is the union of its pieces.
    const std::vector<Rings>& regions = geometry.group_regions(layer.layer, g);
    const std::function<std::vector<PolygonF64>()> drawn = [&groups, members, count]() {
      std::vector<PolygonF64> pieces;
      pieces.reserve(count);
      for (size_t m = 0; m < count; ++m) pieces.push_back(groups.piece(members[m]));
      return pieces;
    };
    for (const Rings& region : regions)
      if (has_area(region.front()))
        report.check_region(oriented(region), true, &bends, false, regions.size() == 1 ? &drawn : nullptr);
  }
  return report.take();
}

std::vector<Violation> check_min_width_whole_layer(const Cell& cell, LayerId layer, const DRCRule& rule, uint32_t w) {
  WidthReport report(cell, layer, rule, w);
  if (!(report.thresholds().r > 0.0)) return {};
  std::vector<const Shape*> sources;
  const std::vector<PolygonF64> pieces = layer_polygon_f64s(cell, layer.layer, &sources);
  if (auto error = validate_f64(pieces)) panic_with(*error);

  // What touches nothing, by the boxes of the pieces themselves.
  std::vector<AABB> boxes;
  boxes.reserve(pieces.size());
  for (const PolygonF64& p : pieces) boxes.push_back(p.aabb());
  std::vector<uint32_t> members(pieces.size());
  std::iota(members.begin(), members.end(), 0u);
  std::vector<uint8_t> touching = BoxTree(boxes, members).touching_others();

  std::vector<ContourF64> contours;
  std::vector<PolygonF64> lone;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Shape& s = *sources[k];
    if (const Rectangle* r = s.as_rectangle(); r && !touching[k]) {
      double m = shorter_side(*r);
      if (report.thresholds().wf > m) report.add(PolygonF64::from_rectangle(*r), m);
      continue;
    }
    // A simple polygon that touches nothing is its own region: no union
    // needed.
    if (s.as_polygon() && !touching[k] && simple_ring(s.polygon().vertices())) {
      PolygonF64 f = PolygonF64::make(pieces[k].to_ccw());
      if (has_area(f)) lone.push_back(std::move(f));
      continue;
    }
    append_covering(pieces[k].vertices(), s.as_polygon() != nullptr, contours);
  }
  for (PolygonF64& p : lone) report.check_region({std::move(p)}, false);
  if (contours.empty()) return report.take();
  // A path's segments are listed one after another.
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t k = 0; k + 1 < pieces.size(); ++k)
    if (sources[k] == sources[k + 1] && butt_path(*sources[k])) pairs.emplace_back(k, k + 1);
  ButtBends bends(std::move(pairs), [&pieces](uint32_t k) { return pieces[k]; });
  for (Rings& region : regions_of(run_f64(std::move(contours), {}, BooleanRule::SubjectUnion)))
    if (has_area(region.front())) report.check_region(oriented(region), false, &bends);
  return report.take();
}

}  // namespace vemra
