#include "geo/polygon_f64.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "geo/shape.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

AABB box_of_points(const std::vector<Vector2>& points) {
  if (points.empty()) return AABB::EMPTY;
  constexpr double inf = std::numeric_limits<double>::infinity();
  double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
  // Written as plain comparisons so that a NaN never replaces the running value.
  for (const Vector2& p : points) {
    if (p.x < min_x) min_x = p.x;
    if (p.y < min_y) min_y = p.y;
    if (p.x > max_x) max_x = p.x;
    if (p.y > max_y) max_y = p.y;
  }
  return AABB{{floor_i32(min_x), floor_i32(min_y)}, {ceil_i32(max_x), ceil_i32(max_y)}};
}

}  // namespace

void PolygonF64::copy_box_from(const PolygonF64& other) {
  if (other.aabb_state_.load(std::memory_order_acquire) == kBoxReady) {
    aabb_ = other.aabb_;
    aabb_state_.store(kBoxReady, std::memory_order_release);
  } else {
    aabb_ = AABB::EMPTY;
    aabb_state_.store(kBoxEmpty, std::memory_order_release);
  }
}

PolygonF64::PolygonF64(const PolygonF64& other) : vertices_(other.vertices_), type_(other.type_) {
  copy_box_from(other);
}

PolygonF64& PolygonF64::operator=(const PolygonF64& other) {
  if (this != &other) {
    vertices_ = other.vertices_;
    type_ = other.type_;
    copy_box_from(other);
  }
  return *this;
}

PolygonF64::PolygonF64(PolygonF64&& other) noexcept
    : vertices_(std::move(other.vertices_)), type_(std::move(other.type_)) {
  copy_box_from(other);
  // The moved-from polygon is left empty, and its cache must not describe
  // points it no longer holds.
  other.vertices_.clear();
  other.type_ = PolygonType::unclassified();
  other.aabb_ = AABB::EMPTY;
  other.aabb_state_.store(kBoxEmpty, std::memory_order_release);
}

PolygonF64& PolygonF64::operator=(PolygonF64&& other) noexcept {
  if (this != &other) {
    vertices_ = std::move(other.vertices_);
    type_ = std::move(other.type_);
    copy_box_from(other);
    other.vertices_.clear();
    other.type_ = PolygonType::unclassified();
    other.aabb_ = AABB::EMPTY;
    other.aabb_state_.store(kBoxEmpty, std::memory_order_release);
  }
  return *this;
}

PolygonF64 PolygonF64::make(std::vector<Vector2> points) {
  return with_type(std::move(points), PolygonType::unclassified());
}

PolygonF64 PolygonF64::from_vertex_list(const std::vector<Vertex>& vertices) {
  std::vector<Vector2> points;
  points.reserve(vertices.size());
  for (const Vertex& v : vertices) points.push_back({static_cast<double>(v.x), static_cast<double>(v.y)});
  return make(std::move(points));
}

PolygonF64 PolygonF64::from_rectangle(const Rectangle& r) {
  const double x0 = r.lower_left.x, y0 = r.lower_left.y;
  const double x1 = r.upper_right.x, y1 = r.upper_right.y;
  return with_type({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, PolygonType::convex());
}

PolygonF64 PolygonF64::with_type(std::vector<Vector2> points, PolygonType type) {
  PolygonF64 p;
  p.vertices_ = std::move(points);
  p.type_ = std::move(type);
  return p;
}

AABB PolygonF64::aabb() const {
  if (aabb_state_.load(std::memory_order_acquire) == kBoxReady) return aabb_;
  uint8_t expected = kBoxEmpty;
  if (aabb_state_.compare_exchange_strong(expected, kBoxComputing, std::memory_order_acq_rel)) {
    aabb_ = box_of_points(vertices_);
    aabb_state_.store(kBoxReady, std::memory_order_release);
    aabb_state_.notify_all();
    return aabb_;
  }
  // Another caller is computing the box: wait for its result.
  for (uint8_t s = expected; s != kBoxReady; s = aabb_state_.load(std::memory_order_acquire)) {
    aabb_state_.wait(s, std::memory_order_acquire);
  }
  return aabb_;
}

std::vector<Vertex> PolygonF64::to_vertex_list() const {
  std::vector<Vertex> out;
  out.reserve(vertices_.size());
  for (const Vector2& p : vertices_) out.push_back({round_i32(p.x), round_i32(p.y)});
  return out;
}

namespace {

// Whole numbers up to 2^40 in magnitude: a product of two stays below 2^80,
// so a ring of fewer than 2^46 points sums exactly in 128 bits.
constexpr double kExactLimit = 0x1p40;

// Adding and taking away 1.5 × 2^52 rounds a number this small to a whole
// one; only a whole number comes back unchanged. NaN never does.
bool whole(double v) {
  return std::fabs(v) <= kExactLimit && (v + 0x1.8p52) - 0x1.8p52 == v;
}

// Twice the signed area of a ring of whole coordinates within ±2^40, exactly.
__int128 doubled_area_exact(const std::vector<Vector2>& points) {
  const size_t n = points.size();
  __int128 sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vector2& p = points[i];
    const Vector2& q = points[i + 1 == n ? 0 : i + 1];
    sum += static_cast<__int128>(static_cast<int64_t>(p.x)) * static_cast<int64_t>(q.y) -
           static_cast<__int128>(static_cast<int64_t>(q.x)) * static_cast<int64_t>(p.y);
  }
  return sum;
}

bool all_whole(const std::vector<Vector2>& points) {
  return std::all_of(points.begin(), points.end(), [](const Vector2& p) { return whole(p.x) && whole(p.y); });
}

// Fewer than 3 points enclose nothing; NaN still shows.
double area_of_few(const std::vector<Vector2>& points) {
  for (const Vector2& p : points)
    if (std::isnan(p.x) || std::isnan(p.y)) return NAN;
  return 0.0;
}

// Near the origin the sum over the coordinates themselves is as precise for
// a ring with fractional points as the sum about its first vertex, and it
// keeps the results made there (the legaliser's repairs) as they always were,
// to the last bit.
bool near_origin(const Vector2& p) {
  constexpr double kNear = 0x1p20;  // DBU
  return std::fabs(p.x) < kNear && std::fabs(p.y) < kNear;
}

double shoelace(const std::vector<Vector2>& points) {
  const size_t n = points.size();
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Vector2& p = points[i];
    const Vector2& q = points[(i + 1) % n];
    sum += p.x * q.y - q.x * p.y;
  }
  return 0.5 * sum;
}

