#include "legalize/violation_loop.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>

#include "drc/checks/width/min_width.hpp"
#include "drc/checks/width/width_probes.hpp"
#include "drc/grouping.hpp"
#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"
#include "geo/keyhole.hpp"
#include "legalize/quadtree.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

// A violation region prepared for the many pieces tested against it; a
// piece whose box does not reach into the region's box shares no area
// with it and is answered without the probe.
class RegionProbe {
 public:
  explicit RegionProbe(const PolygonF64& region, bool local) : probe_(region, local) {
    for (const Vector2& p : region.vertices()) {
      x0_ = std::fmin(x0_, p.x), y0_ = std::fmin(y0_, p.y);
      x1_ = std::fmax(x1_, p.x), y1_ = std::fmax(y1_, p.y);
    }
  }
  const PolygonProbe& probe() const { return probe_; }
  bool overlaps(const std::vector<Vector2>& convex_piece) const {
    return reaches(convex_piece) && probe_.overlaps(convex_piece);
  }
  bool covers(const std::vector<Vector2>& points) const { return reaches(points) && probe_.covers(points); }

 private:
  bool reaches(const std::vector<Vector2>& points) const {
    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    // Zero while every coordinate is finite (x · 0 is ±0), NaN after an
    // infinite or NaN one: no branch per point.
    double zero = 0.0;
    for (const Vector2& p : points) {
      zero += p.x * 0.0 + p.y * 0.0;
      x0 = p.x < x0 ? p.x : x0, y0 = p.y < y0 ? p.y : y0;
      x1 = p.x > x1 ? p.x : x1, y1 = p.y > y1 ? p.y : y1;
    }
    // A coordinate that is not finite: not sure, so the probe answers.
    return !(zero == 0.0) || !(x1 <= x0_ || x0 >= x1_ || y1 <= y0_ || y0 >= y1_);
  }
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  PolygonProbe probe_;
  double x0_ = kInf, y0_ = kInf, x1_ = -kInf, y1_ = -kInf;
};

struct RepairContext {
  const RegionProbe& region;
  const PolygonProbe& ideal;
  bool prune;
  double grid;  // DBU
};

void append_all(std::vector<PolygonF64>& out, std::vector<PolygonF64> pieces) {
  for (PolygonF64& p : pieces) out.push_back(std::move(p));
}

// What `unite` makes of each run of merge_chunk_size blocks, in order.
template <class Unite>
std::vector<PolygonF64> each_run(const std::vector<PolygonF64>& blocks, Unite unite) {
  std::vector<PolygonF64> out;
  std::vector<PolygonF64> run;
  for (size_t from = 0; from < blocks.size(); from += merge_chunk_size) {
    const size_t to = std::min(blocks.size(), from + merge_chunk_size);
    run.assign(blocks.begin() + static_cast<std::ptrdiff_t>(from), blocks.begin() + static_cast<std::ptrdiff_t>(to));
    append_all(out, unite(run));
  }
  return out;
}

// A square of block size along the region: its half-square triangles, those
// the ideal polygon covers (when `test_cover`) and clear of the region; the
// prune variant lets pick_axis_aligned_pair choose a pair instead.
void leaf_treatment(const RepairContext& c, const QuadSquare& q, bool test_cover, std::vector<PolygonF64>& out) {
  if (c.prune) {
    append_all(out, pick_axis_aligned_pair(c.ideal, c.region.probe(), q.x, q.y, q.s));
    return;
  }
  // Most triangles along a region are dropped: only kept ones become blocks.
  thread_local LeafCorners t;
  leaf_triangle_corners(q.x, q.y, q.s, t);
  std::array<bool, 4> keep{};
  for (size_t k = 0; k < 4; ++k) keep[k] = (!test_cover || c.ideal.covers(t[k])) && !c.region.overlaps(t[k]);
  keep = keep_on_grid(keep, q.s, c.grid);
  for (size_t k = 0; k < 4; ++k)
    if (keep[k]) out.push_back(PolygonF64::make(t[k]));
}

