#include "geo/boolean.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>

#include "geo/box_clusters.hpp"
#include "geo/clipper_bridge.hpp"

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

// One overlay run of the library. Its strictly-simple option stays off:
// flatten() cuts self-touching contours apart, more completely and at a
// fraction of its cost.
void execute(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip, BooleanRule rule,
             std::vector<ClipperLib::Path>& out) {
  ClipperLib::PolyTree tree;
  try {
    ClipperLib::Clipper clipper;
    // AddPath refuses contours of fewer than 3 distinct points; they have no area.
    for (const ClipperLib::Path& p : subject) clipper.AddPath(p, ClipperLib::ptSubject, true);
    for (const ClipperLib::Path& p : clip) clipper.AddPath(p, ClipperLib::ptClip, true);
    clipper.Execute(clip_type(rule), tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  } catch (const ClipperLib::clipperException& e) {
    cb::library_failed(e.what());
  }
  for (ClipperLib::Path& p : cb::flatten(tree)) out.push_back(std::move(p));
}

Box64 box_of(const ClipperLib::Path& p) {
  Box64 b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const ClipperLib::IntPoint& q : p) {
    b.x0 = std::min<int64_t>(b.x0, q.X), b.y0 = std::min<int64_t>(b.y0, q.Y);
    b.x1 = std::max<int64_t>(b.x1, q.X), b.y1 = std::max<int64_t>(b.y1, q.Y);
  }
  return b;
}

// The overlay, run separately on groups of contours whose boxes touch. The
// library's sweep slows down with the number of edges crossing its scan line,
// so one run over a million scattered boxes takes minutes where runs over
// small, spatially compact batches take seconds. Groups that do not touch
// cannot influence each other's result under any of the rules.
std::vector<ClipperLib::Path> overlay(ClipperLib::Paths subject, ClipperLib::Paths clip, BooleanRule rule) {
  std::vector<ClipperLib::Path> out;
  if (rule == BooleanRule::SubjectUnion) clip.clear();
  size_t total = subject.size() + clip.size();
  constexpr size_t kBatch = 512;
  if (total <= kBatch) {
    execute(subject, clip, rule, out);
    return out;
  }

  std::vector<Box64> boxes;
  boxes.reserve(total);
  for (const ClipperLib::Path& p : subject) boxes.push_back(box_of(p));
  for (const ClipperLib::Path& p : clip) boxes.push_back(box_of(p));
  BoxClusters clusters = cluster_boxes(boxes);

  // Contours by cluster, clusters ordered by their left edge so that each
  // batch covers a narrow strip.
  std::vector<uint32_t> order(total);
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::vector<int64_t> cluster_left(clusters.count, INT64_MAX);
  for (uint32_t i = 0; i < total; ++i)
    cluster_left[clusters.cluster_of[i]] = std::min(cluster_left[clusters.cluster_of[i]], boxes[i].x0);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    uint32_t ca = clusters.cluster_of[a], cb2 = clusters.cluster_of[b];
    if (cluster_left[ca] != cluster_left[cb2]) return cluster_left[ca] < cluster_left[cb2];
    if (ca != cb2) return ca < cb2;
    return a < b;
  });

  ClipperLib::Paths batch_subject, batch_clip;
  auto flush = [&] {
    // Without subject contours no rule yields anything.
    if (!batch_subject.empty()) execute(batch_subject, batch_clip, rule, out);
    batch_subject.clear();
    batch_clip.clear();
  };
  for (size_t k = 0; k < total; ++k) {
    uint32_t i = order[k];
    if (i < subject.size()) {
      batch_subject.push_back(std::move(subject[i]));
    } else {
      batch_clip.push_back(std::move(clip[i - subject.size()]));
    }
    bool cluster_ends = k + 1 == total || clusters.cluster_of[order[k + 1]] != clusters.cluster_of[i];
    if (cluster_ends && batch_subject.size() + batch_clip.size() >= kBatch) flush();
  }
  flush();
  return out;
}

std::optional<BooleanError> validate_f64(const std::vector<PolygonF64>& polygons) {
  for (size_t i = 0; i < polygons.size(); ++i) {
    const auto& vs = polygons[i].vertices();
    if (vs.size() < 3) return BooleanError::degenerate_polygon(i, vs.size());
    for (const Vector2& v : vs)
      if (!std::isfinite(v.x) || !std::isfinite(v.y)) return BooleanError::invalid_float(i);
  }
  return std::nullopt;
}

std::optional<BooleanError> validate_int(const std::vector<Polygon>& polygons) {
  for (size_t i = 0; i < polygons.size(); ++i)
    if (polygons[i].vertices().size() < 3) return BooleanError::degenerate_polygon(i, polygons[i].vertices().size());
  return std::nullopt;
}

}  // namespace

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
  ClipperLib::Paths s, c;
  s.reserve(subject.size());
  for (const ContourF64& contour : subject) s.push_back(cb::to_scaled_path(contour));
  subject = {};
  if (rule != BooleanRule::SubjectUnion) {
    c.reserve(clip.size());
    for (const ContourF64& contour : clip) c.push_back(cb::to_scaled_path(contour));
  }
  clip = {};
  std::vector<PolygonF64> out;
  for (const ClipperLib::Path& p : overlay(std::move(s), std::move(c), rule))
    out.push_back(PolygonF64::make(cb::from_scaled_path(p)));
  return out;
}

std::vector<Polygon> run_int(std::vector<ContourInt> subject, std::vector<ContourInt> clip, BooleanRule rule) {
  ClipperLib::Paths s, c;
  s.reserve(subject.size());
  for (const ContourInt& contour : subject) s.push_back(cb::to_int_path(contour));
  subject = {};
  if (rule != BooleanRule::SubjectUnion) {
    c.reserve(clip.size());
    for (const ContourInt& contour : clip) c.push_back(cb::to_int_path(contour));
  }
  clip = {};
  std::vector<Polygon> out;
  for (const ClipperLib::Path& p : overlay(std::move(s), std::move(c), rule))
    out.push_back(Polygon::make(cb::from_int_path(p)));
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
