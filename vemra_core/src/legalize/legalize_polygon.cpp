#include "legalize/legalize_polygon.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "geo/boolean.hpp"
#include "geo/containment.hpp"
#include "geo/offset.hpp"
#include "geo/polygon_probe.hpp"
#include "legalize/quadtree.hpp"
#include "legalize/tip_filter.hpp"
#include "legalize/violation_loop.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

// The one piece an outward leaf contributes: a triangle when its partner
// stays clear of the polygon, else the whole square.
PolygonF64 outward_leaf_piece(const QuadSquare& q, const PolygonProbe& ideal) {
  std::array<PolygonF64, 4> t = make_leaf_triangles(q.x, q.y, q.s);
  if (!ideal.overlaps(t[1].vertices())) return std::move(t[0]);
  if (!ideal.overlaps(t[0].vertices())) return std::move(t[1]);
  if (!ideal.overlaps(t[3].vertices())) return std::move(t[2]);
  if (!ideal.overlaps(t[2].vertices())) return std::move(t[3]);
  return square_polygon(q);
}

std::optional<std::vector<PolygonF64>> present(std::vector<PolygonF64> polygons) {
  if (polygons.empty()) return std::nullopt;
  return polygons;
}

}  // namespace

std::vector<PolygonF64> quadtree_blocks_plain(const PolygonProbe& ideal, const AABB& box,
                                              const LegalizeConfig& config) {
  const double step = static_cast<double>(config.step_size);
  const QuadRoot root = quad_root(box, config.step_size, config.grid_size);
  std::vector<PolygonF64> blocks;
  const QuadSquare start{root.x, root.y, static_cast<double>(root.side)};
  walk_squares(start, box, [&](const QuadSquare& q, std::vector<Vector2>& corners) {
    // Nothing inside such a square is covered or overlapped: its quarters
    // need no visit.
    if (ideal.square_outside(q.x, q.y, q.s)) return false;
    if (ideal.covers(corners)) {
      blocks.push_back(PolygonF64::make(std::move(corners)));
      return false;
    }
    const bool leaf = q.s <= step + kLeafTolerance;
    if (!config.outward) {
      if (!leaf) return true;
      // A triangle is covered only with its three corners inside: a leaf
      // with fewer corners inside keeps nothing (most leaves on an edge).
      int inside = 0;
      for (const Vector2& c : corners) inside += ideal.contains(c.x, c.y) ? 1 : 0;
      if (inside < 3) return false;
      std::array<PolygonF64, 4> t = make_leaf_triangles(q.x, q.y, q.s);
      std::array<bool, 4> keep{};
      for (size_t k = 0; k < 4; ++k) keep[k] = ideal.covers(t[k].vertices());
      keep = keep_on_grid(keep, q.s, static_cast<double>(config.grid_size));
      for (size_t k = 0; k < 4; ++k)
        if (keep[k]) blocks.push_back(std::move(t[k]));
      return false;
    }
    if (!ideal.overlaps(corners)) return false;
    if (!leaf) return true;
    blocks.push_back(outward_leaf_piece(q, ideal));
    return false;
  });
  return blocks;
}

std::vector<QuadPiece> quadtree_pieces(const PolygonProbe& ideal, const AABB& box, const LegalizeConfig& config) {
  const double step = static_cast<double>(config.step_size);
  const double grid = static_cast<double>(config.grid_size);
  const QuadRoot root = quad_root(box, config.step_size, config.grid_size);
  std::vector<QuadPiece> blocks;
  // A leaf's corners are tested once for its square and its triangles: a
  // piece with a corner outside is not covered, and the rest of a cover
  // test is asked only of pieces whose corners are all inside.
  LeafCorners tri;
  // Which square corners (x,y), (x+s,y), (x+s,y+s), (x,y+s) each triangle holds.
  static constexpr std::array<std::array<size_t, 3>, 4> kTriangleCorners{{{0, 1, 2}, {2, 3, 0}, {1, 2, 3}, {0, 1, 3}}};
  const QuadSquare start{root.x, root.y, static_cast<double>(root.side)};
  walk_squares(start, box, [&](const QuadSquare& q, std::vector<Vector2>& corners) {
    // A square no edge comes near is wholly outside or wholly covered
    // (the point tests agree all over it, as square_outside relies on).
    if (ideal.square_clear(q.x, q.y, q.s)) {
      if (!ideal.contains(q.x + 0.5 * q.s, q.y + 0.5 * q.s)) return false;
      blocks.push_back({q.x, q.y, q.s, 0});
      return false;
    }
    std::array<bool, 4> in{};
    int inside = 0;
    for (size_t k = 0; k < 4; ++k) {
      in[k] = ideal.contains(corners[k].x, corners[k].y);
      inside += in[k] ? 1 : 0;
      // A square with a corner outside is not covered: only a leaf's
      // triangles still ask about the other corners.
      if (!in[k] && q.s > step + kLeafTolerance) return true;
    }
    if (q.s > step + kLeafTolerance) {
      if (!ideal.covers_points_inside(corners)) return true;
      blocks.push_back({q.x, q.y, q.s, 0});
      return false;
    }
    if (inside < 3) return false;
    if (inside == 4 && ideal.covers_points_inside(corners)) {
      blocks.push_back({q.x, q.y, q.s, 0});
      return false;
    }
    leaf_triangle_corners(q.x, q.y, q.s, tri);
    std::array<bool, 4> keep{};
    for (size_t k = 0; k < 4; ++k) {
      const auto& c = kTriangleCorners[k];
      keep[k] = in[c[0]] && in[c[1]] && in[c[2]] && ideal.covers_points_inside(tri[k]);
    }
    keep = keep_on_grid(keep, q.s, grid);
    for (size_t k = 0; k < 4; ++k)
      if (keep[k]) blocks.push_back({q.x, q.y, q.s, static_cast<uint8_t>(k + 1)});
    return false;
  });
  return blocks;
}