// The union of regions, each an outer contour followed by its holes (a
// union's output, or polygons turning counter-clockwise), in stages: runs
// of about merge_stage_size contours, never parting a hole from its outer
// contour, are united, then runs of those unions, until a stage no longer
// halves the count; the rest in one run. Inside or outside a region, the
// contours of the other regions add up to the same cover in any grouping.
std::vector<PolygonF64> unite_regions(std::vector<PolygonF64> regions) {
  while (regions.size() > merge_stage_size) {
    std::vector<PolygonF64> united;
    std::vector<PolygonF64> group;
    for (size_t from = 0, to = 0; from < regions.size(); from = to) {
      to = std::min(regions.size(), from + merge_stage_size);
      while (to < regions.size() && signed_area(regions[to].vertices()) < 0.0) ++to;
      group.assign(std::make_move_iterator(regions.begin() + static_cast<std::ptrdiff_t>(from)),
                   std::make_move_iterator(regions.begin() + static_cast<std::ptrdiff_t>(to)));
      append_all(united, or_panic(union_f64(group)));
    }
    // Regions that do not touch gain nothing from further stages.
    const bool halved = united.size() <= regions.size() / 2;
    regions = std::move(united);
    if (!halved) break;
  }
  return or_panic(union_f64(regions));
}

}  // namespace

