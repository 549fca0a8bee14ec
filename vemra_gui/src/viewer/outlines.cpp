// Cell boxes and the dashed outlines of rule halos and enclosure regions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "viewer/dashes.hpp"
#include "viewer/layout_viewer.hpp"

namespace vemra {

namespace {

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kTransparent{0, 0, 0, 0};
// Cell box stroke width in pixels; draw_cell_aabb adds 2 px to it as the margin it clips to.
constexpr float kCellBoxStroke = 2.5f;

// Dash and gap are lengths in screen pixels along an edge; width is the line width.
struct DashStyle {
  double dash;
  double gap;
  float width;
};
constexpr DashStyle kSpacingDashes{12.0, 6.0, 3.0f};
constexpr DashStyle kEnclosureDashes{2.5, 4.0, 2.0f};

bool is_empty_box(const AABB& box) {
  return box.min.x == std::numeric_limits<int32_t>::max();
}

double box_height(const AABB& box) {
  // Subtracted in 64 bits so a box spanning most of the int32 range cannot overflow.
  return static_cast<double>(int64_t{box.max.y} - int64_t{box.min.y});
}

int64_t box_area(const AABB& box) {
  return (int64_t{box.max.x} - int64_t{box.min.x}) * (int64_t{box.max.y} - int64_t{box.min.y});
}

// Just above the top-left corner of the box, sized by the box height (at most
// 14 px); left out below 7 px and for an empty box.
void draw_polygon_label(Painter& painter, const Viewport& viewport, const AABB& box, Rgba color,
                        std::string_view label) {
  if (is_empty_box(box)) return;
  // 0.04 of the box height in DBU times zoom, clamped to 0..14: a 2000 DBU tall box at zoom 0.1
  // gives 8 px and gets a label, at zoom 0.05 only 4 px and none.
  const float size = static_cast<float>(std::min(std::max(0.04 * box_height(box) * viewport.zoom, 0.0), 14.0));
  // Written as a negated comparison so a NaN size is skipped too.
  if (!(size >= 7.0f)) return;
  // World (min.x, max.y) is the top-left corner, since screen y runs downwards while world y runs
  // upwards.
  const ScreenPoint top_left = viewport.world_to_screen(Vertex{box.min.x, box.max.y});
  painter.text({top_left.x + 2.0f, top_left.y - 1.0f}, TextAnchor::LeftBottom, FontFamily::Proportional, size, color,
               label);
}

}  // namespace

void LayoutViewer::draw_cell_aabb(Painter& painter, ScreenRect clip_rect, const AABB& box,
                                  std::string_view name) const {
  const ScreenPoint a = viewport.world_to_screen(box.min);
  const ScreenPoint b = viewport.world_to_screen(box.max);
  // Taking min and max per axis gives a proper screen rectangle whichever way the viewport maps
  // each axis.
  const ScreenRect screen{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  // A box far larger than the canvas is drawn cut to the canvas plus the
  // stroke, so the toolkit never sees coordinates of 1e12 px; the visible
  // pixels are the same.
  const ScreenRect bound = clip_rect.grown(kCellBoxStroke + 2.0f);
  const ScreenRect drawn{
      {std::clamp(screen.min.x, bound.min.x, bound.max.x), std::clamp(screen.min.y, bound.min.y, bound.max.y)},
      {std::clamp(screen.max.x, bound.min.x, bound.max.x), std::clamp(screen.max.y, bound.min.y, bound.max.y)}};
  painter.rect(drawn, kTransparent, Stroke{kCellBoxStroke, kWhite});

  const ScreenPoint origin = viewport.offset;
  if (clip_rect.grown(50.0f).contains(origin)) {
    painter.circle_filled(origin, static_cast<float>(4.0 * std::clamp(viewport.zoom, 0.5, 2.0)), kWhite);
  }

  // Font size 12 to 48 px; a 1000 DBU tall box at zoom 1 gives 40 px.
  const float size = static_cast<float>(std::clamp(0.04 * box_height(box) * viewport.zoom, 12.0, 48.0));
  // The name's bottom-left sits 4 px right of and 2 px above the box's top-left screen corner.
  const ScreenPoint anchor{screen.min.x + 4.0f, screen.min.y - 2.0f};
  // A name whose anchor lies more than two font sizes outside the canvas is not drawn.
  if (!clip_rect.grown(2.0f * size).contains(anchor)) return;
  // A black rim one pixel around keeps the name readable on any fill.
  for (ScreenPoint shift : {ScreenPoint{-1, 0}, ScreenPoint{1, 0}, ScreenPoint{0, -1}, ScreenPoint{0, 1}}) {
    painter.text(anchor + shift, TextAnchor::LeftBottom, FontFamily::Proportional, size, kBlack, name);
  }
  painter.text(anchor, TextAnchor::LeftBottom, FontFamily::Proportional, size, kWhite, name);
}

void LayoutViewer::draw_polygon_dashed(Painter& painter, const Polygon& polygon, Rgba color, bool is_enclosure,
                                       std::optional<std::string_view> label) const {
  const VertexList& vertices = polygon.vertices();
  if (vertices.size() < 2) return;
  const DashStyle style = is_enclosure ? kEnclosureDashes : kSpacingDashes;
  const Stroke stroke{style.width, color};
  // Grown by the stroke width so dashes whose stroke only overlaps the canvas edge still count as
  // visible.
  const ScreenRect visible = painter.clip_rect().grown(style.width);

  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vector2 a = viewport.world_to_screen_f64(vertices[i]);
    const Vector2 b = viewport.world_to_screen_f64(vertices[(i + 1) % vertices.size()]);
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double ux = (b.x - a.x) / length;
    const double uy = (b.y - a.y) / length;
    // Spans are distances from a along the edge; each becomes a segment through a plus the unit
    // direction times that distance.
    for (const DashSpan& span : dash_spans(a, b, style.dash, style.gap, visible)) {
      painter.line({static_cast<float>(a.x + ux * span.start), static_cast<float>(a.y + uy * span.start)},
                   {static_cast<float>(a.x + ux * span.end), static_cast<float>(a.y + uy * span.end)}, stroke);
    }
  }

  if (label) draw_polygon_label(painter, viewport, polygon.aabb(), color, *label);
}

void LayoutViewer::draw_boundary_dashed(Painter& painter, const std::vector<Shape>& shapes, Rgba color,
                                        bool is_enclosure, std::string_view label) const {
  const std::vector<Polygon> polygons = outline_polygons(shapes);
  // The polygons are drawn unlabelled so the region gets a single label, placed after the loop.
  for (const Polygon& p : polygons) draw_polygon_dashed(painter, p, color, is_enclosure, std::nullopt);
  // A list of paths only gives no polygon and no label.
  if (polygons.empty()) return;
  draw_polygon_label(painter, viewport, polygons[index_of_largest_box(polygons)].aabb(), color, label);
}

std::vector<Polygon> outline_polygons(const std::vector<Shape>& shapes) {
  std::vector<Polygon> polygons;
  for (const Shape& shape : shapes) {
    if (const Polygon* p = shape.as_polygon()) {
      polygons.push_back(*p);
    } else if (const Rectangle* r = shape.as_rectangle()) {
      polygons.push_back(r->to_polygon());
    }
  }
  return polygons;
}

size_t index_of_largest_box(std::span<const Polygon> polygons) {
  size_t chosen = 0;
  for (size_t i = 1; i < polygons.size(); ++i) {
    // >= lets a later equal area win; areas 4, 9, 9 choose index 2.
    if (box_area(polygons[i].aabb()) >= box_area(polygons[chosen].aabb())) chosen = i;
  }
  return chosen;
}

}  // namespace vemra
