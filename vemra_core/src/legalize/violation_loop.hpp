// Unions of quadtree blocks, and the repair of minimum-width violations on
// the block list: a repair replaces the blocks that overlap a too-narrow
// region by smaller squares and half-square triangles that stay inside the
// ideal polygon and clear of the region, or drops them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/containment.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_probe.hpp"
#include "geo/vertex.hpp"
#include "legalize/config.hpp"

namespace vemra {

// Above this many blocks the repair loop stops and keeps its last union.
inline constexpr size_t repair_block_limit = 500000;
// Blocks are united in chunks of this many, then the partial unions once more.
inline constexpr size_t merge_chunk_size = 2000;

// Polygons united merge_stage_size at a time, then those unions again.
inline constexpr size_t merge_stage_size = 16;
// Up to this many blocks, once their squares are joined, one overlay run
// costs less than the stages.
inline constexpr size_t kOneRunBlocks = 256;

// The union of the blocks (outer contours counter-clockwise, each followed by
// its clockwise holes). Empty input: empty. A block with fewer than 3
// vertices or a non-finite coordinate stops with the rendered BooleanError.
// When every block turns counter-clockwise, axis-aligned squares are first
// joined into rectangles and two half squares of one box that make it into
// the square: the same cover in fewer pieces.
std::vector<PolygonF64> merge_blocks(const std::vector<PolygonF64>& blocks);

// The union of the polygons, as union_f64 gives it, in stages when every
// polygon turns counter-clockwise: runs of merge_stage_size consecutive
// polygons are united, then runs of those unions (holes kept with their
// outer contour), until a stage no longer halves the count, and the rest in
// one run. Blocks listed in quadtree order lie together, so every run sees
// few contours: one run over thousands of abutting blocks spends nearly all
// its time re-nesting the contours its edge joins split off. Exact for
// blocks on whole DBU (their crossings fall on the overlay's lattice);
// others may differ by the lattice rounding of crossings found in an earlier
// stage. Contours may be joined differently: where one run leaves two
// contours along a shared edge, the stages may give one. With a clockwise or
// flat polygon: one run. Stops as merge_blocks does, naming the polygon's
// place in `polygons`.
std::vector<PolygonF64> unite_in_stages(std::vector<PolygonF64> polygons);
// merge_blocks clipped to the ideal polygon; stops as merge_blocks does.
std::vector<PolygonF64> merge_and_clip(const std::vector<PolygonF64>& blocks, const PolygonF64& ideal);

// merge_blocks for blocks that lie together in runs, as the quadtree lists
// them and a repair keeps them (a block's pieces in its place): runs of
// merge_chunk_size blocks are merged alone and their unions united. Joining
// squares across the whole list leaves every triangle along a slanted side
// to a last union with the staircase it fills, whose cost grows with the
// square of the side; a run's triangles and squares lie together. The same
// cover as merge_blocks, its rings possibly starting at other vertices;
// merge_chunk_size blocks or fewer, a clockwise or flat block, or a list
// merge_blocks would stop on, go to merge_blocks whole.
std::vector<PolygonF64> merge_blocks_in_runs(const std::vector<PolygonF64>& blocks);
// merge_blocks_in_runs clipped to the ideal polygon: merge_and_clip's
// polygons, vertex for vertex (the clip settles where rings start). A list
// of merge_chunk_size blocks or fewer, or an ideal polygon the clip would
// stop on, goes to merge_and_clip.
std::vector<PolygonF64> merge_and_clip_in_runs(const std::vector<PolygonF64>& blocks, const PolygonF64& ideal);

// The side of the pieces a repaired block is broken into: min_explode_size,
// else grid_size (DBU).
uint32_t repair_block_size(const LegalizeConfig& config);

struct FixOutcome {
  std::vector<PolygonF64> blocks;
  bool changed = false;  // some block was removed or replaced
};

// Every block that shares area with `region` is replaced, in place in the
// order: a triangle is dropped; a square no larger than the block size by
// its half-square triangles (prune: the pair pick_axis_aligned_pair
// chooses; repair: those inside the ideal polygon and clear of the region);
// a larger square by its explosion (explode_block). Other blocks stay as they
// are. `box` is the ideal polygon's integer box, `probe` the ideal polygon.
FixOutcome apply_fix(std::vector<PolygonF64> blocks, const PolygonF64& region, const AABB& box,
                     const PolygonProbe& probe, const LegalizeConfig& config, bool prune);

// The block with integer lower-left (x0, y0) and side `size` broken down
// towards the block size: squares inside the ideal polygon and clear of the
// region are kept whole, squares of block size along the region become
// half-square triangles, squares outside the ideal polygon are dropped. A
// block already of block size is returned as it is; a block size of 0 drops
// the block.
std::vector<PolygonF64> explode_block(const PolygonF64& block, int32_t x0, int32_t y0, double size,
                                      const PolygonF64& region, const AABB& box, const PolygonProbe& probe,
                                      const LegalizeConfig& config, bool prune);

// One prune repair per group of overlapping narrow regions of the ideal
// polygon itself (the largest region of each group), before any loop. The
// group order is not fixed, so a block overlapping regions of two groups can
// come out differently between runs. w = 0 prunes nothing.
std::vector<PolygonF64> prune_blocks_for_target_violations(std::vector<PolygonF64> blocks, const PolygonF64& ideal,
                                                           const AABB& box, const PolygonProbe& probe, uint32_t w,
                                                           const LegalizeConfig& config);
// The same, telling whether any block was removed or replaced: when none
// was, the blocks come back as they were, in their order.
FixOutcome prune_for_target_violations(std::vector<PolygonF64> blocks, const PolygonF64& ideal, const AABB& box,
                                       const PolygonProbe& probe, uint32_t w, const LegalizeConfig& config);

// Checks the union for width violations, repairs the blocks, unites and
// clips again, until nothing is found or changed, max_repair_iterations
// rounds have run (0: `merged` is returned unchecked) or the blocks exceed
// repair_block_limit (a "[legalize] block count ..." line on standard error,
// and the union from before that round). No block left, or an empty union:
// empty. The probes measure each contour alone, so thin material around a
// hole is not repaired.
// `block_limit` is repair_block_limit but for tests.
std::vector<PolygonF64> repair_violations(std::vector<PolygonF64> blocks, const std::vector<PolygonF64>& merged,
                                          const PolygonF64& ideal, const PolygonProbe& probe, uint32_t w,
                                          const LegalizeConfig& config, size_t block_limit = repair_block_limit);

// The repair loop's last union and the blocks it was united from;
// `stopped` when the block count ended the loop.
struct RepairOutcome {
  std::vector<PolygonF64> blocks;
  std::vector<PolygonF64> current;
  bool stopped = false;
};
// repair_violations, keeping the blocks for further repairs. No block left,
// or an empty union: both lists empty.
// `in_runs` unites each round by merge_and_clip_in_runs, else by
// merge_and_clip: the same result.
RepairOutcome repair_blocks(std::vector<PolygonF64> blocks, const std::vector<PolygonF64>& merged,
                            const PolygonF64& ideal, const PolygonProbe& probe, uint32_t w,
                            const LegalizeConfig& config, size_t block_limit = repair_block_limit, bool in_runs = true);

// Rounds of finish_width that repair against the rule check's findings
// before the contours still found are dropped.
inline constexpr int kFinishRounds = 24;

// The repaired union made to pass the rule check's width test
// (check_min_width_poly at w), acute 45° tips included: the repair loop
// measures with the probes alone and stops when a repair changes nothing,
// which can leave tips and stubs that the rule check finds. Each round
// repairs the blocks against the rule check's findings and unites them
// again; findings left after kFinishRounds rounds, or that no repair
// changes, drop the outer contours they overlap, with their holes.
// `in_runs` as for repair_blocks.
std::vector<PolygonF64> finish_width(RepairOutcome repaired, const PolygonF64& ideal, const PolygonProbe& probe,
                                     uint32_t w, const LegalizeConfig& config, bool in_runs = true);

// An outer contour and its holes, as integer rings; `first` is the outer
// contour's place in the list grouped.
struct ContourGroup {
  size_t first = 0;
  std::vector<Vertex> outer;
  std::vector<std::vector<Vertex>> holes;
};
// Contours as a union lists them (outer rings counter-clockwise, each
// followed by its clockwise holes) grouped per outer ring; a hole before
// any outer ring holds no material and is left out. Vertices rounded half
// away from zero.
std::vector<ContourGroup> group_contours(const std::vector<PolygonF64>& contours);
// The group as one ring with its holes cut in (join_holes).
std::vector<Vertex> keyholed(const ContourGroup& group);

}  // namespace vemra