namespace {

struct BoxF64 {
  double x0, y0, x1, y1;
};

// The box of an axis-aligned square or rectangle of four vertices, given one
// whose area the caller found positive; nothing for any other polygon.
std::optional<BoxF64> ccw_box(const std::vector<Vector2>& v) {
  if (v.size() != 4) return std::nullopt;
  const bool x_first = v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y;
  const bool y_first = v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x;
  if (!x_first && !y_first) return std::nullopt;
  return BoxF64{std::fmin(v[0].x, v[2].x), std::fmin(v[0].y, v[2].y), std::fmax(v[0].x, v[2].x),
                std::fmax(v[0].y, v[2].y)};
}

// Joins boxes that share a span on one axis (lo, hi) and overlap or touch
// along the other (from, to) into one.
template <class Lo, class Hi, class From, class To, class Make>
std::vector<BoxF64> join_runs(std::vector<BoxF64> boxes, Lo lo, Hi hi, From from, To to, Make make) {
  std::sort(boxes.begin(), boxes.end(), [&](const BoxF64& a, const BoxF64& b) {
    if (lo(a) != lo(b)) return lo(a) < lo(b);
    if (hi(a) != hi(b)) return hi(a) < hi(b);
    return from(a) < from(b);
  });
  std::vector<BoxF64> out;
  for (const BoxF64& b : boxes) {
    if (!out.empty() && lo(out.back()) == lo(b) && hi(out.back()) == hi(b) && from(b) <= to(out.back())) {
      out.back() = make(out.back(), std::fmax(to(out.back()), to(b)));
      continue;
    }
    out.push_back(b);
  }
  return out;
}

// The blocks with their squares joined into rectangles, row runs first,
// then runs of equal rows: the same cover, a fraction of the contours for
// the overlay to join (the quadtree keeps rows of step squares along every
// edge). Only when every block turns counter-clockwise, where overlaps add
// nothing that a union could lose; otherwise the blocks as they are.
// The corner of its box that a half-square triangle leaves out (0 lower
// left, 1 lower right, 2 upper right, 3 upper left) and the box; nothing
// for any other polygon.
std::optional<std::pair<int, BoxF64>> half_square(const std::vector<Vector2>& v) {
  if (v.size() != 3) return std::nullopt;
  const double x0 = std::fmin(v[0].x, std::fmin(v[1].x, v[2].x)), x1 = std::fmax(v[0].x, std::fmax(v[1].x, v[2].x));
  const double y0 = std::fmin(v[0].y, std::fmin(v[1].y, v[2].y)), y1 = std::fmax(v[0].y, std::fmax(v[1].y, v[2].y));
  if (!(x1 - x0 > 0.0) || x1 - x0 != y1 - y0) return std::nullopt;
  const Vector2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  int present = 0, missing = -1;
  for (int c = 0; c < 4; ++c) {
    bool found = false;
    for (const Vector2& p : v) found = found || (p.x == corners[c].x && p.y == corners[c].y);
    if (found) {
      ++present;
    } else {
      missing = c;
    }
  }
  if (present != 3) return std::nullopt;
  return std::pair{missing, BoxF64{x0, y0, x1, y1}};
}

std::vector<PolygonF64> join_squares(const std::vector<PolygonF64>& blocks) {
  std::vector<BoxF64> boxes;
  std::vector<PolygonF64> out;
  // Half squares by their box: two that leave out opposite corners make the
  // square.
  std::vector<std::pair<BoxF64, int>> halves;
  std::vector<size_t> half_index;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const PolygonF64& b = blocks[i];
    if (!(signed_area(b.vertices()) > 0.0)) return blocks;
    if (std::optional<BoxF64> box = ccw_box(b.vertices())) {
      boxes.push_back(*box);
    } else if (auto half = half_square(b.vertices())) {
      halves.push_back({half->second, half->first});
      half_index.push_back(i);
    } else {
      out.push_back(b);
    }
  }
  auto box_less = [](const BoxF64& a, const BoxF64& b) {
    return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
  };
  std::vector<size_t> order(halves.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return box_less(halves[a].first, halves[b].first); });
  for (size_t from = 0, to = 0; from < order.size(); from = to) {
    const BoxF64& box = halves[order[from]].first;
    int mask = 0;
    for (to = from; to < order.size() && !box_less(box, halves[order[to]].first); ++to)
      mask |= 1 << halves[order[to]].second;
    if ((mask & 0b0101) == 0b0101 || (mask & 0b1010) == 0b1010) {
      boxes.push_back(box);
      continue;
    }
    for (size_t k = from; k < to; ++k) out.push_back(blocks[half_index[order[k]]]);
  }
  if (boxes.size() < 2 && out.size() + boxes.size() == blocks.size()) return blocks;
  boxes = join_runs(
      std::move(boxes), [](const BoxF64& b) { return b.y0; }, [](const BoxF64& b) { return b.y1; },
      [](const BoxF64& b) { return b.x0; }, [](const BoxF64& b) { return b.x1; },
      [](BoxF64 b, double to) { return b.x1 = to, b; });
  boxes = join_runs(
      std::move(boxes), [](const BoxF64& b) { return b.x0; }, [](const BoxF64& b) { return b.x1; },
      [](const BoxF64& b) { return b.y0; }, [](const BoxF64& b) { return b.y1; },
      [](BoxF64 b, double to) { return b.y1 = to, b; });
  std::vector<PolygonF64> joined;
  joined.reserve(boxes.size() + out.size());
  for (const BoxF64& b : boxes)
    joined.push_back(PolygonF64::make({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}}));
  for (PolygonF64& p : out) joined.push_back(std::move(p));
  return joined;
}

}  // namespace

std::vector<PolygonF64> merge_blocks(const std::vector<PolygonF64>& given) {
  // Checked as given, so that a stop names the block's place in the list.
  if (std::optional<BooleanError> e = validate_f64(given)) panic_with(*e);
  const std::vector<PolygonF64> blocks = join_squares(given);
  if (blocks.size() <= kOneRunBlocks) return or_panic(union_f64(blocks));
  if (blocks.size() <= merge_chunk_size) return unite_in_stages(blocks);
  return unite_regions(each_run(blocks, [](const std::vector<PolygonF64>& run) { return unite_in_stages(run); }));
}

std::vector<PolygonF64> unite_in_stages(std::vector<PolygonF64> polygons) {
  // Checked as one list, so that a stop names the polygon's place in it.
  if (std::optional<BooleanError> e = validate_f64(polygons)) panic_with(*e);
  // A clockwise polygon may cancel the cover of one in another stage.
  for (const PolygonF64& p : polygons)
    if (!(signed_area(p.vertices()) > 0.0)) return or_panic(union_f64(polygons));
  return unite_regions(std::move(polygons));
}

