#include "geo/point_touches.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "geo/aabb.hpp"
#include "geo/box_tree.hpp"
#include "geo/clipper_bridge.hpp"
#include "geo/ring.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

// A point on the overlay's grid, in grid steps: every test below is exact.
struct GridPoint {
  int64_t x = 0, y = 0;
  bool operator==(const GridPoint&) const = default;
};

bool before(const GridPoint& a, const GridPoint& b) {
  return a.x != b.x ? a.x < b.x : a.y < b.y;
}

struct GridHash {
  size_t operator()(const GridPoint& p) const {
    return static_cast<size_t>(static_cast<uint64_t>(p.x) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(p.y));
  }
};

std::optional<int64_t> on_grid(double v) {
  const double s = v * clipper_bridge::kScale;
  if (!(std::fabs(s) <= clipper_bridge::kMaxScaled) || s != std::floor(s)) return std::nullopt;
  return static_cast<int64_t>(s);
}

// Within ±2^61 (points doubled for a midpoint), differences and products fit.
__int128 cross(const GridPoint& o, const GridPoint& a, const GridPoint& b) {
  return static_cast<__int128>(a.x - o.x) * (b.y - o.y) - static_cast<__int128>(a.y - o.y) * (b.x - o.x);
}

// Directions ordered by angle counter-clockwise from +x.
bool angle_before(const GridPoint& d, const GridPoint& e) {
  auto half = [](const GridPoint& v) { return v.y > 0 || (v.y == 0 && v.x > 0) ? 0 : 1; };
  if (half(d) != half(e)) return half(d) < half(e);
  return cross({0, 0}, d, e) > 0;
}

struct Corner {
  GridPoint at;
  Vector2 point;
};
using Loop = std::vector<Corner>;

// Whether p lies inside the loop by the non-zero rule; p and the loop's
// points doubled (p a midpoint), p on no edge of the loop.
bool holds(const Loop& loop, const GridPoint& p) {
  int winding = 0;
  for (size_t i = 0, n = loop.size(); i < n; ++i) {
    const GridPoint a{2 * loop[i].at.x, 2 * loop[i].at.y};
    const GridPoint b{2 * loop[(i + 1) % n].at.x, 2 * loop[(i + 1) % n].at.y};
    if (a.y <= p.y) {
      if (b.y > p.y && cross(a, b, p) > 0) ++winding;
    } else if (b.y <= p.y && cross(a, b, p) < 0) {
      --winding;
    }
  }
  return winding != 0;
}

__int128 twice_area(const Loop& loop) {
  std::vector<GridPoint> at;
  at.reserve(loop.size());
  for (const Corner& c : loop) at.push_back(c.at);
  return ring_twice_area<GridPoint, &GridPoint::x, &GridPoint::y>(std::span<const GridPoint>(at));
}

// The loop cut into one loop per closed excursion from a point it passes
// twice, without points it runs straight through; loops of fewer than 3
// points are dropped.
void cut_at_repeats(const Loop& walk, std::vector<Loop>& out) {
  Loop current;
  std::unordered_map<GridPoint, size_t, GridHash> seen;
  auto close = [&](Loop loop) {
    Loop kept;
    for (size_t i = 0, n = loop.size(); i < n; ++i) {
      const GridPoint& a = loop[(i + n - 1) % n].at;
      const GridPoint& b = loop[i].at;
      const GridPoint& c = loop[(i + 1) % n].at;
      const bool straight = cross(a, b, c) == 0 && (static_cast<__int128>(b.x - a.x) * (c.x - b.x) +
                                                    static_cast<__int128>(b.y - a.y) * (c.y - b.y)) > 0;
      if (!straight) kept.push_back(loop[i]);
    }
    if (kept.size() >= 3) out.push_back(std::move(kept));
  };
  for (const Corner& c : walk) {
    auto it = seen.find(c.at);
    if (it == seen.end()) {
      seen.emplace(c.at, current.size());
      current.push_back(c);
      continue;
    }
    const size_t from = it->second;
    for (size_t k = from + 1; k < current.size(); ++k) seen.erase(current[k].at);
    close(Loop(current.begin() + static_cast<std::ptrdiff_t>(from), current.end()));
    current.resize(from + 1);
  }
  close(std::move(current));
}

