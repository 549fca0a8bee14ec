#include "drc/checks/layer_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "drc/checks/spacing_pieces.hpp"
#include "drc/layer_shapes.hpp"
#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"
#include "geo/box_tree.hpp"
#include "geo/ring.hpp"

namespace vemra {

std::optional<RectangleF64> axis_rectangle(const PolygonF64& ring) {
  return axis_rectangle(ring.vertices());
}

std::optional<RectangleF64> axis_rectangle(const std::vector<Vector2>& v) {
  if (v.size() != 4) return std::nullopt;
  bool across = v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y;
  bool along = v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x;
  if (!across && !along) return std::nullopt;
  RectangleF64 r{std::fmin(v[0].x, v[2].x), std::fmin(v[0].y, v[2].y), std::fmax(v[0].x, v[2].x),
                 std::fmax(v[0].y, v[2].y)};
  if (!(r.x1 > r.x0 && r.y1 > r.y0)) return std::nullopt;
  return r;
}

namespace {

// The corners of PolygonF64::from_rectangle.
ContourF64 corners_of(const Rectangle& r) {
  const double x0 = r.lower_left.x, y0 = r.lower_left.y;
  const double x1 = r.upper_right.x, y1 = r.upper_right.y;
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

}  // namespace

bool LayerGeometry::empty(uint16_t layer_number) {
  Layer& l = layers_[layer_number];
  if (l.polygons) return l.polygons->empty();
  bool empty = true;
  for (const auto& [id, cell_layer] : cell_.layers) {
    if (id.layer != layer_number) continue;
    for (const Shape& s : cell_layer.shapes) {
      const Path* path = s.as_path();
      if (!path) {
        empty = false;
      } else if (path->vertices().size() >= 2) {
        empty = false;
        // Gathering stops at a path it cannot outline; so does this.
        if (path->end_style() == EndStyle::Round) (void)segment_polygons(*path);
      }
    }
  }
  return empty;
}

const std::vector<PolygonF64>& LayerGeometry::polygons(uint16_t layer_number) {
  Layer& l = layers_[layer_number];
  if (!l.polygons) l.polygons = layer_polygon_f64s(cell_, layer_number, &l.sources);
  return *l.polygons;
}

const std::vector<const Shape*>& LayerGeometry::sources(uint16_t layer_number) {
  (void)polygons(layer_number);
  return layers_[layer_number].sources;
}

LayerGeometry::Layer& LayerGeometry::validated(uint16_t layer_number) {
  const std::vector<PolygonF64>& gathered = polygons(layer_number);
  Layer& l = layers_[layer_number];
  if (!l.validated) {
    if (auto error = validate_f64(gathered)) panic_with(*error);
    l.validated = true;
  }
  return l;
}

const std::vector<PolygonF64>& LayerGeometry::united(uint16_t layer_number) {
  Layer& l = validated(layer_number);
  if (!l.united) {
    std::vector<ContourF64> contours;
    contours.reserve(l.polygons->size());
    // One piece alone is its own region, however it winds.
    const bool alone = l.polygons->size() == 1;
    for (size_t k = 0; k < l.polygons->size(); ++k)
      append_covering((*l.polygons)[k].vertices(), !alone && l.sources[k]->as_polygon(), contours);
    l.united = run_f64(std::move(contours), {}, BooleanRule::SubjectUnion);
  }
  return *l.united;
}

ClusterLists cluster_lists(const std::vector<uint32_t>& cluster_of, uint32_t count,
                           const std::vector<uint8_t>* left_out) {
  auto taken = [&](uint32_t k) { return !(left_out && (*left_out)[k]); };
  ClusterLists out;
  // Clusters numbered in the order of their first member (as box_clusters
  // numbers them) are their own ranks: counted straight into place.
  bool ranked = left_out == nullptr;
  if (ranked) {
    out.begin.assign(size_t{count} + 1, 0);
    uint32_t seen = 0;
    for (uint32_t k = 0; k < cluster_of.size() && ranked; ++k) {
      const uint32_t c = cluster_of[k];
      if (c == seen) ++seen;
      ranked = c < seen;
      if (ranked) ++out.begin[c + 1];
    }
    if (ranked) out.begin.resize(size_t{seen} + 1);
  }
  std::vector<uint32_t> rank;
  if (!ranked) {
    // Counting sort by the rank of each cluster's first member.
    constexpr uint32_t kUnranked = UINT32_MAX;
    rank.assign(count, kUnranked);
    out.begin.assign(1, 0);
    for (uint32_t k = 0; k < cluster_of.size(); ++k) {
      if (!taken(k)) continue;
      uint32_t& r = rank[cluster_of[k]];
      if (r == kUnranked) {
        r = static_cast<uint32_t>(out.begin.size() - 1);
        out.begin.push_back(0);
      }
      ++out.begin[r + 1];
    }
  }
  // begin[r + 1] counts cluster r: each cluster's start is taken as the
  // fill cursor in begin[r + 1], which ends at the cluster's end.
  for (size_t i = 2; i < out.begin.size(); ++i) out.begin[i] += out.begin[i - 1];
  out.members.resize(out.begin.back());
  for (size_t i = out.begin.size() - 1; i > 0; --i) out.begin[i] = out.begin[i - 1];
  for (uint32_t k = 0; k < cluster_of.size(); ++k)
    if (taken(k)) out.members[out.begin[(ranked ? cluster_of[k] : rank[cluster_of[k]]) + 1]++] = k;
  return out;
}

PolygonF64 LayerGroups::piece(size_t k) const {
  const Shape& s = *source[k];
  if (const Path* path = s.as_path())
    return path->create_segment_polygon(path->vertices()[segment[k]], path->vertices()[segment[k] + 1]);
  if (const Rectangle* r = s.as_rectangle()) return PolygonF64::from_rectangle(*r);
  return std::move(s.to_polygon_f64s().front());
}

namespace {

bool segments_meet(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
  return vemra::segments_meet<Vertex, &Vertex::x, &Vertex::y>(a, b, c, d);
}

}  // namespace

bool simple_ring(std::span<const Vertex> ring) {
  std::vector<Vertex> v;
  v.reserve(ring.size());
  for (const Vertex& p : ring)
    if (v.empty() || !(p == v.back())) v.push_back(p);
  while (v.size() > 1 && v.front() == v.back()) v.pop_back();
  const size_t n = v.size();
  if (n < 3) return true;
  std::vector<AABB> boxes(n);
  std::vector<uint32_t> members(n);
  for (uint32_t i = 0; i < n; ++i) {
    const Vertex &a = v[i], &b = v[i + 1 == n ? 0 : i + 1];
    boxes[i] = AABB{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    members[i] = i;
  }
  auto next = [n](uint32_t i) { return i + 1 == n ? 0u : i + 1; };
  bool meets = false;
  BoxTree(boxes, members).for_each_touching_pair([&](uint32_t i, uint32_t j) {
    if (meets) return;
    if (next(j) == i) std::swap(i, j);
    if (next(i) == j) {
      // Consecutive edges a → b → c share b; c must not fold back over ab.
      const Vertex &a = v[i], &b = v[j], &c = v[next(j)];
      const __int128 dot = static_cast<__int128>(int64_t{c.x} - b.x) * (int64_t{a.x} - b.x) +
                           static_cast<__int128>(int64_t{c.y} - b.y) * (int64_t{a.y} - b.y);
      meets = turn_sign(a, b, c) == 0 && dot > 0;
      return;
    }
    meets = segments_meet(v[i], v[next(i)], v[j], v[next(j)]);
  });
  return !meets;
}

void make_counter_clockwise(ContourF64& contour) {
  if (signed_area(contour) < 0.0) std::reverse(contour.begin(), contour.end());
}

void append_covering(ContourF64 contour, bool may_meet_itself, std::vector<ContourF64>& out) {
  if (!may_meet_itself || !contour_meets_itself(contour)) {
    make_counter_clockwise(contour);
    out.push_back(std::move(contour));
    return;
  }
  for (const PolygonF64& ring : run_f64({std::move(contour)}, {}, BooleanRule::SubjectUnion))
    out.push_back(ring.vertices());
}

ContourF64 LayerGroups::contour(size_t k) const {
  const Shape& s = *source[k];
  if (s.as_path()) return piece(k).vertices();
  if (const Rectangle* r = s.as_rectangle()) return corners_of(*r);
  const std::vector<Vertex>& v = s.polygon().vertices();
  ContourF64 out;
  out.reserve(v.size());
  for (const Vertex& p : v) out.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
  return out;
}

const LayerGroups& LayerGeometry::groups(uint16_t layer_number) {
  Layer& l = layers_[layer_number];
  if (l.groups) return *l.groups;
  // The boxes of the pieces, read from the stored shapes. Only a polygon of
  // fewer than 3 vertices fails the check that united makes: every other
  // piece has 4 finite corners.
  LayerGroups g;
  size_t count = 0;
  for (const auto& [id, cell_layer] : cell_.layers)
    if (id.layer == layer_number) count += cell_layer.shapes.size();
  g.source.reserve(count);
  g.segment.reserve(count);
  g.box.reserve(count);
  g.is_rectangle.reserve(count);
  auto add = [&](const Shape& s, uint32_t segment, const AABB& box, bool rectangle) {
    g.source.push_back(&s);
    g.segment.push_back(segment);
    g.box.push_back(box);
    g.is_rectangle.push_back(rectangle);
  };
  for (const auto& [id, cell_layer] : cell_.layers) {
    if (id.layer != layer_number) continue;
    for (const Shape& s : cell_layer.shapes) {
      if (const Rectangle* r = s.as_rectangle()) {
        const Vertex a = r->lower_left, b = r->upper_right;
        add(s, 0, AABB{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}}, true);
      } else if (const Path* path = s.as_path()) {
        const std::vector<Vertex>& v = path->vertices();
        for (uint32_t i = 0; i + 1 < v.size(); ++i)
          add(s, i, path->create_segment_polygon(v[i], v[i + 1]).aabb(), false);
      } else {
        const size_t n = s.polygon().vertices().size();
        if (n < 3) panic_with(BooleanError::degenerate_polygon(g.source.size(), n));
        add(s, 0, s.aabb(), false);
      }
    }
  }
  const BoxClusters clusters = cluster_boxes(g.box);
  g.lists = cluster_lists(clusters.cluster_of, clusters.count);
  g.lone_rectangle.assign(g.lists.count(), 0);
  for (size_t c = 0; c < g.lists.count(); ++c)
    if (g.lists.size(c) == 1) g.lone_rectangle[c] = g.is_rectangle[g.lists.first(c)[0]];
  l.groups = std::move(g);
  return *l.groups;
}

const std::vector<Rings>& LayerGeometry::group_regions(uint16_t layer_number, size_t group) {
  const LayerGroups& g = groups(layer_number);
  Layer& l = layers_[layer_number];
  if (l.group_regions.empty()) l.group_regions.resize(g.lists.count());
  std::optional<std::vector<Rings>>& cached = l.group_regions[group];
  if (cached) return *cached;
  const uint32_t* members = g.lists.first(group);
  const size_t count = g.lists.size(group);
  std::vector<ContourF64> contours;
  contours.reserve(count);
  // One piece alone is its own region, however it winds.
  for (size_t m = 0; m < count; ++m)
    append_covering(g.contour(members[m]), count > 1 && g.source[members[m]]->as_polygon(), contours);
  if (count == 1 && axis_rectangle(contours[0])) {
    cached = std::vector<Rings>{{PolygonF64::make(std::move(contours[0]))}};
    return *cached;
  }
  cached = regions_of(run_f64(std::move(contours), {}, BooleanRule::SubjectUnion));
  return *cached;
}

// In batches of groups: first the library's runs, their rings gathered back
// to back in one buffer kept from batch to batch, and only then the lasting
// rings. Made group by group, each group's rings would take the place of
// the library's freed scraps, which the next run then finds elsewhere: on
// a layout of many small groups the heap ends up riddled with small holes
// that every later allocation searches, and the time grows faster than the
// groups.
void LayerGeometry::unite_groups_ahead(uint16_t layer_number) {
  const LayerGroups& g = groups(layer_number);
  Layer& l = layers_[layer_number];
  const std::vector<PolygonF64>& polygons = *l.polygons;
  if (l.group_regions.empty()) l.group_regions.resize(g.lists.count());
  constexpr size_t kBatchPoints = size_t{1} << 16;
  // The rings of a batch, then where each ring ends, then each group with
  // where its rings end.
  std::vector<Vector2> points;
  std::vector<size_t> ring_end;
  std::vector<std::pair<size_t, size_t>> group_end;
  auto keep = [&] {
    size_t ring = 0;
    for (const auto& [c, end] : group_end) {
      std::vector<PolygonF64> rings;
      rings.reserve(end - ring);
      for (; ring < end; ++ring) {
        const auto first = points.begin() + static_cast<std::ptrdiff_t>(ring == 0 ? 0 : ring_end[ring - 1]);
        rings.push_back(PolygonF64::make({first, points.begin() + static_cast<std::ptrdiff_t>(ring_end[ring])}));
      }
      l.group_regions[c] = regions_of(std::move(rings));
    }
    points.clear();
    ring_end.clear();
    group_end.clear();
  };
  std::vector<ContourF64> contours;
  for (size_t c = 0; c < g.lists.count(); ++c) {
    const uint32_t* members = g.lists.first(c);
    const size_t count = g.lists.size(c);
    bool rectangles = true;
    for (size_t m = 0; m < count && rectangles; ++m) rectangles = axis_rectangle(polygons[members[m]]).has_value();
    // A group of rectangles is left to be asked for: its spacing pieces
    // come without a union.
    if (rectangles || l.group_regions[c]) continue;
    contours.clear();
    contours.reserve(count);
    // Taken as it is, as group_regions takes it.
    if (count == 1 && axis_rectangle(g.contour(members[0]))) continue;
    for (size_t m = 0; m < count; ++m)
      append_covering(g.contour(members[m]), count > 1 && g.source[members[m]]->as_polygon(), contours);
    for (const PolygonF64& ring : run_f64(std::move(contours), {}, BooleanRule::SubjectUnion)) {
      points.insert(points.end(), ring.vertices().begin(), ring.vertices().end());
      ring_end.push_back(points.size());
    }
    group_end.emplace_back(c, ring_end.size());
    if (points.size() >= kBatchPoints) keep();
  }
  keep();
}

Rings LayerGeometry::Region::made() const {
  if (rectangle) {
    ContourF64 corners = corners_of(*rectangle);
    make_counter_clockwise(corners);
    return {PolygonF64::make(std::move(corners))};
  }
  return *rings;
}

const std::vector<LayerGeometry::Region>& LayerGeometry::regions(uint16_t layer_number) {
  const LayerGroups& g = groups(layer_number);
  Layer& l = layers_[layer_number];
  if (l.regions) return *l.regions;
  std::vector<Region> out;
  out.reserve(g.lists.count());
  for (size_t c = 0; c < g.lists.count(); ++c) {
    const uint32_t k = g.lists.first(c)[0];
    if (g.lone_rectangle[c] && g.box[k].has_area()) {
      // Its ring's box is the rectangle's, whole numbers already.
      out.push_back({g.box[k], g.rectangle(k), nullptr});
      continue;
    }
    for (const Rings& region : group_regions(layer_number, c)) out.push_back({region.front().aabb(), nullptr, &region});
  }
  l.regions = std::move(out);
  return *l.regions;
}

const std::vector<const PolygonF64*>& LayerGeometry::spacing_piece_refs(uint16_t layer_number) {
  Layer& l = validated(layer_number);
  if (!l.piece_refs) {
    unite_groups_ahead(layer_number);
    SpacingPieces refs = vemra::spacing_piece_refs(
        *l.polygons, groups(layer_number).lists,
        [&](size_t group) -> const std::vector<Rings>& { return group_regions(layer_number, group); });
    // Moving a deque leaves its elements in place.
    l.made_pieces = std::move(refs.made);
    l.piece_refs = std::move(refs.pieces);
  }
  return *l.piece_refs;
}

}  // namespace vemra
