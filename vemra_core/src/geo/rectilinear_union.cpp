#include "geo/rectilinear_union.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "errors/stop.hpp"
#include "geo/clipper_bridge.hpp"
#include "geo/key_sort.hpp"
#include "util/scratch.hpp"

namespace vemra {

namespace {

using ClipperLib::cInt;
using Run = std::pair<uint32_t, uint32_t>;  // [first, end) of elementary y intervals

// The winding number of each elementary interval of y just right of the
// sweep line, kept as lazy additions with the least and greatest value below
// each node, so that the covered (non-zero) runs of a stretch can be listed
// in time proportional to their number (times log n). A node whose values
// straddle zero without reaching it (windings jumping from -1 to 1 where
// contours turning both ways meet) is descended too: such jumps are rare
// and each costs log n.
class Coverage {
 public:
  explicit Coverage(uint32_t leaves) : leaves_(leaves), nodes_(4 * size_t{leaves}) {}

  void add(Run r, int32_t d) {
    if (r.first < r.second) add(1, 0, leaves_, r, d);
  }

  // The covered runs within r (winding non-zero, or above zero when
  // `positive`), appended to `runs` (adjacent runs merged).
  void list(Run r, bool positive, std::vector<Run>& runs) const {
    if (r.first < r.second) list(1, 0, leaves_, r, 0, positive, runs);
  }

 private:
  void add(size_t node, uint32_t lo, uint32_t hi, Run r, int32_t d) {
    if (r.second <= lo || hi <= r.first) return;
    Node& n = nodes_[node];
    if (r.first <= lo && hi <= r.second) {
      n.add += d;
      n.least += d;
      n.most += d;
      return;
    }
    const uint32_t mid = lo + (hi - lo) / 2;
    add(2 * node, lo, mid, r, d);
    add(2 * node + 1, mid, hi, r, d);
    const Node& left = nodes_[2 * node];
    const Node& right = nodes_[2 * node + 1];
    n.least = n.add + std::min(left.least, right.least);
    n.most = n.add + std::max(left.most, right.most);
  }

  // `above` is the sum of the additions on the node's ancestors.
  void list(size_t node, uint32_t lo, uint32_t hi, Run r, int64_t above, bool positive, std::vector<Run>& runs) const {
    const Node& n = nodes_[node];
    const int64_t least = above + n.least, most = above + n.most;
    if (r.second <= lo || hi <= r.first || (positive ? most <= 0 : least == 0 && most == 0)) return;
    if (least > 0 || (!positive && most < 0)) {
      const uint32_t a = std::max(lo, r.first), b = std::min(hi, r.second);
      if (!runs.empty() && runs.back().second == a) {
        runs.back().second = b;
      } else {
        runs.emplace_back(a, b);
      }
      return;
    }
    const uint32_t mid = lo + (hi - lo) / 2;
    list(2 * node, lo, mid, r, above + n.add, positive, runs);
    list(2 * node + 1, mid, hi, r, above + n.add, positive, runs);
  }

  struct Node {
    int64_t add = 0;    // added to every leaf below the node
    int64_t least = 0;  // least leaf value below the node, its own additions included
    int64_t most = 0;
  };
  uint32_t leaves_;
  std::vector<Node> nodes_;
};

// A vertical contour edge at x, from y index `from` to `to` (never equal):
// over [y0, y1) it adds `delta` to the winding right of it, 1 for a downward
// edge. Two thirds the size with the direction kept in the order of its
// ends: the sweep sorts and walks these, many per contour.
struct Step {
  cInt x;
  uint32_t from, to;

