#include "geo/containment.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "util/numeric.hpp"

namespace vemra {

namespace {

// Rings with fewer edges are scanned whole.
constexpr size_t kIndexFrom = 64;

double cross(Vector2 u, Vector2 w) {
  return u.x * w.y - u.y * w.x;
}
double dot(Vector2 u, Vector2 w) {
  return u.x * w.x + u.y * w.y;
}
Vector2 sub(Vector2 a, Vector2 b) {
  return {a.x - b.x, a.y - b.y};
}

// The winding number of the point over any edge source, counting the edges
// that cross its line on its left; none when the point lies within the band
// of an edge. edge(k) gives start, end, delta and its Manhattan length.
// Weights in half steps make a line through a vertex count once where the
// boundary crosses it and not at all where it touches.
template <class EdgeAt>
std::optional<long long> winding_sum(size_t count, EdgeAt edge, double x, double y, double tol) {
  long long winding = 0;
  for (size_t k = 0; k < count; ++k) {
    auto [a, b, e, manhattan] = edge(k);
    Vector2 da{a.x - x, a.y - y};
    Vector2 db{b.x - x, b.y - y};
    if (std::fabs(da.y) <= tol && std::fabs(db.y) <= tol) {
      if (std::fmin(da.x, db.x) - tol <= 0.0 && std::fmax(da.x, db.x) + tol >= 0.0) return std::nullopt;
      continue;
    }
    double side = da.y * db.y;
    if (side > 0.0) continue;
    double c = da.y * e.x - da.x * e.y;
    if (std::fabs(c) <= tol * tol + tol * manhattan) return std::nullopt;
    long long weight = side < 0.0 ? 2 : 1;
    if (e.y > 0.0 && c > 0.0) {
      winding += weight;
    } else if (e.y <= 0.0 && c < 0.0) {
      winding -= weight;
    }
  }
  return winding;
}

// Inside when within the band of an edge or wound round.
template <class EdgeAt>
bool winding_test(size_t count, EdgeAt edge, double x, double y, double tol) {
  if (count == 0) return false;
  std::optional<long long> winding = winding_sum(count, edge, x, y, tol);
  return !winding || *winding != 0;
}

struct RingEdge {
  Vector2 a, b, e;
  double manhattan;
};

bool ring_winding(const std::vector<Vector2>& v, double x, double y, double tol) {
  size_t n = v.size();
  return winding_test(
      n,
      [&](size_t k) {
        Vector2 a = v[k], b = v[(k + 1) % n];
        Vector2 e = sub(b, a);
        return RingEdge{a, b, e, std::fabs(e.x) + std::fabs(e.y)};
      },
      x, y, tol);
}

bool edges_winding(const std::vector<PreparedEdge>& edges, double x, double y, double tol) {
  return winding_test(
      edges.size(),
      [&](size_t k) {
        const PreparedEdge& pe = edges[k];
        return RingEdge{pe.start, pe.end, pe.delta, pe.manhattan_length};
      },
      x, y, tol);
}

// Turn of the ring at vertex k, measured against the nearest neighbours that
// differ from it, so that a repeated corner still counts as a corner: 0 only
// inside a straight run (or for a ring of one repeated point).
double turn_at(const std::vector<Vector2>& v, size_t k) {
  size_t n = v.size();
  Vector2 cur = v[k];
  size_t p = (k + n - 1) % n, q = (k + 1) % n;
  for (size_t steps = 0; steps < n && v[p] == cur; ++steps) p = (p + n - 1) % n;
  for (size_t steps = 0; steps < n && v[q] == cur; ++steps) q = (q + 1) % n;
  return cross(sub(cur, v[p]), sub(v[q], cur));
}

// Inside or on the segment from o along e, for a point q (relative to o) on
// the segment's line within the band.
bool on_segment(Vector2 e, Vector2 q, double tol) {
  double along = dot(e, q);
  return -tol <= along && along <= dot(e, e) + tol;
}

// The fan test: the wedge holding the point is found by bisection over the
// fan from the apex, then its outer edge decides.
bool fan_test(const std::vector<Vector2>& v, const ConvexFan& fan, double x, double y, double tol) {
  size_t n = v.size();
  auto at = [&](size_t i) { return v[(fan.origin + i) % n]; };
  double s = fan.sign;
  Vector2 o = at(0);
  Vector2 q{x - o.x, y - o.y};
  double tol2 = tol * tol;

  Vector2 e = sub(at(fan.first), o);
  double c = s * cross(e, q);
  if (c * c <= tol2 * dot(e, e)) return on_segment(e, q, tol);
  if (c < 0.0) return false;

  e = sub(at(fan.last), o);
  c = s * cross(e, q);
  if (c * c <= tol2 * dot(e, e)) return on_segment(e, q, tol);
  if (c > 0.0) return false;

  size_t lo = fan.first, hi = fan.last;
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (s * cross(sub(at(mid), o), q) > 0.0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  Vector2 a = at(lo);
  e = sub(at(hi), a);
  Vector2 r{x - a.x, y - a.y};
  c = s * cross(e, r);
  if (c * c <= tol2 * dot(e, e)) return on_segment(e, r, tol);
  return c >= 0.0;
}

bool convex_test(const std::vector<Vector2>& v, const ConvexFan& fan, double x, double y, double tol) {
  if (v.size() < 3) return false;
  if (v.size() == 3 || !fan.usable) return ring_winding(v, x, y, tol);
  return fan_test(v, fan, x, y, tol);
}

bool edges_cross(const std::vector<Vector2>& outer, const std::vector<Vector2>& inner) {
  size_t n = outer.size();
  for (size_t i = 0; i < n; ++i) {
    Vector2 a = outer[i], b = outer[(i + 1) % n];
    if (edge_crosses_ring({a, b, sub(b, a), 0.0}, inner)) return true;
  }
  return false;
}

}  // namespace

ConvexFan ConvexFan::of(const std::vector<Vector2>& v) {
  ConvexFan fan;
  size_t n = v.size();
  if (n < 3) return fan;
  const double area = signed_area(v);
  // The orientation comes from the area: the first three vertices may be collinear.
  fan.sign = area >= 0.0 ? 1.0 : -1.0;
  if (area == 0.0) return fan;

  // The apex must be a real corner: from a vertex in the middle of a straight
  // edge, boundary points behind it would look like points beyond the fan.
  size_t origin = n;
  for (size_t k = 0; k < n; ++k) {
    if (turn_at(v, k) != 0.0) {
      origin = k;
      break;
    }
  }
  if (origin == n) return fan;
  fan.origin = origin;
  // Copies of the apex and vertices inside a straight edge from it are
  // passed over: the first and closing fan edges must be real edges.
  auto skip = [&](size_t i) {
    size_t k = (origin + i) % n;
    return v[k] == v[origin] || turn_at(v, k) == 0.0;
  };
  size_t first = 1;
  while (first < n - 1 && skip(first)) ++first;
  size_t last = n - 1;
  while (last > first && skip(last)) --last;
  if (last <= first) return fan;
  fan.first = first;
  fan.last = last;
  fan.usable = true;
  return fan;
}

bool listed_edges_wind(const std::vector<PreparedEdge>& edges, const std::vector<uint32_t>& listed, double x, double y,
                       double tolerance) {
  return winding_test(
      listed.size(),
      [&](size_t k) {
        const PreparedEdge& pe = edges[listed[k]];
        return RingEdge{pe.start, pe.end, pe.delta, pe.manhattan_length};
      },
      x, y, tolerance);
}

bool edge_crosses_ring(const PreparedEdge& edge, const std::vector<Vector2>& ring) {
  size_t m = ring.size();
  Vector2 a = edge.start;
  Vector2 d = edge.delta;
  for (size_t j = 0; j < m; ++j) {
    Vector2 c = ring[j];
    Vector2 f = sub(ring[(j + 1) % m], c);
    double denom = cross(d, f);
    if (std::fabs(denom) < 1e-10) continue;
    Vector2 ca = sub(c, a);
    double t = cross(ca, f) / denom;
    double u = cross(ca, d) / denom;
    if (t > 1e-9 && t < 0.999999999 && u > 1e-9 && u < 0.999999999) return true;
  }
  return false;
}

Vector2 vertex_average(const std::vector<Vector2>& points) {
  double sx = 0.0, sy = 0.0;
  for (const Vector2& p : points) {
    sx += p.x;
    sy += p.y;
  }
  double n = static_cast<double>(points.size());
  return {sx / n, sy / n};
}

bool point_in_polygon(const std::vector<Vector2>& vertices, double x, double y, double tolerance) {
  return ring_winding(vertices, x, y, tolerance);
}

bool point_in_convex_polygon(const std::vector<Vector2>& vertices, double x, double y, double tolerance) {
  if (vertices.size() < 3) return false;
  if (vertices.size() == 3) return ring_winding(vertices, x, y, tolerance);
  return convex_test(vertices, ConvexFan::of(vertices), x, y, tolerance);
}

bool counts_as_convex(const PolygonF64& polygon) {
  const PolygonType& type = polygon.polygon_type();
  if (type.is_convex()) return true;
  if (type.is_concave()) return false;
  const std::vector<Vector2>& v = polygon.vertices();
  size_t n = v.size();
  if (n < 4) return true;
  bool positive = false, negative = false;
  for (size_t k = 0; k < n; ++k) {
    Vector2 a = v[k], b = v[(k + 1) % n], c = v[(k + 2) % n];
    double t = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (t > 0.0) positive = true;
    if (t < 0.0) negative = true;
    if (positive && negative) return false;
  }
  return true;
}

PreparedPolygon::PreparedPolygon(const PolygonF64& polygon)
    : vertices_(polygon.vertices()), is_convex_(counts_as_convex(polygon)) {
  size_t n = vertices_.size();
  edges_.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    Vector2 a = vertices_[k], b = vertices_[(k + 1) % n];
    Vector2 d = sub(b, a);
    edges_.push_back({a, b, d, std::fabs(d.x) + std::fabs(d.y)});
  }
  if (is_convex_) fan_ = ConvexFan::of(vertices_);
}

bool PreparedPolygon::contains(double x, double y, double tolerance) const {
  if (is_convex_) return convex_test(vertices_, fan_, x, y, tolerance);
  return edges_winding(edges_, x, y, tolerance);
}

namespace {

// Walls are at least this high (DBU), and the sums over them serve
// tolerances below a quarter of it: a wall's weight then follows from its
// heights alone, and a wall farther than kBeside tolerances from the point
// is never within its band.
constexpr double kWallHeight = 1.0;
constexpr double kBeside = 8.0;
// Heights this close to zero, and products of their differences, could
// underflow: the sums would no longer match the test's side products.
constexpr double kTiny = 1e-280;

bool finite_edge(const PreparedEdge& e) {
  return std::isfinite(e.start.x) && std::isfinite(e.start.y) && std::isfinite(e.end.x) && std::isfinite(e.end.y);
}

bool summable_height(double y) {
  return y == 0.0 || std::fabs(y) >= kTiny;
}

bool is_wall(const PreparedEdge& e) {
  return finite_edge(e) && e.start.x == e.end.x && std::fabs(e.delta.y) >= kWallHeight && summable_height(e.start.y) &&
         summable_height(e.end.y);
}

AABB edge_box(const PreparedEdge& e) {
  return {
      {saturate_i32(std::floor(std::fmin(e.start.x, e.end.x))),
       saturate_i32(std::floor(std::fmin(e.start.y, e.end.y)))},
      {saturate_i32(std::ceil(std::fmax(e.start.x, e.end.x))), saturate_i32(std::ceil(std::fmax(e.start.y, e.end.y)))}};
}

size_t height_index(const std::vector<double>& heights, double y) {
  return static_cast<size_t>(std::lower_bound(heights.begin(), heights.end(), y) - heights.begin());
}

// Calls at(node) for the nodes of the iterative segment tree with `leaves`
// leaves that together cover leaves lo .. hi.
template <class At>
void cover_range(size_t leaves, size_t lo, size_t hi, At at) {
  for (size_t l = lo + leaves, r = hi + leaves + 1; l < r; l >>= 1, r >>= 1) {
    if (l & 1) at(l++);
    if (r & 1) at(--r);
  }
}

// Lists filled in x order from counts per list: the lists come out sorted,
// with running sums of the directions.
struct ListFill {
  std::vector<uint32_t> first;
  std::vector<uint32_t> next;

