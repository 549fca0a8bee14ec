// Runs of the library: the axis of its sweep, its plain result listed, the
// runs made again where its rounding left loops that cross, the non-zero
// runs renested where contours turn both ways.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "geo/clipper_bridge.hpp"
#include "geo/clipper_bridge/parts.hpp"
#include "geo/ring.hpp"
#include "geo/shared_edges.hpp"

namespace vemra::clipper_bridge {

RunRounding*& run_rounding() {
  thread_local RunRounding* rounding = nullptr;
  return rounding;
}

namespace {

// Whether the thread's rounding asks every run to be snap-rounded; if so
// it is told that this one is. Such a run skips the first try, whose
// result it would throw away.
bool snap_asked() {
  RunRounding* rounding = run_rounding();
  if (!rounding || !rounding->snap) return false;
  rounding->snapped = true;
  return true;
}

// Whether the first try's loops cross, which calls for snap rounding; a
// run that goes on to snap-round is told to the thread's rounding.
bool snap_needed(const std::vector<ClipperLib::Path>& out, size_t first, bool* shares_edge = nullptr) {
  const bool snap = loops_cross(out, first, shares_edge);
  if (snap && run_rounding()) run_rounding()->snapped = true;
  return snap;
}

}  // namespace

bool sweep_across(const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
  // The mean number of edges a horizontal line crosses is Σ|Δy| / height; a
  // vertical one, Σ|Δx| / width. Only a clear gain changes the axis, so
  // that results of compact inputs stay as they were.
  long double dx = 0, dy = 0;
  ClipperLib::cInt x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  // This is often the first read of contours that lie scattered in memory:
  // each is asked for a few contours ahead.
  constexpr size_t kAhead = 4;
  for (const ClipperLib::Paths* set : {&a, &b})
    for (size_t k = 0; k < set->size(); ++k) {
      if (k + kAhead < set->size()) __builtin_prefetch((*set)[k + kAhead].data());
      const ClipperLib::Path& p = (*set)[k];
      for (size_t i = 0; i < p.size(); ++i) {
        const ClipperLib::IntPoint& u = p[i];
        const ClipperLib::IntPoint& w = p[(i + 1) % p.size()];
        dx += std::fabs(static_cast<long double>(w.X) - static_cast<long double>(u.X));
        dy += std::fabs(static_cast<long double>(w.Y) - static_cast<long double>(u.Y));
        x0 = std::min(x0, u.X), x1 = std::max(x1, u.X), y0 = std::min(y0, u.Y), y1 = std::max(y1, u.Y);
      }
    }
  if (x0 > x1) return false;
  const long double width = static_cast<long double>(x1) - static_cast<long double>(x0);
  const long double height = static_cast<long double>(y1) - static_cast<long double>(y0);
  return 4 * dx * height < dy * width;
}

void exchange_axes(ClipperLib::Paths& paths) {
  for (ClipperLib::Path& p : paths) {
    for (ClipperLib::IntPoint& q : p) std::swap(q.X, q.Y);
    std::reverse(p.begin(), p.end());
  }
}

namespace {

// The library's run over the contours as they are; `added` is called once
// the library holds its own copy of them.
template <class Added>
ClipperLib::Paths execute_library(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip,
                                  ClipperLib::ClipType type, ClipperLib::PolyFillType subject_fill,
                                  ClipperLib::PolyFillType clip_fill, Added added) {
  ClipperLib::Paths raw;
  try {
    ClipperLib::Clipper clipper;
    // AddPaths skips contours of fewer than 3 distinct points; they have no area.
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    clipper.AddPaths(clip, ClipperLib::ptClip, true);
    added();
    clipper.Execute(type, raw, subject_fill, clip_fill);
  } catch (const ClipperLib::clipperException& e) {
    library_failed(e.what());
  }
  return raw;
}

// run_plain with the sweep's axis chosen: `across`, x and y exchanged.
ClipperLib::Paths run_turned(ClipperLib::Paths subject, ClipperLib::Paths clip, bool across, ClipperLib::ClipType type,
                             ClipperLib::PolyFillType subject_fill, ClipperLib::PolyFillType clip_fill) {
  if (across) exchange_axes(subject), exchange_axes(clip);
  ClipperLib::Paths raw = execute_library(subject, clip, type, subject_fill, clip_fill, [&] {
    subject = {};
    clip = {};
  });
  if (across)
    for (ClipperLib::Path& p : raw)
      for (ClipperLib::IntPoint& q : p) std::swap(q.X, q.Y);
  return raw;
}

}  // namespace

ClipperLib::Paths run_plain(ClipperLib::Paths subject, ClipperLib::Paths clip, ClipperLib::ClipType type,
                            ClipperLib::PolyFillType subject_fill, ClipperLib::PolyFillType clip_fill) {
  const bool across = sweep_across(subject, clip);
  return run_turned(std::move(subject), std::move(clip), across, type, subject_fill, clip_fill);
}

namespace {

// run_plain over contours the caller keeps: copied only when the axes are
// exchanged.
ClipperLib::Paths run_plain_kept(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip,
                                 ClipperLib::ClipType type, ClipperLib::PolyFillType subject_fill,
                                 ClipperLib::PolyFillType clip_fill) {
  if (sweep_across(subject, clip)) return run_turned(subject, clip, true, type, subject_fill, clip_fill);
  return execute_library(subject, clip, type, subject_fill, clip_fill, [] {});
}

}  // namespace

void unite_loops(ClipperLib::Paths loops, std::vector<ClipperLib::Path>& out) {
  flatten_paths(run_plain(std::move(loops), {}, ClipperLib::ctUnion, ClipperLib::pftNonZero, ClipperLib::pftNonZero),
                out);
}

// Runs over a snap-rounded result whose loops still cross; one is usually
// enough.
constexpr int kRunsAgain = 4;

void run(ClipperLib::Paths subject, ClipperLib::Paths clip, ClipperLib::ClipType type, ClipperLib::PolyFillType fill,
         std::vector<ClipperLib::Path>& out, bool mend) {
  // Only where edges can cross off the grid does the library round, and
  // only then can its loops cross.
  const bool exact = !mend || on_grid_crossings(subject, clip);
  const size_t first = out.size();
  // Nesting reads orientations from the points, so contours run across need
  // not be turned back.
  if (exact) {
    flatten_paths(run_plain(std::move(subject), std::move(clip), type, fill, fill), out, mend);
  } else {
    // The library takes two edges closer than about a unit for touching, and
    // rounds its crossing points to the grid: an edge can thus pass a vertex
    // nearby on the wrong side, and the loops then cross in a sliver there.
    // Snap-rounded first, the contours meet only at grid points and the run
    // rounds nothing. Runs whose loops do not cross pay only for the check.
    // Loops that cross are made again below, so they may be listed as the
    // cheaper nesting lists them.
    if (!snap_asked()) {
      flatten_paths_uncrossed(run_plain_kept(subject, clip, type, fill, fill), out);
      bool shares_edge = true;
      if (!snap_needed(out, first, &shares_edge)) {
        // The check has looked at every pair of edges whose boxes meet:
        // where no two loops share a stretch, there is nothing to join.
        if (shares_edge) join_shared_edges(out, first, unite_loops);
        return;
      }
    }
    auto snapped_run = [&](ClipperLib::Paths a, ClipperLib::Paths b, ClipperLib::ClipType t,
                           ClipperLib::PolyFillType f) {
      out.resize(first);
      snap_rounded(a, b);
      flatten_paths(run_plain(std::move(a), std::move(b), t, f, f), out);
      join_shared_edges(out, first, unite_loops);
    };
    snapped_run(std::move(subject), std::move(clip), type, fill);
    // Even over contours that meet only at grid points the library can
    // misplace a point by a unit where several edges meet at a slant, and
    // loops then cross there. Such a result is snap-rounded and united
    // again (its loops, each turned by its depth, cover the region once).
    for (int again = 0; again < kRunsAgain && loops_cross(out, first); ++again)
      snapped_run(ClipperLib::Paths(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(first)),
                                    std::make_move_iterator(out.end())),
                  {}, ClipperLib::ctUnion, ClipperLib::pftNonZero);
    return;
  }
  if (mend) join_shared_edges(out, first, unite_loops);
}

