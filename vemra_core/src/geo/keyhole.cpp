#include "geo/keyhole.hpp"

#include <algorithm>
#include <numeric>

#include "errors/stop.hpp"
#include "geo/ring.hpp"

namespace vemra {

namespace {

bool on_segment(Vertex a, Vertex b, Vertex p) {
  return turn_sign(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
         std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

bool segments_meet(Vertex a, Vertex b, Vertex c, Vertex d) {
  const int o1 = turn_sign(a, b, c), o2 = turn_sign(a, b, d), o3 = turn_sign(c, d, a), o4 = turn_sign(c, d, b);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
  return on_segment(a, b, c) || on_segment(a, b, d) || on_segment(c, d, a) || on_segment(c, d, b);
}

// Whether the edge a-b gets in the way of the cut m-v: any common point
// other than a shared end point of the two (a collinear edge always does).
bool blocks_cut(Vertex a, Vertex b, Vertex m, Vertex v) {
  if (!segments_meet(a, b, m, v)) return false;
  const bool shares_end = a == m || a == v || b == m || b == v;
  const bool collinear = turn_sign(m, v, a) == 0 && turn_sign(m, v, b) == 0;
  return !shares_end || collinear;
}

// Whether the direction from v towards q points into the material at ring
// vertex v (material left of the ring's edges: inside a counter-clockwise
// outer ring, outside a clockwise hole), strictly.
bool into_material(Vertex prev, Vertex v, Vertex next, Vertex q) {
  const bool left_in = turn_sign(prev, v, q) > 0;
  const bool left_out = turn_sign(v, next, q) > 0;
  if (turn_sign(prev, v, next) > 0) return left_in && left_out;
  return left_in || left_out;
}

template <class Ring>
Vertex at(const Ring& ring, size_t i) {
  return ring[i % ring.size()];
}

bool edges_block(const std::vector<Vertex>& ring, Vertex m, Vertex v) {
  for (size_t k = 0; k < ring.size(); ++k)
    if (blocks_cut(ring[k], at(ring, k + 1), m, v)) return true;
  return false;
}

// Joins the hole by a cut from its vertex j to the nearest outer vertex
// that sees it; false when none does.
bool join_one(std::vector<Vertex>& outer, const std::vector<Vertex>& hole, size_t j,
              const std::vector<std::vector<Vertex>>& holes, const std::vector<size_t>& pending, size_t done) {
  const Vertex m = hole[j];
  const Vertex m_prev = at(hole, j + hole.size() - 1), m_next = at(hole, j + 1);
  std::vector<size_t> order(outer.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto dist2 = [&](size_t i) {
    const double dx = double(outer[i].x) - m.x, dy = double(outer[i].y) - m.y;
    return dx * dx + dy * dy;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return dist2(a) < dist2(b); });

  for (size_t i : order) {
    const Vertex v = outer[i];
    const size_t n = outer.size();
    if (v != m) {
      if (!into_material(at(outer, i + n - 1), v, at(outer, i + 1), m)) continue;
      if (!into_material(m_prev, m, m_next, v)) continue;
      if (edges_block(outer, m, v)) continue;
      bool blocked = false;
      for (size_t k = done; k < pending.size() && !blocked; ++k) blocked = edges_block(holes[pending[k]], m, v);
      if (blocked) continue;
    }
    // Built only for the cut taken: rejected candidates cost no allocation.
    std::vector<Vertex> ring;
    ring.reserve(n + hole.size() + 2);
    ring.assign(outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(i + 1));
    if (v == m) {
      // The hole touches the outer ring here: pass through the point once more.
      for (size_t k = 1; k <= hole.size(); ++k) ring.push_back(at(hole, j + k));
    } else {
      for (size_t k = 0; k <= hole.size(); ++k) ring.push_back(at(hole, j + k));
      ring.push_back(v);
    }
    ring.insert(ring.end(), outer.begin() + static_cast<std::ptrdiff_t>(i + 1), outer.end());
    outer = std::move(ring);
    return true;
  }
  return false;
}

}  // namespace

std::vector<Vertex> join_holes(std::vector<Vertex> outer, const std::vector<std::vector<Vertex>>& holes) {
  std::vector<size_t> pending;
  for (size_t h = 0; h < holes.size(); ++h)
    if (holes[h].size() >= 3) pending.push_back(h);
  // Rightmost holes first: their cuts tend to be short and to the right.
  auto rightmost = [&](size_t h) {
    return static_cast<size_t>(
        std::max_element(holes[h].begin(), holes[h].end(),
                         [](Vertex a, Vertex b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }) -
        holes[h].begin());
  };
  std::sort(pending.begin(), pending.end(),
            [&](size_t a, size_t b) { return holes[a][rightmost(a)].x > holes[b][rightmost(b)].x; });

  for (size_t done = 0; done < pending.size(); ++done) {
    const std::vector<Vertex>& hole = holes[pending[done]];
    const size_t start = rightmost(pending[done]);
    // The rightmost vertex nearly always sees the outer ring; the others are
    // tried when a hole is pinched against it.
    bool joined = false;
    for (size_t step = 0; step < hole.size() && !joined; ++step) {
      const size_t j = (start + step) % hole.size();
      joined = join_one(outer, hole, j, holes, pending, done);
    }
    if (!joined) stop("join_holes: no cut joins a hole to its outer ring (the rings cross)");
  }
  return outer;
}

}  // namespace vemra