std::vector<PolygonF64> quadtree_blocks(const PolygonProbe& ideal, const AABB& box, const LegalizeConfig& config) {
  if (config.outward) return quadtree_blocks_plain(ideal, box, config);
  std::vector<PolygonF64> blocks;
  for (const QuadPiece& p : quadtree_pieces(ideal, box, config)) blocks.push_back(piece_polygon(p));
  return blocks;
}

QuadRoot quad_root(const AABB& box, uint32_t step_size, uint32_t grid_size) {
  const double step = static_cast<double>(step_size);
  const double g = static_cast<double>(grid_size);
  QuadRoot root;
  root.x = std::floor(static_cast<double>(box.min.x) / g) * g;
  root.y = std::floor(static_cast<double>(box.min.y) / g) * g;
  // Measured from the snapped corner, not from the box minimum: the corner
  // lies up to a grid step below it, and the far strip must be reached too.
  const double reach = std::max(static_cast<double>(box.max.x) - root.x, static_cast<double>(box.max.y) - root.y);
  const uint32_t n = saturate_u32(std::ceil(reach / step));
  // bit_ceil has no value above 2^31; such boxes get a root of one step.
  const uint32_t p = (n <= 1 || n > (uint32_t{1} << 31)) ? 1 : std::bit_ceil(n);
  root.side = p * step_size;
  return root;
}

std::vector<PolygonF64> drop_narrow_polygons(std::vector<PolygonF64> polygons, uint32_t w) {
  const int32_t wi = static_cast<int32_t>(w);
  std::vector<PolygonF64> kept;
  bool outer_kept = false;
  for (PolygonF64& p : polygons) {
    if (signed_area(p.vertices()) > 0.0) {
      const AABB b = p.aabb();
      outer_kept = wrapping_sub(b.max.x, b.min.x) >= wi && wrapping_sub(b.max.y, b.min.y) >= wi;
    }
    if (outer_kept) kept.push_back(std::move(p));
  }
  return kept;
}

std::optional<InwardRectangle> inward_rectangle(const PolygonF64& ideal, const LegalizeConfig& config) {
  const std::vector<Vector2>& v = ideal.vertices();
  if (config.outward || v.size() != 4 || !usable_for_quadtree(config)) return std::nullopt;
  // Whole coordinates only: the coverage tests' tolerance and the clip
  // would treat a fraction differently from this snap.
  for (const Vector2& p : v)
    if (!(std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9) || p.x != std::floor(p.x) || p.y != std::floor(p.y))
      return std::nullopt;
  // Axis-aligned: consecutive vertices alternate between a shared x and a shared y.
  const bool x_first = v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y;
  const bool y_first = v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x;
  if (!x_first && !y_first) return std::nullopt;
  const AABB box = ideal.aabb();
  if (box.min.x == box.max.x || box.min.y == box.max.y) return std::nullopt;
  const QuadRoot root = quad_root(box, config.step_size, config.grid_size);
  const double step = static_cast<double>(config.step_size);
  const double side = static_cast<double>(root.side);
  // A root that does not reach the far sides (its side wrapped) keeps less.
  if (root.x + side < box.max.x || root.y + side < box.max.y) return std::nullopt;
  InwardRectangle r;
  r.x0 = root.x + std::ceil((box.min.x - root.x) / step) * step;
  r.y0 = root.y + std::ceil((box.min.y - root.y) / step) * step;
  r.x1 = root.x + std::floor((box.max.x - root.x) / step) * step;
  r.y1 = root.y + std::floor((box.max.y - root.y) / step) * step;
  return r;
}

