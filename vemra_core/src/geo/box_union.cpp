#include "geo/box_union.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "errors/stop.hpp"
#include "geo/clipper_bridge.hpp"

namespace vemra {

namespace {

using ClipperLib::cInt;
using Run = std::pair<uint32_t, uint32_t>;  // [first, end) of elementary y intervals

// How many boxes cover each elementary interval of y, kept so that the
// covered runs of a stretch can be listed in time proportional to their
// number (times log n) however many boxes make them up.
class Coverage {
 public:
  explicit Coverage(uint32_t leaves) : leaves_(leaves), count_(4 * size_t{leaves}, 0), covered_(4 * size_t{leaves}, 0) {}

  void add(Run r, int32_t d) {
    if (r.first < r.second) add(1, 0, leaves_, r, d);
  }

  // The covered runs within r, appended to `runs` (adjacent runs merged).
  void list(Run r, std::vector<Run>& runs) const {
    if (r.first < r.second) list(1, 0, leaves_, r, runs);
  }

 private:
  void add(size_t node, uint32_t lo, uint32_t hi, Run r, int32_t d) {
    if (r.second <= lo || hi <= r.first) return;
    if (r.first <= lo && hi <= r.second) {
      count_[node] += d;
    } else {
      const uint32_t mid = lo + (hi - lo) / 2;
      add(2 * node, lo, mid, r, d);
      add(2 * node + 1, mid, hi, r, d);
    }
    covered_[node] = count_[node] > 0 ? hi - lo : hi - lo == 1 ? 0 : covered_[2 * node] + covered_[2 * node + 1];
  }

  void list(size_t node, uint32_t lo, uint32_t hi, Run r, std::vector<Run>& runs) const {
    if (r.second <= lo || hi <= r.first || covered_[node] == 0) return;
    if (covered_[node] == hi - lo) {
      const uint32_t a = std::max(lo, r.first), b = std::min(hi, r.second);
      if (!runs.empty() && runs.back().second == a) {
        runs.back().second = b;
      } else {
        runs.emplace_back(a, b);
      }
      return;
    }
    const uint32_t mid = lo + (hi - lo) / 2;
    list(2 * node, lo, mid, r, runs);
    list(2 * node + 1, mid, hi, r, runs);
  }