std::vector<PolygonF64> merge_and_clip(const std::vector<PolygonF64>& blocks, const PolygonF64& ideal) {
  std::vector<PolygonF64> merged = merge_blocks(blocks);
  if (merged.empty()) return merged;
  return or_panic(intersection_f64(merged, {ideal}));
}

std::vector<PolygonF64> merge_blocks_in_runs(const std::vector<PolygonF64>& blocks) {
  // A clockwise block cancels cover wherever it overlaps, in any run; and a
  // stop names the block's place in the whole list.
  if (blocks.size() <= merge_chunk_size) return merge_blocks(blocks);
  bool ccw = true;
  for (const PolygonF64& b : blocks) ccw = ccw && signed_area(b.vertices()) > 0.0;
  if (!ccw || validate_f64(blocks)) return merge_blocks(blocks);
  return unite_in_stages(each_run(blocks, [](const std::vector<PolygonF64>& run) { return merge_blocks(run); }));
}

std::vector<PolygonF64> merge_and_clip_in_runs(const std::vector<PolygonF64>& blocks, const PolygonF64& ideal) {
  if (blocks.size() <= merge_chunk_size || validate_f64({ideal})) return merge_and_clip(blocks, ideal);
  std::vector<PolygonF64> merged = merge_blocks_in_runs(blocks);
  if (merged.empty()) return merged;
  return or_panic(intersection_f64(merged, {ideal}));
}

uint32_t repair_block_size(const LegalizeConfig& config) {
  return config.min_explode_size.value_or(config.grid_size);
}

namespace {

// Whether a block shares area with the region: squares and half-square
// triangles (convex) by the region's probe, anything else by the overlay.
bool overlaps_region(const RegionProbe& region, const PolygonF64& block) {
  if (block.vertices().size() <= 4) return region.overlaps(block.vertices());
  return polygons_overlap_f64(block, region.probe().polygon());
}

std::vector<PolygonF64> explode_with(const PolygonF64& block, int32_t x0, int32_t y0, double size,
                                     const RegionProbe& region, const AABB& box, const PolygonProbe& probe,
                                     const LegalizeConfig& config, bool prune) {
  const uint32_t bs_dbu = repair_block_size(config);
  const double bs = static_cast<double>(bs_dbu);
  if (std::fabs(size - bs) < kLeafTolerance) return {block};
  // No piece size to break the block into.
  if (bs_dbu == 0) return {};
  const uint32_t n = saturate_u32(std::round(size));
  const uint32_t root = n <= bs_dbu ? bs_dbu : bs_dbu * std::bit_floor(n / bs_dbu);

  const RepairContext c{region, probe, prune, static_cast<double>(config.grid_size)};
  const double remainder_tolerance = std::fmax(bs, 1.0) * 1e-6;
  // Only squares whose half is a whole number of blocks are split, so the
  // pieces stay on the block grid.
  auto splittable = [&](double half) {
    return half >= bs - kLeafTolerance && std::fabs(std::fmod(half, bs)) < remainder_tolerance;
  };

  std::vector<PolygonF64> out;
  const QuadSquare start{static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(root)};
  walk_squares(start, box, [&](const QuadSquare& q, std::vector<Vector2>& corners) {
    const double half = q.s * 0.5;
    const bool at_block_size = std::fabs(q.s - bs) < kLeafTolerance;
    // Every piece of a square inside the region overlaps it: none is kept.
    if (region.covers(corners)) return false;
    if (probe.covers(corners)) {
      if (!region.overlaps(corners)) {
        out.push_back(PolygonF64::make(std::move(corners)));
        return false;
      }
      if (at_block_size) {
        leaf_treatment(c, q, false, out);
        return false;
      }
      return splittable(half);
    }
    if (!probe.touches(corners)) return false;
    if (!at_block_size && splittable(half)) return true;
    leaf_treatment(c, q, true, out);
    return false;
  });
  return out;
}

}  // namespace

std::vector<PolygonF64> explode_block(const PolygonF64& block, int32_t x0, int32_t y0, double size,
                                      const PolygonF64& region, const AABB& box, const PolygonProbe& probe,
                                      const LegalizeConfig& config, bool prune) {
  return explode_with(block, x0, y0, size, RegionProbe(region, probe.local()), box, probe, config, prune);
}

