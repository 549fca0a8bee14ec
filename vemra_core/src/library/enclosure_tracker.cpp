#include "library/enclosure_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "geo/offset.hpp"
#include "geo/region_index.hpp"
#include "geo/region_pieces.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

ContourInt box_contour(const AABB& b) {
  return {{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}};
}

ContourInt contour_of(const Shape& s) {
  const Polygon p = s.to_polygon();
  return ContourInt(p.vertices().begin(), p.vertices().end());
}

// The clip box of enclosure_clip_rect for the outer box alone.
AABB clip_of(const AABB& outer, int32_t m) {
  if (outer.is_empty()) return kEmptyAABB;
  return outer.grown(m, m, m, m);
}

// `now` less `before` (which it contains), as up to four boxes with area.
std::vector<AABB> growth_strips(const AABB& now, const AABB& before) {
  std::vector<AABB> out;
  auto keep = [&](AABB b) {
    if (b.has_area()) out.push_back(b);
  };
  keep({{now.min.x, now.min.y}, {before.min.x, now.max.y}});
  keep({{before.max.x, now.min.y}, {now.max.x, now.max.y}});
  keep({{before.min.x, now.min.y}, {before.max.x, before.min.y}});
  keep({{before.min.x, before.max.y}, {before.max.x, now.max.y}});
  return out;
}

// A rectangle when the overlay gave one (cheaper to test and to cut again);
// a hole stays a clockwise polygon.
Shape as_shape(Polygon q) {
  const auto& v = q.vertices();
  if (v.size() == 4 && !is_clockwise(q)) {
    const AABB b = q.aabb();
    const bool rectilinear = std::all_of(v.begin(), v.end(), [&](const Vertex& p) {
      return (p.x == b.min.x || p.x == b.max.x) && (p.y == b.min.y || p.y == b.max.y);
    });
    if (rectilinear && b.has_area()) return Shape(Rectangle::make(b.min, b.max));
  }
  return Shape(std::move(q));
}

// What of piece `s` lies outside the box `w`, cut along the box's edges
// into the parts left and right of it, then below and above it. A piece
// without holes cut by a rectangle leaves parts without holes.
void cut_away(const Shape& s, const AABB& w, Boundary& out) {
  const AABB b = s.aabb();
  const int32_t mx0 = std::max(b.min.x, w.min.x), mx1 = std::min(b.max.x, w.max.x);
  const AABB parts[4] = {
      {{b.min.x, b.min.y}, {std::min(w.min.x, b.max.x), b.max.y}},
      {{std::max(w.max.x, b.min.x), b.min.y}, {b.max.x, b.max.y}},
      {{mx0, b.min.y}, {mx1, std::min(w.min.y, b.max.y)}},
      {{mx0, std::max(w.max.y, b.min.y)}, {mx1, b.max.y}},
  };
  for (const AABB& part : parts) {
    if (!part.has_area()) continue;
    if (s.is_rectangle()) {
      out.push(Shape(Rectangle::make(part.min, part.max)));
      continue;
    }
    for (Polygon& q : run_int({contour_of(s)}, {box_contour(part)}, BooleanRule::Intersection))
      out.push(as_shape(std::move(q)));
  }
}

}  // namespace

bool EnclosureTracker::can_follow(const Boundary& outer, const Boundary& region) const {
  return valid_ && outer.shapes.size() == outer_count_ + 1 && region.shapes.size() == region_count_ &&
         region.aabb == region_box_ && (region.shapes.empty() || region.shapes.back().aabb() == region_last_);
}

void EnclosureTracker::remember(const Boundary& outer, const Boundary& region) {
  valid_ = true;
  outer_count_ = outer.shapes.size();
  region_count_ = region.shapes.size();
  region_box_ = region.aabb;
  region_last_ = region.shapes.empty() ? kEmptyAABB : region.shapes.back().aabb();
}

void EnclosureTracker::clear() {
  clusters_.clear();
  free_.clear();
  grid_.clear();
  clip_ = kEmptyAABB;
  valid_ = false;
}

void EnclosureTracker::shrink(Cluster& c) const {
  c.shrunk.clear();
  c.shrunk_box = kEmptyAABB;
  const int32_t m = threshold_distance(margin_);
  if (c.contours.size() == 1 && c.contours[0].size() == 4) {
    // A lone rectangle in counter-clockwise order shrinks to the rectangle
    // inset by the margin, or to nothing.
    const ContourInt& v = c.contours[0];
    const AABB b = c.box;
    const bool corners =
        v[0] == b.min && v[1] == Vertex{b.max.x, b.min.y} && v[2] == b.max && v[3] == Vertex{b.min.x, b.max.y};
    if (corners) {
      const int64_t x0 = int64_t{b.min.x} + m, x1 = int64_t{b.max.x} - m;
      const int64_t y0 = int64_t{b.min.y} + m, y1 = int64_t{b.max.y} - m;
      if (x0 < x1 && y0 < y1) {
        const AABB inset{{static_cast<int32_t>(x0), static_cast<int32_t>(y0)},
                         {static_cast<int32_t>(x1), static_cast<int32_t>(y1)}};
        c.shrunk.push_back(box_contour(inset));
        c.shrunk_box = inset;
      }
      return;
    }
  }
  for (const PolygonF64& p : offset_region(c.contours, -static_cast<double>(m))) {
    c.shrunk.push_back(round_from_centroid(p.vertices()));
    c.shrunk_box = AABB::union_of(c.shrunk_box, aabb_of(c.shrunk.back()));
  }
}

