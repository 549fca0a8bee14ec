#include "drc/checks/spacing_pieces.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "drc/checks/layer_geometry.hpp"
#include "geo/boolean.hpp"
#include "geo/box_clusters.hpp"
#include "geo/box_tree.hpp"
#include "geo/union_find.hpp"

namespace vemra {

namespace {

// An axis-parallel rectangle of positive area, in doubled coordinates so
// that the half units of odd-width path segments stay whole numbers.
struct Rect2 {
  int64_t x0, y0, x1, y1;
};

// Exactly representable as a whole number of half units within ±2^52.
std::optional<int64_t> doubled(double v) {
  const double d = v * 2.0;
  if (!(std::fabs(d) <= 4503599627370496.0) || d != std::floor(d)) return std::nullopt;
  return static_cast<int64_t>(d);
}

std::optional<Rect2> as_rectangle(const PolygonF64& p) {
  const std::optional<RectangleF64> r = axis_rectangle(p);
  if (!r) return std::nullopt;
  const auto x0 = doubled(r->x0), y0 = doubled(r->y0), x1 = doubled(r->x1), y1 = doubled(r->y1);
  if (!x0 || !y0 || !x1 || !y1) return std::nullopt;
  return Rect2{*x0, *y0, *x1, *y1};
}

// Overlapping, or sharing a piece of edge of positive length; a shared corner
// alone does not join two pieces.
bool joined(const Rect2& a, const Rect2& b) {
  const int64_t ox = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const int64_t oy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return (ox > 0 && oy >= 0) || (ox >= 0 && oy > 0);
}

struct Point2 {
  int64_t x, y;
  friend bool operator<(const Point2& a, const Point2& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }
  friend bool operator==(const Point2&, const Point2&) = default;
};

__int128 cross(const Point2& o, const Point2& a, const Point2& b) {
  return static_cast<__int128>(a.x - o.x) * (b.y - o.y) - static_cast<__int128>(a.y - o.y) * (b.x - o.x);
}

// The polygon of a point set's extreme points in eight directions (−90°,
// −45°, 0°, … 225°, counter-clockwise, repeats dropped). It lies inside the
// set's hull, so no point strictly inside it is a hull vertex: a large group
// such as a mesh is left with little more than its rim to sort.
class ExtremeOctagon {
 public:
  explicit ExtremeOctagon(const Point2& first) { ring_.fill(first); }

  void add(const Point2& p) {
    if (p.y < ring_[0].y) ring_[0] = p;
    if (p.x - p.y > ring_[1].x - ring_[1].y) ring_[1] = p;
    if (p.x > ring_[2].x) ring_[2] = p;
    if (p.x + p.y > ring_[3].x + ring_[3].y) ring_[3] = p;
    if (p.y > ring_[4].y) ring_[4] = p;
    if (p.y - p.x > ring_[5].y - ring_[5].x) ring_[5] = p;
    if (p.x < ring_[6].x) ring_[6] = p;
    if (p.x + p.y < ring_[7].x + ring_[7].y) ring_[7] = p;
  }

  // After the last add. Fewer than three distinct corners hold nothing inside.
  void close() {
    for (size_t k = 0; k < 8; ++k)
      if (!(ring_[k] == ring_[(k + 1) % 8])) corner_[edges_++] = ring_[k];
    corner_[edges_] = corner_[0];
    if (edges_ < 3) edges_ = 0;
  }

  bool strictly_inside(const Point2& p) const {
    if (edges_ == 0) return false;
    for (size_t k = 0; k < edges_; ++k)
      if (cross(corner_[k], corner_[k + 1], p) <= 0) return false;
    return true;
  }

