// Making polygons whose vertex lists repeat elsewhere in the layout, moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "geo/polygon.hpp"
#include "geo/vertex.hpp"

namespace vemra {

// Polygon::make for a stream of vertex lists in which the same list recurs
// moved (a glyph, a via, a cell's shapes copied across a flat layout): a
// list that is an earlier concave one moved (same length, same differences
// from point to point) takes that polygon's triangles moved along, with
// the same result as making it, and no ears clipped again. Lists are
// remembered only when their triangles are complete (two fewer than the
// points), so that a list whose clipping fails is made, and reports it,
// every time. Each remembered polygon holds a copy of its points, so the
// memo holds at most `kept` polygons and `kept_vertices` points in all: it
// starts afresh when either would be exceeded, and never remembers a list
// longer than `kept_vertices` (such a list rarely recurs, and would pin its
// copy for the life of the reader or compactor).
class PolygonMemo {
 public:
  explicit PolygonMemo(size_t kept = size_t{1} << 16, size_t kept_vertices = size_t{1} << 20)
      : kept_(kept), kept_vertices_(kept_vertices) {}

  Polygon make(std::vector<Vertex> vertices);
  // The same from a copy of `vertices`.
  Polygon make_from(std::span<const Vertex> vertices);

  // Points held by the remembered polygons.
  size_t remembered_vertices() const { return held_vertices_; }

 private:
  // The earlier polygon of which `vertices` is a copy moved, moved likewise.
  std::optional<Polygon> moved_copy(std::span<const Vertex> vertices, uint64_t hash) const;
  Polygon remember(Polygon p, uint64_t hash);

  size_t kept_;
  size_t kept_vertices_;
  size_t held_vertices_ = 0;
  std::unordered_multimap<uint64_t, Polygon> made_;  // by the hash of their steps
};

}  // namespace vemra
