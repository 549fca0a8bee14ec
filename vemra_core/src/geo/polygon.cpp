#include "geo/polygon.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "geo/ear_clipping.hpp"
#include "geo/ring.hpp"

namespace vemra {

namespace {

// Four corners with edges alternately horizontal and vertical, optionally
// closed by a repeat of the first: always a (maybe flat) rectangle, so
// convex. Files are mostly such rings, and this spares the exact turn tests.
bool is_axis_rectangle_ring(std::span<const Vertex> v) {
  const size_t n = v.size();
  if (n != 4 && !(n == 5 && v[4] == v[0])) return false;
  return (v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x) ||
         (v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y);
}

// W: int64_t when the polygon's box spans less than 2^31 on both axes, else
// __int128 (see turn_sign).
template <class W>
bool turns_one_way(std::span<const Vertex> v) {
  const size_t n = v.size();
  int last = 0;
  for (size_t k = 0, k1 = 1, k2 = 2; k < n; ++k) {
    const int s = turn_sign<W>(v[k], v[k1], v[k2]);
    k1 = k2;
    k2 = k2 + 1 == n ? 0 : k2 + 1;
    if (s == 0) continue;  // collinear or repeated points say nothing about convexity
    if (last != 0 && s != last) return false;
    last = s;
  }
  return true;
}

bool is_convex_ring(std::span<const Vertex> v, const AABB& box) {
  if (v.size() <= 3 || is_axis_rectangle_ring(v)) return true;
  return differences_fit_31_bits(box) ? turns_one_way<int64_t>(v) : turns_one_way<__int128>(v);
}

}  // namespace

PolygonType PolygonType::convex() {
  return {Kind::Convex, {}};
}
PolygonType PolygonType::unclassified() {
  return {Kind::Unclassified, {}};
}
PolygonType PolygonType::concave(std::vector<Polygon> pieces) {
  return {Kind::Concave, std::move(pieces)};
}

PolygonPieces::PolygonPieces(std::vector<Polygon> pieces) {
  if (!pieces.empty()) list_ = new Shared(std::move(pieces));
}

PolygonPieces PolygonPieces::triangles(std::vector<Vertex> corners) {
  PolygonPieces out;
  if (!corners.empty()) out.list_ = new Shared(std::move(corners));
  return out;
}

PolygonPieces::Shared::Shared(std::vector<Polygon> pieces) : count(pieces.size()), list(std::move(pieces)) {}

PolygonPieces::Shared::Shared(std::vector<Vertex> triangle_corners)
    : state(kToMake), count(triangle_corners.size() / 3), corners(std::move(triangle_corners)) {}

PolygonPieces::Shared::Shared(PolygonPieces made_from, int64_t by_x, int64_t by_y, size_t n)
    : state(kToMake), count(n), from(std::move(made_from)), dx(by_x), dy(by_y) {}

void PolygonPieces::Shared::make() const {
  uint8_t seen = kToMake;
  while (!state.compare_exchange_strong(seen, kMaking, std::memory_order_acquire)) {
    if (seen == kMade) return;
    state.wait(kMaking, std::memory_order_acquire);
    seen = kToMake;
  }
  try {
    // Moved pieces are made from their origin's corners or made pieces,
    // which are there from the start: reading them waits for nothing.
    list = from.list_ ? moved_list(*from.list_, dx, dy) : moved_list(*this, 0, 0);
  } catch (...) {
    // Out of memory: the next reader tries again.
    state.store(kToMake, std::memory_order_release);
    state.notify_all();
    throw;
  }
  state.store(kMade, std::memory_order_release);
  state.notify_all();
}

std::vector<Polygon> PolygonPieces::moved_list(const Shared& origin, int64_t dx, int64_t dy) {
  std::vector<Polygon> out;
  out.reserve(origin.count);
  auto shifted = [&](const Vertex& v) {
    return Vertex{static_cast<int32_t>(v.x + dx), static_cast<int32_t>(v.y + dy)};
  };
  if (!origin.corners.empty()) {
    const std::vector<Vertex>& c = origin.corners;
    for (size_t i = 0; i + 2 < c.size(); i += 3)
      out.emplace_back(Polygon::PieceKey(), shifted(c[i]), shifted(c[i + 1]), shifted(c[i + 2]));
    return out;
  }
  for (const Polygon& t : origin.list) {
    const VertexList& c = t.vertices();
    out.emplace_back(Polygon::PieceKey(), shifted(c[0]), shifted(c[1]), shifted(c[2]));
  }
  return out;
}

PolygonPieces PolygonPieces::moved(Vertex by) const {
  PolygonPieces out;
  if (!list_) return out;
  // Moved pieces move their origin further, so that a polygon moved again
  // and again never makes a chain of others to make first. An origin is
  // made pieces or triangles by their corners, never moved pieces.
  const bool made_here = !list_->from.list_;
  const PolygonPieces& origin = made_here ? *this : list_->from;
  const int64_t dx = (made_here ? 0 : list_->dx) + by.x, dy = (made_here ? 0 : list_->dy) + by.y;
  out.list_ = new Shared(origin, dx, dy, list_->count);
  return out;
}

bool operator==(const PolygonPieces& a, const PolygonPieces& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const PolygonType& a, const PolygonType& b) {
  return a.kind == b.kind && a.pieces == b.pieces;
}

bool operator==(const Polygon& a, const Polygon& b) {
  return a.vertices_ == b.vertices_ && a.type_ == b.type_ && a.aabb_ == b.aabb_;
}

Polygon::Polygon() : aabb_(AABB::EMPTY) {}

Polygon::Polygon(PieceKey, const Vertex& a, const Vertex& b, const Vertex& c)
    : vertices_(std::span<const Vertex>({a, b, c})),
      aabb_{{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y})},
            {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y})}} {}

