// Integer polygons, classified convex or cut into convex triangles.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/vertex.hpp"
#include "geo/vertex_list.hpp"

namespace vemra {

class Polygon;

// The triangles of a concave polygon, behind one pointer: most polygons are
// convex and carry none. The triangles never change once made, so copies
// share them (counted references): copying a concave polygon, as every
// boundary and every copy of a cell does, costs no copy of its pieces.
// Pieces that are another polygon's pieces moved (moved()), and the
// triangles that a polygon was cut into (held as their corners, a third of
// the room), are made on the first read of them, once for every copy, safely
// from any number of threads at once: a layout pays for its triangles as
// polygons only where something looks at them.
class PolygonPieces {
 public:
  using value_type = Polygon;
  using iterator = const Polygon*;
  using const_iterator = const Polygon*;

  PolygonPieces() = default;
  PolygonPieces(std::vector<Polygon> pieces);  // NOLINT(google-explicit-constructor)
  // Triangles by their corners, three to a triangle in order, each made as
  // Polygon::make makes three points when first read.
  static PolygonPieces triangles(std::vector<Vertex> corners);
  PolygonPieces(const PolygonPieces& other) noexcept : list_(other.list_) { retain(); }
  PolygonPieces(PolygonPieces&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
  PolygonPieces& operator=(const PolygonPieces& other) noexcept;
  PolygonPieces& operator=(PolygonPieces&& other) noexcept;
  ~PolygonPieces() { release(); }

  // The count is known without making moved pieces; the others make them.
  size_t size() const;
  bool empty() const { return size() == 0; }
  const Polygon* begin() const;
  const Polygon* end() const;
  const Polygon& operator[](size_t i) const;

  // These pieces moved by `by`, made when first read. Every moved vertex
  // must fit in 32 bits.
  PolygonPieces moved(Vertex by) const;

  friend bool operator==(const PolygonPieces& a, const PolygonPieces& b);

 private:
  struct Shared;  // the triangles (or how to make them) and the count of their holders
  // The pieces of `origin` (made ones, or triangles by their corners) moved
  // by (dx, dy).
  static std::vector<Polygon> moved_list(const Shared& origin, int64_t dx, int64_t dy);
  void retain() const noexcept;
  void release() noexcept;

  Shared* list_ = nullptr;  // null when empty
};

// Convexity classification shared by Polygon and PolygonF64.
struct PolygonType {
  enum class Kind : uint8_t { Convex, Concave, Unclassified };
  Kind kind = Kind::Convex;
  // For Concave: the triangles, each a Convex Polygon. Empty otherwise.
  PolygonPieces pieces;

  // Defined where Polygon is complete: building the vector of pieces needs it.
  static PolygonType convex();
  static PolygonType unclassified();
  static PolygonType concave(std::vector<Polygon> pieces);

  bool is_convex() const { return kind == Kind::Convex; }
  bool is_concave() const { return kind == Kind::Concave; }
  bool is_unclassified() const { return kind == Kind::Unclassified; }

  // Same kind and equal pieces.
  friend bool operator==(const PolygonType& a, const PolygonType& b);
};

class Polygon {
 public:
  Polygon();  // empty, Convex, EMPTY box

  // Takes the vertex list over; computes the box and the classification
  // (a concave polygon is triangulated). Never fails.
  static Polygon make(std::vector<Vertex> vertices);
  // The same from a copy of `vertices`.
  static Polygon make_from(std::span<const Vertex> vertices);
  // The vertices taken over with their box, Unclassified and without
  // triangles: for a ring that may be united away before its type is read,
  // such as a rounded offset ring that crosses itself (ear clipping would
  // report it). The holder replaces each one it keeps by make_from of its
  // vertices, unless it only ever reads its vertices and box (an outline
  // that is drawn and never filled or tested).
  static Polygon unclassified(std::vector<Vertex> vertices);
  // This polygon moved by `by`, triangles included: equal to Polygon::make
  // of the moved vertices (the classification and the ears depend only on
  // the differences of vertices, which moving keeps), without classifying
  // again; the triangles are made when first read. The moved coordinates
  // must fit in 32 bits.
  Polygon moved(Vertex by) const;