FixOutcome apply_fix(std::vector<PolygonF64> blocks, const PolygonF64& given_region, const AABB& box,
                     const PolygonProbe& probe, const LegalizeConfig& config, bool prune) {
  // Prepared once: every overlapping block is broken down against it.
  const RegionProbe region(given_region, probe.local());
  FixOutcome outcome;
  outcome.blocks.reserve(blocks.size());
  const double bs = static_cast<double>(repair_block_size(config));
  const RepairContext c{region, probe, prune, static_cast<double>(config.grid_size)};
  for (PolygonF64& b : blocks) {
    if (!overlaps_region(region, b)) {
      outcome.blocks.push_back(std::move(b));
      continue;
    }
    outcome.changed = true;
    if (b.vertices().size() == 3) continue;
    const AABB bb = b.aabb();
    const int32_t w = wrapping_sub(bb.max.x, bb.min.x);
    const int32_t h = wrapping_sub(bb.max.y, bb.min.y);
    const double size = static_cast<double>(std::max(w, h));
    if (size <= bs + kLeafTolerance) {
      leaf_treatment(c, {static_cast<double>(bb.min.x), static_cast<double>(bb.min.y), size}, true, outcome.blocks);
    } else {
      append_all(outcome.blocks, explode_with(b, bb.min.x, bb.min.y, size, region, box, probe, config, prune));
    }
  }
  return outcome;
}

FixOutcome prune_for_target_violations(std::vector<PolygonF64> blocks, const PolygonF64& ideal, const AABB& box,
                                       const PolygonProbe& probe, uint32_t w, const LegalizeConfig& config) {
  FixOutcome out{std::move(blocks), false};
  const double wf = static_cast<double>(w);
  const double r = 0.5 * wf - 0.0001 * wf;
  if (!(r > 0.0)) return out;
  const double area2 = signed_area(ideal.vertices());
  if (area2 == 0.0 || std::isnan(area2)) return out;
  std::vector<PolygonF64> targets = edge_perp_violations_impl(ideal, wf, false, std::fmax(wf * 0.125, 1.0));
  if (targets.empty()) return out;
  const IndexGroups groups = group_by_overlap(targets);
  for (size_t k : select_largest_per_group(targets, groups)) {
    FixOutcome fixed = apply_fix(std::move(out.blocks), targets[k], box, probe, config, true);
    out.blocks = std::move(fixed.blocks);
    out.changed = out.changed || fixed.changed;
  }
  return out;
}

std::vector<PolygonF64> prune_blocks_for_target_violations(std::vector<PolygonF64> blocks, const PolygonF64& ideal,
                                                           const AABB& box, const PolygonProbe& probe, uint32_t w,
                                                           const LegalizeConfig& config) {
  return prune_for_target_violations(std::move(blocks), ideal, box, probe, w, config).blocks;
}

RepairOutcome repair_blocks(std::vector<PolygonF64> blocks, const std::vector<PolygonF64>& merged,
                            const PolygonF64& ideal, const PolygonProbe& probe, uint32_t w,
                            const LegalizeConfig& config, size_t block_limit, bool in_runs) {
  const AABB box = ideal.aabb();
  RepairOutcome out{std::move(blocks), merged};
  if (config.max_repair_iterations == 0) return out;
  for (uint64_t iteration = 1;; ++iteration) {
    std::vector<PolygonF64> regions = check_min_width_poly_repair_unioned(out.current, w);
    if (regions.empty()) return out;
    bool changed = false;
    for (const PolygonF64& region : regions) {
      FixOutcome fixed = apply_fix(std::move(out.blocks), region, box, probe, config, false);
      out.blocks = std::move(fixed.blocks);
      changed = changed || fixed.changed;
    }
    if (!changed) return out;
    if (out.blocks.empty()) return {};
    if (out.blocks.size() > block_limit) {
      std::string line =
          fmt::format("[legalize] block count {} exceeds safety limit, stopping repair early\n", out.blocks.size());
      std::fwrite(line.data(), 1, line.size(), stderr);
      out.stopped = true;
      return out;
    }
    out.current = in_runs ? merge_and_clip_in_runs(out.blocks, ideal) : merge_and_clip(out.blocks, ideal);
    if (out.current.empty()) return {};
    if (iteration >= config.max_repair_iterations) return out;
  }
}