void renest(std::vector<ClipperLib::Path>& out, size_t from) {
  if (out.size() <= from) return;
  ClipperLib::Paths again(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(from)),
                          std::make_move_iterator(out.end()));
  out.resize(from);
  run(std::move(again), {}, ClipperLib::ctUnion, ClipperLib::pftEvenOdd, out);
}

bool turn_both_ways(const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
  int turns = 0;  // bit 0: some contour turns counter-clockwise; bit 1: clockwise
  for (const ClipperLib::Paths* set : {&a, &b})
    for (const ClipperLib::Path& p : *set) {
      int t = orientation(p);
      turns |= t > 0 ? 1 : t < 0 ? 2 : 0;
      if (turns == 3) return true;
    }
  return false;
}

void run_non_zero(ClipperLib::Paths subject, ClipperLib::Paths clip, ClipperLib::ClipType type,
                  std::vector<ClipperLib::Path>& out) {
  if (!turn_both_ways(subject, clip)) {
    run(std::move(subject), std::move(clip), type, ClipperLib::pftNonZero, out);
    return;
  }
  // The first run's loops are only read again by renest, which settles its
  // own run; should the loops still cross, the run's rounding placed them
  // wrong already, and the whole is made again from the contours
  // snap-rounded.
  const size_t from = out.size();
  if (on_grid_crossings(subject, clip)) {
    run(std::move(subject), std::move(clip), type, ClipperLib::pftNonZero, out, false);
    renest(out, from);
    return;
  }
  if (!snap_asked()) {
    // As run does without mending; the contours are kept for the second try.
    flatten_paths(run_plain_kept(subject, clip, type, ClipperLib::pftNonZero, ClipperLib::pftNonZero), out, false);
    renest(out, from);
    if (!snap_needed(out, from)) return;
    out.resize(from);
  }
  snap_rounded(subject, clip);
  run(std::move(subject), std::move(clip), type, ClipperLib::pftNonZero, out, false);
  renest(out, from);
}

