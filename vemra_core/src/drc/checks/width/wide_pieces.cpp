#include "drc/checks/width/wide_pieces.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "drc/checks/width/width_necks.hpp"
#include "geo/aabb.hpp"
#include "geo/box_tree.hpp"
#include "geo/offset.hpp"

namespace vemra {

namespace {

// How far a kite may reach into an E, or a cap come to the edge of what
// grows back, in DBU: the overlay places the region's crossings on a grid
// of 1/65536 DBU, and the clean-up removes slivers this thin.
constexpr double kSlack = 1e-3;
// Below this radius the clean-up's offset (about r / 5000) is too small to
// remove such slivers.
constexpr double kMinRadius = 10.0;
// Coordinates beyond this are left to the overlay.
constexpr double kLimit = 1.0e9;

Vector2 plus(Vector2 a, Vector2 b, double k) {
  return {a.x + b.x * k, a.y + b.y * k};
}

double dot(Vector2 a, Vector2 b) {
  return a.x * b.x + a.y * b.y;
}

double cross(Vector2 a, Vector2 b) {
  return a.x * b.y - a.y * b.x;
}

Vector2 minus(Vector2 a, Vector2 b) {
  return {a.x - b.x, a.y - b.y};
}

// Corner i of a ring with the region on the left of its edges: at v, where
// edge i − 1 ends and edge i (along u, `len` long) starts. The corner turns
// by φ (positive to the left, at a convex corner), tan_half = tan(φ / 2): the
// lines of the two edges moved in by r cross r·tan_half along each from the
// corner's foot on it, at `inner` (a convex corner's inner corner, a reflex
// corner's mitre point).
struct Corner {
  Vector2 v, u;
  double len, tan_half;
  Vector2 inner;

