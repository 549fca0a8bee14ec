// Construction and cell selection: everything the canvas reads about the
// displayed cell is rebuilt here, once per selection, never per frame.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "drc/run_drc.hpp"
#include "geo/boolean.hpp"
#include "geo/box_clusters.hpp"
#include "geo/offset.hpp"
#include "geo/ring.hpp"
#include "util/text.hpp"
#include "viewer/layout_viewer.hpp"

namespace vemra {

namespace {

// Rounded halo corners advance by π/16.
constexpr double kHaloArcStep = 0.19634954084936207;
// Region colour when the layer it shows has no style.
constexpr Rgba kNoStyleGrey{220, 220, 220, 255};

void log_step(std::string_view text) {
  fmt::print(stderr, "[viewer] set_selected_cell: {}\n", text);
}

// Rule thresholds are unsigned; the offsetting takes a signed distance, and a
// threshold past 2^31 - 1 must not turn into a shrink.
int32_t grow_distance(uint32_t threshold) {
  return threshold > uint32_t{std::numeric_limits<int32_t>::max()} ? std::numeric_limits<int32_t>::max()
                                                                   : static_cast<int32_t>(threshold);
}

size_t shape_count(const Cell& cell) {
  size_t n = 0;
  for (const auto& [id, layer] : cell.layers) n += layer.shapes.size();
  return n;
}

}  // namespace

LayoutViewer::LayoutViewer(Design d) : design(std::move(d)) {
  fmt::print(stderr, "[viewer] LayoutViewer::new: start ({} cells)\n", design.library.cells.size());
  top_cells = find_top_cells(design.library);
  if (!top_cells.empty()) set_selected_cell(top_cells.front());
}

void LayoutViewer::set_selected_cell(CellId cell_id) {
  const Cell* cell = design.library.get_cell(cell_id);
  log_step(quoted(cell != nullptr ? cell->name : debug_text(cell_id)));
  selected_cell = cell_id;
  selected_violation.reset();
  selected_shape.reset();

  log_step("ensure_styles_initialized");
  ensure_styles_initialized();

  log_step("rebuild_cache");
  shape_cache.clear();
  recursive_build_cache(cell_id, Translate{});

  std::optional<Cell> flat;
  if (cell != nullptr && !cell->instances.empty()) {
    log_step("flattening cell with instances...");
    auto flattened = design.library.flatten(cell_id);
    if (flattened) {
      flat = std::move(flattened).value();
      log_step(fmt::format("flatten done ({} shapes)", flat ? shape_count(*flat) : 0));
    } else {
      // A cycle has no flat form: the library cell is checked instead.
      log_step(fmt::format("flatten refused: {}", display_text(flattened.error())));
    }
  }
  flattened_cell = std::move(flat);

  log_step("running DRC...");
  if (flattened_cell) {
    drc_result = run_drc(*flattened_cell, design.technology());
    log_step(fmt::format("DRC done ({} violations)", drc_result->violations.size()));
  } else {
    if (cell != nullptr) {
      drc_result = run_drc(*cell, design.technology());
    } else {
      drc_result.reset();
    }
    log_step("DRC done");
  }

  log_step("building overlay cache...");
  overlay_cache = collect_overlay_entries();
  log_step(fmt::format("overlay cache done ({} entries)", overlay_cache.size()));
}

void LayoutViewer::ensure_styles_initialized() {
  if (!selected_cell) return;
  std::vector<CellId> stack{*selected_cell};
  std::unordered_set<CellId> visited;
  while (!stack.empty()) {
    const CellId id = stack.back();
    stack.pop_back();
    if (!visited.insert(id).second) continue;
    const Cell* cell = design.library.get_cell(id);
    if (cell == nullptr) continue;
    for (const auto& [layer_id, layer] : cell->layers) {
      if (layer_styles.contains(layer_id)) continue;
      const LayerDef* def = design.technology().get_layer_def(layer_id);
      layer_styles.emplace(layer_id, def != nullptr ? def->style : default_layer_style(layer_id));
    }
    for (const Instance& inst : cell->instances) stack.push_back(inst.cell_id);
  }
}

void LayoutViewer::recursive_build_cache(CellId cell_id, const Translate& placement) {
  const Library& library = design.library;
  auto append_own_shapes = [this](const Cell& cell, const Translate& at) {
    for (const auto& [layer_id, layer] : cell.layers) {
      for (const Shape& shape : layer.shapes) shape_cache.push_back({layer_id, shape.transform(at)});
    }
  };

  const Cell* root = library.get_cell(cell_id);
  if (root == nullptr) return;
  append_own_shapes(*root, placement);
  if (!show_instance_origins) return;

  // Depth first with an explicit stack (hierarchies can be very deep); a
  // target already on the current path would repeat for ever and is skipped.
  struct Frame {
    const Cell* cell;
    CellId id;
    Translate placement;
    size_t next_instance;
  };
  std::vector<Frame> path{{root, cell_id, placement, 0}};
  std::unordered_set<CellId> on_path{cell_id};
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.next_instance == top.cell->instances.size()) {
      on_path.erase(top.id);
      path.pop_back();
      continue;
    }
    const Instance& inst = top.cell->instances[top.next_instance++];
    const Cell* child = library.get_cell(inst.cell_id);
    if (child == nullptr || on_path.contains(inst.cell_id)) continue;
    const Translate at = top.placement + inst.translate;
    append_own_shapes(*child, at);
    on_path.insert(inst.cell_id);
    path.push_back({child, inst.cell_id, at, 0});
  }
}

