// Whether the loops of a result cross, exactly.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "geo/clipper_bridge.hpp"
#include "geo/clipper_bridge/edge_pairs.hpp"
#include "geo/clipper_bridge/parts.hpp"
#include "util/scratch.hpp"

namespace vemra::clipper_bridge {

namespace {

// Edges up to which sorted_pairs takes them rather than the grid. Counted in
// instructions, it costs less than the grid's set-up on the small overlays
// of the width check (by a third at 60 edges, by half at 6), and even where
// nearly every edge spans the sweep (long parallel strips) up to about 160.
constexpr size_t kFewEdges = 128;

}  // namespace

bool loops_cross(const std::vector<ClipperLib::Path>& loops, size_t from, bool* shares_edge, bool few_by_pairs,
                 bool meetings_grouped) {
  using Point = ClipperLib::IntPoint;
  struct Edge {
    ClipperLib::cInt x0, x1, y0, y1;
    uint32_t loop, at;  // from loops[loop][at] to the next point
  };
  // Every overlay off the grid is checked: its large buffers are kept between
  // runs and sized once, rather than grown (and copied) edge by edge.
  struct Edges;
  Scratch<Edge, Edges> edge_buffer;
  std::vector<Edge>& edges = *edge_buffer;
  size_t total = 0;
  for (size_t k = from; k < loops.size(); ++k) total += loops[k].size();
  edges.reserve(total);
  for (size_t k = from; k < loops.size(); ++k) {
    const ClipperLib::Path& p = loops[k];
    for (size_t i = 0; i < p.size(); ++i) {
      const Point& a = p[i];
      const Point& b = p[i + 1 < p.size() ? i + 1 : 0];
      edges.push_back({std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y), std::max(a.Y, b.Y),
                       static_cast<uint32_t>(k), static_cast<uint32_t>(i)});
    }
  }
  // `at` below twice the loop's size; a subtraction, not a division, wraps it.
  auto point = [&](uint32_t loop, size_t at) -> const Point& {
    const ClipperLib::Path& p = loops[loop];
    return p[at < p.size() ? at : at - p.size()];
  };
  // Where two loops meet at an end of an edge: the point, and how the loop
  // passes through it (from d1 to d2, as directions away from it).
  struct Passage {
    Point at;
    uint32_t loop;
    Point d1, d2;
  };
  struct Passages;
  Scratch<Passage, Passages> passage_buffer;
  std::vector<Passage>& passages = *passage_buffer;
  auto passage = [&](const Edge& e, const Point& q) {
    const size_t n = loops[e.loop].size();
    const Point& a = point(e.loop, e.at);
    const Point& b = point(e.loop, e.at + 1);
    Point u = a, w = b;
    if (q == a) u = point(e.loop, e.at + n - 1);
    if (q == b) w = point(e.loop, e.at + 2);
    return Passage{q, e.loop, {u.X - q.X, u.Y - q.Y}, {w.X - q.X, w.Y - q.Y}};
  };
  // At a meeting point, the two ways out of one loop split the directions
  // around it in two; another loop crosses when its ways out lie one on each
  // side. A way out along one of the first loop's is a shared stretch.
  auto same_way = [](const Point& u, const Point& v) {
    return static_cast<__int128>(u.X) * v.Y == static_cast<__int128>(u.Y) * v.X &&
           static_cast<__int128>(u.X) * v.X + static_cast<__int128>(u.Y) * v.Y > 0;
  };
  // Whether s lies strictly inside the counter-clockwise turn from r1 to r2.
  auto between = [](const Point& r1, const Point& r2, const Point& s) {
    return angle_before(r1, r2) ? angle_before(r1, s) && angle_before(s, r2)
                                : angle_before(r1, s) || angle_before(s, r2);
  };
  auto passes_through = [&](const Passage& r, const Passage& t) {
    if (same_way(t.d1, r.d1) || same_way(t.d1, r.d2) || same_way(t.d2, r.d1) || same_way(t.d2, r.d2)) return false;
    return between(r.d1, r.d2, t.d1) != between(r.d1, r.d2, t.d2);
  };
  // Where the two loops meet at q. A loop's passage through a point is the
  // same from each of its edges there, and any two edges of two loops through
  // one point are paired (their boxes meet), so deciding each pair's points
  // at once sees every pair of passages the gathered ones would, unless q is
  // inside both edges: then they cross there, or overlap, and overlapping
  // ways are not compared.
  auto meet_at = [&](const Edge& e, const Edge& f, const Point& q) {
    if (!meetings_grouped) return passes_through(passage(e, q), passage(f, q));
    passages.push_back(passage(e, q));
    passages.push_back(passage(f, q));
    return false;
  };
  auto on = [](const Point& a, const Point& b, const Point& q) {
    return turn(a, b, q) == 0 && std::min(a.X, b.X) <= q.X && q.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= q.Y &&
           q.Y <= std::max(a.Y, b.Y);
  };
  // Whether ab and cd, c and d on ab's line, overlap in a stretch of
  // positive length.
  auto stretch = [](const Point& a, const Point& b, const Point& c, const Point& d) {
    if (a.X != b.X)
      return std::max(std::min(a.X, b.X), std::min(c.X, d.X)) < std::min(std::max(a.X, b.X), std::max(c.X, d.X));
    return std::max(std::min(a.Y, b.Y), std::min(c.Y, d.Y)) < std::min(std::max(a.Y, b.Y), std::max(c.Y, d.Y));
  };
  bool shared = false;
  // Whether edges e and f cross, or meet where one loop passes the other.
  auto cross = [&](const Edge& e, const Edge& f) {
    const Point& a = point(e.loop, e.at);
    const Point& b = point(e.loop, e.at + 1);
    const Point& c = point(f.loop, f.at);
    const Point& d = point(f.loop, f.at + 1);
    if (e.loop == f.loop) {
      // Neighbours share an end; collinear points are gone, so they meet
      // nowhere else. Where they are not gone, a neighbour can double back
      // along the edge, a stretch the loop runs twice; only boxes that
      // overlap with length on some axis can hold one.
      const size_t last = loops[e.loop].size() - 1;
      if (e.at + 1 == f.at || f.at + 1 == e.at || (e.at == last && f.at == 0) || (f.at == last && e.at == 0)) {
        if (shares_edge != nullptr && !shared &&
            (std::max(e.x0, f.x0) < std::min(e.x1, f.x1) || std::max(e.y0, f.y0) < std::min(e.y1, f.y1)))
          shared = turn(a, b, c) == 0 && turn(a, b, d) == 0 && stretch(a, b, c, d);
        return false;
      }
      return segments_meet(a, b, c, d);
    }
    const int d1 = turn(a, b, c), d2 = turn(a, b, d), d3 = turn(c, d, a), d4 = turn(c, d, b);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    if (d1 == 0 && d2 == 0 && !shared) shared = stretch(a, b, c, d);
    for (const Point* q : {&a, &b})
      if (on(c, d, *q) && meet_at(e, f, *q)) return true;
    for (const Point* q : {&c, &d})
      if (on(a, b, *q) && meet_at(e, f, *q)) return true;
    return false;
  };
  if (shares_edge != nullptr) *shares_edge = false;
  auto segment = [&](const Edge& e) {
    return std::pair<const Point&, const Point&>(point(e.loop, e.at), point(e.loop, e.at + 1));
  };
  if (few_by_pairs && edges.size() <= kFewEdges ? sorted_pairs(edges, cross) : box_pairs(edges, segment, cross))
    return true;
  // The twin: every pair of passages of two loops through each point.
  std::sort(passages.begin(), passages.end(), [](const Passage& p, const Passage& q) {
    return p.at != q.at ? point_before(p.at, q.at) : p.loop < q.loop;
  });
  for (size_t i = 0; i < passages.size();) {
    size_t j = i + 1;
    while (j < passages.size() && passages[j].at == passages[i].at) ++j;
    for (size_t m = i; m < j; ++m)
      for (size_t o = m + 1; o < j; ++o) {
        const Passage &r = passages[m], &t = passages[o];
        if (r.loop != t.loop && passes_through(r, t)) return true;
      }
    i = j;
  }
  if (shares_edge != nullptr) *shares_edge = shared;
  return false;
}

}  // namespace vemra::clipper_bridge
