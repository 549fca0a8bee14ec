#include "drc/checks/width/lone_path.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace vemra {

namespace {

constexpr double kGrid = 65536.0;
constexpr size_t kMaxSegments = 64;
// sin 5°: a bend barely turning has its notch and crossing next to each
// other, where the overlay's rounding could decide the outline.
constexpr double kMinTurnSine = 0.08715574274765817;
// How far apart, in DBU, crossings on one side and boxes of segments that
// do not follow each other must keep.
constexpr double kApart = 1.0;

Vector2 on_grid(const Vector2& p) {
  return {static_cast<double>(std::llround(p.x * kGrid)) / kGrid,
          static_cast<double>(std::llround(p.y * kGrid)) / kGrid};
}

double cross(const Vector2& a, const Vector2& b) {
  return a.x * b.y - a.y * b.x;
}

// Where the line through p along u meets the line through q along v.
Vector2 crossing(const Vector2& p, const Vector2& u, const Vector2& q, const Vector2& v) {
  const double s = cross({q.x - p.x, q.y - p.y}, v) / cross(u, v);
  return {p.x + u.x * s, p.y + u.y * s};
}

}  // namespace

std::optional<PolygonF64> butt_path_outline(const std::vector<Vertex>& centre, const std::vector<PolygonF64>& quads) {
  const size_t n = quads.size();
  if (n < 2 || n > kMaxSegments || centre.size() != n + 1) return std::nullopt;
  std::array<Vector2, kMaxSegments> u;
  std::array<double, kMaxSegments> len;
  for (size_t k = 0; k < n; ++k) {
    if (quads[k].vertices().size() != 4) return std::nullopt;
    const double dx = static_cast<double>(centre[k + 1].x) - centre[k].x;
    const double dy = static_cast<double>(centre[k + 1].y) - centre[k].y;
    len[k] = std::hypot(dx, dy);
    if (!(len[k] >= 1.0)) return std::nullopt;
    u[k] = {dx / len[k], dy / len[k]};
  }
  // The half width, from the first quadrilateral's start side; every
  // quadrilateral must run left start, right start, right end, left end
  // about its segment.
  const std::vector<Vector2>& q0 = quads[0].vertices();
  const double h = 0.5 * std::hypot(q0[1].x - q0[0].x, q0[1].y - q0[0].y);
  if (!(h > 0.0)) return std::nullopt;
  for (size_t k = 0; k < n; ++k) {
    const Vector2 left{-u[k].y * h, u[k].x * h};
    for (int i = 0; i < 4; ++i) {
      const Vertex& c = centre[k + (i >= 2 ? 1 : 0)];
      const double side = (i == 0 || i == 3) ? 1.0 : -1.0;
      const Vector2& q = quads[k].vertices()[static_cast<size_t>(i)];
      if (!(std::fabs(q.x - (c.x + side * left.x)) < 1e-6 && std::fabs(q.y - (c.y + side * left.y)) < 1e-6))
        return std::nullopt;
    }
  }
  // turn[k]: the sine of the turn at bend k (between segments k and k + 1),
  // positive to the left; back[k]: how far the inner sides cross from the
  // bend, along each.
  std::array<double, kMaxSegments> turn, back;
  for (size_t k = 0; k + 1 < n; ++k) {
    const double s = cross(u[k], u[k + 1]), c = u[k].x * u[k + 1].x + u[k].y * u[k + 1].y;
    if (!(std::fabs(s) >= kMinTurnSine && c >= 0.0)) return std::nullopt;
    turn[k] = s;
    back[k] = h * std::fabs(s) / (1.0 + c);
  }
  // Along each side of each segment (1 left, -1 right), the crossings at
  // its two ends (a bend's inner side is the side it turns to) must leave
  // some of it.
  for (size_t k = 0; k < n; ++k) {
    for (int side : {1, -1}) {
      double taken = 0.0;
      if (k > 0 && turn[k - 1] * side > 0.0) taken += back[k - 1];
      if (k + 1 < n && turn[k] * side > 0.0) taken += back[k];
      if (!(taken + kApart < len[k])) return std::nullopt;
    }
  }
  std::array<BoundsF64, kMaxSegments> boxes;
  for (size_t k = 0; k < n; ++k) boxes[k] = float_bounds(quads[k]);
  for (size_t a = 0; a < n; ++a) {
    const BoundsF64& p = boxes[a];
    for (size_t b = a + 2; b < n; ++b) {
      const BoundsF64& q = boxes[b];
      if (p.x0 - kApart <= q.x1 && q.x0 - kApart <= p.x1 && p.y0 - kApart <= q.y1 && q.y0 - kApart <= p.y1)
        return std::nullopt;
    }
  }
  // Each quadrilateral runs left start, right start, right end, left end.
  auto corner = [&](size_t k, int i) { return quads[k].vertices()[static_cast<size_t>(i)]; };
  auto bend = [&](size_t k) {
    return Vector2{static_cast<double>(centre[k + 1].x), static_cast<double>(centre[k + 1].y)};
  };
  std::vector<Vector2> ring;
  ring.reserve(4 + 3 * (n - 1));
  ring.push_back(corner(0, 1));
  for (size_t k = 0; k + 1 < n; ++k) {
    if (turn[k] > 0.0) {
      // A left turn: the right side is notched to the bend's point.
      ring.push_back(corner(k, 2));
      ring.push_back(bend(k));
      ring.push_back(corner(k + 1, 1));
    } else {
      ring.push_back(crossing(corner(k, 1), u[k], corner(k + 1, 1), u[k + 1]));
    }
  }
  ring.push_back(corner(n - 1, 2));
  ring.push_back(corner(n - 1, 3));
  for (size_t k = n - 1; k-- > 0;) {
    if (turn[k] < 0.0) {
      ring.push_back(corner(k + 1, 0));
      ring.push_back(bend(k));
      ring.push_back(corner(k, 3));
    } else {
      ring.push_back(crossing(corner(k, 0), u[k], corner(k + 1, 0), u[k + 1]));
    }
  }
  ring.push_back(corner(0, 0));
  for (Vector2& p : ring) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    p = on_grid(p);
  }
  return PolygonF64::make(std::move(ring));
}

