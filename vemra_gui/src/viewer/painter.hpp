// The drawing surface of the viewer: screen-space points and rectangles,
// strokes, and the Painter interface that the window layer implements over
// its toolkit (and tests implement by recording the calls).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "technology/technology.hpp"

namespace vemra {

// A point or vector in window pixels, x right, y down (32-bit floats).
struct ScreenPoint {
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
  friend ScreenPoint operator+(ScreenPoint a, ScreenPoint b) { return {a.x + b.x, a.y + b.y}; }
  friend ScreenPoint operator-(ScreenPoint a, ScreenPoint b) { return {a.x - b.x, a.y - b.y}; }
};

// A closed screen rectangle; min is the top-left corner, max the bottom-right.
struct ScreenRect {
  ScreenPoint min;
  ScreenPoint max;

  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  // Edges included; false for NaN coordinates.
  bool contains(ScreenPoint p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  // Grown by d pixels on every side (shrunk for negative d).
  ScreenRect grown(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }

  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Line width in pixels and colour (RGBA, red first).
struct Stroke {
  float width = 1.0f;
  Rgba color;

  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// Which corner of the text's bounding box is placed at the given position.
enum class TextAnchor : uint8_t { LeftBottom, RightBottom, LeftTop };

enum class FontFamily : uint8_t { Proportional, Monospace };

struct MeshVertex {
  ScreenPoint pos;
  Rgba color;
};

// Everything the viewer draws goes through one of these calls. A painter is
// clipped to one rectangle (the canvas); what lies outside it is not shown.
class Painter {
 public:
  virtual ~Painter() = default;

  // The rectangle this painter shows; drawing operations may leave out what
  // lies outside it.
  virtual ScreenRect clip_rect() const = 0;

  virtual void line(ScreenPoint a, ScreenPoint b, Stroke stroke) = 0;
  // Open polyline, stroke centred on it; callers repeat the first point to close it.
  virtual void polyline(std::span<const ScreenPoint> points, Stroke stroke) = 0;
  // Filled convex polygon without outline.
  virtual void convex_polygon(std::span<const ScreenPoint> points, Rgba fill) = 0;
  // Triangles, each an index triple into `vertices`.
  virtual void mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) = 0;
  // Square corners, stroke centred on the outline; a fill of alpha 0 fills nothing.
  virtual void rect(ScreenRect r, Rgba fill, Stroke stroke) = 0;
  virtual void circle_filled(ScreenPoint centre, float radius, Rgba color) = 0;
  // `text` is shown as given: it is user data, never a format or an identifier.
  virtual void text(ScreenPoint pos, TextAnchor anchor, FontFamily family, float size, Rgba color,
                    std::string_view text) = 0;
};

}  // namespace vemra