  Vector2 normal() const { return {-u.y, u.x}; }
};
using Ring = std::vector<Corner>;

size_t prev(const Ring& ring, size_t i) {
  return i > 0 ? i - 1 : ring.size() - 1;
}
size_t next(const Ring& ring, size_t i) {
  return i + 1 < ring.size() ? i + 1 : 0;
}

// The ring's corners (its points in reverse order when `reversed`), or
// nothing when a point is repeated or not within range, a corner is beyond
// the offsetter's mitre limit (it squares such corners), or an edge moved in
// by r would shrink to less than kSlack between its neighbours.
std::optional<Ring> ring_of(const std::vector<Vector2>& points, bool reversed, double r) {
  const double min_cos_half = std::sin(kMinSharpAngle / 2.0) * 1.001;
  const double min_cos_half_squared = min_cos_half * min_cos_half;
  const size_t m = points.size();
  if (m < 3) return std::nullopt;
  Ring ring(m);
  for (size_t i = 0; i < m; ++i) ring[i].v = points[reversed ? m - 1 - i : i];
  for (size_t i = 0; i < m; ++i) {
    const Vector2 a = ring[i].v, b = ring[next(ring, i)].v;
    if (!(std::fabs(a.x) < kLimit && std::fabs(a.y) < kLimit)) return std::nullopt;
    const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    if (!(len > 0.0)) return std::nullopt;
    ring[i].len = len;
    ring[i].u = {(b.x - a.x) / len, (b.y - a.y) / len};
  }
  for (size_t i = 0; i < m; ++i) {
    const Vector2 p = ring[prev(ring, i)].u, q = ring[i].u;
    const double d = dot(p, q);
    if (!((1.0 + d) * 0.5 >= min_cos_half_squared)) return std::nullopt;
    ring[i].tan_half = cross(p, q) / (1.0 + d);
  }
  for (size_t i = 0; i < m; ++i) {
    Corner& c = ring[i];
    const double s = r * c.tan_half, e = c.len - r * ring[next(ring, i)].tan_half;
    if (!(e - s >= kSlack)) return std::nullopt;
    c.inner = plus(plus(c.v, c.u, s), c.normal(), r);
  }
  return ring;
}

// A convex piece counter-clockwise: E, its edges moved in by r, is the
// convex polygon of the corners' inner points. Nothing when it is not convex
// (a turn to the right, or turning round more than once) or E loses an edge.
std::optional<Ring> piece_of(const PolygonF64& polygon, double r) {
  const std::vector<Vector2>& v = polygon.vertices();
  const double area = signed_area(v);
  if (!(area != 0.0) || v.size() < 3) return std::nullopt;
  // A corner turning the other way, found before the work below (a
  // polygon rounded to whole DBU often has one).
  for (size_t i = 0, m = v.size(); i < m; ++i) {
    const Vector2 a = v[i], b = v[(i + 1) % m], c = v[(i + 2) % m];
    if (cross(minus(b, a), minus(c, b)) * area < 0.0) return std::nullopt;
  }
  std::optional<Ring> ring = ring_of(v, area < 0.0, r);
  if (!ring) return std::nullopt;
  // Every turn is to the left and less than a half turn (the mitre limit),
  // so the edges' direction passes from below the x axis to above it once
  // for each time round.
  size_t rounds = 0;
  for (size_t i = 0; i < ring->size(); ++i) {
    const Vector2 p = (*ring)[prev(*ring, i)].u, q = (*ring)[i].u;
    if (cross(p, q) < 0.0) return std::nullopt;
    rounds += p.y < 0.0 && q.y >= 0.0 ? 1 : 0;
  }
  if (rounds != 1) return std::nullopt;
  return ring;
}

// Whether p lies within d of the piece's E.
bool near_e(const Ring& piece, Vector2 p, double d) {
  // How far p lies beyond the farthest of E's edge lines: no nearer to E.
  double beyond = 0.0;
  for (const Corner& c : piece) beyond = std::max(beyond, -dot(c.normal(), minus(p, c.inner)));
  if (beyond == 0.0) return true;
  if (beyond > d) return false;
  for (size_t k = 0; k < piece.size(); ++k) {
    const Vector2 a = piece[k].inner, ab = minus(piece[next(piece, k)].inner, a), ap = minus(p, a);
    const double l2 = dot(ab, ab);
    const double t = l2 > 0.0 ? std::clamp(dot(ap, ab) / l2, 0.0, 1.0) : 0.0;
    const double x = ap.x - ab.x * t, y = ap.y - ab.y * t;
    if (x * x + y * y <= d * d) return true;
  }
  return false;
}

template <size_t N>
BoundsF64 box_around(const std::array<Vector2, N>& points, double margin) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Vector2& p : points) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0 - margin, y0 - margin, x1 + margin, y1 + margin};
}

// Whether the kite lies within r (+ kSlack) of one of the piece's edge
// lines, on the piece's side or beyond: then it misses E's inside.
bool misses_e(const Ring& piece, const std::array<Vector2, 4>& kite, double r) {
  for (const Corner& c : piece) {
    const Vector2 n = c.normal();
    bool within = true;
    for (const Vector2& q : kite) within = within && dot(n, minus(q, c.v)) <= r + kSlack;
    if (within) return true;
  }
  return false;
}

// Whether the region's boundary leaves `at` along `u` (within 1e-4 DBU of
// its line, over at least 1 DBU, so that the directions agree within 1e-4).
bool leaves_along(Vector2 at, Vector2 to, Vector2 u) {
  const Vector2 d = minus(to, at);
  return dot(d, u) >= 1.0 && std::fabs(cross(u, d)) <= 1e-4;
}

// The pieces' boxes, for finding those near a box: a few are cheaper to
// scan than to sort into a tree.
class NearPieces {
 public:
  explicit NearPieces(std::vector<BoundsF64> boxes) : boxes_(std::move(boxes)) {
    constexpr size_t kScanUpTo = 32;
    if (boxes_.size() <= kScanUpTo) return;
    std::vector<AABB> whole;
    std::vector<uint32_t> members(boxes_.size());
    for (uint32_t k = 0; k < members.size(); ++k) {
      members[k] = k;
      whole.push_back(covering_box(boxes_[k].x0, boxes_[k].y0, boxes_[k].x1, boxes_[k].y1));
    }
    tree_.emplace(whole, members);
  }

