// Cutting a contour of the library's result into loops where it touches
// itself, and mending a contour the library wound the wrong way by its
// even-odd region.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "geo/clipper_bridge.hpp"
#include "geo/clipper_bridge/parts.hpp"

namespace vemra::clipper_bridge {

bool has_collinear(const ClipperLib::Path& path) {
  size_t n = path.size();
  for (size_t i = 0; i < n; ++i)
    if (collinear(path[i == 0 ? n - 1 : i - 1], path[i], path[(i + 1) % n])) return true;
  return false;
}

ClipperLib::Path without_collinear(ClipperLib::Path path) {
  // Most loops have nothing to remove: one pass of tests, no copy.
  if (!has_collinear(path)) return path;
  bool changed = true;
  while (changed && path.size() >= 3) {
    changed = false;
    ClipperLib::Path kept;
    kept.reserve(path.size());
    size_t n = path.size();
    for (size_t i = 0; i < n; ++i) {
      const ClipperLib::IntPoint& prev = kept.empty() ? path[n - 1] : kept.back();
      if (collinear(prev, path[i], path[(i + 1) % n])) {
        changed = true;
      } else {
        kept.push_back(path[i]);
      }
    }
    path = std::move(kept);
  }
  return path;
}

namespace {

// Cuts a contour that passes through a point twice (`repeats`) into separate
// loops, one per closed excursion from that point.
std::vector<ClipperLib::Path> split_at_repeats(ClipperLib::Path contour, bool repeats) {
  std::vector<ClipperLib::Path> loops;
  if (!repeats) {
    loops.push_back(std::move(contour));
    return loops;
  }
  ClipperLib::Path current;
  current.reserve(contour.size());
  std::unordered_map<ClipperLib::IntPoint, size_t, PointHash> seen;
  for (const ClipperLib::IntPoint& p : contour) {
    auto it = seen.find(p);
    if (it == seen.end()) {
      seen.emplace(p, current.size());
      current.push_back(p);
      continue;
    }
    size_t from = it->second;
    for (size_t k = from + 1; k < current.size(); ++k) seen.erase(current[k]);
    loops.emplace_back(current.begin() + static_cast<std::ptrdiff_t>(from), current.end());
    current.resize(from + 1);
  }
  loops.push_back(std::move(current));
  return loops;
}

// Whether the walk runs along some edge twice in the same direction (with
// with_touch_points, any stretch run twice is such an edge). The library's
// contours never should: where two pieces meet along a crack it runs the
// crack both ways. Where one does, it has wound a piece the wrong way and
// only the contour's even-odd region is right.
bool retraces_forward(const ClipperLib::Path& walk) {
  const size_t n = walk.size();
  // Hashes first: sorting plain integers keeps the check cheap for the large
  // contours that touch themselves in most big unions; only equal hashes
  // (nearly always a real repeat) are compared point by point.
  std::vector<uint64_t> hashes(n);
  for (size_t i = 0; i < n; ++i)
    hashes[i] = PointHash()(walk[i]) * 0x9E3779B97F4A7C15ULL ^ PointHash()(walk[(i + 1) % n]);
  std::sort(hashes.begin(), hashes.end());
  if (std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end()) return false;
  std::vector<std::pair<ClipperLib::IntPoint, ClipperLib::IntPoint>> edges;
  edges.reserve(n);
  for (size_t i = 0; i < n; ++i) edges.emplace_back(walk[i], walk[(i + 1) % n]);
  std::sort(edges.begin(), edges.end(), [](const auto& e, const auto& f) {
    return e.first != f.first ? point_before(e.first, f.first) : point_before(e.second, f.second);
  });
  return std::adjacent_find(edges.begin(), edges.end()) != edges.end();
}

// The boundary of the even-odd region of a closed walk whose edges meet only
// at their ends (as with_touch_points leaves it): edges laid over each other
// cancel in pairs, and at each point where the rest meet they are paired by
// angle, neighbour with neighbour, so that the loops traced touch there but
// never cross. Loops come in the order of their first edge in the walk, each
// run the way that edge ran; a loop can still pass through a point twice.
std::vector<ClipperLib::Path> even_odd_loops(const ClipperLib::Path& walk) {
  using Edge = std::pair<ClipperLib::IntPoint, ClipperLib::IntPoint>;
  std::vector<Edge> edges;
  for (size_t i = 0; i < walk.size(); ++i)
    if (walk[i] != walk[(i + 1) % walk.size()]) edges.emplace_back(walk[i], walk[(i + 1) % walk.size()]);
  const auto n = static_cast<uint32_t>(edges.size());
  // Each edge with its ends in point order, to find those laid over each other.
  auto unordered = [&](uint32_t i) {
    const auto& [a, b] = edges[i];
    return point_before(a, b) ? Edge{a, b} : Edge{b, a};
  };
  auto before = [](const Edge& e, const Edge& f) {
    return e.first != f.first ? point_before(e.first, f.first) : point_before(e.second, f.second);
  };
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
    const Edge e = unordered(i), f = unordered(j);
    return before(e, f) || (!before(f, e) && i < j);
  });
  std::vector<char> kept(n, 0);
  for (size_t k = 0; k < order.size();) {
    size_t m = k + 1;
    while (m < order.size() && unordered(order[m]) == unordered(order[k])) ++m;
    if ((m - k) % 2 == 1) kept[order[k]] = 1;  // of an odd stack, the first stands
    k = m;
  }
  // End 2i is edge i's tail, 2i + 1 its head; partner[e] is the end the
  // boundary leaves by after arriving at e's point along e.
  auto point = [&](uint32_t e) -> const ClipperLib::IntPoint& {
    return e % 2 ? edges[e / 2].second : edges[e / 2].first;
  };
  std::unordered_map<ClipperLib::IntPoint, std::vector<uint32_t>, PointHash> at;
  for (uint32_t i = 0; i < n; ++i)
    if (kept[i]) at[edges[i].first].push_back(2 * i), at[edges[i].second].push_back(2 * i + 1);
  std::vector<uint32_t> partner(2 * static_cast<size_t>(n));
  for (auto& [p, ends] : at) {
    // The kept edges at a point leave it in distinct directions: two along
    // one ray would share their shorter stretch, an edge of its own.
    const ClipperLib::IntPoint& q = p;
    auto away = [&](uint32_t e) {
      const ClipperLib::IntPoint& r = point(e ^ 1u);
      return ClipperLib::IntPoint{r.X - q.X, r.Y - q.Y};
    };
    std::sort(ends.begin(), ends.end(), [&](uint32_t e, uint32_t f) { return angle_before(away(e), away(f)); });
    for (size_t k = 0; k + 1 < ends.size(); k += 2) partner[ends[k]] = ends[k + 1], partner[ends[k + 1]] = ends[k];
  }
  std::vector<ClipperLib::Path> loops;
  std::vector<char> done(n, 0);
  for (uint32_t first = 0; first < n; ++first) {
    if (!kept[first] || done[first]) continue;
    ClipperLib::Path loop;
    // Along edge e / 2 from end e to its other end, then on by the partner.
    for (uint32_t e = 2 * first; !done[e / 2]; e = partner[e ^ 1u]) {
      done[e / 2] = 1;
      loop.push_back(point(e));
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

// Twice the area the loops cover when nested and each is turned by its depth.
__int128 nested_area(const std::vector<ClipperLib::Path>& loops) {
  std::vector<char> ccw;
  const std::vector<int64_t> parent = nest(loops, ccw);
  std::vector<int64_t> depth(loops.size(), -1);
  __int128 total = 0;
  std::vector<size_t> chain;
  for (size_t k = 0; k < loops.size(); ++k) {
    for (int64_t j = static_cast<int64_t>(k); j >= 0 && depth[static_cast<size_t>(j)] < 0;
         j = parent[static_cast<size_t>(j)])
      chain.push_back(static_cast<size_t>(j));
    for (; !chain.empty(); chain.pop_back()) {
      const int64_t up = parent[chain.back()];
      depth[chain.back()] = up < 0 ? 0 : depth[static_cast<size_t>(up)] + 1;
    }
    const __int128 a = doubled_area(loops[k]);
    total += (depth[k] % 2 == 0) == (a > 0) ? a : -a;
  }
  return total;
}

// Cuts a walk that passes through a point twice (`repeats`) at every such
// point, appending its loops without collinear points; loops of fewer than 3
// points are dropped.
void cut_walk(ClipperLib::Path walk, bool repeats, std::vector<ClipperLib::Path>& loops) {
  for (ClipperLib::Path& loop : split_at_repeats(std::move(walk), repeats)) {
    ClipperLib::Path p = without_collinear(std::move(loop));
    if (p.size() >= 3) loops.push_back(std::move(p));
  }
}

}  // namespace

void cut_loops(ClipperLib::Path contour, std::vector<ClipperLib::Path>& loops, bool mend) {
  // The library's strictly-simple mode would split contours that touch
  // themselves, but it is some sixty times slower on large unions and still
  // leaves vertices touching edges; cutting contours at every self-touch
  // afterwards is cheaper and complete.
  if (contour.size() < 3) return;
  if (contour.size() <= kSmallContour && !has_touch_points_small(contour) && !has_repeats_small(contour)) {
    // The common case: a single loop, nothing to cut.
    ClipperLib::Path p = has_collinear(contour) ? without_collinear(std::move(contour)) : std::move(contour);
    if (p.size() >= 3) loops.push_back(std::move(p));
    return;
  }
  bool repeats = false;
  ClipperLib::Path touched = with_touch_points(std::move(contour), repeats);
  if (!mend || !repeats || !retraces_forward(touched)) {
    cut_walk(std::move(touched), repeats, loops);
    return;
  }
  // A contour run twice along some edge the same way: cut where it meets
  // itself, its loops can cross there or overlap, and then no nesting reads
  // them right. Its even-odd boundary is read instead, unless the plain cut
  // covers the same area (the doubled stretch only parted loops that touch
  // there), which keeps results that were right as they were.
  std::vector<ClipperLib::Path> plain, even;
  cut_walk(touched, true, plain);
  for (ClipperLib::Path& walk : even_odd_loops(touched)) cut_walk(std::move(walk), true, even);
  std::vector<ClipperLib::Path>& kept = nested_area(plain) == nested_area(even) ? plain : even;
  for (ClipperLib::Path& p : kept) loops.push_back(std::move(p));
}

}  // namespace vemra::clipper_bridge