void unite(const std::vector<ClipperLib::Path>& paths, std::vector<ClipperLib::Path>& out) {
  run_non_zero(paths, {}, ClipperLib::ctUnion, out);
}

bool on_grid_crossings(const std::vector<ClipperLib::Path>& paths, const std::vector<ClipperLib::Path>& more) {
  int parity = -1;  // of x + y on the diagonal edges' lines, once one is seen
  for (const std::vector<ClipperLib::Path>* set : {&paths, &more})
    for (const ClipperLib::Path& p : *set)
      for (size_t i = 0; i < p.size(); ++i) {
        const ClipperLib::IntPoint& a = p[i];
        const ClipperLib::IntPoint& b = p[(i + 1) % p.size()];
        for (const ClipperLib::IntPoint* q : {&a, &b})
          if (q->X < -kMaxExactCrossing || q->X > kMaxExactCrossing || q->Y < -kMaxExactCrossing ||
              q->Y > kMaxExactCrossing)
            return false;
        if (a.X == b.X || a.Y == b.Y) continue;
        if (a.X - b.X != a.Y - b.Y && a.X - b.X != b.Y - a.Y) return false;
        // Lines x - y = u and x + y = v cross at ((u + v) / 2, (v - u) / 2):
        // on the grid when u and v have one parity, which every point of a
        // line shares (x - y and x + y always have one parity).
        const int k = static_cast<int>(static_cast<uint64_t>(a.X + a.Y) & 1u);
        if (parity >= 0 && parity != k) return false;
        parity = k;
      }
  return true;
}

}  // namespace vemra::clipper_bridge