  const VertexList& vertices() const { return vertices_; }
  const PolygonType& polygon_type() const { return type_; }
  const AABB& aabb() const { return aabb_; }

  // All three fields equal.
  friend bool operator==(const Polygon& a, const Polygon& b);

  // Only Polygon makes one: it lets the triangle constructor below be
  // public, so that a vector of pieces builds each in place, while no one
  // else calls it.
  class PieceKey {
    PieceKey() = default;
    friend class Polygon;
    friend class PolygonPieces;
  };
  // A triangle as Polygon::make makes it (three points are always convex),
  // without the turn tests.
  Polygon(PieceKey, const Vertex& a, const Vertex& b, const Vertex& c);

 private:
  static Polygon classified(VertexList vertices);

  VertexList vertices_;
  PolygonType type_;
  AABB aabb_;
};

struct PolygonPieces::Shared {
  static constexpr uint8_t kMade = 0, kToMake = 1, kMaking = 2;

  explicit Shared(std::vector<Polygon> pieces);
  // `from`'s pieces moved by (dx, dy), made on first read.
  Shared(PolygonPieces from, int64_t dx, int64_t dy, size_t count);
  // Triangles by their corners, made on first read.
  explicit Shared(std::vector<Vertex> triangle_corners);

  const std::vector<Polygon>& pieces() const {
    if (state.load(std::memory_order_acquire) != kMade) make();
    return list;
  }
  void make() const;  // by one thread; the others wait for it

  std::atomic<uint32_t> holders{1};
  mutable std::atomic<uint8_t> state{kMade};
  size_t count = 0;
  mutable std::vector<Polygon> list;  // written once, before state becomes kMade
  // For moved pieces: the pieces they are moved from (made ones, or
  // triangles by their corners), and by how much. Never changed, so that
  // moving them again can start from `from`.
  PolygonPieces from;
  int64_t dx = 0, dy = 0;
  // For triangles by their corners: three to a triangle. Never changed.
  std::vector<Vertex> corners;
};
inline const Polygon* PolygonPieces::begin() const {
  return list_ ? list_->pieces().data() : nullptr;
}
inline const Polygon* PolygonPieces::end() const {
  if (!list_) return nullptr;
  const std::vector<Polygon>& list = list_->pieces();
  return list.data() + list.size();
}
// Copying and destroying run for every polygon copied or dropped, nearly
// always without pieces: kept inline so that the empty case costs a test.
inline void PolygonPieces::retain() const noexcept {
  if (list_) list_->holders.fetch_add(1, std::memory_order_relaxed);
}
inline void PolygonPieces::release() noexcept {
  // The last holder frees the triangles after every other holder's reads.
  if (list_ && list_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete list_;
  list_ = nullptr;
}
inline PolygonPieces& PolygonPieces::operator=(const PolygonPieces& other) noexcept {
  Shared* const kept = other.list_;  // read first: `other` may be this one
  other.retain();
  release();
  list_ = kept;
  return *this;
}
inline PolygonPieces& PolygonPieces::operator=(PolygonPieces&& other) noexcept {
  if (this != &other) {
    release();
    list_ = std::exchange(other.list_, nullptr);
  }
  return *this;
}

inline size_t PolygonPieces::size() const {
  return list_ ? list_->count : 0;
}
inline const Polygon& PolygonPieces::operator[](size_t i) const {
  return list_->pieces()[i];
}

// Ear clipping; each result is exactly three vertices, counter-clockwise.
// Writes "triangulation failed: ..." to standard error when no ear is found
// and returns the triangles found so far.
std::vector<std::vector<Vertex>> triangulate_polygon(std::span<const Vertex> vertices);

// Polygon::make of each list, in order.
std::vector<Polygon> polygons_from_vertex_lists(std::vector<std::vector<Vertex>> lists);

}  // namespace vemra
