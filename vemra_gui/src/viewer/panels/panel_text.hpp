// The texts and orders of the side and bottom panels, built without the
// toolkit so that they can be checked directly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drc/violation.hpp"
#include "geo/shape.hpp"
#include "library/cell.hpp"
#include "library/instance.hpp"
#include "library/library.hpp"
#include "technology/technology.hpp"
#include "viewer/viewport/viewport.hpp"

namespace vemra {

// --- cell browser ---

// Every cell of the library sorted by name, byte by byte (so "A1" < "B" <
// "a"); stable, so cells of equal names keep the library's order.
std::vector<std::pair<CellId, const Cell*>> cells_by_name(const Library& library);
// Full Unicode lower-casing of both texts, then a substring test. The filter
// is not trimmed; an empty filter matches everything.
bool cell_matches_filter(std::string_view name, std::string_view filter);
// "* {}" for a top cell, "  {}" otherwise.
std::string cell_row_text(std::string_view name, bool is_top);
// "{} ({})": instance name and its target cell's name, for hierarchy nodes.
std::string hierarchy_child_text(std::string_view instance, std::string_view target);
// "hier_{}_{}": the handle's debug text and the node text; the key under
// which the toolkit remembers a hierarchy header's open state.
std::string hierarchy_header_key(CellId id, std::string_view node_text);

// --- design structure ---

// "Technology: {}  (1 DBU = {} nm)", or "Technology  (1 DBU = {} nm)" for an
// unnamed technology, with the whole quotient 1000 ÷ dbu_per_um; "inf" when
// dbu_per_um is 0.
std::string technology_header(const Technology& tech);
// "drcGrid: {} DBU  ({:.4} µm)"; the caller shows it only for a grid ≠ 0.
std::string drc_grid_text(const Technology& tech);
// "{:>3}:{}": layer number right-aligned in three characters.
std::string layer_number_text(LayerId id);
// "Layer {}:{}: {} ({} shapes)"; "Unknown" for a layer without a record.
std::string cell_layer_header(LayerId id, const Technology& tech, size_t shape_count);
// "{}: Path (Width: {}, {} verts)", "{}: Poly ({} verts) Bounds: {}" or
// "{}: Rect [({}, {}) - ({}, {})]".
std::string shape_row_text(size_t index, const Shape& shape);
// Rows shown per layer before "... and {} more shapes".
inline constexpr size_t kShapeRowsShown = 50;
// The shape rows of a layer: at most 50, then the remainder line.
std::vector<std::string> shape_rows(const std::vector<Shape>& shapes);
// "Inst: {} -> {}"; "Unknown" for a target not in the library.
std::string instance_header(const Instance& inst, const Library& library);

// --- rule-check results ---

// "{} | {} | {:.1} vs {} DBU | {}": rule, layer text (with "{} ↔ {}" for two
// layers), measured and required values, message.
std::string violation_row_text(const Violation& v, const Technology& tech);
// Aims the view at a violation: centre and extent from its geometry (a
// vertex 500 DBU, otherwise the largest of width, height and 200), zoom
// 0.6 × min(canvas width, height) ÷ extent clamped to [0.0001, 500], and the
// centre placed at the window point (canvas width ÷ 2, canvas height ÷ 2).
// The canvas's own top-left corner is not added, so with the left panel
// shown the centre lands left of the canvas's middle by the panel's width.
void zoom_to_violation(Viewport& viewport, const Violation& v);

}  // namespace vemra