  // Calls visit(k) for every piece k whose box touches q (and maybe for
  // others near it).
  template <class Visit>
  void for_each(const BoundsF64& q, Visit&& visit) {
    if (tree_) return tree_->for_each_touching(covering_box(q.x0, q.y0, q.x1, q.y1), visit);
    for (uint32_t k = 0; k < boxes_.size(); ++k) {
      const BoundsF64& b = boxes_[k];
      if (b.x0 <= q.x1 && q.x0 <= b.x1 && b.y0 <= q.y1 && q.y0 <= b.y1) visit(k);
    }
  }

 private:
  std::vector<BoundsF64> boxes_;
  std::optional<BoxTree> tree_;
};

// The pieces made by piece_of with their boxes, or nothing when one of them
// is not such a piece.
std::optional<std::vector<Ring>> convex_pieces(const std::vector<PolygonF64>& pieces, double r,
                                               std::vector<BoundsF64>& boxes) {
  std::vector<Ring> convex;
  convex.reserve(pieces.size());
  boxes.reserve(pieces.size());
  for (const PolygonF64& p : pieces) {
    std::optional<Ring> made = piece_of(p, r);
    if (!made) return std::nullopt;
    boxes.push_back(float_bounds(p));
    convex.push_back(std::move(*made));
  }
  return convex;
}

// How far a ray from p (on edge i of the piece) runs into the piece
// perpendicular to the edge; 0 when it would start along another edge.
double chord_from(const Ring& piece, size_t i, Vector2 p) {
  const Vector2 n = piece[i].normal();
  double t = INFINITY;
  for (size_t j = 0; j < piece.size(); ++j) {
    if (j == i) continue;
    const Vector2 m = piece[j].normal();
    const double d = dot(m, minus(p, piece[j].v)), c = dot(m, n);
    // On edge j's line (at a corner): the ray must head into the piece.
    if (d <= 1e-6) {
      if (!(c > 0.02)) return 0.0;
      continue;
    }
    if (c < 0.0) t = std::min(t, d / -c);
  }
  return t;
}

}  // namespace

bool probes_miss_by_pieces(const std::vector<PolygonF64>& rings, const std::vector<PolygonF64>& pieces, double w) {
  if (rings.empty() || pieces.empty() || !(w > 0.0 && w < 1e8)) return false;
  std::vector<BoundsF64> boxes;
  std::optional<std::vector<Ring>> convex = convex_pieces(pieces, 0.0, boxes);
  if (!convex) return false;
  NearPieces near(std::move(boxes));
  const double enough = w + 0.5;
  for (const PolygonF64& ring : rings) {
    const std::vector<Vector2>& v = ring.vertices();
    for (size_t i = 0, m = v.size(); i < m; ++i) {
      const Vector2 a = v[i], b = v[i + 1 < m ? i + 1 : 0], ab = minus(b, a);
      const double len = std::sqrt(dot(ab, ab));
      if (!(len > 0.0) || !(std::fabs(a.x) < kLimit && std::fabs(a.y) < kLimit)) return false;
      const Vector2 u{ab.x / len, ab.y / len};
      // The piece whose edge the region's edge runs along, with the piece
      // on the same side.
      bool wide = false;
      near.for_each(
          BoundsF64{std::fmin(a.x, b.x) - kSlack, std::fmin(a.y, b.y) - kSlack, std::fmax(a.x, b.x) + kSlack,
                    std::fmax(a.y, b.y) + kSlack},
          [&](uint32_t k) {
            const Ring& piece = (*convex)[k];
            for (size_t j = 0; j < piece.size() && !wide; ++j) {
              const Corner& c = piece[j];
              const Vector2 pa = minus(a, c.v), pb = minus(b, c.v);
              if (!(dot(u, c.u) > 0.999 && std::fabs(cross(c.u, pa)) <= 1e-4 && std::fabs(cross(c.u, pb)) <= 1e-4 &&
                    dot(c.u, pa) >= -1e-4 && dot(c.u, pb) <= c.len + 1e-4))
                continue;
              wide = chord_from(piece, j, a) >= enough && chord_from(piece, j, b) >= enough;
            }
          });
      if (!wide) return false;
    }
  }
  return true;
}