  uint32_t y0() const { return std::min(from, to); }
  uint32_t y1() const { return std::max(from, to); }
  int32_t delta() const { return to < from ? 1 : -1; }
};

// A vertical boundary edge at x, run from y index `from` to `to`, with the
// region on its left.
struct Edge {
  cInt x;
  uint32_t from, to;
};

// Contours stored back to back: contour k is points[ends[k - 1], ends[k])
// (from 0 for the first).
struct Packed {
  const ClipperLib::Path& points;
  const std::vector<size_t>& ends;
};

Packed packed(const std::vector<ClipperLib::Path>& contours, ClipperLib::Path& points, std::vector<size_t>& ends) {
  for (const ClipperLib::Path& p : contours) {
    points.insert(points.end(), p.begin(), p.end());
    ends.push_back(points.size());
  }
  return {points, ends};
}

// Calls f(index of u, index of w) for every edge u -> w of every contour.
template <class F>
void for_each_edge(const Packed& c, F&& f) {
  size_t begin = 0;
  for (size_t end : c.ends) {
    for (size_t i = begin; i < end; ++i) f(i, i + 1 == end ? begin : i + 1);
    begin = end;
  }
}

bool rectilinear(const Packed& c) {
  bool all = true;
  for_each_edge(
      c, [&](size_t i, size_t j) { all = all && (c.points[i].X == c.points[j].X || c.points[i].Y == c.points[j].Y); });
  return all;
}

// The sweep's buffers, kept from one sweep to the next.
struct ByY;
struct ByYSpare;
struct Ranks;
struct Steps;
struct StepsSpare;
struct Marks;
struct MarksSpare;
struct Ends;
struct EndsSpare;

// The boundary of the region where the contours wind non-zero (or above
// zero, when `positive`), appended to `loops` / `ends` as loops stored back
// to back, each with the region on its left: together they wind 1 inside
// the region and 0 outside. All edges horizontal or vertical.
void boundary_loops(const Packed& c, bool positive, bool each_step, ClipperLib::Path& loops,
                    std::vector<size_t>& loop_ends) {
  const ClipperLib::Path& in = c.points;
  // The distinct y values in order, and each point's place among them, by
  // one radix sort: no comparison sort and no search per point.
  std::vector<cInt> ys;
  Scratch<uint32_t, Ranks> rank_buffer(in.size());  // every point gets one below
  std::vector<uint32_t>& rank = *rank_buffer;
  auto add_y = [&](cInt y, size_t i) {
    if (ys.empty() || ys.back() != y) ys.push_back(y);
    rank[i] = static_cast<uint32_t>(ys.size() - 1);
  };
  bool narrow = true;  // every y fits 32 bits, as those of integer vertices do
  {
    // Key and point number in one word: half the memory of a key and a
    // number side by side. Whether the keys fit is found while they are
    // made, in the one read of the points.
    Scratch<uint64_t, ByY> by_y(in.size());
    Scratch<uint64_t, ByYSpare> spare(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      const cInt y = in[i].Y;
      narrow &= y >= INT32_MIN && y <= INT32_MAX;
      (*by_y)[i] = ascending_key(static_cast<int32_t>(y)) << 32 | i;
    }
    if (narrow) {
      radix_sort(
          *by_y, [](uint64_t k) { return k >> 32; }, *spare);
      for (uint64_t k : *by_y) {
        add_y(static_cast<int32_t>(static_cast<uint32_t>(k >> 32) ^ 0x80000000u), k & 0xFFFFFFFFu);
      }
    }
  }
  if (!narrow) {
    Scratch<KeyedMember, ByY> by_y(in.size());
    Scratch<KeyedMember, ByYSpare> spare(in.size());
    for (size_t i = 0; i < in.size(); ++i) (*by_y)[i] = {ascending_key64(in[i].Y), static_cast<uint32_t>(i)};
    radix_sort(
        *by_y, [](const KeyedMember& k) { return k.key; }, *spare);
    for (const KeyedMember& k : *by_y) add_y(in[k.member].Y, k.member);
  }
  // A counter-clockwise contour has its region left of each edge: a
  // downward edge starts it (+1 to its right), an upward one ends it.
  // Clockwise contours wind negative; the non-zero rule covers both alike.
  Scratch<Step, Steps> step_buffer;
  std::vector<Step>& steps = *step_buffer;
  for_each_edge(c, [&](size_t i, size_t j) {
    const ClipperLib::IntPoint& u = in[i];
    const ClipperLib::IntPoint& w = in[j];
    if (u.X != w.X || u.Y == w.Y) return;
    steps.push_back({u.X, rank[i], rank[j]});
  });
  if (steps.empty()) return;  // nothing encloses any area
  // Steps at one x are taken together, in any order.
  {
    Scratch<Step, StepsSpare> spare(steps.size());
    radix_sort(
        steps, [](const Step& s) { return ascending_key64(s.x); }, *spare);
  }

  // Sweep over x: at each x where contours have vertical edges, the
  // boundary lies where the winding just left of x is zero and just right of
  // it is not, or the other way round, which can only be within those edges.
  Coverage coverage(static_cast<uint32_t>(ys.size() - 1));
  std::vector<Edge> edges;
  std::vector<Run> ranges, before, after;
  std::vector<std::pair<Run, int64_t>> changes;
  // Each edge marks its ends at its x: the y index doubled, 1 for a rise.
  // Where the x's have many edges each (a grid), the marks of all of them
  // are sorted at once by (x, y), in linear time; else those of each x on
  // their own. The key of a mark, made unique to its x, is
  // ((group × ys) + y) × 2 + rise, group counting the x's in order.
  Scratch<uint64_t, Marks> mark_buffer;
  std::vector<uint64_t>& marks = *mark_buffer;
  size_t groups = 0;
  for (size_t s = 0; s < steps.size(); ++s) groups += s == 0 || steps[s].x != steps[s - 1].x;
  const uint64_t span = ys.size();
  const bool sort_once =
      !each_step && steps.size() >= 8 * groups && groups < (uint64_t{1} << 30) && span < (uint64_t{1} << 32);
  auto mark = [](const Step& step, uint64_t base, bool start) {
    const uint64_t rise = (step.delta() > 0) == start ? 1 : 0;
    return (base + (start ? step.y0() : step.y1())) << 1 | rise;
  };
  if (sort_once) {
    marks.reserve(2 * steps.size());  // appended to: a large buffer is not cleared first
    uint64_t base = 0;
    for (size_t s = 0; s < steps.size(); ++s) {
      if (s > 0 && steps[s].x != steps[s - 1].x) base += span;
      marks.push_back(mark(steps[s], base, true));
      marks.push_back(mark(steps[s], base, false));
    }
    Scratch<uint64_t, MarksSpare> spare(marks.size());
    radix_sort(
        marks, [](uint64_t k) { return k; }, *spare);
  }
  uint64_t base = 0;
  for (size_t s = 0; s < steps.size();) {
    const cInt x = steps[s].x;
    ranges.clear();
    const size_t from = s;
    while (s < steps.size() && steps[s].x == x) ++s;
    if (each_step) {
      for (size_t k = from; k < s; ++k) ranges.emplace_back(steps[k].y0(), steps[k].y1());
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
    } else {
      // Edges at one x often cancel (boxes that abut, a contour's edges
      // laid over another's): the winding changes only where their deltas
      // do not sum to zero, and only there can the boundary lie. Summed in
      // order of y, the marks give the runs of net change, and `ranges` the
      // maximal runs of them that touch.
      const uint64_t* first = nullptr;
      const uint64_t* last = nullptr;
      uint64_t offset = 0;
      if (sort_once) {
        first = marks.data() + 2 * from, last = marks.data() + 2 * s;
        offset = base;
        base += span;
      } else {
        // Grown, never shrunk: most x's have a few edges, and the buffer is
        // simply written over.
        if (marks.size() < 2 * (s - from)) marks.resize(2 * (s - from));
        uint64_t* out = marks.data();
        for (size_t k = from; k < s; ++k) *out++ = mark(steps[k], 0, true), *out++ = mark(steps[k], 0, false);
        std::sort(marks.data(), out);
        first = marks.data(), last = out;
      }
      changes.clear();
      int64_t winding = 0;
      for (const uint64_t* m = first; m != last;) {
        const uint64_t at = *m >> 1;
        for (; m != last && *m >> 1 == at; ++m) winding += (*m & 1) != 0 ? 1 : -1;
        if (winding == 0 || m == last) continue;
        // From here up to the next mark, the net change is `winding`.
        const auto y = static_cast<uint32_t>(at - offset);
        const auto next = static_cast<uint32_t>((*m >> 1) - offset);
        if (!changes.empty() && changes.back().first.second == y && changes.back().second == winding) {
          changes.back().first.second = next;
        } else {
          changes.push_back({{y, next}, winding});
        }
        if (!ranges.empty() && ranges.back().second == y) {
          ranges.back().second = next;
        } else {
          ranges.emplace_back(y, next);
        }
      }
    }
    before.clear();
    after.clear();
    for (const Run& r : ranges) coverage.list(r, positive, before);
    if (each_step) {
      for (size_t k = from; k < s; ++k) coverage.add({steps[k].y0(), steps[k].y1()}, steps[k].delta());
    } else {
      for (const auto& [run, delta] : changes) coverage.add(run, static_cast<int32_t>(delta));
    }
    for (const Run& r : ranges) coverage.list(r, positive, after);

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
    uint32_t column;  // of x among the edges' distinct x's
    cInt x;
    uint32_t edge;
    bool start;
  };
  std::vector<End> points;
  points.reserve(2 * edges.size());
  // The sweep made the edges in order of x.
  uint32_t column = 0;
  for (uint32_t k = 0; k < edges.size(); ++k) {
    column += k > 0 && edges[k].x != edges[k - 1].x ? 1 : 0;
    points.push_back({edges[k].from, column, edges[k].x, k, true});
    points.push_back({edges[k].to, column, edges[k].x, k, false});
  }
  // Ends at distinct points have one order, which a linear sort by (y,
  // column) finds; where ends meet at a point, the comparison sort decides
  // which pair, as it always has, and thus where the loops start.
  auto by_line = [](const End& a, const End& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
  bool sorted = false;
  if (!each_step) {
    Scratch<End, Ends> ordered;
    Scratch<End, EndsSpare> spare(points.size());
    ordered->assign(points.begin(), points.end());
    const uint64_t columns = uint64_t{column} + 1;
    radix_sort(
        *ordered, [&](const End& e) { return e.y * columns + e.column; }, *spare);
    sorted = true;
    for (size_t k = 1; k < ordered->size() && sorted; ++k)
      sorted = (*ordered)[k].y != (*ordered)[k - 1].y || (*ordered)[k].x != (*ordered)[k - 1].x;
    if (sorted) points.swap(*ordered);
  }
  if (!sorted) std::sort(points.begin(), points.end(), by_line);
  std::vector<uint32_t> next(edges.size(), 0);
  for (size_t k = 0; k < points.size(); k += 2) {
    const End& a = points[k];
    const End& b = points[k + 1];
    if (a.y != b.y || a.start == b.start) stop("internal error: rectilinear union could not link its boundary");
    next[a.start ? b.edge : a.edge] = a.start ? a.edge : b.edge;
  }

  std::vector<char> done(edges.size(), 0);
  loops.reserve(loops.size() + 2 * edges.size());
  for (uint32_t first = 0; first < edges.size(); ++first) {
    if (done[first]) continue;
    for (uint32_t k = first; !done[k]; k = next[k]) {
      done[k] = 1;
      loops.push_back({edges[k].x, ys[edges[k].from]});
      loops.push_back({edges[k].x, ys[edges[k].to]});
    }
    loop_ends.push_back(loops.size());
  }
}

// boundary_loops of the non-zero region, without the sweep for a lone box
// (a difference's side is often one): turned counter-clockwise, it is its
// own boundary, and one without area has none.
void side_loops(const Packed& c, bool each_step, ClipperLib::Path& loops, std::vector<size_t>& loop_ends) {
  if (c.ends.size() == 1 && c.points.size() == 4) {
    const int turn = clipper_bridge::box_orientation(c.points);
    if (turn == 0) return;
    if (turn == 1 || turn == -1) {
      if (turn == 1) {
        loops.insert(loops.end(), c.points.begin(), c.points.end());
      } else {
        loops.insert(loops.end(), c.points.rbegin(), c.points.rend());
      }
      loop_ends.push_back(loops.size());
      return;
    }
  }
  boundary_loops(c, false, each_step, loops, loop_ends);
}

// The region where the contours wind non-zero (or above zero, when
// `positive`), listed into `out` as flatten_paths lists it.
void sweep(const Packed& c, bool positive, bool each_step, std::vector<ClipperLib::Path>& out) {
  ClipperLib::Path points;
  std::vector<size_t> ends;
  boundary_loops(c, positive, each_step, points, ends);
  ClipperLib::Paths loops;
  loops.reserve(ends.size());
  size_t begin = 0;
  for (size_t end : ends) {
    loops.emplace_back(points.begin() + static_cast<std::ptrdiff_t>(begin),
                       points.begin() + static_cast<std::ptrdiff_t>(end));
    begin = end;
  }
  points = {};
  clipper_bridge::flatten_paths(std::move(loops), out);
}

// subject − clip from three sweeps: each side united, then the two together.
bool subtract(const Packed& s, const Packed& c, bool each_step, std::vector<ClipperLib::Path>& out) {
  if (!rectilinear(s) || !rectilinear(c)) return false;
  // Each side's boundary winds 1 inside and 0 outside; the clip's loops
  // reversed, the difference is where the two together wind above zero.
  // The boundaries are taken as they come, without listing them as a
  // result: the last sweep depends only on how they wind.
  ClipperLib::Path both_points, clip_loops;
  std::vector<size_t> both_ends, clip_ends_out;
  side_loops(s, each_step, both_points, both_ends);
  if (both_ends.empty()) return true;
  side_loops(c, each_step, clip_loops, clip_ends_out);
  size_t begin = 0;
  for (size_t end : clip_ends_out) {
    for (size_t i = end; i > begin; --i) both_points.push_back(clip_loops[i - 1]);
    both_ends.push_back(both_points.size());
    begin = end;
  }
  sweep(Packed{both_points, both_ends}, true, each_step, out);
  return true;
}

}  // namespace

bool unite_rectilinear(const std::vector<ClipperLib::Path>& contours, std::vector<ClipperLib::Path>& out,
                       bool each_step) {
  ClipperLib::Path points;
  std::vector<size_t> ends;
  const Packed c = packed(contours, points, ends);
  if (!rectilinear(c)) return false;
  sweep(c, false, each_step, out);
  return true;
}

void unite_rectilinear_packed(const ClipperLib::Path& points, const std::vector<size_t>& ends,
                              std::vector<ClipperLib::Path>& out) {
  sweep(Packed{points, ends}, false, false, out);
}

bool subtract_rectilinear(const std::vector<ClipperLib::Path>& subject, const std::vector<ClipperLib::Path>& clip,
                          std::vector<ClipperLib::Path>& out, bool each_step) {
  ClipperLib::Path subject_points, clip_points;
  std::vector<size_t> subject_ends, clip_ends;
  packed(subject, subject_points, subject_ends);
  packed(clip, clip_points, clip_ends);
  return subtract(Packed{subject_points, subject_ends}, Packed{clip_points, clip_ends}, each_step, out);
}

bool subtract_rectilinear_packed(const ClipperLib::Path& subject_points, const std::vector<size_t>& subject_ends,
                                 const ClipperLib::Path& clip_points, const std::vector<size_t>& clip_ends,
                                 std::vector<ClipperLib::Path>& out) {
  return subtract(Packed{subject_points, subject_ends}, Packed{clip_points, clip_ends}, false, out);
}

}  // namespace vemra
