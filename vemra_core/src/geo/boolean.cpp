#include "geo/boolean.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "errors/stop.hpp"
#include "geo/box_clusters.hpp"
#include "geo/clipper_bridge.hpp"
#include "geo/containment.hpp"
#include "geo/key_sort.hpp"
#include "geo/point_touches.hpp"
#include "geo/rectilinear_union.hpp"
#include "util/scratch.hpp"

namespace vemra {

namespace {

namespace cb = clipper_bridge;

ClipperLib::ClipType clip_type(BooleanRule rule) {
  switch (rule) {
    case BooleanRule::SubjectUnion:
      return ClipperLib::ctUnion;
    case BooleanRule::Intersection:
      return ClipperLib::ctIntersection;
    case BooleanRule::Difference:
      return ClipperLib::ctDifference;
  }
  return ClipperLib::ctUnion;
}

// One overlay run of the library over the contours listed by number;
// append(k, points) appends the points of contour k. Its strictly-simple
// option stays off: flatten_paths() cuts self-touching contours apart, more
// completely and at a fraction of its cost.
template <class Append>
void execute(const std::vector<uint32_t>& subject, const std::vector<uint32_t>& clip, Append&& append, BooleanRule rule,
             std::vector<ClipperLib::Path>& out) {
  // The contours of a batch lie scattered in memory: gathering them in one
  // tight loop first lets the loads overlap.
  ClipperLib::Path points;
  std::vector<size_t> ends;
  ends.reserve(subject.size() + clip.size());
  for (uint32_t k : subject) append(k, points), ends.push_back(points.size());
  for (uint32_t k : clip) append(k, points), ends.push_back(points.size());

  ClipperLib::Paths subject_paths, clip_paths;
  subject_paths.reserve(subject.size());
  clip_paths.reserve(clip.size());
  auto from = points.begin();
  for (size_t n = 0; n < ends.size(); ++n) {
    auto to = points.begin() + static_cast<std::ptrdiff_t>(ends[n]);
    (n < subject.size() ? subject_paths : clip_paths).emplace_back(from, to);
    from = to;
  }
  points = {};
  cb::run_non_zero(std::move(subject_paths), std::move(clip_paths), clip_type(rule), out);
}

// Whether every edge of the contour of n points at p is horizontal or
// vertical (true for none).
template <class Point, class X, class Y>
bool axis_parallel(const Point* p, size_t n, X x, Y y) {
  for (size_t i = 0; i < n; ++i) {
    const Point& u = p[i];
    const Point& w = p[i + 1 == n ? 0 : i + 1];
    if (x(u) != x(w) && y(u) != y(w)) return false;
  }
  return true;
}

bool axis_parallel(const ClipperLib::Path& p) {
  return axis_parallel(
      p.data(), p.size(), [](const ClipperLib::IntPoint& u) { return u.X; },
      [](const ClipperLib::IntPoint& u) { return u.Y; });
}

bool axis_parallel(const Vertex* p, size_t n) {
  return axis_parallel(
      p, n, [](const Vertex& u) { return u.x; }, [](const Vertex& u) { return u.y; });
}

// The buffers that gather the contours of a sweep, kept between runs.
struct PackedPoints;
struct PackedEnds;
struct PackedClipPoints;
struct PackedClipEnds;

// The union (or difference) of contours with only horizontal and vertical
// edges, listed by number, by our own sweep; append(k, points) appends the
// points of contour k. Every contour's edges have been found horizontal or
// vertical already. The sweep is exact, and lists its contours in an order
// and from start points of its own.
template <class SizeOf, class Append>
void sweep(const std::vector<uint32_t>& subject, const std::vector<uint32_t>& clip, SizeOf&& size, Append&& append,
           BooleanRule rule, std::vector<ClipperLib::Path>& out) {
  if (subject.empty()) return;
  // Back to back: the sweep takes them so, without a path each.
  Scratch<ClipperLib::IntPoint, PackedPoints> points;
  Scratch<size_t, PackedEnds> ends;
  ends->reserve(subject.size());
  size_t all = 0;
  for (uint32_t k : subject) all += size(k);
  points->reserve(all);
  for (uint32_t k : subject) append(k, *points), ends->push_back(points->size());
  if (rule == BooleanRule::SubjectUnion || clip.empty()) {
    unite_rectilinear_packed(*points, *ends, out);
    return;
  }
  Scratch<ClipperLib::IntPoint, PackedClipPoints> clip_points;
  Scratch<size_t, PackedClipEnds> clip_ends;
  clip_ends->reserve(clip.size());
  for (uint32_t k : clip) append(k, *clip_points), clip_ends->push_back(clip_points->size());
  if (!subtract_rectilinear_packed(*points, *ends, *clip_points, *clip_ends, out))
    stop("internal error: a contour handed to the rectilinear sweep has a slanted edge");
}

// Whether a few contours (box(k) for k < total) form one group.
template <class BoxOf>
bool one_group(size_t total, BoxOf&& box) {
  if (total > kFewBoxes) return false;
  std::array<Box64, kFewBoxes> boxes;
  for (size_t k = 0; k < total; ++k) boxes[k] = box(k);
  return few_in_one_cluster(std::span<const Box64>(boxes.data(), total));
}

// The overlay of contours 0 .. total - 1, of which the first subject_count are
// subject contours and the rest clip contours; box(k) is contour k's box,
// size(k) its number of points, append(k, points) appends its points and
// axis_parallel(k) tells whether all its edges are horizontal or vertical.
// It runs separately on groups of contours whose boxes touch. The library's
// sweep slows down with the number of edges crossing its scan line, so one
// run over a million scattered boxes takes minutes where runs over small,
// spatially compact batches take seconds. Groups that do not touch cannot
// change each other's region under any of the rules, but where edges cross
// off the grid they can change its rounding: the library rounds a crossing
// differently with other contours in its run (a triangle far away moves a
// rounded crossing by a unit), and the run's sweep axis is chosen from the
// whole batch. So a group whose edges may cross off the grid runs alone, and
// its outline depends on its own contours only; a batch runs its other
// groups together, whose crossings are exact in any company, and lists each
// group's result where the group stands in the batch (the joint run's at its
// first group).
// Groups with only horizontal and vertical edges take our own sweep instead:
// - a difference, whatever the group's size: on a dense group of a few
//   hundred contours the library's difference sometimes runs an outer
//   contour through a hole that should stay cut out, which is then covered
//   twice;
// - a union of at least kLargeCluster contours: the library's cost on one
//   large group grows with the edges crossing its scan line and with the
//   square of the pieces it joins (a grid with holes). Smaller unions stay
//   with the library, which lists their contours as before: distances
//   measured on them in floating point depend, in the last bits, on where
//   each contour starts.
// Other union groups of at least kLargeCluster simple contours turning one
// way whose edges cross only on the grid (45° ones) are united in tiles of
// kTile contours, exactly.
constexpr size_t kLargeCluster = 512;
constexpr size_t kTile = 1024;

template <class BoxOf, class SizeOf, class Append, class AxisParallel>
std::vector<ClipperLib::Path> overlay(size_t subject_count, size_t total, BoxOf&& box, SizeOf&& size, Append&& append,
                                      AxisParallel&& axis_parallel, BooleanRule rule) {
  std::vector<ClipperLib::Path> out;
  constexpr size_t kBatch = 512;
  const bool difference = rule == BooleanRule::Difference;
  std::vector<uint32_t> batch_subject, batch_clip;
  // Whether the listed contours' edges can cross only on the grid. Most
  // groups have only horizontal and vertical edges, which do wherever they
  // lie within the exact range; only others are gathered for a closer look.
  // plain[k], once the boxes are taken, tells that of contour k, so that
  // batches do not walk scattered contours again.
  std::vector<uint8_t> plain;
  auto within = [](const Box64& b) {
    return b.x1 < b.x0 || (b.x0 >= -cb::kMaxExactCrossing && b.y0 >= -cb::kMaxExactCrossing &&
                           b.x1 <= cb::kMaxExactCrossing && b.y1 <= cb::kMaxExactCrossing);
  };
  auto plain_contour = [&](uint32_t k) { return plain.empty() ? axis_parallel(k) && within(box(k)) : plain[k] != 0; };
  ClipperLib::Paths gathered;
  auto on_grid = [&](const std::vector<uint32_t>& subject, const std::vector<uint32_t>& clip) {
    if (std::all_of(subject.begin(), subject.end(), plain_contour) &&
        std::all_of(clip.begin(), clip.end(), plain_contour))
      return true;
    gathered.resize(subject.size() + clip.size());
    size_t m = 0;
    for (const std::vector<uint32_t>* list : {&subject, &clip})
      for (uint32_t k : *list) gathered[m].clear(), append(k, gathered[m++]);
    return cb::on_grid_crossings(gathered);
  };
  // Set when the batch lists above hold the whole input, in number order.
  bool whole = false;
  if (total <= kBatch) {
    size_t parallel = 0;
    if (difference)
      for (uint32_t k = 0; k < total; ++k) parallel += axis_parallel(k) ? 1 : 0;
    // Mixed contours are grouped below, so that the groups of axis-parallel
    // ones still take the sweep.
    if (parallel == 0 || parallel == total) {
      for (uint32_t k = 0; k < total; ++k) (k < subject_count ? batch_subject : batch_clip).push_back(k);
      if (parallel != 0) {
        sweep(batch_subject, batch_clip, size, append, rule, out);
        return out;
      }
      if (one_group(total, box) || on_grid(batch_subject, batch_clip)) {
        execute(batch_subject, batch_clip, append, rule, out);
        return out;
      }
      // Off the grid, one run serves only when the contours form one group.
      whole = true;
    }
  }

  std::vector<Box64> boxes;
  boxes.reserve(total);
  plain.resize(total);
  // Whether each contour's edges are all horizontal or vertical, found once:
  // a cluster's contours are asked again below.
  std::vector<uint8_t> parallel(total);
  for (uint32_t k = 0; k < total; ++k) {
    boxes.push_back(box(k));
    parallel[k] = axis_parallel(k) ? 1 : 0;
    plain[k] = parallel[k] != 0 && within(boxes.back()) ? 1 : 0;
  }
  BoxClusters clusters = cluster_boxes(boxes);
  if (whole && clusters.count == 1) {
    execute(batch_subject, batch_clip, append, rule, out);
    return out;
  }
  if (whole) {
    // Groups apart whose edges each cross only on the grid (45° ones of
    // either parity) still share one run, in number order as before.
    std::vector<std::vector<uint32_t>> group_subject(clusters.count), group_clip(clusters.count);
    for (uint32_t k = 0; k < total; ++k)
      (k < subject_count ? group_subject : group_clip)[clusters.cluster_of[k]].push_back(k);
    bool grid = true;
    for (uint32_t c = 0; c < clusters.count && grid; ++c) grid = on_grid(group_subject[c], group_clip[c]);
    if (grid) {
      execute(batch_subject, batch_clip, append, rule, out);
      return out;
    }
    batch_subject.clear();
    batch_clip.clear();
  }

  // Contours by cluster, clusters ordered by their left edge (then by
  // number) so that each batch covers a narrow strip; within a cluster, by
  // contour number.
  std::vector<int64_t> cluster_left(clusters.count, INT64_MAX);
  for (size_t k = 0; k < total; ++k) {
    int64_t& left = cluster_left[clusters.cluster_of[k]];
    left = std::min(left, boxes[k].x0);
  }
  boxes = {};
  std::vector<KeyedMember> by_left(clusters.count);
  for (uint32_t c = 0; c < clusters.count; ++c) by_left[c] = {ascending_key64(cluster_left[c]), c};
  sort_by_key(by_left, 64);
  std::vector<uint32_t> start(clusters.count + 1, 0);
  for (size_t k = 0; k < total; ++k) ++start[clusters.cluster_of[k] + 1];
  // start[c + 1] counts cluster c; turn the counts into the first slot of
  // each cluster in left-edge order.
  std::vector<uint32_t> slot(clusters.count);
  uint32_t next = 0;
  for (const KeyedMember& c : by_left) {
    slot[c.member] = next;
    next += start[c.member + 1];
  }
  std::vector<uint32_t> order(total);
  for (uint32_t k = 0; k < total; ++k) order[slot[clusters.cluster_of[k]]++] = k;
  start = {};
  slot = {};

  // Batches of small clusters: for the library, and, of a difference, the
  // axis-parallel ones for the sweep.
  std::vector<uint32_t> swept_subject, swept_clip;
  // The batch's groups: where each ends in the batch lists, and whether its
  // edges cross only on the grid.
  struct BatchGroup {
    size_t subject_end, clip_end;
    bool on_grid;
  };
  std::vector<BatchGroup> batch_groups;
  std::vector<uint32_t> grid_subject, grid_clip, alone_subject, alone_clip;
  auto flush = [&] {
    const bool apart = batch_groups.size() > 1 && std::any_of(batch_groups.begin(), batch_groups.end(),
                                                              [](const BatchGroup& g) { return !g.on_grid; });
    // Without subject contours no rule yields anything.
    if (!apart) {
      if (!batch_subject.empty()) execute(batch_subject, batch_clip, append, rule, out);
    } else {
      auto at = [](const std::vector<uint32_t>& list, size_t n) {
        return list.begin() + static_cast<std::ptrdiff_t>(n);
      };
      grid_subject.clear(), grid_clip.clear();
      size_t subject_begin = 0, clip_begin = 0;
      for (const BatchGroup& g : batch_groups) {
        if (g.on_grid) {
          grid_subject.insert(grid_subject.end(), at(batch_subject, subject_begin), at(batch_subject, g.subject_end));
          grid_clip.insert(grid_clip.end(), at(batch_clip, clip_begin), at(batch_clip, g.clip_end));
        }
        subject_begin = g.subject_end, clip_begin = g.clip_end;
      }
      bool grid_done = false;
      subject_begin = clip_begin = 0;
      for (const BatchGroup& g : batch_groups) {
        if (!g.on_grid) {
          alone_subject.assign(at(batch_subject, subject_begin), at(batch_subject, g.subject_end));
          alone_clip.assign(at(batch_clip, clip_begin), at(batch_clip, g.clip_end));
          if (!alone_subject.empty()) execute(alone_subject, alone_clip, append, rule, out);
        } else if (!grid_done) {
          grid_done = true;
          if (!grid_subject.empty()) execute(grid_subject, grid_clip, append, rule, out);
        }
        subject_begin = g.subject_end, clip_begin = g.clip_end;
      }
    }
    batch_subject.clear();
    batch_clip.clear();
    batch_groups.clear();
  };
  auto flush_swept = [&] {
    sweep(swept_subject, swept_clip, size, append, rule, out);
    swept_subject.clear();
    swept_clip.clear();
  };
  auto take = [](std::vector<uint32_t>& to, const std::vector<uint32_t>& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  auto all_parallel = [&](const std::vector<uint32_t>& members) {
    return std::all_of(members.begin(), members.end(), [&](uint32_t k) { return parallel[k] != 0; });
  };
  std::vector<uint32_t> cluster_subject, cluster_clip;
  for (size_t n = 0; n < total; ++n) {
    uint32_t k = order[n];
    (k < subject_count ? cluster_subject : cluster_clip).push_back(k);
    bool cluster_ends = n + 1 == total || clusters.cluster_of[order[n + 1]] != clusters.cluster_of[k];
    if (!cluster_ends) continue;
    const size_t cluster_size = cluster_subject.size() + cluster_clip.size();
    const bool large = rule != BooleanRule::Intersection && cluster_size >= kLargeCluster;
    // Only where the sweep may take the cluster are its edges looked at.
    const bool cluster_parallel = (large || difference) && all_parallel(cluster_subject) && all_parallel(cluster_clip);
    if (large) {
      // A large cluster runs alone, after the batch gathered before it.
      flush();
      if (cluster_parallel) {
        sweep(cluster_subject, cluster_clip, size, append, rule, out);
      } else if (rule == BooleanRule::SubjectUnion) {
        // Off the grid the group stays one run. Runs over horizontal bands
        // of it, glued where one band ends and the next begins, would not
        // round as that run does: the library takes the local minima of one
        // height in the order an unstable sort of all of them leaves, and
        // where edges nearly meet that order moves rounded crossings, so a
        // band run alone can cover another area than the group's run there.
        std::vector<ClipperLib::Path> paths(cluster_subject.size());
        for (size_t m = 0; m < cluster_subject.size(); ++m) append(cluster_subject[m], paths[m]);
        // The grid test first: it is cheap, and slanted contours fail it at
        // their first slanted edge.
        if (cb::on_grid_crossings(paths) && cb::simple_and_one_way(paths)) {
          cb::unite_in_tiles(std::move(paths), kTile, out);
        } else {
          paths = {};
          execute(cluster_subject, cluster_clip, append, rule, out);
        }
      } else {
        execute(cluster_subject, cluster_clip, append, rule, out);
      }
    } else if (difference && cluster_parallel) {
      take(swept_subject, cluster_subject);
      take(swept_clip, cluster_clip);
      if (swept_subject.size() + swept_clip.size() >= kBatch) flush_swept();
    } else {
      take(batch_subject, cluster_subject);
      take(batch_clip, cluster_clip);
      batch_groups.push_back({batch_subject.size(), batch_clip.size(), on_grid(cluster_subject, cluster_clip)});
      if (batch_subject.size() + batch_clip.size() >= kBatch) flush();
    }
    cluster_subject.clear();
    cluster_clip.clear();
  }
  flush();
  flush_swept();
  return out;
}

void extend(Box64& b, const Vertex& v) {
  b.x0 = std::min<int64_t>(b.x0, v.x), b.y0 = std::min<int64_t>(b.y0, v.y);
  b.x1 = std::max<int64_t>(b.x1, v.x), b.y1 = std::max<int64_t>(b.y1, v.y);
}

Box64 box_of(const ContourInt& c) {
  Box64 b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const Vertex& v : c) extend(b, v);
  return b;
}

std::vector<Polygon> polygons_int(const std::vector<ClipperLib::Path>& result, PolygonMemo* memo = nullptr) {
  std::vector<Polygon> out;
  out.reserve(result.size());
  for (const ClipperLib::Path& p : result)
    out.push_back(memo != nullptr ? memo->make(cb::from_int_path(p)) : Polygon::make(cb::from_int_path(p)));
  return out;
}

std::optional<BooleanError> validate_int(const std::vector<Polygon>& polygons) {
  for (size_t i = 0; i < polygons.size(); ++i)
    if (polygons[i].vertices().size() < 3) return BooleanError::degenerate_polygon(i, polygons[i].vertices().size());
  return std::nullopt;
}

}  // namespace

std::optional<BooleanError> validate_f64(const std::vector<PolygonF64>& polygons) {
  for (size_t i = 0; i < polygons.size(); ++i) {
    const auto& vs = polygons[i].vertices();
    if (vs.size() < 3) return BooleanError::degenerate_polygon(i, vs.size());
    for (const Vector2& v : vs)
      if (!std::isfinite(v.x) || !std::isfinite(v.y)) return BooleanError::invalid_float(i);
  }
  return std::nullopt;
}

std::vector<std::vector<PolygonF64>> regions_of(std::vector<PolygonF64> contours) {
  std::vector<std::vector<PolygonF64>> out;
  // The overlay lists each outer contour right before its holes; lists
  // made otherwise may give several counter-clockwise loops followed by all
  // their holes: a hole then goes to the loop that holds all of its points.
  auto holds = [](const PolygonF64& outer, const PolygonF64& hole) {
    for (const Vector2& v : hole.vertices())
      if (!point_in_polygon(outer.vertices(), v.x, v.y, 0.0)) return false;
    return true;
  };
  size_t k = 0;
  while (k < contours.size()) {
    size_t first_outer = out.size();
    while (k < contours.size() && signed_area(contours[k].vertices()) > 0.0) out.push_back({std::move(contours[k++])});
    for (; k < contours.size() && !(signed_area(contours[k].vertices()) > 0.0); ++k) {
      size_t owner = out.size();
      // One loop before the holes (the usual case) holds them all; else the
      // last loop, which holds them in the overlay's order, is tried first,
      // so that a long row of outer contours is not searched for each hole.
      if (out.size() == first_outer + 1 || (out.size() > first_outer && holds(out.back().front(), contours[k])))
        owner = out.size() - 1;
      for (size_t r = first_outer; r < out.size() && owner == out.size(); ++r) {
        if (r + 1 == out.size() || holds(out[r].front(), contours[k])) owner = r;
      }
      if (owner == out.size()) {
        out.push_back({});
        owner = out.size() - 1;
        first_outer = out.size();
      }
      out[owner].push_back(std::move(contours[k]));
    }
  }
  // Pieces that meet only at points come as separate outer contours or as
  // one with a hole pinched against it, as the overlay's sweep runs: parted,
  // they come the same way whichever way the layout is turned.
  auto holed = [](const std::vector<PolygonF64>& region) {
    return region.size() > 1 && signed_area(region.front().vertices()) > 0.0;
  };
  if (std::none_of(out.begin(), out.end(), holed)) return out;
  std::vector<std::vector<PolygonF64>> parted;
  parted.reserve(out.size());
  for (std::vector<PolygonF64>& region : out) {
    if (!holed(region)) {
      parted.push_back(std::move(region));
      continue;
    }
    for (std::vector<PolygonF64>& part : parted_at_point_touches(std::move(region))) parted.push_back(std::move(part));
  }
  return parted;
}

namespace {

// Whether the ring goes round the mean of its points once, every edge
// turning the same way about it: each edge then spans its own sector of
// directions from that point, and no two meet but at their shared corners.
// True of convex rings and of the rounded circles and other star-shaped
// outlines that most drawn polygons are, and found without pairing edges.
// Coordinates within ±2^60, so that differences fit 64 bits and products
// 128.
bool star_shaped_once(const ClipperLib::Path& p) {
  const size_t n = p.size();
  __int128 sx = 0, sy = 0;
  for (const ClipperLib::IntPoint& q : p) sx += q.X, sy += q.Y;
  const auto ox = static_cast<ClipperLib::cInt>(sx / static_cast<__int128>(n));
  const auto oy = static_cast<ClipperLib::cInt>(sy / static_cast<__int128>(n));
  // The half of the turn a direction lies in: [0, π) or [π, 2π).
  auto half = [](ClipperLib::cInt dx, ClipperLib::cInt dy) { return dy > 0 || (dy == 0 && dx > 0); };
  int sign = 0, changes = 0;
  for (size_t i = 0; i < n; ++i) {
    const ClipperLib::IntPoint& a = p[i];
    const ClipperLib::IntPoint& b = p[i + 1 < n ? i + 1 : 0];
    const ClipperLib::cInt ax = a.X - ox, ay = a.Y - oy, bx = b.X - ox, by = b.Y - oy;
    const __int128 cross = static_cast<__int128>(ax) * by - static_cast<__int128>(ay) * bx;
    const int s = (cross > 0) - (cross < 0);
    if (s == 0 || (sign != 0 && s != sign)) return false;
    sign = s;
    // Each edge turns less than a half turn about the point: every change
    // of half is one pass through 0 or π.
    if (half(ax, ay) != half(bx, by)) ++changes;
  }
  return changes == 2;
}

}  // namespace

bool contour_meets_itself(const ContourF64& contour) {
  ClipperLib::Path path = cb::to_scaled_path(contour);
  path.erase(std::unique(path.begin(), path.end()), path.end());
  while (path.size() > 1 && path.front() == path.back()) path.pop_back();
  if (path.size() < 3 || star_shaped_once(path)) return false;
  // Consecutive edges that run back over each other only show as a shared
  // stretch; any other meeting is a crossing of the one loop.
  bool doubles_back = false;
  return cb::loops_cross({path}, 0, &doubles_back) || doubles_back;
}

std::vector<ContourF64> contours_f64(const std::vector<PolygonF64>& polygons) {
  std::vector<ContourF64> out;
  out.reserve(polygons.size());
  for (const PolygonF64& p : polygons) out.push_back(p.vertices());
  return out;
}

std::vector<ContourInt> contours_int(const std::vector<Polygon>& polygons) {
  std::vector<ContourInt> out;
  out.reserve(polygons.size());
  for (const Polygon& p : polygons) out.push_back(p.vertices());
  return out;
}

std::vector<PolygonF64> run_f64(std::vector<ContourF64> subject, std::vector<ContourF64> clip, BooleanRule rule) {
  if (rule == BooleanRule::SubjectUnion) clip = {};
  ClipperLib::Paths paths;
  paths.reserve(subject.size() + clip.size());
  for (const ContourF64& contour : subject) paths.push_back(cb::to_scaled_path(contour));
  for (const ContourF64& contour : clip) paths.push_back(cb::to_scaled_path(contour));
  size_t subject_count = subject.size();
  subject = {};
  clip = {};
  std::vector<ClipperLib::Path> result = overlay(
      subject_count, paths.size(), [&](size_t k) { return cb::path_box(paths[k]); },
      [&](size_t k) { return paths[k].size(); },
      [&](size_t k, ClipperLib::Path& points) { points.insert(points.end(), paths[k].begin(), paths[k].end()); },
      [&](size_t k) { return axis_parallel(paths[k]); }, rule);
  paths = {};
  std::vector<PolygonF64> out;
  out.reserve(result.size());
  for (const ClipperLib::Path& p : result) out.push_back(PolygonF64::make(cb::from_scaled_path(p)));
  return out;
}

std::vector<PolygonF64> run_f64_rounded(std::vector<ContourF64> subject, std::vector<ContourF64> clip, BooleanRule rule,
                                        bool snap, bool& snapped) {
  cb::RunRounding rounding{snap, false};
  // Put back however the run ends.
  struct Scope {
    cb::RunRounding* before;
    ~Scope() { cb::run_rounding() = before; }
  } scope{std::exchange(cb::run_rounding(), &rounding)};
  std::vector<PolygonF64> out = run_f64(std::move(subject), std::move(clip), rule);
  snapped = rounding.snapped;
  return out;
}

std::vector<Polygon> run_int(std::vector<ContourInt> subject, std::vector<ContourInt> clip, BooleanRule rule) {
  if (rule == BooleanRule::SubjectUnion) clip = {};
  auto contour = [&](size_t k) -> const ContourInt& {
    return k < subject.size() ? subject[k] : clip[k - subject.size()];
  };
  // Each contour is converted when its batch is handed over.
  std::vector<ClipperLib::Path> result = overlay(
      subject.size(), subject.size() + clip.size(), [&](size_t k) { return box_of(contour(k)); },
      [&](size_t k) { return contour(k).size(); },
      [&](size_t k, ClipperLib::Path& points) {
        for (const Vertex& v : contour(k)) points.emplace_back(v.x, v.y);
      },
      [&](size_t k) { return axis_parallel(contour(k).data(), contour(k).size()); }, rule);
  subject = {};
  clip = {};
  return polygons_int(result);
}

namespace {

std::vector<ClipperLib::Path> unite_packed_paths(const ContourInt& points, const std::vector<size_t>& ends) {
  auto begin = [&](size_t k) { return k == 0 ? size_t{0} : ends[k - 1]; };
  return overlay(
      ends.size(), ends.size(),
      [&](size_t k) {
        Box64 b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
        for (size_t i = begin(k); i < ends[k]; ++i) extend(b, points[i]);
        return b;
      },
      [&](size_t k) { return ends[k] - begin(k); },
      [&](size_t k, ClipperLib::Path& out) {
        for (size_t i = begin(k); i < ends[k]; ++i) out.emplace_back(points[i].x, points[i].y);
      },
      [&](size_t k) { return axis_parallel(points.data() + begin(k), ends[k] - begin(k)); }, BooleanRule::SubjectUnion);
}

}  // namespace

std::vector<Polygon> unite_packed_int(const ContourInt& points, const std::vector<size_t>& ends, PolygonMemo* memo) {
  return polygons_int(unite_packed_paths(points, ends), memo);
}

std::vector<ContourInt> unite_packed_rings(const ContourInt& points, const std::vector<size_t>& ends) {
  const std::vector<ClipperLib::Path> result = unite_packed_paths(points, ends);
  std::vector<ContourInt> out;
  out.reserve(result.size());
  for (const ClipperLib::Path& p : result) out.push_back(cb::from_int_path(p));
  return out;
}

Result<std::vector<PolygonF64>, BooleanError> difference_f64(const std::vector<PolygonF64>& subject,
                                                             const std::vector<PolygonF64>& clip) {
  if (subject.empty()) return std::vector<PolygonF64>{};
  if (auto e = validate_f64(subject)) return Err{*e};
  if (clip.empty()) return run_f64(contours_f64(subject), {}, BooleanRule::SubjectUnion);
  if (auto e = validate_f64(clip)) return Err{*e};
  return run_f64(contours_f64(subject), contours_f64(clip), BooleanRule::Difference);
}

Result<std::vector<PolygonF64>, BooleanError> union_f64(const std::vector<PolygonF64>& polygons) {
  if (polygons.empty()) return std::vector<PolygonF64>{};
  if (auto e = validate_f64(polygons)) return Err{*e};
  return run_f64(contours_f64(polygons), {}, BooleanRule::SubjectUnion);
}

Result<std::vector<PolygonF64>, BooleanError> intersection_f64(const std::vector<PolygonF64>& a,
                                                               const std::vector<PolygonF64>& b) {
  if (a.empty() || b.empty()) return std::vector<PolygonF64>{};
  if (auto e = validate_f64(a)) return Err{*e};
  if (auto e = validate_f64(b)) return Err{*e};
  return run_f64(contours_f64(a), contours_f64(b), BooleanRule::Intersection);
}

Result<std::vector<Polygon>, BooleanError> difference(const std::vector<Polygon>& subject,
                                                      const std::vector<Polygon>& clip) {
  if (subject.empty()) return std::vector<Polygon>{};
  if (auto e = validate_int(subject)) return Err{*e};
  if (clip.empty()) return run_int(contours_int(subject), {}, BooleanRule::SubjectUnion);
  if (auto e = validate_int(clip)) return Err{*e};
  return run_int(contours_int(subject), contours_int(clip), BooleanRule::Difference);
}

bool polygons_overlap_f64(const PolygonF64& a, const PolygonF64& b) {
  AABB ba = a.aabb();
  AABB bb = b.aabb();
  if (ba.max.x < bb.min.x || ba.min.x > bb.max.x || ba.max.y < bb.min.y || ba.min.y > bb.max.y) return false;
  return !run_f64({a.vertices()}, {b.vertices()}, BooleanRule::Intersection).empty();
}

}  // namespace vemra
