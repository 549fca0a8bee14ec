#include "drc/checks/width/sliced_difference.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "drc/checks/width/opening_tiles.hpp"
#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"

namespace vemra {

namespace {

// A slab of at most this many vertices of the region is differenced alone:
// its overlay splits off each sliver against a short outline.
constexpr size_t kSlabVertices = 512;
// A part this near a cut (DBU) is joined across it by the union, whether or
// not it reaches the cut: a part that reaches it is never left out of the
// union by the rounding of its corners.
constexpr double kNearCut = 1e-3;

size_t count(const std::vector<ContourF64>& rings) {
  size_t n = 0;
  for (const ContourF64& ring : rings) n += ring.size();
  return n;
}

struct Slab {
  std::vector<ContourF64> region, opened;
  double lo, hi;
};

}  // namespace

std::vector<PolygonF64> difference_by_slabs(const std::vector<PolygonF64>& region,
                                            const std::vector<PolygonF64>& opened) {
  std::vector<ContourF64> rings = contours_f64(region);
  if (opened.empty() || count(rings) <= 2 * kSlabVertices) return or_panic(difference_f64(region, opened));
  if (auto e = validate_f64(region)) panic_with(*e);
  if (auto e = validate_f64(opened)) panic_with(*e);
  BoundsF64 box = float_bounds(region.front());
  for (const PolygonF64& ring : region) {
    const BoundsF64 b = float_bounds(ring);
    box = {std::fmin(box.x0, b.x0), std::fmin(box.y0, b.y0), std::fmax(box.x1, b.x1), std::fmax(box.y1, b.y1)};
  }
  const int axis = box.x1 - box.x0 >= box.y1 - box.y0 ? 0 : 1;
  // Slabs are halved, each half taking its part of its parent's rings
  // (within_slab, no overlay): n log n in all, where cutting every slab out
  // of the whole would cost n per slab.
  std::vector<Slab> stack;
  stack.push_back({std::move(rings), contours_f64(opened), std::floor(axis == 0 ? box.x0 : box.y0) - 1.0,
                   std::ceil(axis == 0 ? box.x1 : box.y1) + 1.0});
  std::vector<Slab> leaves;
  while (!stack.empty()) {
    Slab s = std::move(stack.back());
    stack.pop_back();
    // Whole DBU, on the overlay's grid: the points put on the cut lie on it
    // exactly, and a part that reaches the cut is seen to.
    const double mid = count(s.region) > kSlabVertices ? std::floor(0.5 * (s.lo + s.hi)) : s.lo;
    if (mid > s.lo && mid < s.hi) {
      std::array<Slab, 2> halves{Slab{within_slab(s.region, axis, mid, s.hi), {}, mid, s.hi},
                                 Slab{within_slab(s.region, axis, s.lo, mid), {}, s.lo, mid}};
      // Halves that each keep most of the slab's vertices (edges that all
      // run across it, as in a star) would be halved again and again
      // without getting smaller: such a slab is differenced whole.
      const size_t n = count(s.region);
      if (4 * count(halves[0].region) <= 3 * n && 4 * count(halves[1].region) <= 3 * n) {
        for (Slab& h : halves) {
          if (h.region.empty()) continue;
          h.opened = within_slab(s.opened, axis, h.lo, h.hi);
          stack.push_back(std::move(h));
        }
        continue;
      }
    }
    leaves.push_back(std::move(s));
  }
  // One overlay of the whole snap-rounds all of it where its loops cross
  // anywhere, and that decides which way a corner that nearly touches an
  // edge goes (two parts meeting at a point, or one): should any slab's
  // loops cross, every slab is snap-rounded, as the whole would be.
  std::vector<std::vector<PolygonF64>> results(leaves.size());
  std::vector<uint8_t> snapped(leaves.size(), 0);
  auto difference_of = [&](size_t k, bool snap) {
    const Slab& s = leaves[k];
    const BooleanRule rule = s.opened.empty() ? BooleanRule::SubjectUnion : BooleanRule::Difference;
    bool was = false;
    results[k] = run_f64_rounded(s.region, s.opened, rule, snap, was);
    snapped[k] = was ? 1 : 0;
  };
  for (size_t k = 0; k < leaves.size(); ++k) difference_of(k, false);
  if (std::find(snapped.begin(), snapped.end(), 1) != snapped.end())
    for (size_t k = 0; k < leaves.size(); ++k)
      if (!snapped[k]) difference_of(k, true);
  std::vector<PolygonF64> out;
  std::vector<ContourF64> reaching;
  for (size_t k = 0; k < leaves.size(); ++k) {
    const Slab& s = leaves[k];
    // Parts clear of both cuts are final; a part on a cut may go on beyond
    // it, in the next slab.
    for (std::vector<PolygonF64>& part : regions_of(std::move(results[k]))) {
      const BoundsF64 b = float_bounds(part.front());
      const double lo = s.lo + kNearCut, hi = s.hi - kNearCut;
      const bool inside = axis == 0 ? b.x0 > lo && b.x1 < hi : b.y0 > lo && b.y1 < hi;
      for (PolygonF64& ring : part) {
        if (inside) {
          out.push_back(std::move(ring));
        } else {
          reaching.push_back(ring.vertices());
        }
      }
    }
  }
  if (!reaching.empty())
    for (PolygonF64& p : run_f64(std::move(reaching), {}, BooleanRule::SubjectUnion)) out.push_back(std::move(p));
  return out;
}

}  // namespace vemra
