#include "drc/checks/enclosure.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"
#include "geo/box_tree.hpp"
#include "geo/offset.hpp"
#include "util/text.hpp"

namespace vemra {

namespace {

// The region of an overlay result (outer rings each followed by their holes)
// shrunk by e. Separate regions cannot meet while shrinking, so they are
// offset in batches of neighbours in the overlay's left-to-right order: one
// offset over a whole layer would sweep a scan line crossed by every column
// of the layout.
std::vector<PolygonF64> shrunk_region(const std::vector<PolygonF64>& rings, double e) {
  constexpr size_t kBatch = 512;
  std::vector<PolygonF64> out, batch;
  auto flush = [&] {
    for (PolygonF64& p : offset_rings_f64(batch, -e)) out.push_back(std::move(p));
    batch.clear();
  };
  for (std::vector<PolygonF64>& region : regions_of(rings)) {
    for (PolygonF64& ring : region) batch.push_back(std::move(ring));
    if (batch.size() >= kBatch) flush();
  }
  if (!batch.empty()) flush();
  return out;
}

// What of `inner` lies outside the region of `outer_rings` shrunk by e.
std::vector<PolygonF64> residue(const std::vector<PolygonF64>& inner, const std::vector<PolygonF64>& outer_rings,
                                double e) {
  std::vector<PolygonF64> shrunk;
  if (!outer_rings.empty()) shrunk = shrunk_region(outer_rings, e);
  if (shrunk.empty()) return inner;
  return or_panic(difference_f64(inner, shrunk));
}

// How far the shrinking of a region reaches from its boundary: a mitred
// corner moves by up to the mitre limit (about 20.4) times the distance.
constexpr double kShrinkReach = 21.0;

int32_t clamp_i32(double v) {
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

AABB grown_by(const AABB& b, double d) {
  return AABB{{clamp_i32(b.min.x - d), clamp_i32(b.min.y - d)}, {clamp_i32(b.max.x + d), clamp_i32(b.max.y + d)}};
}

using Region = LayerGeometry::Region;

// The box of a region that is one axis-parallel rectangle.
std::optional<RectangleF64> rectangle_of(const Region& region) {
  if (region.rectangle)
    return RectangleF64{static_cast<double>(region.box.min.x), static_cast<double>(region.box.min.y),
                        static_cast<double>(region.box.max.x), static_cast<double>(region.box.max.y)};
  if (region.rings->size() != 1) return std::nullopt;
  return axis_rectangle(region.rings->front());
}

// Whether a rectangle region lies inside a rectangle region shrunk by e:
// then nothing of it is left, whatever else is near.
bool inside_shrunk_rectangle(const Region& inner, const Region& outer, double e) {
  std::optional<RectangleF64> a = rectangle_of(inner);
  if (!a) return false;
  std::optional<RectangleF64> b = rectangle_of(outer);
  return b && a->x0 >= b->x0 + e && a->x1 <= b->x1 - e && a->y0 >= b->y0 + e && a->y1 <= b->y1 - e;
}

// A region shrunk by e. A rectangle gives the rectangle inset by e, or
// nothing once e reaches half a side: what the offsetter gives, since its
// mitred corners move along the axes and its lattice holds the inset
// corners exactly.
std::vector<PolygonF64> shrunk_by(const Region& region, double e) {
  if (std::optional<RectangleF64> r = rectangle_of(region)) {
    if (!(r->x1 - r->x0 > 2.0 * e && r->y1 - r->y0 > 2.0 * e)) return {};
    return {PolygonF64::make(
        {{r->x0 + e, r->y0 + e}, {r->x1 - e, r->y0 + e}, {r->x1 - e, r->y1 - e}, {r->x0 + e, r->y1 - e}})};
  }
  return offset_rings_f64(*region.rings, -e);
}

// What of the inner regions lies outside the outer regions shrunk by e, one
// inner region at a time against the outer regions whose boxes meet its
// box: only those can cover any of it. An outer region is shrunk once, when
// first needed.
std::vector<PolygonF64> residue_near(const std::vector<Region>& inner, const std::vector<Region>& outer, double e) {
  std::vector<AABB> boxes;
  std::vector<uint32_t> members;
  boxes.reserve(outer.size());
  members.reserve(outer.size());
  for (size_t j = 0; j < outer.size(); ++j) {
    boxes.push_back(outer[j].box);
    members.push_back(static_cast<uint32_t>(j));
  }
  BoxTree tree(boxes, members);
  std::vector<std::optional<std::vector<PolygonF64>>> shrunk(outer.size());
  std::vector<PolygonF64> out, clip;
  std::vector<uint32_t> near;
  for (const Region& region : inner) {
    near.clear();
    tree.for_each_touching(region.box, [&](uint32_t j) { near.push_back(j); });
    std::sort(near.begin(), near.end());
    if (std::any_of(near.begin(), near.end(), [&](uint32_t j) { return inside_shrunk_rectangle(region, outer[j], e); }))
      continue;
    clip.clear();
    for (uint32_t j : near) {
      if (!shrunk[j]) shrunk[j] = shrunk_by(outer[j], e);
      for (const PolygonF64& p : *shrunk[j]) clip.push_back(p);
    }
    if (clip.empty()) {
      for (PolygonF64& ring : region.made()) out.push_back(std::move(ring));
      continue;
    }
    const Rings made = region.rectangle ? region.made() : Rings{};
    const Rings& rings = region.rectangle ? made : *region.rings;
    for (PolygonF64& piece : or_panic(difference_f64(rings, clip))) out.push_back(std::move(piece));
  }
  return out;
}

// One list stands for both layers: each polygon against the union of those
// of other shapes (`sources` gives each polygon's shape: the segments of a
// path are not each other's outer layer) that come near enough to shape its
// shrunk neighbourhood.
std::vector<PolygonF64> residue_against_others(const std::vector<PolygonF64>& gathered,
                                               const std::vector<const Shape*>& sources, double e) {
  if (auto error = validate_f64(gathered)) panic_with(*error);
  // Counter-clockwise, as the layers' unions take them: a clockwise neighbour
  // must add its area, not cancel another's.
  std::vector<PolygonF64> shapes;
  shapes.reserve(gathered.size());
  for (const PolygonF64& p : gathered) shapes.push_back(PolygonF64::make(p.to_ccw()));
  std::vector<AABB> boxes;
  std::vector<uint32_t> members;
  for (size_t i = 0; i < shapes.size(); ++i) {
    boxes.push_back(shapes[i].aabb());
    members.push_back(static_cast<uint32_t>(i));
  }
  BoxTree tree(boxes, members);
  const double reach = std::ceil(e * kShrinkReach) + 1.0;
  std::vector<PolygonF64> out;
  std::vector<uint32_t> near;
  for (size_t i = 0; i < shapes.size(); ++i) {
    near.clear();
    tree.for_each_touching(grown_by(boxes[i], reach), [&](uint32_t j) {
      if (sources[j] != sources[i]) near.push_back(j);
    });
    std::sort(near.begin(), near.end());
    std::vector<ContourF64> others;
    for (uint32_t j : near) append_covering(gathered[j].vertices(), sources[j]->as_polygon() != nullptr, others);
    const std::vector<PolygonF64> outer = run_f64(std::move(others), {}, BooleanRule::SubjectUnion);
    for (PolygonF64& piece : residue({shapes[i]}, outer, e)) out.push_back(std::move(piece));
  }
  return out;
}

std::vector<Violation> enclosure_check(LayerGeometry& geometry, const Technology& tech, LayerId outer, LayerId inner,
                                       const DRCRule& rule, uint32_t enclosure, bool whole_layers);

}  // namespace

std::vector<Violation> check_min_enclosure(const Cell& cell, const Technology& tech, LayerId outer, LayerId inner,
                                           const DRCRule& rule, uint32_t enclosure) {
  LayerGeometry geometry(cell);
  return check_min_enclosure(geometry, tech, outer, inner, rule, enclosure);
}

std::vector<Violation> check_min_enclosure(LayerGeometry& geometry, const Technology& tech, LayerId outer,
                                           LayerId inner, const DRCRule& rule, uint32_t enclosure) {
  return enclosure_check(geometry, tech, outer, inner, rule, enclosure, false);
}

std::vector<Violation> check_min_enclosure_whole_layers(const Cell& cell, const Technology& tech, LayerId outer,
                                                        LayerId inner, const DRCRule& rule, uint32_t enclosure) {
  LayerGeometry geometry(cell);
  return enclosure_check(geometry, tech, outer, inner, rule, enclosure, true);
}

namespace {

// "inner layer via1 not enclosed by 20 DBU on outer layer metal1 (residual
// area 64 DBU²)": `head` is all that comes before the finding's own area.
std::string enclosure_message(const Violation& v, const std::string& head) {
  return head + format_fixed(v.actual_dbu(), 0) + " DBU²)";
}

std::vector<Violation> enclosure_check(LayerGeometry& geometry, const Technology& tech, LayerId outer, LayerId inner,
                                       const DRCRule& rule, uint32_t enclosure, bool whole_layers) {
  std::vector<Violation> out;
  if (geometry.empty(inner.layer)) return out;
  const double e = static_cast<double>(enclosure);

  std::vector<PolygonF64> pieces;
  if (outer.layer == inner.layer) {
    pieces = residue_against_others(geometry.polygons(inner.layer), geometry.sources(inner.layer), e);
  } else if (whole_layers) {
    static const std::vector<PolygonF64> kNothing;
    const std::vector<PolygonF64>& outer_rings = geometry.empty(outer.layer) ? kNothing : geometry.united(outer.layer);
    pieces = residue(geometry.united(inner.layer), outer_rings, e);
  } else {
    static const std::vector<Region> kNoRegions;
    const std::vector<Region>& outer_regions = geometry.empty(outer.layer) ? kNoRegions : geometry.regions(outer.layer);
    pieces = residue_near(geometry.regions(inner.layer), outer_regions, e);
  }

  SharedCommon shared(geometry.cell().name, rule, enclosure_message,
                      fmt::format("inner layer {} not enclosed by {} DBU on outer layer {} (residual area ",
                                  tech.layer_label(inner), enclosure, tech.layer_label(outer)));
  for (PolygonF64& piece : pieces) {
    const double area = std::fabs(signed_area(piece.vertices()));
    out.push_back(
        make_violation(shared.get(), outer, inner, ViolationGeometry::region(std::move(piece)), area, enclosure, e));
  }
  return out;
}

}  // namespace

}  // namespace vemra
