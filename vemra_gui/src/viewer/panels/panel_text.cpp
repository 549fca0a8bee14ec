/*
 * Builds the panel texts: the cell browser's order and filter, technology and layer headers, shape
 * and instance rows and violation rows, plus the view jump to a violation. Each function reads its
 * arguments and returns text or a list. Only zoom_to_violation writes state, the viewport's zoom
 * and offset.
 */
#include "viewer/panels/panel_text.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "util/text.hpp"
#include "viewer/measure_text.hpp"

namespace vemra {
namespace {

std::string lowered(std::string_view s) {
  // Decoded from UTF-8 and lowered with ICU's root locale, so the result does not depend on the
  // process locale.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::vector<std::pair<CellId, const Cell*>> cells_by_name(const Library& library) {
  std::vector<std::pair<CellId, const Cell*>> cells;
  cells.reserve(library.cells.size());
  // The pointers refer into library.cells, so the list is only usable while the library and its
  // cells stay as they are.
  for (const auto& [id, cell] : library.cells) cells.emplace_back(id, &cell);
  // std::string compares as unsigned bytes, i.e. by UTF-8 code points.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const auto& a, const auto& b) { return a.second->name < b.second->name; });
  return cells;
}

bool cell_matches_filter(std::string_view name, std::string_view filter) {
  if (filter.empty()) return true;
  // Both texts are lowered on each call; "NAND2" matches the filter "nand".
  return lowered(name).find(lowered(filter)) != std::string::npos;
}

std::string cell_row_text(std::string_view name, bool is_top) {
  return fmt::format("{}{}", is_top ? "* " : "  ", name);
}

std::string hierarchy_child_text(std::string_view instance, std::string_view target) {
  return fmt::format("{} ({})", instance, target);
}

std::string hierarchy_header_key(CellId id, std::string_view node_text) {
  return fmt::format("hier_{}_{}", debug_text(id), node_text);
}

std::string technology_header(const Technology& tech) {
  const std::string nm = nm_per_dbu_text(tech.dbu_per_um);
  // An empty name drops the colon along with it.
  if (tech.name.empty()) return fmt::format("Technology  (1 DBU = {} nm)", nm);
  return fmt::format("Technology: {}  (1 DBU = {} nm)", tech.name, nm);
}

std::string drc_grid_text(const Technology& tech) {
  const double um = static_cast<double>(tech.drc_grid_dbu) / static_cast<double>(tech.dbu_per_um);
  // With a grid of 5 DBU at 1000 DBU per µm the text reads 0.0050 µm.
  return fmt::format("drcGrid: {} DBU  ({} µm)", tech.drc_grid_dbu, format_fixed(um, 4));
}

std::string layer_number_text(LayerId id) {
  // Layer 7, datatype 0 gives "  7:0".
  return fmt::format("{:>3}:{}", id.layer, id.datatype);
}

std::string cell_layer_header(LayerId id, const Technology& tech, size_t shape_count) {
  const LayerDef* def = tech.get_layer_def(id);
  return fmt::format("Layer {}:{}: {} ({} shapes)", id.layer, id.datatype,
                     def ? std::string_view(def->name) : "Unknown", shape_count);
}

std::string shape_row_text(size_t index, const Shape& shape) {
  // Paths are tested first, then polygons; any other shape is read as a rectangle.
  if (const Path* p = shape.as_path())
    return fmt::format("{}: Path (Width: {}, {} verts)", index, p->width(), p->vertices().size());
  if (const Polygon* p = shape.as_polygon())
    return fmt::format("{}: Poly ({} verts) Bounds: {}", index, p->vertices().size(), debug_text(p->aabb()));
  const Rectangle& r = shape.rectangle();
  return fmt::format("{}: Rect [({}, {}) - ({}, {})]", index, r.lower_left.x, r.lower_left.y, r.upper_right.x,
                     r.upper_right.y);
}

std::vector<std::string> shape_rows(const std::vector<Shape>& shapes) {
  std::vector<std::string> rows;
  // With 53 shapes: rows 0 to 49, then "... and 3 more shapes"; the reserve leaves room for that
  // line.
  const size_t shown = std::min(shapes.size(), kShapeRowsShown);
  rows.reserve(shown + 1);
  for (size_t i = 0; i < shown; ++i) rows.push_back(shape_row_text(i, shapes[i]));
  if (shapes.size() > kShapeRowsShown)
    rows.push_back(fmt::format("... and {} more shapes", shapes.size() - kShapeRowsShown));
  return rows;
}

std::string instance_header(const Instance& inst, const Library& library) {
  const Cell* target = library.get_cell(inst.cell_id);
  return fmt::format("Inst: {} -> {}", inst.name, target ? std::string_view(target->name) : "Unknown");
}

std::string violation_row_text(const Violation& v, const Technology& tech) {
  const ViolationLocation& loc = v.location();
  std::string layers = tech.layer_label(loc.layer);
  if (loc.other_layer) layers = fmt::format("{} ↔ {}", layers, tech.layer_label(*loc.other_layer));
  return fmt::format("{} | {} | {} vs {} DBU | {}", v.rule().name, layers, format_fixed(v.actual_dbu(), 1),
                     v.required_dbu(), v.message());
}

void zoom_to_violation(Viewport& viewport, const Violation& v) {
  const ViolationGeometry& g = v.location().geometry;
  double cx = 0;
  double cy = 0;
  // A vertex keeps this 500 DBU extent; edges and regions replace it.
  double extent = 500;
  if (const Vertex* p = g.as_vertex()) {
    cx = p->x;
    cy = p->y;
  } else {
    double w = 0;
    double h = 0;
    if (const auto* e = g.as_edge()) {
      // The midpoint is summed in double so far-apart int32 ends cannot overflow.
      cx = (double(e->start.x) + e->end.x) / 2;
      cy = (double(e->start.y) + e->end.y) / 2;
      w = std::abs(double(e->end.x) - e->start.x);
      h = std::abs(double(e->end.y) - e->start.y);
    } else {
      const auto& pts = g.as_region()->vertices();
      // An empty region keeps the centre at (0, 0) and gets extent 200.
      if (!pts.empty()) {
        double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
        for (const Vector2& q : pts) {
          x0 = std::min(x0, q.x);
          x1 = std::max(x1, q.x);
          y0 = std::min(y0, q.y);
          y1 = std::max(y1, q.y);
        }
        cx = (x0 + x1) / 2;
        cy = (y0 + y1) / 2;
        w = x1 - x0;
        h = y1 - y0;
      }
    }
    // The 200 DBU floor keeps a zero-length edge or single-point region from dividing by 0.
    extent = std::max({w, h, 200.0});
  }
  const double cw = viewport.canvas_size.width;
  const double ch = viewport.canvas_size.height;
  // An 800 × 600 canvas and an extent of 1000 DBU give 0.6 × 600 ÷ 1000 = 0.36.
  const double zoom = std::clamp(0.6 * std::min(cw, ch) / extent, Viewport::kMinZoom, Viewport::kMaxZoom);
  viewport.zoom = zoom;
  // Screen x grows with world x but screen y against world y, hence the minus and the plus; centre
  // (1000, 500) at zoom 0.36 on 800 × 600 gives offset (40, 480).
  viewport.offset = {static_cast<float>(cw / 2 - cx * zoom), static_cast<float>(ch / 2 + cy * zoom)};
}

}  // namespace vemra