Vector2 legalize_frame(const PolygonF64& ideal, const LegalizeConfig& config) {
  if (config.grid_size == 0 || ideal.vertices().empty()) return {0.0, 0.0};
  const AABB box = ideal.aabb();
  const double g = static_cast<double>(config.grid_size);
  return {std::floor(static_cast<double>(box.min.x) / g) * g, std::floor(static_cast<double>(box.min.y) / g) * g};
}

PolygonF64 moved_polygon(const PolygonF64& polygon, Vector2 by) {
  std::vector<Vector2> v = polygon.vertices();
  for (Vector2& p : v) p.x += by.x, p.y += by.y;
  // A concave polygon's triangles stand where it stood: only the kind goes.
  const PolygonType& type = polygon.polygon_type();
  return PolygonF64::with_type(std::move(v), type.is_concave() ? PolygonType::concave({}) : type);
}

// The step cells inside the rectangle, which the quadtree keeps whole and
// unites into one rectangle; no triangle of a cell it only partly covers is
// covered. A rectangle at least min_width wide and tall passes the width
// tests unchanged; a narrower one is dropped by the final filter whatever
// the repair leaves of it.
std::optional<std::vector<PolygonF64>> legalize_rectangle(const InwardRectangle& rect, const LegalizeConfig& config) {
  const double w = static_cast<double>(config.min_width.value_or(0));
  if (!(rect.x1 - rect.x0 >= std::fmax(w, 1e-9)) || !(rect.y1 - rect.y0 >= std::fmax(w, 1e-9))) return std::nullopt;
  return std::vector<PolygonF64>{
      PolygonF64::make({{rect.x1, rect.y1}, {rect.x0, rect.y1}, {rect.x0, rect.y0}, {rect.x1, rect.y0}})};
}

std::optional<std::vector<PolygonF64>> legalize_polygon(const PolygonF64& ideal, const LegalizeConfig& config) {
  // Whole numbers below 1e9 throughout: exact wherever the rectangle stands.
  if (const std::optional<InwardRectangle> rect = inward_rectangle(ideal, config))
    return legalize_rectangle(*rect, config);
  // Worked out about the frame corner: every rounding then sees the same
  // numbers wherever on the grid the polygon stands. Results are on the
  // overlay's lattice, so moving them back is exact.
  const Vector2 frame = legalize_frame(ideal, config);
  if (frame.x == 0.0 && frame.y == 0.0) return legalize_polygon_by_quadtree(ideal, config);
  std::optional<std::vector<PolygonF64>> r =
      legalize_polygon_by_quadtree(moved_polygon(ideal, {-frame.x, -frame.y}), config);
  if (r)
    for (PolygonF64& p : *r) p = moved_polygon(p, frame);
  return r;
}

std::optional<std::vector<PolygonF64>> legalize_polygon_in_place(const PolygonF64& ideal,
                                                                 const LegalizeConfig& config) {
  if (const std::optional<InwardRectangle> rect = inward_rectangle(ideal, config))
    return legalize_rectangle(*rect, config);
  return legalize_polygon_by_quadtree(ideal, config);
}

namespace {

// The width test's opening radius (DBU).
double opening_radius(uint32_t w) {
  const double wf = static_cast<double>(w);
  return 0.5 * wf - 0.0001 * wf;
}

}  // namespace

bool nothing_min_width_wide(const std::vector<PolygonF64>& contours, uint32_t w) {
  const double r = opening_radius(w);
  if (!(r > 0.0)) return false;
  for (const PolygonF64& c : contours)
    if (signed_area(c.vertices()) > 0.0 && !offset_f64(c, -r).empty()) return false;
  return true;
}

bool nowhere_min_width_wide(const PolygonF64& ideal, uint32_t w) {
  const double r = opening_radius(w);
  if (!(r > 0.0)) return false;
  // The offset shrinks what the ring winds around positively: each way
  // round, so that a part wound either way is measured.
  if (!offset_f64(ideal, -r).empty()) return false;
  std::vector<Vector2> reversed(ideal.vertices().rbegin(), ideal.vertices().rend());
  const PolygonF64 back = PolygonF64::make(std::move(reversed));
  // The offset turns a ring counter-clockwise first: when both ways round
  // come to the same ring (their areas have opposite signs), so does the
  // offset.
  if (back.to_ccw() == ideal.to_ccw()) return true;
  return offset_f64(back, -r).empty();
}