// Products of differences from the first vertex are as large as the ring
// rather than as its distance from the origin, whose square would swamp the
// area of a small ring far out.
double area_about_first(const std::vector<Vector2>& points) {
  const Vector2 o = points.front();
  double sum = 0.0;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const Vector2& p = points[i];
    const Vector2& q = points[i + 1];
    sum += (p.x - o.x) * (q.y - o.y) - (q.x - o.x) * (p.y - o.y);
  }
  return 0.5 * sum;
}

}  // namespace

double signed_area(const std::vector<Vector2>& points) {
  const size_t n = points.size();
  if (n < 3) return area_of_few(points);
  // The sum of area_about_first, noting on the way how far the ring reaches
  // from its first vertex.
  const Vector2 o = points.front();
  double px = points[1].x - o.x, py = points[1].y - o.y;
  double reach = std::max(std::fabs(px), std::fabs(py));
  double sum = 0.0;
  for (size_t i = 2; i < n; ++i) {
    const double qx = points[i].x - o.x, qy = points[i].y - o.y;
    reach = std::max(reach, std::max(std::fabs(qx), std::fabs(qy)));
    sum += px * qy - qx * py;
    px = qx;
    py = qy;
  }
  // With whole coordinates and n · reach² found below 2^51 (so truly below
  // 2^52, however that product rounds), every product, term and partial sum
  // is a whole number below 2^53: the sum is already exact. A larger ring of whole coordinates is summed again in
  // 128 bits: stored layouts are whole DBU, and the sign that decides a
  // ring's orientation must be right however large the ring. Other rings
  // keep the sum about the first vertex.
  if (static_cast<double>(n) * reach * reach < 0x1p51) {
    if (near_origin(o) && !all_whole(points)) return shoelace(points);
    return 0.5 * sum;
  }
  if (!all_whole(points)) return near_origin(o) ? shoelace(points) : 0.5 * sum;
  return 0.5 * static_cast<double>(doubled_area_exact(points));
}

double signed_area_plain(const std::vector<Vector2>& points) {
  if (points.size() < 3) return area_of_few(points);
  if (all_whole(points)) return 0.5 * static_cast<double>(doubled_area_exact(points));
  return near_origin(points.front()) ? shoelace(points) : area_about_first(points);
}

std::vector<Vector2> PolygonF64::to_ccw() const {
  const double area = signed_area(vertices_);
  std::vector<Vector2> out = vertices_;
  // A zero or NaN area keeps the given order.
  if (area < 0.0) std::reverse(out.begin(), out.end());
  return out;
}

BoundsF64 float_bounds(const PolygonF64& polygon) {
  BoundsF64 b;
  for (const Vector2& p : polygon.vertices()) {
    b.x0 = std::fmin(b.x0, p.x), b.y0 = std::fmin(b.y0, p.y);
    b.x1 = std::fmax(b.x1, p.x), b.y1 = std::fmax(b.y1, p.y);
  }
  return b;
}

}  // namespace vemra