bool butt_path_opening_gives_back(const std::vector<Vertex>& centre, double width, double r) {
  constexpr double kSlack = 1e-3;
  constexpr double kMinTurnSine10 = 0.17364817766693033;  // sin 10°
  const double h = width * 0.5;
  const size_t n = centre.size() < 2 ? 0 : centre.size() - 1;
  // E at least 2 DBU wide and long: thinner, the offsetter's rounding of
  // its corners is no longer small beside it.
  if (n < 2 || n > kMaxSegments || !(r > 0.0) || !(h > r + 1.0)) return false;
  std::array<Vector2, kMaxSegments> u, left;
  std::array<double, kMaxSegments> len;
  for (size_t k = 0; k < n; ++k) {
    const double dx = static_cast<double>(centre[k + 1].x) - centre[k].x;
    const double dy = static_cast<double>(centre[k + 1].y) - centre[k].y;
    len[k] = std::hypot(dx, dy);
    if (!(len[k] > 2.0 * r + 2.0)) return false;
    u[k] = {dx / len[k], dy / len[k]};
    left[k] = {-u[k].y, u[k].x};
  }
  // side[j]: 1 when bend j turns left (its inner side is the left one), -1
  // when right; back[j]: how far from the bend its inner sides cross;
  // reach[j]: how far the notch's wedge reaches along the moved ends.
  std::array<double, kMaxSegments> side, back, reach;
  for (size_t j = 0; j + 1 < n; ++j) {
    const double sine = cross(u[j], u[j + 1]), cosine = u[j].x * u[j + 1].x + u[j].y * u[j + 1].y;
    if (!(std::fabs(sine) >= kMinTurnSine10 && cosine >= 0.0)) return false;
    side[j] = sine > 0.0 ? 1.0 : -1.0;
    back[j] = h * std::fabs(sine) / (1.0 + cosine);
    reach[j] = r * (1.0 + cosine) / std::fabs(sine);
  }
  // Corners of each E: at its start (s = r) and end (s = L − r) along the
  // segment, on its left (+1) and right (-1) side.
  for (size_t k = 0; k < n; ++k) {
    for (double t : {1.0, -1.0}) {
      // The stretch [lo, hi] of the segment's side t that is boundary.
      const double lo = (k > 0 && side[k - 1] == t) ? back[k - 1] : 0.0;
      const double hi = (k + 1 < n && side[k] == t) ? len[k] - back[k] : len[k];
      for (double at : {r, len[k] - r})
        if (!(lo < at - kSlack && hi > at + kSlack)) return false;
      // The ends: a path's end, and the outer half of a bend's end, are
      // boundary; the inner half of a bend's end is taken by the notch's
      // wedge.
      if (k > 0 && side[k - 1] == t && !(h - r < reach[k - 1] - kSlack)) return false;
      if (k + 1 < n && side[k] == t && !(h - r < reach[k] - kSlack)) return false;
    }
  }
  // Each E's box, and the wedges at each bend kept from the other E's.
  auto point = [&](size_t k, double s, double t) {
    return Vector2{centre[k].x + u[k].x * s + left[k].x * t, centre[k].y + u[k].y * s + left[k].y * t};
  };
  std::array<BoundsF64, kMaxSegments> e;
  for (size_t k = 0; k < n; ++k) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Vector2& p :
         {point(k, r, h - r), point(k, r, r - h), point(k, len[k] - r, h - r), point(k, len[k] - r, r - h)}) {
      x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y), x1 = std::fmax(x1, p.x), y1 = std::fmax(y1, p.y);
    }
    e[k] = {x0, y0, x1, y1};
  }
  // The mitre point of a reflex corner at p between edges of inward unit
  // normals a and b.
  auto mitre = [r](const Vector2& p, const Vector2& a, const Vector2& b) {
    const double c = 1.0 + a.x * b.x + a.y * b.y;
    return Vector2{p.x + r * (a.x + b.x) / c, p.y + r * (a.y + b.y) / c};
  };
  for (size_t j = 0; j + 1 < n; ++j) {
    const Vector2 v{static_cast<double>(centre[j + 1].x), static_cast<double>(centre[j + 1].y)};
    const double t = side[j];
    // The notch: its edges run along the two segments' ends, their inward
    // normals back along segment j and on along segment j + 1.
    const Vector2 a{-u[j].x, -u[j].y}, b = u[j + 1];
    // The inner crossing: its edges are the inner sides, inward normals
    // away from them.
    const Vector2 x = point(j, len[j] - back[j], t * h);
    const Vector2 c{-t * left[j].x, -t * left[j].y}, d{-t * left[j + 1].x, -t * left[j + 1].y};
    const std::array<std::array<Vector2, 4>, 2> wedges = {
        {{v, {v.x + r * a.x, v.y + r * a.y}, mitre(v, a, b), {v.x + r * b.x, v.y + r * b.y}},
         {x, {x.x + r * c.x, x.y + r * c.y}, mitre(x, c, d), {x.x + r * d.x, x.y + r * d.y}}}};
    for (const std::array<Vector2, 4>& wedge : wedges) {
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (const Vector2& p : wedge) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y), x1 = std::fmax(x1, p.x), y1 = std::fmax(y1, p.y);
      }
      for (size_t k = 0; k < n; ++k) {
        if (k == j || k == j + 1) continue;
        const BoundsF64& q = e[k];
        if (x0 - kSlack <= q.x1 && q.x0 - kSlack <= x1 && y0 - kSlack <= q.y1 && q.y0 - kSlack <= y1) return false;
      }
    }
  }
  return true;
}

}  // namespace vemra
