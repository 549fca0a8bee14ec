/*
 * Computes the screen segments of a hatch pattern clipped to a rectangle. Lines sit at the world
 * origin offset plus whole multiples of the on-screen pitch, and an index range over the
 * rectangle's extent, widened by a small tolerance, picks which lines fall inside. Horizontal and
 * vertical lines span the rectangle directly; each diagonal is cut against the four sides, and its
 * two farthest kept crossings become the segment.
 */
#include "viewer/canvas/hatch.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "util/numeric.hpp"

namespace vemra {
namespace {

// Pixel tolerance, so that a line lying exactly on an edge but off by float rounding is still
// kept.
constexpr float kEps = 0.0001f;

// Whole numbers from ceil(lo) to floor(hi), saturated; empty when lo > hi.
struct IndexRange {
  int32_t first;
  int32_t last;
};

IndexRange index_range(float lo, float hi) {
  return {saturate_i32(std::ceil(lo)), saturate_i32(std::floor(hi))};
}

// Of the kept candidates, the pair farthest apart: a diagonal through a
// corner of the area yields three or four candidates, two of them equal.
void add_diagonal(const std::array<ScreenPoint, 4>& cand, const std::array<bool, 4>& keep,
                  std::vector<HatchSegment>& out) {
  ScreenPoint pts[4];
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if (keep[i]) pts[n++] = cand[i];
  // Fewer than two crossings in range means the line misses the area, even within tolerance.
  if (n < 2) return;
  int bi = 0;
  int bj = 1;
  float best = -1.0f;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      float dx = pts[j].x - pts[i].x;
      float dy = pts[j].y - pts[i].y;
      float d = dx * dx + dy * dy;
      if (d > best) {
        best = d;
        bi = i;
        bj = j;
      }
    }
  out.push_back({pts[bi], pts[bj]});
}

}  // namespace

ScreenRect intersect(ScreenRect a, ScreenRect b) {
  return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
          {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

std::vector<HatchSegment> hatch_segments(FillStyle fill, ScreenRect area, ScreenPoint offset, double zoom) {
  std::vector<HatchSegment> out;
  const float s = static_cast<float>(zoom) * kHatchPitchDbu;
  // A negated comparison, so that a NaN spacing also yields no segments.
  if (!(s >= kMinHatchSpacingPx)) return out;
  if (!(area.min.x <= area.max.x && area.min.y <= area.max.y)) return out;
  const float x0 = area.min.x;
  const float x1 = area.max.x;
  const float y0 = area.min.y;
  const float y1 = area.max.y;
  const float ox = offset.x;
  const float oy = offset.y;
  auto in_y = [&](float y) { return y >= y0 - kEps && y <= y1 + kEps; };
  auto in_x = [&](float x) { return x >= x0 - kEps && x <= x1 + kEps; };

  switch (fill) {
    case FillStyle::Horizontal: {
      IndexRange r = index_range((y0 - oy - kEps) / s, (y1 - oy + kEps) / s);
      // A 64-bit counter: with a 32-bit one, last == INT32_MAX would make ++k overflow and the
      // loop never end.
      for (int64_t k = r.first; k <= r.last; ++k) {
        float y = oy + static_cast<float>(k) * s;
        out.push_back({{x0, y}, {x1, y}});
      }
      break;
    }
    case FillStyle::Vertical: {
      IndexRange r = index_range((x0 - ox - kEps) / s, (x1 - ox + kEps) / s);
      for (int64_t k = r.first; k <= r.last; ++k) {
        float x = ox + static_cast<float>(k) * s;
        out.push_back({{x, y0}, {x, y1}});
      }
      break;
    }
    case FillStyle::Diagonal:
    case FillStyle::DiagonalBack: {
      // Lines x + σy = c: σ = −1 runs from upper left to lower right on
      // screen (Diagonal), σ = +1 from lower left to upper right.
      const float sg = fill == FillStyle::Diagonal ? -1.0f : 1.0f;
      const float c0 = ox + sg * oy;
      // Over the rectangle, c = x + σy is smallest at x0 with y1 when σ = −1, and at x0 with y0
      // when σ = +1; hi takes the opposite corner.
      const float lo = x0 + sg * (sg < 0 ? y1 : y0);
      const float hi = x1 + sg * (sg < 0 ? y0 : y1);
      IndexRange r = index_range((lo - c0 - kEps) / s, (hi - c0 + kEps) / s);
      for (int64_t k = r.first; k <= r.last; ++k) {
        float c = c0 + static_cast<float>(k) * s;
        // Crossings with the left, right, top and bottom sides, solved from x + σy = c as y = σ(c
        // − x) and x = c − σy, since σ² = 1.
        std::array<ScreenPoint, 4> cand{
            {{x0, sg * (c - x0)}, {x1, sg * (c - x1)}, {c - sg * y0, y0}, {c - sg * y1, y1}}};
        std::array<bool, 4> keep{in_y(cand[0].y), in_y(cand[1].y), in_x(cand[2].x), in_x(cand[3].x)};
        add_diagonal(cand, keep, out);
      }
      break;
    }
    case FillStyle::Solid:
    case FillStyle::NoFill:
      break;
  }
  return out;
}

}  // namespace vemra