// Contours meet only where their boxes touch: holes one another, and the
// outer contour's edges the holes. Most regions with holes are told apart
// by that alone, without sorting their vertices.
bool contours_may_meet(const std::vector<PolygonF64>& region) {
  std::vector<AABB> boxes;
  std::vector<uint32_t> members;
  boxes.reserve(region.size() - 1);
  members.reserve(region.size() - 1);
  for (size_t k = 1; k < region.size(); ++k) {
    members.push_back(static_cast<uint32_t>(boxes.size()));
    boxes.push_back(region[k].aabb());
  }
  BoxTree holes(boxes, members);
  if (holes.has_touching_pair()) return true;
  const std::vector<Vector2>& outer = region.front().vertices();
  bool met = false;
  for (size_t i = 0, n = outer.size(); i < n && !met; ++i) {
    const Vector2& a = outer[i];
    const Vector2& b = outer[(i + 1) % n];
    const AABB edge{{floor_i32(std::fmin(a.x, b.x)), floor_i32(std::fmin(a.y, b.y))},
                    {ceil_i32(std::fmax(a.x, b.x)), ceil_i32(std::fmax(a.y, b.y))}};
    holes.for_each_touching(edge, [&](uint32_t) { met = true; });
  }
  return met;
}

}  // namespace

