#include "drc/checks/width/width_necks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "geo/aabb.hpp"
#include "geo/box_tree.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

using Wide = long double;

// Cross product of (b − a) and (c − a): positive when c lies left of a → b.
Wide orient(const Vector2& a, const Vector2& b, const Vector2& c) {
  return (Wide{b.x} - a.x) * (Wide{c.y} - a.y) - (Wide{b.y} - a.y) * (Wide{c.x} - a.x);
}

// Cross product of two directions.
Wide cross(Wide ax, Wide ay, Wide bx, Wide by) {
  return ax * by - ay * bx;
}

struct Edge {
  Vector2 a, b;
};

// The point of segment a → b nearest to p; exact on axis-parallel edges, so
// that a chord found from both ends has the same ends.
Vector2 nearest_on(const Edge& e, const Vector2& p) {
  if (e.a.x == e.b.x) return Vector2{e.a.x, std::clamp(p.y, std::fmin(e.a.y, e.b.y), std::fmax(e.a.y, e.b.y))};
  if (e.a.y == e.b.y) return Vector2{std::clamp(p.x, std::fmin(e.a.x, e.b.x), std::fmax(e.a.x, e.b.x)), e.a.y};
  const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
  const double len2 = dx * dx + dy * dy;
  if (!(len2 > 0.0)) return e.a;
  const double t = ((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / len2;
  if (t <= 0.0) return e.a;
  if (t >= 1.0) return e.b;
  return Vector2{e.a.x + t * dx, e.a.y + t * dy};
}

// Whether q, known to lie on the line through a and b, lies strictly between them.
bool strictly_between(const Vector2& a, const Vector2& b, const Vector2& q) {
  if (a.x != b.x) return (q.x - a.x) * (q.x - b.x) < 0.0;
  return (q.y - a.y) * (q.y - b.y) < 0.0;
}

// Whether edge f meets the open segment (v, x) anywhere but at v or x.
bool meets_open_chord(const Edge& f, const Vector2& v, const Vector2& x) {
  const Wide o1 = orient(v, x, f.a), o2 = orient(v, x, f.b);
  if (o1 == 0 && strictly_between(v, x, f.a)) return true;
  if (o2 == 0 && strictly_between(v, x, f.b)) return true;
  if (o1 == 0 && o2 == 0) {
    // Collinear: the edge covers the whole chord when both ends lie within it.
    return f.a != f.b && strictly_between(f.a, f.b, v) && strictly_between(f.a, f.b, x);
  }
  if ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) {
    const Wide o3 = orient(f.a, f.b, v), o4 = orient(f.a, f.b, x);
    return (o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0);
  }
  return false;
}

// Whether the direction from v to x leaves v into the region, told from
// every edge that starts or ends at v: turning counter-clockwise about v,
// the region begins after an edge leaving v and ends after the way back
// along an edge arriving there; x lies in the region when the last edge
// before it, turning that way, is one leaving v.
bool into_region(const std::vector<Edge>& at_v, const Vector2& v, const Vector2& x) {
  constexpr double kTurn = 2.0 * 3.14159265358979323846;
  const double toward = std::atan2(x.y - v.y, x.x - v.x);
  double best = kTurn;
  bool leaving = false;
  for (const Edge& e : at_v) {
    for (const bool out : {true, false}) {
      if (!(out ? e.a == v : e.b == v)) continue;
      const Vector2 far = out ? e.b : e.a;
      double turn = toward - std::atan2(far.y - v.y, far.x - v.x);
      if (turn < 0.0) turn += kTurn;
      if (turn == 0.0) return false;  // along an edge: on the boundary
      if (turn < best) best = turn, leaving = out;
    }
  }
  return leaving;
}

// Whether no point of the two edges at p, from p towards its ring
// neighbours, lies nearer to q than p: q lies on or behind p along both.
// Within the overlay's rounding: where the chord is square to an edge at a
// corner off the grid (the inner corner of a 45° bend), the rounded corner
// would otherwise lean it a hair ahead or behind, with the orientation.
bool locally_nearest_end(const Vector2& p, const Vector2& before, const Vector2& after, const Vector2& q) {
  constexpr long double kNear = 1e-4L;
  const Wide ux = Wide{q.x} - p.x, uy = Wide{q.y} - p.y;
  auto behind = [&](const Vector2& r) {
    const Wide ex = Wide{r.x} - p.x, ey = Wide{r.y} - p.y;
    return ux * ex + uy * ey <= kNear * std::sqrt(ex * ex + ey * ey);
  };
  return behind(before) && behind(after);
}

// Whether p lies on the open chord (v, x) within the overlay's rounding,
// clear of both ends: a corner of the boundary that the chord passes
// through. The overlay rounds such a corner a hair to one side of the
// chord or the other, differently in each orientation; the chord meets
// the boundary there either way.
bool on_open_chord(const Vector2& p, const Vector2& v, const Vector2& x) {
  constexpr double kNear = 1e-4;
  const double dx = x.x - v.x, dy = x.y - v.y, len2 = dx * dx + dy * dy;
  if (!(len2 > 0.0) || std::hypot(p.x - v.x, p.y - v.y) <= kNear || std::hypot(p.x - x.x, p.y - x.y) <= kNear)
    return false;
  const double t = ((p.x - v.x) * dx + (p.y - v.y) * dy) / len2;
  if (!(t > 0.0 && t < 1.0)) return false;
  return std::hypot(v.x + t * dx - p.x, v.y + t * dy - p.y) <= kNear;
}

// Each ring without repeated consecutive vertices, the first not repeated
// at the end; rings left with fewer than three vertices are dropped.
std::vector<std::vector<Vector2>> loops_of(const Rings& rings) {
  std::vector<std::vector<Vector2>> loops;
  for (const PolygonF64& ring : rings) {
    std::vector<Vector2> v;
    for (const Vector2& p : ring.vertices())
      if (v.empty() || !(p == v.back())) v.push_back(p);
    while (v.size() > 1 && v.front() == v.back()) v.pop_back();
    if (v.size() >= 3) loops.push_back(std::move(v));
  }
  return loops;
}

// A chord from a corner to the nearest point x of an edge, d long.
struct Chord {
  Vector2 x;
  double d;
};

// The chord from v to the point of e nearest to it, when it is shorter than
// w and not nought. Squared distances are compared first, with a margin for
// their rounding; the distance itself decides.
std::optional<Chord> chord_to(const Edge& e, const Vector2& v, double w) {
  constexpr double kNearlyOne = 1.0 + 1e-9;
  const Vector2 x = nearest_on(e, v);
  const double dx = x.x - v.x, dy = x.y - v.y, d2 = dx * dx + dy * dy;
  if (!(d2 > 0.0 && d2 < w * w * kNearlyOne)) return std::nullopt;
  const double d = std::hypot(dx, dy);
  if (!(d < w)) return std::nullopt;
  return Chord{x, d};
}

}  // namespace