 private:
  std::array<Point2, 8> ring_;
  std::array<Point2, 9> corner_{};  // the distinct corners, the first again at the end
  size_t edges_ = 0;
};

// Counter-clockwise hull without collinear points (monotone chain), back in
// single units.
PolygonF64 hull_of(std::vector<Point2>& pts) {
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  std::vector<Point2> h(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  h.resize(k - 1);
  std::vector<Vector2> out;
  out.reserve(h.size());
  for (const Point2& p : h) out.push_back({static_cast<double>(p.x) * 0.5, static_cast<double>(p.y) * 0.5});
  return PolygonF64::make(std::move(out));
}

// The four corners of a rectangle.
std::array<Point2, 4> corners_of(const Rect2& r) {
  return {Point2{r.x0, r.y0}, Point2{r.x1, r.y0}, Point2{r.x1, r.y1}, Point2{r.x0, r.y1}};
}

// The corners of a lone rectangle as its hull lists them: counter-clockwise
// from the lowest corner, back in single units.
std::array<Vector2, 4> hull_corners(const Rect2& r) {
  const double x0 = static_cast<double>(r.x0) * 0.5, y0 = static_cast<double>(r.y0) * 0.5;
  const double x1 = static_cast<double>(r.x1) * 0.5, y1 = static_cast<double>(r.y1) * 0.5;
  return {Vector2{x0, y0}, Vector2{x1, y0}, Vector2{x1, y1}, Vector2{x0, y1}};
}

// Bit for bit: a −0 coordinate is not taken for the hull's +0.
bool same_bits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The connected pieces of a group of rectangles, each as its hull, in the
// order of their first members. `lone` is the gathered polygon of a group of
// one rectangle, used as it is when it already lists the hull's corners.
void rectangle_pieces(const std::vector<Rect2>& rects, const PolygonF64* lone, SpacingPieces& out) {
  const size_t n = rects.size();
  if (n == 1) {
    const std::array<Vector2, 4> corners = hull_corners(rects[0]);
    const std::vector<Vector2>& v = lone->vertices();
    bool same = true;
    for (size_t k = 0; k < 4 && same; ++k) same = same_bits(v[k].x, corners[k].x) && same_bits(v[k].y, corners[k].y);
    if (!same) lone = &out.made.emplace_back(PolygonF64::make({corners.begin(), corners.end()}));
    out.pieces.push_back(lone);
    return;
  }
  std::vector<Point2> pts;
  // Candidate neighbours by box (in doubled units, saturated: only a superset matters).
  auto sat = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  std::vector<AABB> boxes(n);
  std::vector<uint32_t> members(n);
  // Whether every box is its rectangle, none saturated: the walk then
  // judges a pair by the boxes it has just read, not from the rectangles by
  // number, which a large group holds all over memory.
  bool exact = true;
  for (size_t i = 0; i < n; ++i) {
    const Rect2& r = rects[i];
    boxes[i] = AABB{{sat(r.x0), sat(r.y0)}, {sat(r.x1), sat(r.y1)}};
    exact =
        exact && boxes[i].min.x == r.x0 && boxes[i].min.y == r.y0 && boxes[i].max.x == r.x1 && boxes[i].max.y == r.y1;
    members[i] = static_cast<uint32_t>(i);
  }
  UnionFind groups(n);
  auto rect_of = [](const AABB& b) { return Rect2{b.min.x, b.min.y, b.max.x, b.max.y}; };
  BoxTree(boxes, members)
      .for_each_touching_pair_with_boxes([&](uint32_t a, uint32_t b, const AABB& box_a, const AABB& box_b) {
        if (exact ? joined(rect_of(box_a), rect_of(box_b)) : joined(rects[a], rects[b])) groups.unite(a, b);
      });
  for (uint32_t i = 0; i < n; ++i) members[i] = groups.find(i);
  const ClusterLists pieces = cluster_lists(members, static_cast<uint32_t>(n));
  for (size_t p = 0; p < pieces.count(); ++p) {
    const uint32_t* first = pieces.first(p);
    const size_t size = pieces.size(p);
    ExtremeOctagon octagon(corners_of(rects[first[0]])[0]);
    if (size > 4) {
      for (size_t m = 0; m < size; ++m)
        for (const Point2& c : corners_of(rects[first[m]])) octagon.add(c);
      octagon.close();
    }
    pts.clear();
    for (size_t m = 0; m < size; ++m)
      for (const Point2& c : corners_of(rects[first[m]]))
        if (!octagon.strictly_inside(c)) pts.push_back(c);
    out.pieces.push_back(&out.made.emplace_back(hull_of(pts)));
  }
}

}  // namespace

std::vector<PolygonF64> spacing_pieces(const std::vector<PolygonF64>& polygons) {
  const size_t n = polygons.size();
  std::vector<Box64> boxes(n);
  for (size_t i = 0; i < n; ++i) {
    const AABB b = polygons[i].aabb();
    boxes[i] = Box64{b.min.x, b.min.y, b.max.x, b.max.y};
  }
  // Groups whose boxes touch cannot share a piece with another group.
  const BoxClusters clusters = cluster_boxes(boxes);
  const ClusterLists lists = cluster_lists(clusters.cluster_of, clusters.count);
  std::deque<std::vector<Rings>> regions;
  const SpacingPieces refs = spacing_piece_refs(polygons, lists, [&](size_t group) -> const std::vector<Rings>& {
    std::vector<ContourF64> contours;
    const size_t count = lists.size(group);
    for (size_t m = 0; m < count; ++m) append_covering(polygons[lists.first(group)[m]].vertices(), count > 1, contours);
    return regions.emplace_back(regions_of(run_f64(std::move(contours), {}, BooleanRule::SubjectUnion)));
  });
  std::vector<PolygonF64> out;
  out.reserve(refs.pieces.size());
  for (const PolygonF64* piece : refs.pieces) out.push_back(*piece);
  return out;
}

SpacingPieces spacing_piece_refs(const std::vector<PolygonF64>& polygons, const ClusterLists& lists,
                                 const GroupRegions& regions) {
  SpacingPieces out;
  out.pieces.reserve(lists.count());
  std::vector<Rect2> rects;
  for (size_t c = 0; c < lists.count(); ++c) {
    const uint32_t* members = lists.first(c);
    const size_t size = lists.size(c);
    rects.clear();
    for (size_t m = 0; m < size; ++m) {
      const std::optional<Rect2> r = as_rectangle(polygons[members[m]]);
      if (!r) break;
      rects.push_back(*r);
    }
    if (rects.size() == size) {
      rectangle_pieces(rects, &polygons[members[0]], out);
      continue;
    }
    for (const Rings& region : regions(c))
      if (signed_area(region.front().vertices()) > 0.0) out.pieces.push_back(&region.front());
  }
  return out;
}

}  // namespace vemra
