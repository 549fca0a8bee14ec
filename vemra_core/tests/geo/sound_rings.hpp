// Checks on the integer rings that offsets bring back from float ones: each
// simple with area, none crossing another, and together enclosing the float
// region up to the rounding.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geo/ring.hpp"
#include "geo/rings.hpp"
#include "geo/vertex.hpp"

namespace vemra::test {

using IntRings = std::vector<std::vector<Vertex>>;
using FloatRings = std::vector<std::vector<Vector2>>;

// The ring without repeated neighbours (the last point against the first too).
inline std::vector<Vertex> without_repeats(const std::vector<Vertex>& ring) {
  std::vector<Vertex> q;
  for (const Vertex& v : ring)
    if (q.empty() || q.back() != v) q.push_back(v);
  while (q.size() > 1 && q.back() == q.front()) q.pop_back();
  return q;
}

// At least 3 distinct points, area, no edge running straight back along the
// one before, and no two edges meeting but neighbours at their shared end.
// Straight-on points are fine.
inline ::testing::AssertionResult simple_with_area(const std::vector<Vertex>& ring) {
  const std::vector<Vertex> q = without_repeats(ring);
  const size_t n = q.size();
  if (n < 3 || signed_area(q) == 0.0) return ::testing::AssertionFailure() << "no area: " << ring_text(ring);
  auto meet = [](const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    return segments_meet<Vertex, &Vertex::x, &Vertex::y>(a, b, c, d);
  };
  for (size_t i = 0; i < n; ++i) {
    const Vertex &a = q[i], &b = q[(i + 1) % n], &c = q[(i + 2) % n];
    const int64_t dot = (int64_t{b.x} - a.x) * (int64_t{c.x} - b.x) + (int64_t{b.y} - a.y) * (int64_t{c.y} - b.y);
    if (turn_sign(a, b, c) == 0 && dot < 0)
      return ::testing::AssertionFailure() << "runs back at (" << b.x << ", " << b.y << "): " << ring_text(ring);
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours across the start
      if (meet(a, b, q[j], q[(j + 1) % n]))
        return ::testing::AssertionFailure() << "edges " << i << " and " << j << " meet: " << ring_text(ring);
    }
  }
  return ::testing::AssertionSuccess();
}

// Every ring simple with area, and no edge of one ring crossing an edge of
// another inside both (meeting at a point or along a stretch is touching).
inline ::testing::AssertionResult sound_rings(const IntRings& rings) {
  for (const std::vector<Vertex>& r : rings)
    if (auto ok = simple_with_area(r); !ok) return ok;
  for (size_t i = 0; i < rings.size(); ++i)
    for (size_t j = i + 1; j < rings.size(); ++j) {
      const std::vector<Vertex>&p = rings[i], &q = rings[j];
      for (size_t a = 0; a < p.size(); ++a)
        for (size_t c = 0; c < q.size(); ++c) {
          const Vertex &pa = p[a], &pb = p[(a + 1) % p.size()], &qc = q[c], &qd = q[(c + 1) % q.size()];
          if (turn_sign(pa, pb, qc) * turn_sign(pa, pb, qd) < 0 && turn_sign(qc, qd, pa) * turn_sign(qc, qd, pb) < 0)
            return ::testing::AssertionFailure()
                   << "rings " << i << " and " << j << " cross: " << ring_text(p) << "| " << ring_text(q);
        }
    }
  return ::testing::AssertionSuccess();
}

inline FloatRings to_float_rings(const IntRings& rings) {
  FloatRings out;
  for (const std::vector<Vertex>& r : rings) out.push_back(to_f(r));
  return out;
}

// How often the rings wind round p, each by its own orientation.
inline int winding(const FloatRings& rings, Vector2 p) {
  int w = 0;
  for (const std::vector<Vector2>& r : rings) {
    for (size_t i = 0; i < r.size(); ++i) {
      const Vector2 &a = r[i], &b = r[(i + 1) % r.size()];
      const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && b.y > p.y && side > 0) ++w;
      if (a.y > p.y && b.y <= p.y && side < 0) --w;
    }
  }
  return w;
}

inline double distance_to_edges(const FloatRings& rings, Vector2 p) {
  double d = std::numeric_limits<double>::infinity();
  for (const std::vector<Vector2>& r : rings)
    for (size_t i = 0; i < r.size(); ++i) {
      const Vector2 &a = r[i], &b = r[(i + 1) % r.size()];
      const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
      const double t = len > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0) : 0.0;
      d = std::min(d, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
  return d;
}

// Over a grid of sample points (unit steps, off the integer lines): the integer rings wind 0 or 1 everywhere, and wind
// 1 exactly where the float rings wind non-zero, wherever a point lies more than `margin` from every float edge.
inline ::testing::AssertionResult covers_float_region(const IntRings& got, const FloatRings& want, double margin) {
  const FloatRings g = to_float_rings(got);
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const FloatRings* set : {&g, &want})
    for (const std::vector<Vector2>& r : *set)
      for (const Vector2& p : r)
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  for (double x = std::floor(x0) - 1.0 + 0.137; x < x1 + 1.0; x += 1.0) {
    for (double y = std::floor(y0) - 1.0 + 0.291; y < y1 + 1.0; y += 1.0) {
      const int w = winding(g, {x, y});
      if (w != 0 && w != 1) return ::testing::AssertionFailure() << "winds " << w << " at (" << x << ", " << y << ")";
      if (distance_to_edges(want, {x, y}) <= margin) continue;
      const int expected = winding(want, {x, y}) != 0 ? 1 : 0;
      if (w != expected)
        return ::testing::AssertionFailure()
               << "winds " << w << " where the float rings wind " << expected << " at (" << x << ", " << y << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vemra::test