AABB covering_box(double x0, double y0, double x1, double y1) {
  return AABB{{floor_i32(x0), floor_i32(y0)}, {ceil_i32(x1), ceil_i32(y1)}};
}

// Whether a ring may have a reflex vertex: a right turn, or a repeated
// vertex that hides the turn there. Most regions are convex; they are
// passed without building anything.
bool may_turn_right(const std::vector<Vector2>& v) {
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) {
    const Vector2 &p = v[(i + n - 1) % n], &q = v[i], &r = v[(i + 1) % n];
    if (p == q || orient(p, q, r) < 0) return true;
  }
  return false;
}

std::vector<WidthNeck> width_necks(const Rings& rings, double w) {
  if (!(w > 0.0)) return {};
  if (std::none_of(rings.begin(), rings.end(), [](const PolygonF64& r) { return may_turn_right(r.vertices()); }))
    return {};
  // Each ring without repeated consecutive vertices; edges numbered ring by
  // ring, edge i of a ring from its vertex i to vertex i + 1.
  std::vector<std::vector<Vector2>> loops = loops_of(rings);
  std::vector<size_t> first_edge;
  std::vector<Edge> edges;
  std::vector<std::pair<uint32_t, uint32_t>> edge_at;  // (loop, index in it) of each edge
  for (const std::vector<Vector2>& v : loops) {
    first_edge.push_back(edges.size());
    for (size_t i = 0; i < v.size(); ++i) {
      edges.push_back(Edge{v[i], v[(i + 1) % v.size()]});
      edge_at.emplace_back(static_cast<uint32_t>(first_edge.size() - 1), static_cast<uint32_t>(i));
    }
  }

  // Reflex vertices turn right: the region lies left of every edge.
  struct Corner {
    size_t loop, index;
  };
  std::vector<Corner> corners;
  for (size_t l = 0; l < loops.size(); ++l) {
    const std::vector<Vector2>& v = loops[l];
    for (size_t i = 0; i < v.size(); ++i)
      if (orient(v[(i + v.size() - 1) % v.size()], v[i], v[(i + 1) % v.size()]) < 0) corners.push_back({l, i});
  }
  if (corners.empty()) return {};

  // A small region's edges are few enough to scan; a big one's are found
  // through the index.
  constexpr size_t kScanned = 32;
  std::optional<BoxTree> tree;
  if (edges.size() > kScanned) {
    std::vector<uint32_t> members(edges.size());
    for (size_t k = 0; k < members.size(); ++k) members[k] = static_cast<uint32_t>(k);
    std::vector<AABB> boxes;
    boxes.reserve(edges.size());
    for (const Edge& e : edges)
      boxes.push_back(covering_box(std::fmin(e.a.x, e.b.x), std::fmin(e.a.y, e.b.y), std::fmax(e.a.x, e.b.x),
                                   std::fmax(e.a.y, e.b.y)));
    tree.emplace(boxes, members);
  }
  // Calls visit(k) for every edge k whose box may touch the query: through
  // the index, or for a small region by a scan of the boxes (in order).
  auto edges_near = [&](const AABB& query, auto&& visit) {
    if (tree) {
      tree->for_each_touching(query, visit);
    } else {
      for (uint32_t k = 0; k < edges.size(); ++k) {
        const Edge& e = edges[k];
        if (std::fmax(e.a.x, e.b.x) >= query.min.x && std::fmin(e.a.x, e.b.x) <= query.max.x &&
            std::fmax(e.a.y, e.b.y) >= query.min.y && std::fmin(e.a.y, e.b.y) <= query.max.y)
          visit(k);
      }
    }
  };

  std::vector<WidthNeck> necks;
  std::vector<uint32_t> near;
  std::vector<Edge> at_v;
  for (const Corner& c : corners) {
    const std::vector<Vector2>& loop = loops[c.loop];
    const size_t n = loop.size();
    const Vector2 v = loop[c.index];
    const Vector2 prev = loop[(c.index + n - 1) % n], next = loop[(c.index + 1) % n];
    const size_t incoming = first_edge[c.loop] + (c.index + n - 1) % n, outgoing = first_edge[c.loop] + c.index;
    near.clear();
    edges_near(covering_box(v.x - w, v.y - w, v.x + w, v.y + w), [&](uint32_t k) { near.push_back(k); });
    if (tree) std::sort(near.begin(), near.end());
    // Where the rings pass through v more than once (two parts meeting at a
    // point), the turn of one pass may pair the edges of different parts:
    // the region at v is then told from all the edges that meet there.
    at_v.clear();
    for (uint32_t k : near)
      if (edges[k].a == v || edges[k].b == v) at_v.push_back(edges[k]);
    const bool pinch = at_v.size() > 2;
    for (uint32_t k : near) {
      if (k == incoming || k == outgoing) continue;
      const Edge& e = edges[k];
      const std::optional<Chord> chord = chord_to(e, v, w);
      if (!chord) continue;
      const Vector2 x = chord->x;
      const double d = chord->d;
      // The edge faces the corner: the corner lies on the region's side of it.
      if (!(orient(e.a, e.b, v) > 0)) continue;
      // The chord leaves the corner into the region: strictly left of the
      // incoming or of the outgoing edge (a reflex corner's region is the
      // union of the two half-planes).
      const Wide ux = Wide{x.x} - v.x, uy = Wide{x.y} - v.y;
      // The chord must be locally shortest at v: a chord leaning along one
      // of v's edges is a wider cut across a pinch that a square one
      // measures already.
      if (!locally_nearest_end(v, prev, next, x)) continue;
      // And at x: where x is an end of e, a nearer point may lie on the
      // edge beyond it (a chamfer, a collinear vertex) that is passed over
      // as lying along v's own edge or not facing v.
      if (x == e.a || x == e.b) {
        const std::vector<Vector2>& ring = loops[edge_at[k].first];
        const size_t m = ring.size(), i = edge_at[k].second + (x == e.a ? 0 : 1);
        const Vector2 &p = ring[i % m], &before = ring[(i + m - 1) % m], &after = ring[(i + 1) % m];
        if (!locally_nearest_end(p, before, after, v)) continue;
      }
      if (pinch ? !into_region(at_v, v, x)
                : !(cross(Wide{v.x} - prev.x, Wide{v.y} - prev.y, ux, uy) > 0 ||
                    cross(Wide{next.x} - v.x, Wide{next.y} - v.y, ux, uy) > 0))
        continue;
      // The chord ends on e and crosses its line there alone (v lies off
      // it), so e is not asked: x, rounded onto a slanted edge, may lie a
      // hair beyond it, and e would then seem to cross the chord.
      bool blocked = false;
      edges_near(covering_box(std::fmin(v.x, x.x), std::fmin(v.y, x.y), std::fmax(v.x, x.x), std::fmax(v.y, x.y)),
                 [&](uint32_t f) {
                   blocked =
                       blocked || (f != k && (meets_open_chord(edges[f], v, x) || on_open_chord(edges[f].a, v, x) ||
                                              on_open_chord(edges[f].b, v, x)));
                 });
      if (blocked) continue;
      const bool v_first = v.x < x.x || (v.x == x.x && v.y < x.y);
      necks.push_back(v_first ? WidthNeck{v, x, d} : WidthNeck{x, v, d});
    }
  }
  // Narrowest first, then by place: the same necks in the same order however
  // the rings begin. A chord found from both ends has the same ends and
  // length both times.
  auto key = [](const WidthNeck& n) { return std::tie(n.width, n.a.x, n.a.y, n.b.x, n.b.y); };
  std::sort(necks.begin(), necks.end(), [&](const WidthNeck& a, const WidthNeck& b) { return key(a) < key(b); });
  necks.erase(
      std::unique(necks.begin(), necks.end(), [&](const WidthNeck& a, const WidthNeck& b) { return key(a) == key(b); }),
      necks.end());
  return necks;
}

