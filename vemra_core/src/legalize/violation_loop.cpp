#include "legalize/violation_loop.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>

#include "drc/checks/min_width.hpp"
#include "drc/checks/width_probes.hpp"
#include "drc/grouping.hpp"
#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"
#include "legalize/quadtree.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

struct RepairContext {
  const PolygonF64& region;
  const PolygonProbe& ideal;
  bool prune;
};

void append_all(std::vector<PolygonF64>& out, std::vector<PolygonF64> pieces) {
  for (PolygonF64& p : pieces) out.push_back(std::move(p));
}

// A square of block size along the region: its half-square triangles, those
// the ideal polygon covers (when `test_cover`) and clear of the region; the
// prune variant lets pick_axis_aligned_pair choose a pair instead.
void leaf_treatment(const RepairContext& c, const QuadSquare& q, bool test_cover, std::vector<PolygonF64>& out) {
  if (c.prune) {
    append_all(out, pick_axis_aligned_pair(c.ideal, c.region, q.x, q.y, q.s));
    return;
  }
  for (PolygonF64& t : make_leaf_triangles(q.x, q.y, q.s)) {
    if (test_cover && !c.ideal.covers(t.vertices())) continue;
    if (polygons_overlap_f64(t, c.region)) continue;
    out.push_back(std::move(t));
  }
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

std::vector<PolygonF64> merge_blocks(const std::vector<PolygonF64>& blocks) {
  if (blocks.size() <= merge_chunk_size) return unite_in_stages(blocks);
  std::vector<PolygonF64> partial;
  std::vector<PolygonF64> chunk;
  for (size_t from = 0; from < blocks.size(); from += merge_chunk_size) {
    const size_t to = std::min(blocks.size(), from + merge_chunk_size);
    chunk.assign(blocks.begin() + static_cast<std::ptrdiff_t>(from), blocks.begin() + static_cast<std::ptrdiff_t>(to));
    append_all(partial, unite_in_stages(chunk));
  }
  return unite_regions(std::move(partial));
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

uint32_t repair_block_size(const LegalizeConfig& config) {
  return config.min_explode_size.value_or(config.grid_size);
}

std::vector<PolygonF64> explode_block(const PolygonF64& block, int32_t x0, int32_t y0, double size,
                                      const PolygonF64& region, const AABB& box, const PolygonProbe& probe,
                                      const LegalizeConfig& config, bool prune) {
  const uint32_t bs_dbu = repair_block_size(config);
  const double bs = static_cast<double>(bs_dbu);
  if (std::fabs(size - bs) < kLeafTolerance) return {block};
  // No piece size to break the block into.
  if (bs_dbu == 0) return {};
  const uint32_t n = saturate_u32(std::round(size));
  const uint32_t root = n <= bs_dbu ? bs_dbu : bs_dbu * std::bit_floor(n / bs_dbu);

  const RepairContext c{region, probe, prune};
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
    if (probe.covers(corners)) {
      PolygonF64 square = PolygonF64::make(std::move(corners));
      if (!polygons_overlap_f64(square, region)) {
        out.push_back(std::move(square));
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

FixOutcome apply_fix(std::vector<PolygonF64> blocks, const PolygonF64& region, const AABB& box,
                     const PolygonProbe& probe, const LegalizeConfig& config, bool prune) {
  FixOutcome outcome;
  outcome.blocks.reserve(blocks.size());
  const double bs = static_cast<double>(repair_block_size(config));
  const RepairContext c{region, probe, prune};
  for (PolygonF64& b : blocks) {
    if (!polygons_overlap_f64(b, region)) {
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
      append_all(outcome.blocks, explode_block(b, bb.min.x, bb.min.y, size, region, box, probe, config, prune));
    }
  }
  return outcome;
}

std::vector<PolygonF64> prune_blocks_for_target_violations(std::vector<PolygonF64> blocks, const PolygonF64& ideal,
                                                           const AABB& box, const PolygonProbe& probe, uint32_t w,
                                                           const LegalizeConfig& config) {
  const double wf = static_cast<double>(w);
  const double r = 0.5 * wf - 0.0001 * wf;
  if (!(r > 0.0)) return blocks;
  const double area2 = signed_area(ideal.vertices());
  if (area2 == 0.0 || std::isnan(area2)) return blocks;
  std::vector<PolygonF64> targets = edge_perp_violations_impl(ideal, wf, false, std::fmax(wf * 0.125, 1.0));
  if (targets.empty()) return blocks;
  const IndexGroups groups = group_by_overlap(targets);
  for (size_t k : select_largest_per_group(targets, groups)) {
    blocks = apply_fix(std::move(blocks), targets[k], box, probe, config, true).blocks;
  }
  return blocks;
}

std::vector<PolygonF64> repair_violations(std::vector<PolygonF64> blocks, const std::vector<PolygonF64>& merged,
                                          const PolygonF64& ideal, const PolygonProbe& probe, uint32_t w,
                                          const LegalizeConfig& config, size_t block_limit) {
  const AABB box = ideal.aabb();
  std::vector<PolygonF64> current = merged;
  if (config.max_repair_iterations == 0) return current;
  for (uint64_t iteration = 1;; ++iteration) {
    std::vector<PolygonF64> regions = check_min_width_poly_repair_unioned(current, w);
    if (regions.empty()) return current;
    bool changed = false;
    for (const PolygonF64& region : regions) {
      FixOutcome fixed = apply_fix(std::move(blocks), region, box, probe, config, false);
      blocks = std::move(fixed.blocks);
      changed = changed || fixed.changed;
    }
    if (!changed) return current;
    if (blocks.empty()) return {};
    if (blocks.size() > block_limit) {
      std::string line =
          fmt::format("[legalize] block count {} exceeds safety limit, stopping repair early\n", blocks.size());
      std::fwrite(line.data(), 1, line.size(), stderr);
      return current;
    }
    current = merge_and_clip(blocks, ideal);
    if (current.empty()) return {};
    if (iteration >= config.max_repair_iterations) return current;
  }
}

}  // namespace vemra
