/*
 * Paints one frame of the layout canvas through a Painter, in the order draw_canvas fixes: grid,
 * layer shapes, rule halos, the selected shape with its rule halos, violations, instance boxes,
 * then snap marker, ruler, pointer position and frame time. Each later step is drawn over the
 * earlier ones. Every step reads the LayoutViewer without changing it and maps world coordinates
 * to screen through its viewport. Shapes are culled against a VisibleWindow, which is the canvas
 * mapped back into world coordinates. Shapes only a few pixels across are gathered in a PixelCover
 * and drawn as per-layer runs of pixels. StepTimer times some steps and writes to standard error
 * only when a step is slow.
 */
#include "viewer/canvas/canvas_drawing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "geo/offset.hpp"
#include "util/numeric.hpp"
#include "util/text.hpp"
#include "viewer/canvas/fade.hpp"
#include "viewer/canvas/hatch.hpp"
#include "viewer/canvas/screen_triangulation.hpp"
#include "viewer/measure_text.hpp"

namespace vemra {
namespace {

constexpr Rgba kTransparent{0, 0, 0, 0};
constexpr Rgba kSelection{255, 230, 80, 255};
constexpr Rgba kErrorColour{255, 60, 60, 255};
constexpr Rgba kWarningColour{255, 180, 40, 255};
constexpr Rgba kInstanceBox{180, 180, 180, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kTargetLabel{200, 200, 200, 255};
constexpr Rgba kOriginMarker{255, 255, 0, 255};
constexpr Rgba kSnapMarker{120, 220, 255, 255};
constexpr Rgba kRuler{255, 240, 80, 255};
constexpr Rgba kFrameTime{0, 255, 0, 255};
constexpr double kHaloArcStep = 0.19634954084936207;  // π/16

// Steps slower than this report themselves on standard error.
constexpr float kSlowStepMs = 5.0f;

// Times the scope it lives in. Its destructor prints `line_format` filled with the elapsed
// milliseconds at one decimal, but only above kSlowStepMs; a 12.5 ms step prints 12.5 in place of
// the placeholder.
class StepTimer {
 public:
  explicit StepTimer(const char* line_format) : format_(line_format), start_(std::chrono::steady_clock::now()) {}
  ~StepTimer() {
    auto elapsed = std::chrono::steady_clock::now() - start_;
    // The elapsed time is taken as whole seconds plus the nanosecond remainder, combined in
    // double, then scaled to milliseconds.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    float ms =
        static_cast<float>(static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0f;
    // The format string is checked only at run time; the callers' strings each hold one {} for the
    // milliseconds.
    if (ms > kSlowStepMs) std::fputs(fmt::format(fmt::runtime(format_), format_fixed(ms, 1)).c_str(), stderr);
  }
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;

 private:
  const char* format_;
  std::chrono::steady_clock::time_point start_;
};

ScreenRect screen_rect_of(const Viewport& vp, Vertex a, Vertex b) {
  ScreenPoint p = vp.world_to_screen(a);
  ScreenPoint q = vp.world_to_screen(b);
  // Corners are sorted after conversion, so min and max hold whatever direction the viewport maps
  // each axis to.
  return {{std::min(p.x, q.x), std::min(p.y, q.y)}, {std::max(p.x, q.x), std::max(p.y, q.y)}};
}

// With `close`, the first point is repeated at the end so a polyline draws the closing edge; the
// reserve covers that extra point.
std::vector<ScreenPoint> to_screen(const Viewport& vp, std::span<const Vertex> vertices, bool close) {
  std::vector<ScreenPoint> pts;
  pts.reserve(vertices.size() + 1);
  for (const Vertex& v : vertices) pts.push_back(vp.world_to_screen(v));
  if (close && !pts.empty()) pts.push_back(pts.front());
  return pts;
}

const Technology& technology_of(const LayoutViewer& viewer) {
  return viewer.design.technology();
}

void draw_rectangle(const LayoutViewer& viewer, Painter& painter, const Rectangle& r, const LayerStyle& style,
                    Rgba fill) {
  const ScreenRect sr = screen_rect_of(viewer.viewport, r.lower_left, r.upper_right);
  painter.rect(sr, fill, Stroke{1.0f, style.color});
  // Solid and unfilled styles get only the fill and outline; every other fill style also gets
  // hatch lines.
  if (style.fill == FillStyle::Solid || style.fill == FillStyle::NoFill) return;
  // Only the part inside the canvas gets lines: deep zoom into a large
  // rectangle would otherwise generate lines far outside the view.
  const ScreenRect area = intersect(sr, painter.clip_rect());
  const Stroke hatch{1.0f, fade_colour(style.color, 0.5f)};
  // hatch_segments receives the viewport offset and zoom as well as the clipped area.
  for (const HatchSegment& s : hatch_segments(style.fill, area, viewer.viewport.offset, viewer.viewport.zoom))
    painter.line(s.a, s.b, hatch);
}

void draw_polygon(const LayoutViewer& viewer, Painter& painter, const Polygon& p, const LayerStyle& style, Rgba fill) {
  const Viewport& vp = viewer.viewport;
  // Only a solid style with a non-transparent fill is filled; every other case falls through to
  // the outline at the end.
  if (style.fill == FillStyle::Solid && !(fill == kTransparent)) {
    // A convex polygon is filled directly. A concave one is filled piece by piece without an
    // outline.
    if (!p.polygon_type().is_concave()) {
      painter.convex_polygon(to_screen(vp, p.vertices(), false), fill);
      return;
    }
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    for (const Polygon& piece : p.polygon_type().pieces) {
      const auto& pv = piece.vertices();
      if (pv.size() < 3) continue;
      const uint32_t base = static_cast<uint32_t>(vertices.size());
      for (const Vertex& v : pv) vertices.push_back({vp.world_to_screen(v), fill});
      // Each piece is fanned from its first vertex; a 5-vertex piece at base 10 gives (10,11,12),
      // (10,12,13), (10,13,14). Indices are offset by `base` because all pieces share one vertex
      // array.
      for (uint32_t i = 1; i + 1 < pv.size(); ++i) indices.insert(indices.end(), {base, base + i, base + i + 1});
    }
    painter.mesh(vertices, indices);
    return;
  }
  // The closed outline is drawn only when no fill was drawn above.
  painter.polyline(to_screen(vp, p.vertices(), true), Stroke{1.0f, style.color});
}

// The label of a multi-polygon region goes with its largest piece only.
void draw_labelled_polygons(const LayoutViewer& viewer, Painter& painter, std::span<const Polygon> polygons, Rgba color,
                            bool is_enclosure, const std::optional<std::string>& label) {
  if (polygons.empty()) return;
  // index_of_largest_box chooses which piece carries the label; the other pieces are drawn
  // unlabelled.
  const size_t labelled = index_of_largest_box(polygons);
  for (size_t i = 0; i < polygons.size(); ++i) {
    std::optional<std::string_view> l;
    if (label && i == labelled) l = *label;
    viewer.draw_polygon_dashed(painter, polygons[i], color, is_enclosure, l);
  }
}

// Null when the layer has no style; every caller skips such shapes.
const LayerStyle* style_of(const LayoutViewer& viewer, LayerId id) {
  auto it = viewer.layer_styles.find(id);
  return it == viewer.layer_styles.end() ? nullptr : &it->second;
}

Rgba style_colour_or(const LayoutViewer& viewer, LayerId id, Rgba fallback) {
  const LayerStyle* s = style_of(viewer, id);
  return s ? s->color : fallback;
}

}  // namespace

VisibleWindow VisibleWindow::of(const Viewport& viewport, ScreenRect canvas) {
  // Both canvas corners are mapped back to world coordinates and sorted per axis, giving world
  // bounds for culling.
  Vertex a = viewport.screen_to_world(canvas.min);
  Vertex b = viewport.screen_to_world(canvas.max);
  return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

namespace {

// Whether a visible shape is drawn at all: at least half a pixel one way.
bool big_enough(const AABB& box, double zoom) {
  const double w = (double(box.max.x) - box.min.x) * zoom;
  const double h = (double(box.max.y) - box.min.y) * zoom;
  // A shape is dropped only when both sides are under half a pixel. A 2 × 400 box at zoom 0.1 is
  // 0.2 × 40 px and is kept.
  return !(w < 0.5 && h < 0.5);
}

void draw_one_shape(const LayoutViewer& viewer, Painter& painter, const Shape& shape, const LayerStyle& style) {
  const Viewport& vp = viewer.viewport;
  // Only solid styles get a fill, faded with 0.3; other styles pass a transparent fill, which
  // draw_polygon treats as outline-only.
  const Rgba fill = style.fill == FillStyle::Solid ? fade_colour(style.color, 0.3f) : kTransparent;
  if (const Path* path = shape.as_path()) {
    // Path width scales with zoom; a path whose width is not positive draws nothing.
    const float width = static_cast<float>(path->width() * vp.zoom);
    if (width > 0) painter.polyline(to_screen(vp, path->vertices(), false), Stroke{width, style.color});
  } else if (const Rectangle* r = shape.as_rectangle()) {
    draw_rectangle(viewer, painter, *r, style, fill);
  } else {
    draw_polygon(viewer, painter, shape.polygon(), style, fill);
  }
}

}  // namespace

PixelCover::PixelCover(ScreenRect canvas) {
  // The canvas is rounded outward to whole pixels. An x range of 10.4 to 99.6 gives x0 10 and
  // width 90; an inverted canvas gives width 0.
  x0_ = static_cast<int>(std::floor(canvas.min.x));
  y0_ = static_cast<int>(std::floor(canvas.min.y));
  width_ = std::max(0, static_cast<int>(std::ceil(canvas.max.x)) - x0_);
  height_ = std::max(0, static_cast<int>(std::ceil(canvas.max.y)) - y0_);
}

void PixelCover::mark(LayerId layer, Rgba colour, ScreenRect r) {
  if (width_ == 0 || height_ == 0) return;
  // The pixels whose centres the rectangle holds, or, when it holds none,
  // the pixel under its middle: a fine grating keeps its gaps.
  // Coordinates are first kept a little beyond the canvas, so that every
  // conversion to int is defined.
  const float lo_x = float(x0_) - 4.0f, hi_x = float(x0_ + width_) + 4.0f;
  const float lo_y = float(y0_) - 4.0f, hi_y = float(y0_ + height_) + 4.0f;
  // The cast truncates toward zero, so negatives are stepped down one: -1.5 becomes -2, while 1.5
  // stays 1.
  auto floor_int = [](float v) {
    const int i = static_cast<int>(v);
    return i - (v < static_cast<float>(i) ? 1 : 0);
  };
  const float ax = std::clamp(r.min.x, lo_x, hi_x), bx = std::clamp(r.max.x, lo_x, hi_x);
  const float ay = std::clamp(r.min.y, lo_y, hi_y), by = std::clamp(r.max.y, lo_y, hi_y);
  // xa is the first pixel whose centre (x + 0.5) is at or right of ax, xb the last whose centre is
  // at or left of bx. For ax 3.2 and bx 5.9: xa = -floor(-2.7) = 3 and xb = floor(5.4) = 5, so
  // pixels 3 to 5.
  int xa = -floor_int(0.5f - ax), xb = floor_int(bx - 0.5f);
  int ya = -floor_int(0.5f - ay), yb = floor_int(by - 0.5f);
  // For ax 3.2 and bx 3.4 no centre is held (xa 3 > xb 2), so the single pixel floor(3.3) = 3 is
  // taken.
  if (xa > xb) xa = xb = floor_int((ax + bx) / 2);
  if (ya > yb) ya = yb = floor_int((ay + by) / 2);
  // Made relative to the cover and clipped to it; a rectangle wholly outside leaves an empty range
  // and returns.
  xa = std::max(xa - x0_, 0), xb = std::min(xb - x0_, width_ - 1);
  ya = std::max(ya - y0_, 0), yb = std::min(yb - y0_, height_ - 1);
  if (xa > xb || ya > yb) return;
  // Shapes of a layer mostly follow each other: the last layer is tried first.
  if (last_ >= layers_.size() || !(layers_[last_].id == layer)) {
    auto it = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.id == layer; });
    if (it == layers_.end())
      it = layers_.insert(it, {layer, colour, std::vector<uint8_t>(size_t(width_) * size_t(height_), 0)});
    last_ = static_cast<size_t>(it - layers_.begin());
  }
  std::vector<uint8_t>& pixels = layers_[last_].pixels;
  for (int y = ya; y <= yb; ++y)
    for (int x = xa; x <= xb; ++x) pixels[size_t(y) * size_t(width_) + size_t(x)] = 1;
}

// Each row is scanned for runs of marked pixels, and each run becomes one 1 px high rectangle with
// no outline. Marks 0,1,1,1,0,1 give rectangles [1,4) and [5,6).
void PixelCover::draw(Painter& painter) const {
  for (const Layer& l : layers_) {
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = l.pixels.data() + size_t(y) * size_t(width_);
      for (int x = 0; x < width_;) {
        if (!row[x]) {
          ++x;
          continue;
        }
        const int start = x;
        while (x < width_ && row[x]) ++x;
        const float top = float(y0_ + y);
        painter.rect({{float(x0_ + start), top}, {float(x0_ + x), top + 1.0f}}, l.colour, Stroke{0.0f, kTransparent});
      }
    }
  }
}

// Each cached shape is culled against the window and dropped below half a pixel on both sides. It
// goes to the cover when both sides are under kTinyShapePixels, and is otherwise drawn whole. The
// cover is drawn after every full shape, so its pixels lie on top.
void draw_layer_shapes(const LayoutViewer& viewer, Painter& painter, const VisibleWindow& window) {
  const Viewport& vp = viewer.viewport;
  PixelCover cover(painter.clip_rect());
  // Shapes of a layer mostly follow each other in the cache.
  std::optional<LayerId> last_layer;
  const LayerStyle* style = nullptr;
  for (const CachedShape& entry : viewer.shape_cache) {
    // The style is looked up again only when the layer differs from the previous entry's.
    if (entry.layer != last_layer) style = style_of(viewer, entry.layer), last_layer = entry.layer;
    if (!style || !style->visible) continue;
    const AABB& box = entry.shape.aabb();
    if (!window.overlaps(box)) continue;
    const double w = (double(box.max.x) - box.min.x) * vp.zoom;
    const double h = (double(box.max.y) - box.min.y) * vp.zoom;
    if (w < 0.5 && h < 0.5) continue;
    // A shape counts as tiny only when both sides are under the threshold; one long side draws it
    // in full.
    if (w < kTinyShapePixels && h < kTinyShapePixels) {
      cover.mark(entry.layer, style->color, screen_rect_of(vp, box.min, box.max));
      continue;
    }
    draw_one_shape(viewer, painter, entry.shape, *style);
  }
  cover.draw(painter);
}

// Same culling as draw_layer_shapes but without the pixel cover: every shape of at least half a
// pixel is drawn whole, with a style lookup per entry.
void draw_layer_shapes_plain(const LayoutViewer& viewer, Painter& painter, const VisibleWindow& window) {
  for (const CachedShape& entry : viewer.shape_cache) {
    const LayerStyle* style = style_of(viewer, entry.layer);
    if (!style || !style->visible) continue;
    const AABB& box = entry.shape.aabb();
    if (!window.overlaps(box) || !big_enough(box, viewer.viewport.zoom)) continue;
    draw_one_shape(viewer, painter, entry.shape, *style);
  }
}

void draw_rule_halos(const LayoutViewer& viewer, Painter& painter) {
  // Nothing is drawn unless halos are switched on and both the overlay cache and the halo layer
  // switches are non-empty.
  if (!viewer.show_drc_halos || viewer.overlay_cache.empty() || viewer.halo_layers.empty()) return;
  for (const OverlayEntry& entry : viewer.overlay_cache) {
    auto on = viewer.halo_layers.find(entry.layer);
    // A layer absent from halo_layers counts as switched off.
    if (on == viewer.halo_layers.end() || !on->second) continue;
    draw_labelled_polygons(viewer, painter, entry.polygons, entry.color, entry.is_enclosure, entry.label);
  }
}

void draw_selected_shape(const LayoutViewer& viewer, Painter& painter) {
  // An index past the end of the cache draws nothing.
  if (!viewer.selected_shape || *viewer.selected_shape >= viewer.shape_cache.size()) return;
  const CachedShape& sel = viewer.shape_cache[*viewer.selected_shape];
  const LayerId L = sel.layer;
  Boundary boundary;
  boundary.push(sel.shape);
  // Only polygon shapes with at least two vertices get the 2.5 px outline.
  if (const Polygon* p = sel.shape.as_polygon(); p && p->vertices().size() >= 2)
    painter.polyline(to_screen(viewer.viewport, p->vertices(), true), Stroke{2.5f, kSelection});

  const Technology& tech = technology_of(viewer);
  for (const RuleEntry& e : tech.rules()) {
    if (!e.enabled) continue;
    const DRCRule& rule = e.rule;
    const auto d = rule.kind.threshold();
    if (!d) continue;
    // The threshold is saturated into int32 before use as an offset distance.
    const int32_t t = saturate_i32(static_cast<double>(*d));
    const LayerId first = rule.scope.layer();
    const std::optional<LayerId> second = rule.scope.other();
    // A spacing rule that names the selected layer draws a round-cornered halo grown by the
    // threshold. The label is the rule's other layer; for a single-layer rule it is the selected
    // layer itself.
    if (rule.kind.tag() == RuleKind::Tag::MinSpacing) {
      if (!(first == L || (second && *second == L))) continue;
      const LayerId label_layer = (second && first == L) ? *second : first;
      Boundary halo = boundary.expand_round(t, kHaloArcStep);
      viewer.draw_boundary_dashed(painter, halo.shapes, kSelection, false, tech.layer_label(label_layer));
    } else if (rule.kind.tag() == RuleKind::Tag::MinEnclosure && second) {
      const LayerId a = first;
      const LayerId b = *second;
      if (b == L) {
        Boundary region = boundary.expand(t);
        viewer.draw_boundary_dashed(painter, region.shapes, style_colour_or(viewer, a, kSelection), true,
                                    tech.layer_label(a));
      } else if (a == L) {
        std::vector<Polygon> shrunk;
        for (const Shape& member : boundary.shapes)
          for (const Shape& s : offset_shape(member, wrapping_neg(t))) shrunk.push_back(s.to_polygon());
        draw_labelled_polygons(viewer, painter, shrunk, style_colour_or(viewer, b, kSelection), true,
                               tech.layer_label(b));
      }
    }
  }
}

void draw_violations(const LayoutViewer& viewer, Painter& painter, const VisibleWindow& window) {
  // Nothing is drawn without a DRC result or with an empty violation list.
  if (!viewer.drc_result || viewer.drc_result->violations.empty()) return;
  const Viewport& vp = viewer.viewport;
  const auto& violations = viewer.drc_result->violations;
  for (size_t i = 0; i < violations.size(); ++i) {
    const Violation& v = violations[i];
    const ViolationGeometry& g = v.location().geometry;
    // Culling depends on the geometry: a point must lie in the window, while an edge's or region's
    // bounding box must overlap it.
    if (const Vertex* p = g.as_vertex()) {
      if (!window.contains(*p)) continue;
    } else if (const auto* e = g.as_edge()) {
      if (!window.overlaps(AABB{{std::min(e->start.x, e->end.x), std::min(e->start.y, e->end.y)},
                                {std::max(e->start.x, e->end.x), std::max(e->start.y, e->end.y)}}))
        continue;
    } else if (!window.overlaps(g.as_region()->aabb())) {
      continue;
    }
    Rgba colour = v.severity() == Severity::Error ? kErrorColour : kWarningColour;
    // Only the selected violation keeps its full colour; all others go through fade_colour with
    // 0.7.
    if (viewer.selected_violation != i) colour = fade_colour(colour, 0.7f);
    if (const Vertex* p = g.as_vertex()) {
      const ScreenPoint s = vp.world_to_screen(*p);
      // A point is marked by a 16 × 16 px cross centred on it.
      painter.line({s.x - 8, s.y - 8}, {s.x + 8, s.y + 8}, Stroke{2.0f, colour});
      painter.line({s.x - 8, s.y + 8}, {s.x + 8, s.y - 8}, Stroke{2.0f, colour});
    } else if (const auto* e = g.as_edge()) {
      painter.line(vp.world_to_screen(e->start), vp.world_to_screen(e->end), Stroke{3.0f, colour});
    } else {
      std::vector<ScreenPoint> pts;
      for (const Vector2& q : g.as_region()->vertices()) pts.push_back(vp.world_to_screen(q));
      if (pts.size() < 3) continue;
      // Filled through a triangulation: a region may be concave, and a fan
      // from its first point would paint outside it.
      const Rgba fill = fade_colour(colour, 0.25f);
      std::vector<MeshVertex> mesh;
      mesh.reserve(pts.size());
      for (ScreenPoint q : pts) mesh.push_back({q, fill});
      painter.mesh(mesh, triangulate_screen_polygon(pts));
      // The outline is closed by repeating the first point, after the mesh has used the unclosed
      // list.
      pts.push_back(pts.front());
      painter.polyline(pts, Stroke{2.0f, colour});
    }
  }
}

void draw_cell_boxes(const LayoutViewer& viewer, Painter& painter, ScreenRect canvas, const VisibleWindow& window) {
  if (!viewer.selected_cell) return;
  const Library& lib = viewer.design.library;
  const Cell* cell = lib.get_cell(*viewer.selected_cell);
  if (!cell) return;
  const Viewport& vp = viewer.viewport;
  const auto& rules = technology_of(viewer).rules();
  for (const Instance& inst : cell->instances) {
    const Cell* target = lib.get_cell(inst.cell_id);
    if (!target) continue;
    // The box is the target cell's DRC-bounded box moved by the instance translation only; an
    // empty box is recognised by its min.x equal to kEmptyAABB's.
    const AABB box = AABB::transform(drc_bounded_aabb(*target, rules), inst.translate);
    if (box.min.x == kEmptyAABB.min.x || !window.overlaps(box)) continue;
    const double w = (double(box.max.x) - box.min.x) * vp.zoom;
    const double h = (double(box.max.y) - box.min.y) * vp.zoom;
    // Instances under 5 px on both sides get no box, labels or origin marker.
    if (w < 5 && h < 5) continue;
    const ScreenRect sr = screen_rect_of(vp, box.min, box.max);
    painter.rect(sr, kTransparent, Stroke{1.0f, kInstanceBox});
    // The label size is 2.5 % of the on-screen box height, capped at 24. Under 6 no labels are
    // drawn: a 400 px tall box gives 10 px labels, a 200 px one gives 5 and none.
    const float f = static_cast<float>(std::min(std::max(h * 0.025, 0.0), 24.0));
    if (f >= 6.0f) {
      // A label is drawn only when its corner lies within the canvas grown by twice the font size,
      // so text partly on screen still shows.
      const ScreenRect label_area = canvas.grown(2 * f);
      const ScreenPoint top_left{sr.min.x, sr.min.y};
      const ScreenPoint top_right{sr.max.x, sr.min.y};
      if (label_area.contains(top_left))
        painter.text(top_left, TextAnchor::LeftBottom, FontFamily::Proportional, f, kWhite, inst.name);
      if (label_area.contains(top_right))
        painter.text(top_right, TextAnchor::RightBottom, FontFamily::Proportional, f, kTargetLabel, target->name);
    }
    // The origin marker's radius is 4 px times the zoom, held between 2 and 8 px.
    const float r = static_cast<float>(4.0 * std::clamp(vp.zoom, 0.5, 2.0));
    const ScreenPoint origin = vp.world_to_screen(Vertex{inst.translate.x, inst.translate.y});
    if (canvas.grown(r).contains(origin)) painter.circle_filled(origin, r, kOriginMarker);
  }
  // The displayed cell's own box is drawn after its instances, through the viewer.
  const AABB own = viewer.displayed_cell_box();
  if (own.min.x != kEmptyAABB.min.x && window.overlaps(own)) viewer.draw_cell_aabb(painter, canvas, own, cell->name);
}

void draw_hover_snap(const LayoutViewer& viewer, Painter& painter) {
  if (!viewer.hover_snap) return;
  const ScreenPoint s = viewer.viewport.world_to_screen(*viewer.hover_snap);
  // A 12 px square outline around the snapped point.
  painter.rect({{s.x - 6, s.y - 6}, {s.x + 6, s.y + 6}}, kTransparent, Stroke{1.5f, kSnapMarker});
}

void draw_ruler(const LayoutViewer& viewer, Painter& painter) {
  if (!viewer.ruler_start || !viewer.ruler_end) return;
  const Viewport& vp = viewer.viewport;
  const ScreenPoint a = vp.world_to_screen(*viewer.ruler_start);
  const ScreenPoint b = vp.world_to_screen(*viewer.ruler_end);
  painter.line(a, b, Stroke{1.5f, kRuler});
  painter.circle_filled(a, 4.0f, kRuler);
  painter.circle_filled(b, 4.0f, kRuler);
  // The reading is placed 10 px right of and 10 px above the ruler's midpoint.
  const ScreenPoint mid{(a.x + b.x) * 0.5f + 10.0f, (a.y + b.y) * 0.5f - 10.0f};
  painter.text(mid, TextAnchor::LeftBottom, FontFamily::Monospace, 13.0f, kRuler,
               ruler_text(*viewer.ruler_start, *viewer.ruler_end, technology_of(viewer).dbu_per_um));
}

// World units are divided by dbu_per_um and formatted to three places: x 1500 at 1000 per µm gives
// 1.5 before formatting.
std::string pointer_text(Vertex w, float dbu_per_um) {
  const float x = static_cast<float>(w.x) / dbu_per_um;
  const float y = static_cast<float>(w.y) / dbu_per_um;
  return fmt::format("X: {} µm\nY: {} µm", format_fixed(x, 3), format_fixed(y, 3));
}

void draw_pointer_position(const LayoutViewer& viewer, Painter& painter, ScreenRect canvas,
                           std::optional<ScreenPoint> hover) {
  if (!hover) return;
  const Vertex w = viewer.viewport.screen_to_world(*hover);
  // Placed 10 px in from the left and 30 px above the canvas bottom, only while the pointer
  // hovers.
  painter.text({canvas.min.x + 10, canvas.max.y - 30}, TextAnchor::LeftBottom, FontFamily::Monospace, 14.0f, kWhite,
               pointer_text(w, static_cast<float>(technology_of(viewer).dbu_per_um)));
}

void draw_frame_time(const LayoutViewer& viewer, Painter& painter, ScreenRect canvas) {
  // Anchored at the bottom-right corner, 10 px in from each side.
  painter.text({canvas.max.x - 10, canvas.max.y - 10}, TextAnchor::RightBottom, FontFamily::Monospace, 12.0f,
               kFrameTime, fmt::format("Frame Time: {} ms", format_fixed(viewer.frame_time_ms, 2)));
}

void draw_canvas(const LayoutViewer& viewer, Painter& painter, ScreenRect canvas, std::optional<ScreenPoint> hover) {
  // Call order is stacking order: each later call paints over the earlier ones.
  viewer.viewport.draw_grid(painter, canvas, static_cast<double>(technology_of(viewer).dbu_per_um));
  const VisibleWindow window = VisibleWindow::of(viewer.viewport, canvas);
  draw_layer_shapes(viewer, painter, window);
  {
    // Each timer covers only its braced block. The violation timer exists only while violations
    // are shown, and the boundaries timer also runs when cell boxes are off.
    StepTimer timer("[frame] draw_drc_overlays: {}ms\n");
    draw_rule_halos(viewer, painter);
  }
  draw_selected_shape(viewer, painter);
  if (viewer.show_drc_violations) {
    StepTimer timer("[frame] draw_drc_overlay: {}ms\n");
    draw_violations(viewer, painter, window);
  }
  {
    StepTimer timer("[frame] draw_boundaries: {}ms\n");
    if (viewer.show_cell_aabb) draw_cell_boxes(viewer, painter, canvas, window);
  }
  draw_hover_snap(viewer, painter);
  draw_ruler(viewer, painter);
  draw_pointer_position(viewer, painter, canvas, hover);
  draw_frame_time(viewer, painter, canvas);
}

}  // namespace vemra