  explicit ListFill(std::vector<uint32_t> counts) : first(counts.size() + 1, 0) {
    for (size_t k = 0; k < counts.size(); ++k) first[k + 1] = first[k] + counts[k];
    next.assign(first.begin(), first.end() - 1);
  }
  void add(size_t list, uint32_t x, int32_t direction, std::vector<uint32_t>& xs, std::vector<int32_t>& run) {
    const uint32_t e = next[list]++;
    xs[e] = x;
    run[e] = (e == first[list] ? 0 : run[e - 1]) + direction;
  }
};

// The direction sum of the entries first .. end - 1 (ascending x rank) below rank x.
long long sum_left_of(const std::vector<uint32_t>& xs, const std::vector<int32_t>& run, uint32_t first, uint32_t end,
                      uint32_t x) {
  const auto begin = xs.begin() + first;
  const auto lo = std::lower_bound(begin, xs.begin() + end, x);
  return lo == begin ? 0 : run[static_cast<size_t>(lo - xs.begin()) - 1];
}

constexpr size_t kWallReadsPerEdge = 4;

}  // namespace

PreparedRings::PreparedRings(const std::vector<PolygonF64>& rings, bool indexed) {
  for (const PolygonF64& ring : rings) {
    const std::vector<Vector2>& v = ring.vertices();
    size_t n = v.size();
    for (size_t k = 0; k < n; ++k) {
      Vector2 a = v[k], b = v[(k + 1) % n];
      Vector2 d = sub(b, a);
      edges_.push_back({a, b, d, std::fabs(d.x) + std::fabs(d.y)});
    }
  }
  if (!indexed || edges_.size() < kIndexFrom || edges_.size() > UINT32_MAX / 2) return;
  indexed_ = true;
  // A test reads the edges level with the point. Where a vertical line
  // crosses far fewer edges than a horizontal one (a comb of slanted
  // teeth), the rings are held mirrored about the diagonal and tested
  // there: mirroring turns every winding around, and non-zero stays
  // non-zero.
  const double inf = std::numeric_limits<double>::infinity();
  double sum_dx = 0.0, sum_dy = 0.0, x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  for (const PreparedEdge& e : edges_) {
    sum_dx += std::fabs(e.delta.x), sum_dy += std::fabs(e.delta.y);
    x0 = std::fmin(x0, e.start.x), x1 = std::fmax(x1, e.start.x);
    y0 = std::fmin(y0, e.start.y), y1 = std::fmax(y1, e.start.y);
  }
  mirrored_ = 4.0 * sum_dx * (y1 - y0) < sum_dy * (x1 - x0);
  if (mirrored_)
    for (PreparedEdge& e : edges_) {
      std::swap(e.start.x, e.start.y), std::swap(e.end.x, e.end.y), std::swap(e.delta.x, e.delta.y);
    }
  std::vector<AABB> boxes;
  boxes.reserve(edges_.size());
  for (const PreparedEdge& e : edges_) boxes.push_back(edge_box(e));
  std::vector<uint32_t> flats, others;
  for (uint32_t k = 0; k < edges_.size(); ++k) {
    const PreparedEdge& e = edges_[k];
    if (is_wall(e)) {
      wall_edges_.push_back(k);
    } else if (finite_edge(e) && e.start.y == e.end.y) {
      flats.push_back(k);
    } else {
      others.push_back(k);
    }
  }
  if (!wall_edges_.empty()) walls_tree_.emplace(boxes, wall_edges_);
  if (!flats.empty()) flats_.emplace(boxes, flats);
  if (!others.empty()) others_.emplace(boxes, others);
}

void PreparedRings::index_walls() const {
  WallIndex& w = walls_.emplace();
  // In x order, so that every list fills in order.
  std::vector<uint32_t> walls = wall_edges_;
  std::stable_sort(walls.begin(), walls.end(),
                   [&](uint32_t p, uint32_t q) { return edges_[p].start.x < edges_[q].start.x; });
  for (uint32_t k : walls) {
    w.heights.push_back(edges_[k].start.y);
    w.heights.push_back(edges_[k].end.y);
  }
  std::sort(w.heights.begin(), w.heights.end());
  w.heights.erase(std::unique(w.heights.begin(), w.heights.end()), w.heights.end());
  for (uint32_t k : walls)
    if (w.xs.empty() || w.xs.back() != edges_[k].start.x) w.xs.push_back(edges_[k].start.x);
  // Leaf 2i + 1 is heights[i], leaf 2i the gap below it, leaf 2m the gap
  // above them all.
  w.leaves = std::bit_ceil(2 * w.heights.size() + 1);
  auto ends = [&](uint32_t k) {
    const PreparedEdge& e = edges_[k];
    return std::pair{height_index(w.heights, std::fmin(e.start.y, e.end.y)),
                     height_index(w.heights, std::fmax(e.start.y, e.end.y))};
  };
  auto direction = [&](uint32_t k) { return edges_[k].delta.y > 0.0 ? 1 : -1; };
  std::vector<uint32_t> count(2 * w.leaves, 0), end_count(w.heights.size(), 0);
  for (uint32_t k : walls) {
    const auto [i, j] = ends(k);
    cover_range(w.leaves, 2 * i + 1, 2 * j + 1, [&](size_t node) { ++count[node]; });
    ++end_count[i], ++end_count[j];
  }
  ListFill nodes(std::move(count)), at_end(std::move(end_count));
  w.x.resize(nodes.first.back());
  w.run.resize(nodes.first.back());
  w.end_x.resize(at_end.first.back());
  w.end_run.resize(at_end.first.back());
  for (uint32_t k : walls) {
    const auto [i, j] = ends(k);
    const auto x = static_cast<uint32_t>(std::lower_bound(w.xs.begin(), w.xs.end(), edges_[k].start.x) - w.xs.begin());
    cover_range(w.leaves, 2 * i + 1, 2 * j + 1, [&](size_t node) { nodes.add(node, x, direction(k), w.x, w.run); });
    at_end.add(i, x, direction(k), w.end_x, w.end_run);
    at_end.add(j, x, direction(k), w.end_x, w.end_run);
  }
  w.first = std::move(nodes.first);
  w.end_first = std::move(at_end.first);
}

long long PreparedRings::wall_winding(double x, double y, double beside) const {
  const WallIndex& w = *walls_;
  const double left = x - beside, right = x + beside;
  const size_t i = height_index(w.heights, y);
  const bool at_end = i < w.heights.size() && w.heights[i] == y;
  const auto rank = static_cast<uint32_t>(std::lower_bound(w.xs.begin(), w.xs.end(), left) - w.xs.begin());
  long long twice = 0;
  for (size_t node = w.leaves + (at_end ? 2 * i + 1 : 2 * i); node >= 1; node >>= 1)
    twice += sum_left_of(w.x, w.run, w.first[node], w.first[node + 1], rank);
  long long winding = 2 * twice;
  if (at_end) winding -= sum_left_of(w.end_x, w.end_run, w.end_first[i], w.end_first[i + 1], rank);
  // Walls beside the point are tested one by one: any within reach of
  // x, and any other that the box finds does no harm.
  const AABB near{{saturate_i32(std::floor(left) - 1.0), saturate_i32(std::floor(y) - 1.0)},
                  {saturate_i32(std::ceil(right) + 1.0), saturate_i32(std::ceil(y) + 1.0)}};
  walls_tree_->for_each_touching(near, [&](uint32_t k) {
    const double wx = edges_[k].start.x;
    if (wx >= left && wx <= right) level_.push_back(edges_[k]);
  });
  return winding;
}

bool PreparedRings::contains(double x, double y, double tolerance) const {
  if (mirrored_) std::swap(x, y);
  if (!indexed_ || !std::isfinite(y) || !std::isfinite(tolerance)) return edges_winding(edges_, x, y, tolerance);
  level_.clear();
  auto take = [&](uint32_t k) { level_.push_back(edges_[k]); };
  // An edge whose y range, widened by the tolerance, misses y neither
  // crosses the point's line nor passes within the band.
  const AABB band{{INT32_MIN, saturate_i32(std::floor(y - tolerance))},
                  {INT32_MAX, saturate_i32(std::ceil(y + tolerance))}};
  if (others_) others_->for_each_touching(band, take);
  // The sums over walls are exact only for a finite point, a tolerance well
  // below the walls' height, and heights clear of underflow; a horizontal
  // edge then counts only where the point lies within its band.
  const bool summable = std::isfinite(x) && summable_height(y) && tolerance >= 1e-100 && tolerance < 0.25 * kWallHeight;
  if (flats_) {
    if (summable) {
      flats_->for_each_touching(
          AABB{{saturate_i32(std::floor(x - tolerance) - 1.0), saturate_i32(std::floor(y - tolerance) - 1.0)},
               {saturate_i32(std::ceil(x + tolerance) + 1.0), saturate_i32(std::ceil(y + tolerance) + 1.0)}},
          take);
    } else {
      flats_->for_each_touching(band, take);
    }
  }
  long long winding = 0;
  if (walls_tree_) {
    if (summable && !walls_ && walls_read_ > kWallReadsPerEdge * edges_.size()) index_walls();
    if (summable && walls_) {
      winding = wall_winding(x, y, kBeside * tolerance);
    } else {
      const size_t before = level_.size();
      walls_tree_->for_each_touching(band, take);
      walls_read_ += level_.size() - before;
    }
  }
  if (level_.empty()) return winding != 0;
  std::optional<long long> scanned = winding_sum(
      level_.size(),
      [&](size_t k) {
        const PreparedEdge& pe = level_[k];
        return RingEdge{pe.start, pe.end, pe.delta, pe.manhattan_length};
      },
      x, y, tolerance);
  return !scanned || *scanned + winding != 0;
}

bool polygon_covers(const PolygonF64& outer, const PolygonF64& inner) {
  const std::vector<Vector2>& ov = outer.vertices();
  const std::vector<Vector2>& iv = inner.vertices();
  // The vertex average of no points is undefined, so nothing empty is covered.
  if (iv.empty()) return false;
  bool convex = counts_as_convex(outer);
  ConvexFan fan = convex ? ConvexFan::of(ov) : ConvexFan{};
  auto inside = [&](Vector2 p) {
    return convex ? convex_test(ov, fan, p.x, p.y, cover_tolerance) : ring_winding(ov, p.x, p.y, cover_tolerance);
  };
  for (const Vector2& p : iv)
    if (!inside(p)) return false;
  if (!ov.empty() && edges_cross(ov, iv)) return false;
  return inside(vertex_average(iv));
}

bool polygon_covers_prepared_slice(const PreparedPolygon& outer, const std::vector<Vector2>& points) {
  for (const Vector2& p : points)
    if (!outer.contains(p.x, p.y, cover_tolerance)) return false;
  if (outer.is_convex()) return true;
  if (points.empty()) return false;
  if (!outer.vertices().empty() && edges_cross(outer.vertices(), points)) return false;
  Vector2 mid = vertex_average(points);
  return outer.contains(mid.x, mid.y, cover_tolerance);
}

}  // namespace vemra