std::vector<PolygonF64> merge_and_clip_local(const std::vector<QuadPiece>& pieces, const PolygonF64& ideal) {
  auto blocks_of = [&](size_t from, size_t to) {
    std::vector<PolygonF64> blocks;
    blocks.reserve(to - from);
    for (size_t k = from; k < to; ++k) blocks.push_back(piece_polygon(pieces[k]));
    return blocks;
  };
  // merge_blocks's stops name the place in the whole list: a list it would
  // stop on (a coordinate not finite) goes there whole.
  bool finite = true;
  for (const QuadPiece& p : pieces)
    finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.x + p.s) && std::isfinite(p.y + p.s);
  if (pieces.size() <= merge_chunk_size || !finite || validate_f64({ideal}))
    return merge_and_clip(blocks_of(0, pieces.size()), ideal);
  std::vector<PolygonF64> united;
  for (size_t from = 0; from < pieces.size(); from += merge_chunk_size) {
    for (PolygonF64& p : merge_blocks(blocks_of(from, std::min(pieces.size(), from + merge_chunk_size))))
      united.push_back(std::move(p));
  }
  std::vector<PolygonF64> merged = unite_in_stages(std::move(united));
  if (merged.empty()) return merged;
  return or_panic(intersection_f64(merged, {ideal}));
}

std::optional<std::vector<PolygonF64>> legalize_polygon_by_quadtree(const PolygonF64& ideal,
                                                                    const LegalizeConfig& config, bool shortcuts) {
  if (ideal.vertices().size() < 3) return std::nullopt;
  if (!usable_for_quadtree(config)) return std::nullopt;
  // Everything kept lies inside the ideal polygon: when nothing of it is
  // min_width wide, nothing kept will pass the width test.
  if (shortcuts && !config.outward && config.min_width && nowhere_min_width_wide(ideal, *config.min_width))
    return std::nullopt;
  const PolygonProbe probe(ideal);
  const AABB box = ideal.aabb();

  if (shortcuts && !config.outward && !config.min_width) {
    // Held as pieces, a fraction of the memory of as many polygons, until
    // each run is merged.
    std::vector<QuadPiece> pieces = quadtree_pieces(probe, box, config);
    filter_tip_pieces(pieces, config.grid_size);
    if (pieces.empty()) return std::nullopt;
    return present(merge_and_clip_local(pieces, ideal));
  }
  std::vector<PolygonF64> blocks = quadtree_blocks(probe, box, config);
  if (blocks.empty()) return std::nullopt;
  // Merged whole: the union of the runs' unions covers the same but starts
  // its rings at other vertices, and no clip follows to settle them.
  if (config.outward) return present(merge_blocks(blocks));

  filter_tip_triangles(blocks, config.grid_size);
  if (blocks.empty()) return std::nullopt;
  if (!config.min_width) return present(merge_and_clip(blocks, ideal));

  const uint32_t w = *config.min_width;
  std::vector<PolygonF64> merged;
  if (shortcuts) {
    // The prune and the repair only remove blocks and break them down, so
    // when nothing of the quadtree's union is min_width wide, nothing of
    // theirs will be: no need to break down a ring as narrow as the width.
    merged = merge_and_clip_in_runs(blocks, ideal);
    if (nothing_min_width_wide(merged, w)) return std::nullopt;
  }
  FixOutcome pruned = prune_for_target_violations(std::move(blocks), ideal, box, probe, w, config);
  blocks = std::move(pruned.blocks);
  if (blocks.empty()) return std::nullopt;
  // Blocks the prune left as they were unite as before.
  if (!shortcuts || pruned.changed)
    merged = shortcuts ? merge_and_clip_in_runs(blocks, ideal) : merge_and_clip(blocks, ideal);
  if (merged.empty()) return std::nullopt;
  // The repair only removes and breaks down blocks, and every polygon the
  // width test passes is min_width wide somewhere: when nothing of the
  // union is, nothing will be (a waveguide as wide as the width, legalised
  // at a coarser step, would otherwise be broken down to grid squares
  // along its whole length before the last of it goes). An unchanged union
  // was measured above.
  if (shortcuts && pruned.changed && nothing_min_width_wide(merged, w)) return std::nullopt;
  RepairOutcome repaired =
      repair_blocks(std::move(blocks), merged, ideal, probe, w, config, repair_block_limit, shortcuts);
  if (repaired.current.empty()) return std::nullopt;
  return present(drop_narrow_polygons(finish_width(std::move(repaired), ideal, probe, w, config, shortcuts), w));
}

}  // namespace vemra