std::vector<PolygonF64> repair_violations(std::vector<PolygonF64> blocks, const std::vector<PolygonF64>& merged,
                                          const PolygonF64& ideal, const PolygonProbe& probe, uint32_t w,
                                          const LegalizeConfig& config, size_t block_limit) {
  return repair_blocks(std::move(blocks), merged, ideal, probe, w, config, block_limit).current;
}

std::vector<ContourGroup> group_contours(const std::vector<PolygonF64>& contours) {
  std::vector<ContourGroup> groups;
  for (size_t k = 0; k < contours.size(); ++k) {
    // Orientation from the float contour: rounding can flatten a thin one.
    if (signed_area(contours[k].vertices()) < 0.0) {
      // A hole before any outer ring holds no material.
      if (!groups.empty()) groups.back().holes.push_back(contours[k].to_vertex_list());
      continue;
    }
    groups.push_back({k, contours[k].to_vertex_list(), {}});
  }
  return groups;
}

std::vector<Vertex> keyholed(const ContourGroup& group) {
  return join_holes(group.outer, group.holes);
}

namespace {

PolygonF64 as_f64(const std::vector<Vertex>& ring) {
  std::vector<Vector2> v;
  v.reserve(ring.size());
  for (const Vertex& p : ring) v.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
  return PolygonF64::make(std::move(v));
}

// The rule check's findings on the contours, each outer ring measured with
// its holes cut in, as a layer stores it.
struct Measured {
  std::vector<ContourGroup> groups;
  std::vector<PolygonF64> rings;
  std::vector<PolygonF64> findings;
};

Measured measure(const std::vector<PolygonF64>& contours, uint32_t w) {
  Measured m;
  m.groups = group_contours(contours);
  for (const ContourGroup& g : m.groups) m.rings.push_back(as_f64(keyholed(g)));
  m.findings = check_min_width_poly(m.rings, w);
  return m;
}

}  // namespace

std::vector<PolygonF64> finish_width(RepairOutcome repaired, const PolygonF64& ideal, const PolygonProbe& probe,
                                     uint32_t w, const LegalizeConfig& config, bool in_runs) {
  const AABB box = ideal.aabb();
  std::vector<PolygonF64> current = std::move(repaired.current);
  std::vector<PolygonF64> blocks = std::move(repaired.blocks);
  for (int round = 0; round < kFinishRounds && !repaired.stopped; ++round) {
    const Measured m = measure(current, w);
    if (m.findings.empty()) return current;
    bool changed = false;
    for (const PolygonF64& region : m.findings) {
      FixOutcome fixed = apply_fix(std::move(blocks), region, box, probe, config, false);
      blocks = std::move(fixed.blocks);
      changed = changed || fixed.changed;
    }
    if (!changed || blocks.size() > repair_block_limit) break;
    if (blocks.empty()) return {};
    current = in_runs ? merge_and_clip_in_runs(blocks, ideal) : merge_and_clip(blocks, ideal);
    if (current.empty()) return {};
  }
  const Measured m = measure(current, w);
  if (m.findings.empty()) return current;
  // What no repair could clear goes with the contour it lies in.
  std::vector<PolygonF64> kept;
  for (size_t k = 0; k < m.groups.size(); ++k) {
    bool found = false;
    for (const PolygonF64& r : m.findings) found = found || polygons_overlap_f64(m.rings[k], r);
    if (found) continue;
    const size_t end = k + 1 < m.groups.size() ? m.groups[k + 1].first : current.size();
    for (size_t i = m.groups[k].first; i < end; ++i) kept.push_back(current[i]);
  }
  return kept;
}

}  // namespace vemra