  uint32_t leaves_;
  std::vector<int32_t> count_;    // boxes covering the whole of the node
  std::vector<uint32_t> covered_;  // leaves of the node covered at all
};

struct Box {
  cInt x0, x1;
  uint32_t y0, y1;  // indexes into the sorted y values
};

// A vertical boundary edge at x, run from y index `from` to `to`, with the
// region on its left.
struct Edge {
  cInt x;
  uint32_t from, to;
};

}  // namespace

void unite_boxes(const std::vector<ClipperLib::Path>& boxes, std::vector<ClipperLib::Path>& out) {
  std::vector<cInt> ys;
  ys.reserve(2 * boxes.size());
  for (const ClipperLib::Path& p : boxes)
    for (const ClipperLib::IntPoint& q : p) ys.push_back(q.Y);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  auto index = [&](cInt y) { return static_cast<uint32_t>(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin()); };
  std::vector<Box> bs;
  bs.reserve(boxes.size());
  for (const ClipperLib::Path& p : boxes) {
    if (p.empty()) continue;
    cInt x0 = p[0].X, x1 = p[0].X, y0 = p[0].Y, y1 = p[0].Y;
    for (const ClipperLib::IntPoint& q : p) {
      x0 = std::min(x0, q.X), x1 = std::max(x1, q.X), y0 = std::min(y0, q.Y), y1 = std::max(y1, q.Y);
    }
    if (x0 < x1 && y0 < y1) bs.push_back({x0, x1, index(y0), index(y1)});
  }
  if (bs.empty()) return;

  // Sweep over x: at each x where boxes start or end, the vertical boundary
  // lies where the coverage just left of x differs from that just right of
  // it, which can only be within the y ranges of those boxes.
  const size_t n = bs.size();
  std::vector<uint32_t> starts(n), ends(n);
  for (uint32_t k = 0; k < n; ++k) starts[k] = ends[k] = k;
  std::sort(starts.begin(), starts.end(), [&](uint32_t a, uint32_t b) { return bs[a].x0 < bs[b].x0; });
  std::sort(ends.begin(), ends.end(), [&](uint32_t a, uint32_t b) { return bs[a].x1 < bs[b].x1; });
  Coverage coverage(static_cast<uint32_t>(ys.size() - 1));
  std::vector<Edge> edges;
  std::vector<Run> ranges, before, after;
  size_t s = 0, e = 0;
  while (e < n) {
    const cInt x = s < n ? std::min(bs[starts[s]].x0, bs[ends[e]].x1) : bs[ends[e]].x1;
    ranges.clear();
    const size_t s_from = s, e_from = e;
    for (; s < n && bs[starts[s]].x0 == x; ++s) ranges.emplace_back(bs[starts[s]].y0, bs[starts[s]].y1);
    for (; e < n && bs[ends[e]].x1 == x; ++e) ranges.emplace_back(bs[ends[e]].y0, bs[ends[e]].y1);
    std::sort(ranges.begin(), ranges.end());
    size_t merged = 0;
    for (const Run& r : ranges) {
      if (merged > 0 && r.first <= ranges[merged - 1].second) {
        ranges[merged - 1].second = std::max(ranges[merged - 1].second, r.second);
      } else {
        ranges[merged++] = r;
      }
    }
    ranges.resize(merged);
    before.clear();
    after.clear();
    for (const Run& r : ranges) coverage.list(r, before);
    for (size_t k = s_from; k < s; ++k) coverage.add({bs[starts[k]].y0, bs[starts[k]].y1}, 1);
    for (size_t k = e_from; k < e; ++k) coverage.add({bs[ends[k]].y0, bs[ends[k]].y1}, -1);
    for (const Run& r : ranges) coverage.list(r, after);

    // Walk each range through the runs covered before and after x: covered
    // only before is an upward edge (region on the left), covered only
    // after a downward one.
    size_t ib = 0, ia = 0;
    for (const Run& r : ranges) {
      int pending = 0;  // 1 up, -1 down, 0 none
      uint32_t pending_from = 0;
      uint32_t y = r.first;
      while (y < r.second) {
        while (ib < before.size() && before[ib].second <= y) ++ib;
        while (ia < after.size() && after[ia].second <= y) ++ia;
        const bool in_before = ib < before.size() && before[ib].first <= y;
        const bool in_after = ia < after.size() && after[ia].first <= y;
        uint32_t next = r.second;
        if (ib < before.size()) next = std::min(next, in_before ? before[ib].second : before[ib].first);
        if (ia < after.size()) next = std::min(next, in_after ? after[ia].second : after[ia].first);
        const int kind = in_before == in_after ? 0 : in_before ? 1 : -1;
        if (kind != pending) {
          if (pending == 1) edges.push_back({x, pending_from, y});
          if (pending == -1) edges.push_back({x, y, pending_from});
          pending = kind;
          pending_from = y;
        }
        y = next;
      }
      if (pending == 1) edges.push_back({x, pending_from, r.second});
      if (pending == -1) edges.push_back({x, r.second, pending_from});
    }
  }

  // Along each horizontal line the edges' ends, ordered by x, pair up into
  // the horizontal edges: each runs from the end of one vertical edge to the
  // start of the next one around its contour. Where two contours touch at a
  // point, its two ends are of one kind and either pairing is right.
  struct End {
    uint32_t y;
    cInt x;
    uint32_t edge;
    bool start;
  };
  std::vector<End> points;
  points.reserve(2 * edges.size());
  for (uint32_t k = 0; k < edges.size(); ++k) {
    points.push_back({edges[k].from, edges[k].x, k, true});
    points.push_back({edges[k].to, edges[k].x, k, false});
  }
  std::sort(points.begin(), points.end(),
            [](const End& a, const End& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::vector<uint32_t> next(edges.size(), 0);
  for (size_t k = 0; k < points.size(); k += 2) {
    const End& a = points[k];
    const End& b = points[k + 1];
    if (a.y != b.y || a.start == b.start) stop("internal error: box union could not link its boundary");
    next[a.start ? b.edge : a.edge] = a.start ? a.edge : b.edge;
  }

  ClipperLib::Paths loops;
  std::vector<char> done(edges.size(), 0);
  for (uint32_t first = 0; first < edges.size(); ++first) {
    if (done[first]) continue;
    ClipperLib::Path loop;
    for (uint32_t k = first; !done[k]; k = next[k]) {
      done[k] = 1;
      loop.push_back({edges[k].x, ys[edges[k].from]});
      loop.push_back({edges[k].x, ys[edges[k].to]});
    }
    loops.push_back(std::move(loop));
  }
  clipper_bridge::flatten_paths(std::move(loops), out);
}

}  // namespace vemra