namespace {

// How an overlay is built. The fast form unites each layer before growing it
// and makes the halos of repeated shapes once; the plain form does neither
// and is kept as the reference the fast one is compared with.
enum class OverlayBuild { Fast, Plain };

// Whether a shape's halo can be made once and moved: a rectangle or a
// polygon with vertices (paths have no halo, and an empty polygon stops the
// growing where it stands).
bool movable(const Shape& shape) {
  return shape.is_rectangle() || (shape.is_polygon() && !shape.polygon().vertices().empty());
}

// The first vertex of a movable shape's outline: the point a repeated shape
// is recognised and moved by.
Vertex reference_point(const Shape& shape) {
  if (const Rectangle* r = shape.as_rectangle()) return r->lower_left;
  return shape.polygon().vertices().front();
}

// The outline of a rectangle or polygon as steps from its reference point:
// equal for two shapes exactly when one is the other moved.
std::vector<int64_t> outline_steps(const Shape& shape) {
  std::vector<int64_t> steps;
  if (const Rectangle* r = shape.as_rectangle()) {
    steps = {0, int64_t{r->upper_right.x} - r->lower_left.x, int64_t{r->upper_right.y} - r->lower_left.y};
    return steps;
  }
  const auto& v = shape.polygon().vertices();
  steps.reserve(2 * v.size() + 1);
  steps.push_back(1);
  for (const Vertex& p : v) {
    steps.push_back(int64_t{p.x} - v.front().x);
    steps.push_back(int64_t{p.y} - v.front().y);
  }
  return steps;
}

struct StepsHash {
  size_t operator()(const std::vector<int64_t>& steps) const {
    uint64_t h = 1469598103934665603ull;
    for (int64_t s : steps) h = (h ^ static_cast<uint64_t>(s)) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

// Rounded halos of single shapes, made once per outline and moved to every
// copy. A shape near the end of the coordinate range is grown where it
// stands (its halo may saturate there, which moving would not reproduce).
class HaloMemo {
 public:
  explicit HaloMemo(int32_t distance) : distance_(distance) {}

  std::vector<Polygon> halo_of(const Shape& shape) {
    if (!movable(shape) || !well_inside(shape.aabb())) return grown(shape);
    const Vertex at = reference_point(shape);
    auto [it, fresh] = made_.try_emplace(outline_steps(shape));
    if (fresh) {
      it->second.anchor = at;
      it->second.polygons = grown(shape);
      return it->second.polygons;
    }
    const Vertex by{at.x - it->second.anchor.x, at.y - it->second.anchor.y};
    std::vector<Polygon> moved;
    moved.reserve(it->second.polygons.size());
    for (const Polygon& p : it->second.polygons) moved.push_back(p.moved(by));
    return moved;
  }

 private:
  struct Made {
    Vertex anchor;
    std::vector<Polygon> polygons;
  };

  std::vector<Polygon> grown(const Shape& shape) const {
    Boundary alone;
    alone.push(shape);
    return outline_polygons(alone.expand_round(distance_, kHaloArcStep).shapes);
  }
  // Halos of shapes this far from the ends of the range move without overflow.
  bool well_inside(const AABB& box) const {
    constexpr int64_t kLimit = int64_t{1} << 30;
    const int64_t reach = kLimit - distance_;
    return box.min.x > -reach && box.min.y > -reach && box.max.x < reach && box.max.y < reach;
  }

  int32_t distance_;
  std::unordered_map<std::vector<int64_t>, Made, StepsHash> made_;
};

// The layer's outline united: copies of a shape and shapes inside others
// add nothing to a halo, but would cost the overlay of the grown outlines
// dearly. Growing distributes over the union, so the halo is the same region.
Boundary united(const Boundary& boundary) {
  Boundary copy = boundary;
  copy.compact();
  return copy;
}

// The cluster's halo as expand_round makes it (the members' rounded rings,
// united), but as outlines only, for drawing: expand_round would cut the
// united ring into triangles, which for one long concave ring (a row of
// halos that join) costs about quadratic time. Nothing when a member is not
// a rectangle or counter-clockwise polygon: a hole is grown with the ring
// around it, which expand_round alone does.
std::optional<std::vector<Shape>> united_halo_outlines(const Boundary& cluster, int32_t distance) {
  ContourInt points;
  std::vector<size_t> ends;
  for (const Shape& s : cluster.shapes) {
    std::vector<PolygonF64> grown;
    if (const Rectangle* r = s.as_rectangle()) {
      grown = offset_round_f64(PolygonF64::from_rectangle(*r), distance, kHaloArcStep);
    } else if (s.is_polygon() && ring_orientation(s.polygon().vertices()) > 0) {
      grown = offset_polygon_round(s.polygon(), distance, kHaloArcStep);
    } else {
      return std::nullopt;
    }
    // Unsound rounded rings need no mending here: the union mends them.
    for (const std::vector<Vertex>& ring : round_rings(grown).rings) {
      points.insert(points.end(), ring.begin(), ring.end());
      ends.push_back(points.size());
    }
  }
  std::vector<Shape> out;
  for (ContourInt& ring : unite_packed_rings(points, ends)) out.emplace_back(Polygon::unclassified(std::move(ring)));
  return out;
}

// The halo of a cluster of members: a lone member's as expand_round makes
// it, several members' united as outlines.
std::vector<Shape> cluster_halo(const Boundary& cluster, int32_t distance) {
  if (cluster.shapes.size() > 1) {
    if (auto outlines = united_halo_outlines(cluster, distance)) return std::move(*outlines);
  }
  return cluster.expand_round(distance, kHaloArcStep).shapes;
}

// The united outline grown with rounded corners, as expand_round grows it,
// one cluster at a time: members whose boxes grown by `distance` touch,
// directly or through others (halos of different clusters cannot meet, and
// the overlay rounds a crossing from its own cluster alone). A cluster that
// is an earlier one moved (a flattened hierarchy repeats its cells) takes
// that one's halo moved along instead of another overlay run.
Boundary grown_round(const Boundary& outline, int32_t distance) {
  const auto& members = outline.shapes;
  std::vector<Box64> boxes;
  boxes.reserve(members.size());
  for (const Shape& s : members) {
    const AABB& b = s.aabb();
    boxes.push_back({int64_t{b.min.x} - distance, int64_t{b.min.y} - distance, int64_t{b.max.x} + distance,
                     int64_t{b.max.y} + distance});
  }
  const BoxClusters clusters = cluster_boxes(boxes);
  if (clusters.count <= 1) {
    Boundary out;
    for (Shape& s : cluster_halo(outline, distance)) out.push(std::move(s));
    return out;
  }
  // Members by cluster, in their order within each.
  std::vector<uint32_t> start(clusters.count + 1, 0);
  for (uint32_t c : clusters.cluster_of) ++start[c + 1];
  for (size_t c = 0; c < clusters.count; ++c) start[c + 1] += start[c];
  std::vector<uint32_t> by_cluster(members.size());
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (uint32_t k = 0; k < members.size(); ++k) by_cluster[fill[clusters.cluster_of[k]]++] = k;

  struct Made {
    Vertex anchor;
    std::vector<Shape> shapes;
  };
  std::unordered_map<std::vector<int64_t>, Made, StepsHash> made;
  constexpr int64_t kLimit = int64_t{1} << 30;
  Boundary out;
  for (uint32_t c = 0; c < clusters.count; ++c) {
    const std::span<const uint32_t> in(by_cluster.data() + start[c], start[c + 1] - start[c]);
    Boundary cluster;
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    bool fixed = false;
    for (uint32_t k : in) {
      cluster.push(members[k]);
      fixed = fixed || !movable(members[k]);
      x0 = std::min(x0, boxes[k].x0), y0 = std::min(y0, boxes[k].y0);
      x1 = std::max(x1, boxes[k].x1), y1 = std::max(y1, boxes[k].y1);
    }
    // Paths are carried over as they are, and a cluster near the ends of the
    // range may saturate there: both are grown where they stand.
    if (fixed || x0 <= -kLimit || y0 <= -kLimit || x1 >= kLimit || y1 >= kLimit) {
      for (Shape& s : cluster.expand_round(distance, kHaloArcStep).shapes) out.push(std::move(s));
      continue;
    }
    const Vertex anchor = reference_point(members[in.front()]);
    std::vector<int64_t> key;
    for (uint32_t k : in) {
      const Vertex at = reference_point(members[k]);
      key.push_back(int64_t{at.x} - anchor.x);
      key.push_back(int64_t{at.y} - anchor.y);
      const std::vector<int64_t> steps = outline_steps(members[k]);
      key.push_back(static_cast<int64_t>(steps.size()));
      key.insert(key.end(), steps.begin(), steps.end());
    }
    auto [it, fresh] = made.try_emplace(std::move(key));
    if (fresh) {
      it->second.anchor = anchor;
      it->second.shapes = cluster_halo(cluster, distance);
      for (const Shape& s : it->second.shapes) out.push(s);
      continue;
    }
    const Vertex by{anchor.x - it->second.anchor.x, anchor.y - it->second.anchor.y};
    for (const Shape& s : it->second.shapes)
      out.push(s.is_polygon() ? Shape(s.polygon().moved(by)) : s.transform(Translate{by.x, by.y}));
  }
  return out;
}

std::vector<OverlayEntry> build_overlay(const LayoutViewer& viewer, OverlayBuild how) {
  std::vector<OverlayEntry> entries;
  const Cell* source = nullptr;
  if (viewer.flattened_cell) {
    source = &*viewer.flattened_cell;
  } else if (viewer.selected_cell) {
    source = viewer.design.library.get_cell(*viewer.selected_cell);
  }
  if (source == nullptr) return entries;
  const Technology& tech = viewer.design.technology();
  const bool fast = how == OverlayBuild::Fast;

  auto style_color = [&viewer](LayerId id) {
    auto it = viewer.layer_styles.find(id);
    return it != viewer.layer_styles.end() ? it->second.color : kNoStyleGrey;
  };
  auto push = [&entries](std::vector<Polygon> polygons, std::optional<std::string> label, LayerId layer, Rgba color,
                         bool is_enclosure) {
    if (polygons.empty()) return;
    entries.push_back({std::move(polygons), std::move(label), layer, color, is_enclosure});
  };
  // A layer's outline, united once for all the rules that grow it.
  std::unordered_map<LayerId, Boundary> united_layers;
  auto outline = [&](LayerId id, const Layer& layer) -> const Boundary& {
    if (!fast) return layer.boundary();
    auto it = united_layers.find(id);
    if (it == united_layers.end()) it = united_layers.emplace(id, united(layer.boundary())).first;
    return it->second;
  };

  for (const auto& [id, layer] : source->layers) {
    if (layer.boundary().shapes.empty()) continue;
    const Rgba color = style_color(id);
    for (const RuleEntry& entry : tech.rules()) {
      if (!entry.enabled) continue;
      const RuleScope& scope = entry.rule.scope;
      if (auto t = entry.rule.kind.threshold_if(RuleKind::Tag::MinSpacing)) {
        const bool names_layer = scope.layer() == id || (scope.other() && *scope.other() == id);
        if (!names_layer) continue;
        const LayerId other = (scope.is_inter() && scope.layer() == id) ? *scope.other() : scope.layer();
        const Boundary halo = fast ? grown_round(outline(id, layer), grow_distance(*t))
                                   : layer.boundary().expand_round(grow_distance(*t), kHaloArcStep);
        push(outline_polygons(halo.shapes), tech.layer_label(other), id, color, false);
        if (scope.is_intra()) {
          HaloMemo memo(grow_distance(*t));
          for (const Shape& shape : layer.shapes) {
            if (fast) {
              push(memo.halo_of(shape), std::nullopt, id, color, false);
              continue;
            }
            Boundary alone;
            alone.push(shape);
            push(outline_polygons(alone.expand_round(grow_distance(*t), kHaloArcStep).shapes), std::nullopt, id, color,
                 false);
          }
        }
      } else if (auto e = entry.rule.kind.threshold_if(RuleKind::Tag::MinEnclosure)) {
        if (!scope.is_inter()) continue;
        const LayerId outer = scope.layer();
        const LayerId inner = *scope.other();
        if (id == outer) {
          const Layer* enclosed = source->get_layer(inner);
          if (enclosed == nullptr || enclosed->boundary().shapes.empty()) continue;
          push(outline_polygons(outline(inner, *enclosed).expand(grow_distance(*e)).shapes), tech.layer_label(inner),
               id, style_color(inner), true);
        } else if (id == inner) {
          const Layer* enclosing = source->get_layer(outer);
          if (enclosing == nullptr) continue;
          std::vector<Polygon> shrunk;
          for (const Shape& shape : enclosing->boundary().shapes) {
            for (const Shape& piece : offset_shape(shape, -grow_distance(*e))) shrunk.push_back(piece.to_polygon());
          }
          push(std::move(shrunk), tech.layer_label(outer), id, style_color(outer), true);
        }
      }
    }
  }
  return entries;
}

}  // namespace

std::vector<OverlayEntry> LayoutViewer::collect_overlay_entries() const {
  return build_overlay(*this, OverlayBuild::Fast);
}

std::vector<OverlayEntry> LayoutViewer::collect_overlay_entries_plain() const {
  return build_overlay(*this, OverlayBuild::Plain);
}

}  // namespace vemra
