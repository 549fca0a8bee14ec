#include "geo/polygon_memo.hpp"

#include <utility>

namespace vemra {

namespace {

// Of the length and the steps from each point to the next: the same for a
// list and every copy of it moved. Steps are taken modulo 2^32, which keeps
// them the same under any move and cannot overflow.
uint64_t shape_hash(std::span<const Vertex> v) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ v.size();
  for (size_t i = 1; i < v.size(); ++i) {
    const uint32_t dx = static_cast<uint32_t>(v[i].x) - static_cast<uint32_t>(v[i - 1].x);
    const uint32_t dy = static_cast<uint32_t>(v[i].y) - static_cast<uint32_t>(v[i - 1].y);
    const uint64_t step = (uint64_t{dx} << 32) | dy;
    h = (h ^ step) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  return h;
}

// The offset from w to v when v is w moved by one that fits in 32 bits.
bool offset_to(std::span<const Vertex> v, const VertexList& w, Vertex& by) {
  if (w.size() != v.size()) return false;
  const int64_t dx = int64_t{v[0].x} - w[0].x, dy = int64_t{v[0].y} - w[0].y;
  if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) return false;
  for (size_t i = 1; i < v.size(); ++i)
    if (int64_t{v[i].x} - w[i].x != dx || int64_t{v[i].y} - w[i].y != dy) return false;
  by = {static_cast<int32_t>(dx), static_cast<int32_t>(dy)};
  return true;
}

// Convex lists and those of 3 points are made cheaply: not worth a lookup.
constexpr size_t kFewest = 4;

}  // namespace

std::optional<Polygon> PolygonMemo::moved_copy(std::span<const Vertex> vertices, uint64_t hash) const {
  auto [from, to] = made_.equal_range(hash);
  Vertex by;
  for (auto it = from; it != to; ++it)
    if (offset_to(vertices, it->second.vertices(), by)) return it->second.moved(by);
  return std::nullopt;
}

Polygon PolygonMemo::remember(Polygon p, uint64_t hash) {
  const PolygonType& type = p.polygon_type();
  if (!type.is_concave() || type.pieces.size() + 2 != p.vertices().size()) return p;
  const size_t n = p.vertices().size();
  if (n > kept_vertices_) return p;
  if (made_.size() >= kept_ || held_vertices_ + n > kept_vertices_) {
    made_.clear();
    held_vertices_ = 0;
  }
  made_.emplace(hash, p);
  held_vertices_ += n;
  return p;
}

Polygon PolygonMemo::make(std::vector<Vertex> vertices) {
  if (vertices.size() < kFewest) return Polygon::make(std::move(vertices));
  const uint64_t hash = shape_hash(vertices);
  if (std::optional<Polygon> p = moved_copy(vertices, hash)) return std::move(*p);
  return remember(Polygon::make(std::move(vertices)), hash);
}

Polygon PolygonMemo::make_from(std::span<const Vertex> vertices) {
  if (vertices.size() < kFewest) return Polygon::make_from(vertices);
  const uint64_t hash = shape_hash(vertices);
  if (std::optional<Polygon> p = moved_copy(vertices, hash)) return std::move(*p);
  return remember(Polygon::make_from(vertices), hash);
}

}  // namespace vemra