std::vector<std::vector<PolygonF64>> parted_at_point_touches(std::vector<PolygonF64> region) {
  std::vector<std::vector<PolygonF64>> as_it_is;
  if (region.size() < 2 || !contours_may_meet(region)) {
    as_it_is.push_back(std::move(region));
    return as_it_is;
  }
  // The contours on the grid, repeated points dropped.
  std::vector<Loop> rings;
  size_t points = 0;
  for (const PolygonF64& ring : region) {
    Loop loop;
    for (const Vector2& v : ring.vertices()) {
      const std::optional<int64_t> x = on_grid(v.x), y = on_grid(v.y);
      if (!x || !y) {
        as_it_is.push_back(std::move(region));
        return as_it_is;
      }
      const GridPoint at{*x, *y};
      if (loop.empty() || !(loop.back().at == at)) loop.push_back({at, v});
    }
    while (loop.size() > 1 && loop.front().at == loop.back().at) loop.pop_back();
    points += loop.size();
    rings.push_back(std::move(loop));
  }

  // Every vertex, sorted by x (then y) and by y (then x), to find the
  // vertices shared and those inside an edge.
  struct Ref {
    GridPoint at;
    uint32_t ring, index;
  };
  std::vector<Ref> by_x;
  by_x.reserve(points);
  for (uint32_t r = 0; r < rings.size(); ++r)
    for (uint32_t i = 0; i < rings[r].size(); ++i) by_x.push_back({rings[r][i].at, r, i});
  std::sort(by_x.begin(), by_x.end(), [](const Ref& a, const Ref& b) { return before(a.at, b.at); });
  std::vector<Ref> by_y = by_x;
  std::sort(by_y.begin(), by_y.end(),
            [](const Ref& a, const Ref& b) { return a.at.y != b.at.y ? a.at.y < b.at.y : a.at.x < b.at.x; });
  bool touches = false;
  for (size_t k = 0; k + 1 < by_x.size() && !touches; ++k) touches = by_x[k].at == by_x[k + 1].at;

  // The vertices strictly inside each edge, in order along it, edges
  // numbered along the contours in order: few edges hold any.
  std::vector<std::pair<size_t, Corner>> inside;
  std::vector<Corner> found;
  size_t edge = 0;
  for (uint32_t r = 0; r < rings.size(); ++r) {
    const Loop& ring = rings[r];
    for (size_t i = 0, n = ring.size(); i < n; ++i, ++edge) {
      const GridPoint a = ring[i].at, b = ring[(i + 1) % n].at;
      const int64_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
      const int64_t y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
      found.clear();
      auto test = [&](const Ref& q) {
        if (q.at.x < x0 || q.at.x > x1 || q.at.y < y0 || q.at.y > y1 || q.at == a || q.at == b) return;
        if (cross(a, b, q.at) != 0) return;
        if (!found.empty() && found.back().at == q.at) return;
        found.push_back(rings[q.ring][q.index]);
      };
      auto x_before = [](const Ref& q, const GridPoint& v) { return before(q.at, v); };
      auto y_before = [](const Ref& q, const GridPoint& v) { return q.at.y != v.y ? q.at.y < v.y : q.at.x < v.x; };
      if (a.x == b.x) {
        // Along a column: the points of that x between its ends.
        auto lo = std::lower_bound(by_x.begin(), by_x.end(), GridPoint{x0, y0}, x_before);
        for (; lo != by_x.end() && lo->at.x == x0 && lo->at.y <= y1; ++lo) test(*lo);
      } else if (a.y == b.y) {
        auto lo = std::lower_bound(by_y.begin(), by_y.end(), GridPoint{x0, y0}, y_before);
        for (; lo != by_y.end() && lo->at.y == y0 && lo->at.x <= x1; ++lo) test(*lo);
      } else {
        auto xs_lo = std::lower_bound(by_x.begin(), by_x.end(), GridPoint{x0, INT64_MIN}, x_before);
        auto xs_hi = std::lower_bound(xs_lo, by_x.end(), GridPoint{x1, INT64_MAX}, x_before);
        auto ys_lo = std::lower_bound(by_y.begin(), by_y.end(), GridPoint{INT64_MIN, y0}, y_before);
        auto ys_hi = std::lower_bound(ys_lo, by_y.end(), GridPoint{INT64_MAX, y1}, y_before);
        // Otherwise the points of its box, from the narrower band.
        if (xs_hi - xs_lo <= ys_hi - ys_lo)
          std::for_each(xs_lo, xs_hi, test);
        else
          std::for_each(ys_lo, ys_hi, test);
      }
      if (found.empty()) continue;
      touches = true;
      auto along = [&](const Corner& c) {
        return static_cast<__int128>(c.at.x - a.x) * (b.x - a.x) + static_cast<__int128>(c.at.y - a.y) * (b.y - a.y);
      };
      std::sort(found.begin(), found.end(), [&](const Corner& c, const Corner& d) { return along(c) < along(d); });
      found.erase(
          std::unique(found.begin(), found.end(), [](const Corner& c, const Corner& d) { return c.at == d.at; }),
          found.end());
      for (const Corner& c : found) inside.emplace_back(edge, c);
    }
  }
  if (!touches) {
    as_it_is.push_back(std::move(region));
    return as_it_is;
  }

  // The edges with those vertices added: edge e runs from start[e] to the
  // start of the edge after it on its contour.
  std::vector<Corner> start;
  std::vector<uint32_t> after;
  auto added = inside.begin();
  edge = 0;
  for (uint32_t r = 0; r < rings.size(); ++r) {
    const auto first = static_cast<uint32_t>(start.size());
    for (size_t i = 0; i < rings[r].size(); ++i, ++edge) {
      start.push_back(rings[r][i]);
      for (; added != inside.end() && added->first == edge; ++added) start.push_back(added->second);
    }
    for (uint32_t e = first; e < start.size(); ++e) after.push_back(e + 1 == start.size() ? first : e + 1);
  }
  const auto edges = static_cast<uint32_t>(start.size());

  // At each point, the edges leaving and arriving, paired so that each
  // stretch of inside between two of them stays to itself: an edge arriving
  // (the inside on its right as seen from the point) goes on along the
  // first edge leaving clockwise from it.
  std::vector<uint32_t> next(edges);
  std::unordered_map<GridPoint, std::vector<uint32_t>, GridHash> at;  // 2e leaving, 2e + 1 arriving
  for (uint32_t e = 0; e < edges; ++e) {
    at[start[e].at].push_back(2 * e);
    at[start[after[e]].at].push_back(2 * e + 1);
  }
  for (auto& [point, ends] : at) {
    if (ends.size() == 2) {
      const uint32_t arriving = ends[0] % 2 ? ends[0] : ends[1], leaving = ends[0] % 2 ? ends[1] : ends[0];
      next[arriving / 2] = leaving / 2;
      continue;
    }
    const GridPoint p = point;
    auto away = [&](uint32_t end) {
      const GridPoint& q = end % 2 ? start[end / 2].at : start[after[end / 2]].at;
      return GridPoint{q.x - p.x, q.y - p.y};
    };
    std::sort(ends.begin(), ends.end(), [&](uint32_t a, uint32_t b) { return angle_before(away(a), away(b)); });
    for (size_t k = 0, n = ends.size(); k < n; ++k) {
      // Edges along one ray, or two leaving (or arriving) side by side: the
      // contours run along each other or cross here.
      const uint32_t a = ends[k], b = ends[(k + 1) % n];
      const GridPoint da = away(a), db = away(b);
      const __int128 dot = static_cast<__int128>(da.x) * db.x + static_cast<__int128>(da.y) * db.y;
      if (a % 2 == b % 2 || (cross({0, 0}, da, db) == 0 && dot > 0)) {
        as_it_is.push_back(std::move(region));
        return as_it_is;
      }
      if (b % 2) next[b / 2] = a / 2;
    }
  }

  // The loops so paired, cut where they pass a point twice.
  std::vector<Loop> loops;
  std::vector<char> done(edges, 0);
  for (uint32_t first = 0; first < edges; ++first) {
    if (done[first]) continue;
    Loop walk;
    for (uint32_t e = first; !done[e]; e = next[e]) {
      done[e] = 1;
      walk.push_back(start[e]);
    }
    cut_at_repeats(walk, loops);
  }

  // Each hole to the least outer contour around it.
  std::vector<__int128> area(loops.size());
  std::vector<size_t> outers;
  for (size_t k = 0; k < loops.size(); ++k) {
    area[k] = twice_area(loops[k]);
    if (area[k] > 0) outers.push_back(k);
  }
  if (outers.size() < 2) {
    as_it_is.push_back(std::move(region));
    return as_it_is;
  }
  std::vector<std::vector<size_t>> holes(loops.size());
  for (size_t k = 0; k < loops.size(); ++k) {
    if (!(area[k] < 0)) continue;
    const GridPoint mid{loops[k][0].at.x + loops[k][1].at.x, loops[k][0].at.y + loops[k][1].at.y};
    std::optional<size_t> owner;
    for (size_t o : outers)
      if ((!owner || area[o] < area[*owner]) && holds(loops[o], mid)) owner = o;
    if (!owner) {
      as_it_is.push_back(std::move(region));
      return as_it_is;
    }
    holes[*owner].push_back(k);
  }
  std::vector<std::vector<PolygonF64>> out;
  auto polygon = [](const Loop& loop) {
    std::vector<Vector2> points;
    points.reserve(loop.size());
    for (const Corner& c : loop) points.push_back(c.point);
    return PolygonF64::make(std::move(points));
  };
  for (size_t o : outers) {
    std::vector<PolygonF64> part{polygon(loops[o])};
    for (size_t h : holes[o]) part.push_back(polygon(loops[h]));
    out.push_back(std::move(part));
  }
  return out;
}

}  // namespace vemra