bool opening_gives_back_by_pieces(const std::vector<PolygonF64>& rings, const std::vector<PolygonF64>& pieces,
                                  double r) {
  if (rings.empty() || pieces.empty() || !(r >= kMinRadius && r < 1e8)) return false;
  std::vector<BoundsF64> boxes;
  std::optional<std::vector<Ring>> made = convex_pieces(pieces, r, boxes);
  if (!made) return false;
  const std::vector<Ring>& convex = *made;
  NearPieces near(std::move(boxes));
  std::vector<Ring> region;
  region.reserve(rings.size());
  for (const PolygonF64& ring : rings) {
    std::optional<Ring> corners = ring_of(ring.vertices(), false, r);
    if (!corners) return false;
    region.push_back(std::move(*corners));
  }

  // No kite of a reflex corner reaches into an E.
  for (const Ring& ring : region)
    for (size_t i = 0; i < ring.size(); ++i) {
      const Corner& c = ring[i];
      if (!(c.tan_half < 0.0)) continue;
      const std::array<Vector2, 4> kite = {c.v, plus(c.v, ring[prev(ring, i)].normal(), r), c.inner,
                                           plus(c.v, c.normal(), r)};
      bool reached = false;
      near.for_each(box_around(kite, 0.0), [&](uint32_t k) { reached = reached || !misses_e(convex[k], kite, r); });
      if (reached) return false;
    }

  // Every cap grows back. The region's corners by their points, to find
  // those that are a piece's corner too.
  struct At {
    Vector2 v;
    uint32_t ring, index;
  };
  auto before = [](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
  std::vector<At> corners;
  for (uint32_t k = 0; k < region.size(); ++k)
    for (uint32_t i = 0; i < region[k].size(); ++i) corners.push_back({region[k][i].v, k, i});
  std::sort(corners.begin(), corners.end(), [&](const At& a, const At& b) { return before(a.v, b.v); });
  for (uint32_t j = 0; j < convex.size(); ++j) {
    const Ring& k = convex[j];
    for (size_t i = 0; i < k.size(); ++i) {
      const Corner& c = k[i];
      const double foot = r * c.tan_half;
      if (foot <= kSlack) continue;  // a corner this flat has no cap
      const Vector2 back{-k[prev(k, i)].u.x, -k[prev(k, i)].u.y};
      // A corner of the region along both of the piece's edges.
      auto it = std::lower_bound(corners.begin(), corners.end(), c.v,
                                 [&](const At& a, const Vector2& v) { return before(a.v, v); });
      if (it != corners.end() && it->v == c.v) {
        const Ring& at = region[it->ring];
        if (leaves_along(c.v, at[next(at, it->index)].v, c.u) && leaves_along(c.v, at[prev(at, it->index)].v, back))
          continue;
      }
      // The cap lies in the quadrilateral of the corner, its feet on the
      // two edges, and the point r from the inner corner towards it.
      const Vector2 toward = minus(c.v, c.inner);
      const double reach = std::sqrt(dot(toward, toward));
      const std::array<Vector2, 4> cap = {plus(c.v, back, foot), c.v, plus(c.v, c.u, foot),
                                          plus(c.inner, toward, r / reach)};
      bool held = false;
      near.for_each(box_around(cap, r), [&](uint32_t m) {
        if (held || m == j) return;
        bool all = true;
        for (const Vector2& q : cap) all = all && near_e(convex[m], q, r - kSlack);
        held = all;
      });
      if (!held) return false;
    }
  }
  return true;
}

}  // namespace vemra
