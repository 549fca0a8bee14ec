// Snapping of a screen point to the nearest vertex or edge point of the
// displayed shapes. A linear scan: it runs a few times per frame at most.
#include <cmath>
#include <cstdint>

#include "util/numeric.hpp"
#include "viewer/layout_viewer.hpp"

namespace vemra {

namespace {

constexpr float kVertexSnapPx = 10.0f;
constexpr float kEdgeSnapPx = 14.0f;

// Calls visit(vertex) for each vertex of the shape: polygon vertices, path
// centre-line points, rectangle corners from lower-left round.
template <class Visit>
void for_each_vertex(const Shape& shape, Visit&& visit) {
  if (const Polygon* p = shape.as_polygon()) {
    for (const Vertex& v : p->vertices()) visit(v);
  } else if (const Path* path = shape.as_path()) {
    for (const Vertex& v : path->vertices()) visit(v);
  } else {
    const Rectangle& r = shape.rectangle();
    const int32_t x0 = r.lower_left.x, y0 = r.lower_left.y, x1 = r.upper_right.x, y1 = r.upper_right.y;
    for (Vertex v : {Vertex{x0, y0}, Vertex{x1, y0}, Vertex{x1, y1}, Vertex{x0, y1}}) visit(v);
  }
}

// Calls visit(a, b) for each edge: closed rings for polygons and rectangles,
// open for paths.
template <class Visit>
void for_each_edge(const Shape& shape, Visit&& visit) {
  if (const Path* path = shape.as_path()) {
    const std::vector<Vertex>& v = path->vertices();
    for (size_t i = 1; i < v.size(); ++i) visit(v[i - 1], v[i]);
    return;
  }
  std::vector<Vertex> ring;
  for_each_vertex(shape, [&ring](const Vertex& v) { ring.push_back(v); });
  for (size_t i = 0; i < ring.size(); ++i) visit(ring[i], ring[(i + 1) % ring.size()]);
}

}  // namespace

std::optional<Vertex> LayoutViewer::snap_to_shape_vertex(ScreenPoint point) const {
  std::optional<Vertex> best;
  float best_distance = 0.0f;
  for (const CachedShape& item : shape_cache) {
    for_each_vertex(item.shape, [&](const Vertex& v) {
      const ScreenPoint s = viewport.world_to_screen(v);
      const float d = std::hypot(s.x - point.x, s.y - point.y);
      if (std::isnan(d) || d > kVertexSnapPx) return;
      if (!best || d < best_distance) {
        best = v;
        best_distance = d;
      }
    });
  }
  return best;
}

std::optional<Vertex> LayoutViewer::snap_to_shape_edge(ScreenPoint point) const {
  struct Hit {
    Vertex a;
    Vertex b;
    float t;
    float distance;
  };
  std::optional<Hit> best;
  for (const CachedShape& item : shape_cache) {
    for_each_edge(item.shape, [&](const Vertex& wa, const Vertex& wb) {
      const ScreenPoint a = viewport.world_to_screen(wa);
      const ScreenPoint ab = viewport.world_to_screen(wb) - a;
      const float l2 = ab.x * ab.x + ab.y * ab.y;
      if (!(l2 >= 0.0001f)) return;
      const ScreenPoint ap = point - a;
      float t = (ap.x * ab.x + ap.y * ab.y) / l2;
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      const float d = std::hypot(a.x + ab.x * t - point.x, a.y + ab.y * t - point.y);
      if (std::isnan(d) || d > kEdgeSnapPx) return;
      if (!best || d < best->distance) best = Hit{wa, wb, t, d};
    });
  }
  if (!best) return std::nullopt;
  const double t = best->t;
  const double x = best->a.x + static_cast<double>(int64_t{best->b.x} - best->a.x) * t;
  const double y = best->a.y + static_cast<double>(int64_t{best->b.y} - best->a.y) * t;
  return Vertex{round_i32(x), round_i32(y)};
}

}  // namespace vemra
