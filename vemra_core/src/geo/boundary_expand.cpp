// Growing and shrinking boundaries, and the proximity of two boundaries.
#include <cstddef>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/boundary.hpp"
#include "geo/box_clusters.hpp"
#include "geo/offset.hpp"
#include "geo/region_pieces.hpp"
#include "geo/ring.hpp"
#include "geo/shape_distance.hpp"

namespace vemra {

namespace {

std::vector<Vertex> contour_of(const Shape& s) {
  if (const Rectangle* r = s.as_rectangle()) {
    const Vertex& p0 = r->lower_left;
    const Vertex& p1 = r->upper_right;
    return {{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}};
  }
  const VertexList& v = s.polygon().vertices();
  return std::vector<Vertex>(v.begin(), v.end());
}

// Appends the rounded rings as they are: compaction unites every member
// whose box touches another's, which mends rings that cross or have no area
// there. They are left unclassified until settle_rounded: most are united
// away, and triangulating an unsound one would report a failure about a
// polygon no one gets. Returns whether they were sound.
bool push_rounded(Boundary& out, const std::vector<PolygonF64>& pieces) {
  RoundedRings rounded = round_rings(pieces);
  for (std::vector<Vertex>& ring : rounded.rings) {
    // Built in place: moving a temporary Shape here makes GCC's sanitizer
    // build warn about the Path alternative that is never used.
    const Shape& added = out.shapes.emplace_back(Polygon::unclassified(std::move(ring)));
    out.aabb = AABB::union_of(out.aabb, added.aabb());
  }
  return rounded.sound;
}

// Compaction leaves a member alone when no other box touches it; a rounded
// ring left so can still be unsound by itself (crossing or running back along
// itself, without area, or turned clockwise where no outer ring holds it).
// Each such member is replaced by its own non-zero union.
void mend_lone_members(Boundary& b) {
  std::vector<AABB> boxes;
  std::vector<size_t> at;
  bool clockwise = false;
  for (size_t k = 0; k < b.shapes.size(); ++k) {
    if (b.shapes[k].is_path()) continue;
    boxes.push_back(b.shapes[k].aabb());
    at.push_back(k);
    if (const Polygon* p = b.shapes[k].as_polygon()) clockwise = clockwise || ring_orientation(p->vertices()) < 0;
  }
  // A hole shares its cluster with the ring around it.
  std::vector<uint32_t> members_of;
  BoxClusters clusters;
  if (clockwise) {
    clusters = cluster_boxes(boxes);
    members_of.assign(clusters.count, 0);
    for (uint32_t c : clusters.cluster_of) ++members_of[c];
  }
  std::vector<char> broken(b.shapes.size(), 0);
  bool any = false;
  for (size_t i = 0; i < at.size(); ++i) {
    const Polygon* p = b.shapes[at[i]].as_polygon();
    if (p == nullptr) continue;
    const bool lone_clockwise =
        clockwise && members_of[clusters.cluster_of[i]] == 1 && ring_orientation(p->vertices()) < 0;
    if (lone_clockwise || !ring_sound(p->vertices())) broken[at[i]] = 1, any = true;
  }
  if (!any) return;
  std::vector<Shape> members;
  members.reserve(b.shapes.size());
  AABB box = kEmptyAABB;
  for (size_t k = 0; k < b.shapes.size(); ++k) {
    if (!broken[k]) {
      box = AABB::union_of(box, members.emplace_back(std::move(b.shapes[k])).aabb());
      continue;
    }
    const VertexList& v = b.shapes[k].polygon().vertices();
    for (Polygon& p : run_int({ContourInt(v.begin(), v.end())}, {}, BooleanRule::SubjectUnion))
      box = AABB::union_of(box, members.emplace_back(std::move(p)).aabb());
  }
  b.shapes = std::move(members);
  b.aabb = box;
  // The pieces are what compaction makes of such a ring alone, but its
  // record of what it left no longer holds.
  b.forget_compaction();
}

// Classifies the rounded rings that came through compaction and mending as
// they are. Their vertices and boxes stay, in place, so compaction's record
// of what it left still holds.
void settle_rounded(Boundary& b) {
  for (Shape& s : b.shapes) {
    const Polygon* p = s.as_polygon();
    if (p != nullptr && p->polygon_type().is_unclassified()) s = Shape(Polygon::make_from(p->vertices()));
  }
}

Boundary expanded(const Boundary& b, int32_t delta, bool round, double arc_step) {
  if (delta == 0) return b;

  // Regions with holes are offset whole, so that their holes move inwards.
  const std::vector<char> united = members_around_holes(b);

  Boundary out;
  bool sound = true;
  std::vector<std::vector<Vertex>> region;
  for (size_t k = 0; k < b.shapes.size(); ++k) {
    const Shape& s = b.shapes[k];
    if (s.is_path()) {
      out.push(s);
    } else if (united[k]) {
      region.push_back(contour_of(s));
    } else if (const Rectangle* r = s.as_rectangle()) {
      if (!round) {
        for (Shape& grown : offset_shape(s, delta)) out.push(std::move(grown));
      } else {
        sound = push_rounded(out, offset_round_f64(PolygonF64::from_rectangle(*r), delta, arc_step)) && sound;
      }
    } else {
      const std::vector<PolygonF64> grown =
          round ? offset_polygon_round(s.polygon(), delta, arc_step) : offset_polygon(s.polygon(), delta);
      sound = push_rounded(out, grown) && sound;
    }
  }
  if (!region.empty()) {
    const std::vector<PolygonF64> grown =
        round ? offset_region_round(region, delta, arc_step) : offset_region(region, delta);
    sound = push_rounded(out, grown) && sound;
  }
  out.compact();
  if (!sound) mend_lone_members(out);
  settle_rounded(out);
  return out;
}

}  // namespace

Boundary Boundary::expand(int32_t delta) const {
  return expanded(*this, delta, false, 0.0);
}

Boundary Boundary::expand_round(int32_t delta, double arc_step) const {
  return expanded(*this, delta, true, arc_step);
}

Proximity Boundary::distance(const Boundary& a, const Boundary& b) {
  Proximity acc = Proximity::far_result();
  if (a.shapes.empty() || b.shapes.empty()) return acc;
  for (const Shape& sa : a.shapes) {
    for (const Shape& sb : b.shapes) {
      acc = combine(acc, shape_distance(sa, sb));
      if (acc.is_overlapping()) return acc;
    }
  }
  return acc;
}

}  // namespace vemra