Polygon Polygon::make(std::vector<Vertex> vertices) {
  return classified(VertexList(std::move(vertices)));
}

Polygon Polygon::make_from(std::span<const Vertex> vertices) {
  return classified(VertexList(vertices));
}

Polygon Polygon::unclassified(std::vector<Vertex> vertices) {
  Polygon p;
  p.vertices_ = VertexList(std::move(vertices));
  p.aabb_ = aabb_of(p.vertices_);
  p.type_ = PolygonType::unclassified();
  return p;
}

Polygon Polygon::classified(VertexList vertices) {
  Polygon p;
  p.aabb_ = aabb_of(vertices);
  if (!is_convex_ring(vertices, p.aabb_)) {
    // The triangles are kept as their corners until something reads them.
    // They are clipped now all the same: a failed clipping says so when the
    // polygon is made.
    struct Corners final : TriangleSink {
      std::vector<Vertex> list;
      void expect(size_t count) override { list.reserve(3 * count); }
      void add(const Vertex& a, const Vertex& b, const Vertex& c) override { list.insert(list.end(), {a, b, c}); }
    } corners;
    clip_ears(vertices, corners);
    p.type_.kind = PolygonType::Kind::Concave;
    p.type_.pieces = PolygonPieces::triangles(std::move(corners.list));
  }
  p.vertices_ = std::move(vertices);
  return p;
}

Polygon Polygon::moved(Vertex by) const {
  const size_t n = vertices_.size();
  Polygon p;
  // A short list goes straight into the list's inline room, without a heap
  // buffer in between.
  if (n <= VertexList::kInline) {
    std::array<Vertex, VertexList::kInline> vs;
    for (size_t i = 0; i < n; ++i) vs[i] = {vertices_[i].x + by.x, vertices_[i].y + by.y};
    p.vertices_ = VertexList(std::span<const Vertex>(vs.data(), n));
  } else {
    std::vector<Vertex> vs(vertices_.begin(), vertices_.end());
    for (Vertex& v : vs) v.x += by.x, v.y += by.y;
    p.vertices_ = VertexList(std::move(vs));
  }
  // The extremes move along: the box is this one's moved, not found again
  // (an empty list keeps the empty box).
  if (n != 0) p.aabb_ = AABB{{aabb_.min.x + by.x, aabb_.min.y + by.y}, {aabb_.max.x + by.x, aabb_.max.y + by.y}};
  p.type_.kind = type_.kind;
  p.type_.pieces = type_.pieces.moved(by);
  return p;
}

std::vector<std::vector<Vertex>> triangulate_polygon(std::span<const Vertex> vertices) {
  struct Lists final : TriangleSink {
    std::vector<std::vector<Vertex>> list;
    void expect(size_t count) override { list.reserve(count); }
    void add(const Vertex& a, const Vertex& b, const Vertex& c) override { list.push_back({a, b, c}); }
  } out;
  clip_ears(vertices, out);
  return std::move(out.list);
}

std::vector<Polygon> polygons_from_vertex_lists(std::vector<std::vector<Vertex>> lists) {
  std::vector<Polygon> out;
  out.reserve(lists.size());
  for (auto& l : lists) out.push_back(Polygon::make(std::move(l)));
  return out;
}

}  // namespace vemra