std::optional<std::vector<WidthNeck>> neck_candidates(const Rings& rings, double w, size_t most_edges) {
  std::vector<WidthNeck> out;
  if (!(w > 0.0)) return out;
  // A ring keeps all its vertices but a repeated last one.
  size_t total = 0;
  for (const PolygonF64& ring : rings) total += ring.vertices().size();
  if (total > most_edges + rings.size()) return std::nullopt;
  if (std::none_of(rings.begin(), rings.end(), [](const PolygonF64& r) { return may_turn_right(r.vertices()); }))
    return out;
  // The loops of loops_of, one after another: loop l is pts[first[l]] up to
  // pts[first[l + 1]], and its edge from pts[i] is edge i.
  std::vector<Vector2> pts;
  pts.reserve(total);
  std::vector<size_t> first{0};
  for (const PolygonF64& ring : rings) {
    const size_t begin = first.back();
    for (const Vector2& p : ring.vertices())
      if (pts.size() == begin || !(p == pts.back())) pts.push_back(p);
    while (pts.size() > begin + 1 && pts[begin] == pts.back()) pts.pop_back();
    if (pts.size() < begin + 3) pts.resize(begin);
    if (pts.size() > begin) first.push_back(pts.size());
  }
  if (pts.size() > most_edges) return std::nullopt;
  // Each edge's end and box.
  struct Span {
    double x0, y0, x1, y1;
  };
  std::vector<Vector2> ends(pts.size());
  std::vector<Span> boxes(pts.size());
  for (size_t l = 0; l + 1 < first.size(); ++l)
    for (size_t i = first[l]; i < first[l + 1]; ++i) {
      const Vector2 a = pts[i], b = pts[i + 1 < first[l + 1] ? i + 1 : first[l]];
      ends[i] = b;
      boxes[i] = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
  // An edge whose box lies farther than `reach` from v along x or y is
  // passed over: its nearest point, rounded, strays from the edge's box by a
  // few units in the last place of coordinates below 2^31 (under 1e-5 DBU),
  // so the chord to it is longer than w by far more than chord_to's margin
  // of 1e-9 on the square.
  const double reach = w * (1.0 + 1e-6) + 1.0;
  for (size_t l = 0; l + 1 < first.size(); ++l) {
    for (size_t i = first[l]; i < first[l + 1]; ++i) {
      const size_t incoming = i > first[l] ? i - 1 : first[l + 1] - 1;
      const Vector2 v = pts[i], prev = pts[incoming], next = ends[i];
      if (!(orient(prev, v, next) < 0)) continue;
      for (size_t k = 0; k < pts.size(); ++k) {
        if (k == i || k == incoming) continue;  // the edges at v
        const Span& b = boxes[k];
        if (b.x0 - v.x > reach || v.x - b.x1 > reach || b.y0 - v.y > reach || v.y - b.y1 > reach) continue;
        const Edge e{pts[k], ends[k]};
        const std::optional<Chord> chord = chord_to(e, v, w);
        if (!chord) continue;
        const Vector2 x = chord->x;
        // The first two tests of width_necks: the edge faces v, and the
        // chord is locally shortest at v.
        if (!(orient(e.a, e.b, v) > 0) || !locally_nearest_end(v, prev, next, x)) continue;
        const bool v_first = v.x < x.x || (v.x == x.x && v.y < x.y);
        out.push_back(v_first ? WidthNeck{v, x, chord->d} : WidthNeck{x, v, chord->d});
      }
    }
  }
  return out;
}

}  // namespace vemra
