// A painter that records every call, for tests that check what was drawn.
#pragma once

#include <string>
#include <vector>

#include "viewer/painter.hpp"

namespace vemra::testing {

// A line as drawn: both end points and the stroke.
struct RecordedLine {
  ScreenPoint a;
  ScreenPoint b;
  Stroke stroke;
};

// Every argument of a text call, with the text copied into the record.
struct RecordedText {
  ScreenPoint pos;
  TextAnchor anchor;
  FontFamily family;
  float size;
  Rgba color;
  std::string text;
};

struct RecordedRect {
  ScreenRect rect;
  Rgba fill;
  Stroke stroke;
};

struct RecordedCircle {
  ScreenPoint centre;
  float radius;
  Rgba color;
};

// Each override appends its arguments to a public vector in call order and draws nothing, so a
// test can read back exactly what was painted.
class RecordingPainter : public Painter {
 public:
  explicit RecordingPainter(ScreenRect clip = {{0, 0}, {800, 600}}) : clip_(clip) {}

  // Returns the rectangle given at construction, 800 by 600 from the origin by default.
  ScreenRect clip_rect() const override { return clip_; }
  void line(ScreenPoint a, ScreenPoint b, Stroke stroke) override { lines.push_back({a, b, stroke}); }
  void polyline(std::span<const ScreenPoint> points, Stroke stroke) override {
    // polylines and polyline_strokes grow together, so index i of one goes with index i of the
    // other.
    polylines.emplace_back(points.begin(), points.end());
    polyline_strokes.push_back(stroke);
  }
  // Only the points are kept; the fill colour is discarded.
  void convex_polygon(std::span<const ScreenPoint> points, Rgba) override {
    convex_polygons.emplace_back(points.begin(), points.end());
  }
  // The vertices are kept and the index list is discarded, so tests see the vertices but not how
  // they form triangles.
  void mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t>) override {
    meshes.emplace_back(vertices.begin(), vertices.end());
  }
  void rect(ScreenRect r, Rgba fill, Stroke stroke) override { rects.push_back({r, fill, stroke}); }
  void circle_filled(ScreenPoint centre, float radius, Rgba color) override {
    circles.push_back({centre, radius, color});
  }
  void text(ScreenPoint pos, TextAnchor anchor, FontFamily family, float size, Rgba color,
            std::string_view text) override {
    // Copied into a std::string because the string_view may not outlive the call.
    texts.push_back({pos, anchor, family, size, color, std::string(text)});
  }

  std::vector<RecordedLine> lines;
  std::vector<std::vector<ScreenPoint>> polylines;
  std::vector<Stroke> polyline_strokes;
  std::vector<std::vector<ScreenPoint>> convex_polygons;
  std::vector<std::vector<MeshVertex>> meshes;
  std::vector<RecordedRect> rects;
  std::vector<RecordedCircle> circles;
  std::vector<RecordedText> texts;

 private:
  ScreenRect clip_;
};

}  // namespace vemra::testing