AABB EnclosureTracker::add_member(const Shape& shape, bool shrink_now) {
  if (shape.is_path()) return kEmptyAABB;
  const Polygon p = shape.to_polygon();
  if (p.vertices().size() < 3) return kEmptyAABB;

  // The clusters it reaches: those touching its box, then the growing
  // cluster box, as often as it grows.
  Cluster merged;
  merged.contours.push_back(contour_of(shape));
  merged.raw = is_clockwise(p);
  merged.box = shape.aabb();
  AABB changed = kEmptyAABB;
  std::vector<uint32_t> found;
  size_t members = 1;
  while (true) {
    found.clear();
    grid_.for_each_touching(merged.box, [&](uint32_t id) { found.push_back(id); });
    if (found.empty()) break;
    for (uint32_t id : found) {
      Cluster& c = clusters_[id];
      grid_.remove(id);
      merged.box = AABB::union_of(merged.box, c.box);
      merged.raw = merged.raw || c.raw;
      changed = AABB::union_of(changed, c.shrunk_box);
      for (ContourInt& k : c.contours) merged.contours.push_back(std::move(k));
      c = Cluster{};
      free_.push_back(id);
      ++members;
    }
  }
  // Contours of counter-clockwise members only cover: their union covers the
  // same, so it can stand for them and keeps the cluster small.
  if (!merged.raw && members > 1)
    merged.contours = contours_int(run_int(std::move(merged.contours), {}, BooleanRule::SubjectUnion));
  merged.live = true;
  if (shrink_now) {
    shrink(merged);
    changed = AABB::union_of(changed, merged.shrunk_box);
  }
  uint32_t id = 0;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = static_cast<uint32_t>(clusters_.size());
    clusters_.emplace_back();
  }
  grid_.insert(id, merged.box);
  clusters_[id] = std::move(merged);
  return changed;
}

void EnclosureTracker::shrunk_near(const AABB& box, std::vector<ContourInt>& out, std::vector<uint32_t>& seen) const {
  grid_.for_each_touching(box, [&](uint32_t id) {
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) return;
    seen.push_back(id);
    const Cluster& c = clusters_[id];
    if (!boxes_share_area(c.shrunk_box, box)) return;
    out.insert(out.end(), c.shrunk.begin(), c.shrunk.end());
  });
}

void EnclosureTracker::rebuild_window(const AABB& window, const std::vector<AABB>& strips, Boundary& region,
                                      RegionIndex& index) {
  if (!index.describes(region)) index.rebuild(region);
  Boundary kept;  // what stays of the pieces the window cuts
  Boundary fresh;
  std::vector<ContourInt> subject;
  std::vector<ContourInt> shrunk;
  std::vector<uint32_t> seen;
  if (window.has_area()) {
    std::vector<size_t> inside;
    index.for_each_touching(window, [&](size_t pos) {
      if (boxes_share_area(region.shapes[pos].aabb(), window)) inside.push_back(pos);
    });
    for (Shape& s : take_members(region, index, std::move(inside))) cut_away(s, window, kept);
    subject.push_back(box_contour(window));
    shrunk_near(window, shrunk, seen);
  }
  for (const AABB& s : strips) {
    subject.push_back(box_contour(s));
    shrunk_near(s, shrunk, seen);
  }
  if (!subject.empty()) {
    for (Polygon& q : run_int(std::move(subject), std::move(shrunk), BooleanRule::Difference))
      fresh.push(as_shape(std::move(q)));
    // Shrunk outlines wholly inside the window or a strip leave holes.
    split_holes(fresh);
  }
  append_members(region, index, std::move(kept.shapes));
  append_members(region, index, std::move(fresh.shapes));
}

void EnclosureTracker::reset(const Boundary& outer, Boundary& region, RegionIndex& index) {
  clear();
  for (const Shape& s : outer.shapes) add_member(s, false);
  size_t live = 0;
  for (Cluster& c : clusters_) {
    if (!c.live) continue;
    shrink(c);
    ++live;
  }
  region.shapes.clear();
  region.aabb = kEmptyAABB;
  index.rebuild(region);
  clip_ = clip_of(outer.aabb, threshold_distance(margin_));
  if (clip_.has_area()) {
    // Tiles of about one cluster each, so that a window later cuts only
    // pieces of its own size.
    const double area =
        (static_cast<double>(clip_.max.x) - clip_.min.x) * (static_cast<double>(clip_.max.y) - clip_.min.y);
    const double side = std::max(64.0, std::ceil(std::sqrt(area / static_cast<double>(std::max<size_t>(live, 1)))));
    const auto step = static_cast<int64_t>(std::min(side, 4294967296.0));
    for (int64_t x = clip_.min.x; x < clip_.max.x; x += step) {
      for (int64_t y = clip_.min.y; y < clip_.max.y; y += step) {
        const AABB tile{{static_cast<int32_t>(x), static_cast<int32_t>(y)},
                        {static_cast<int32_t>(std::min<int64_t>(x + step, clip_.max.x)),
                         static_cast<int32_t>(std::min<int64_t>(y + step, clip_.max.y))}};
        rebuild_window(kEmptyAABB, {tile}, region, index);
      }
    }
  }
  remember(outer, region);
}

void EnclosureTracker::add_last(const Boundary& outer, Boundary& region, RegionIndex& index) {
  const AABB clip = clip_of(outer.aabb, threshold_distance(margin_));
  if (outer.shapes.empty() || !clip.contains(clip_)) {
    reset(outer, region, index);
    return;
  }
  const AABB changed = add_member(outer.shapes.back(), true);
  const std::vector<AABB> strips = clip_.is_empty() ? std::vector<AABB>{clip} : growth_strips(clip, clip_);
  clip_ = clip;
  rebuild_window(AABB::intersection_of(changed, clip), strips, region, index);
  remember(outer, region);
}

}  // namespace vemra
