#include "geo/boundary.hpp"

#include <algorithm>

#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"
#include "geo/boolean_error.hpp"

namespace vemra {

namespace {

// Closed boxes: sharing an edge or a corner counts.
bool boxes_touch(const AABB& a, const AABB& b) {
  return !(a.max.x < b.min.x || a.min.x > b.max.x || a.max.y < b.min.y || a.min.y > b.max.y);
}

// Moves the last member into the gap: constant time, order not kept.
void remove_at(std::vector<Shape>& list, size_t index) {
  if (index + 1 != list.size()) list[index] = std::move(list.back());
  list.pop_back();
}

// Only polygons of fewer than 3 vertices can stop a compaction.
bool may_stop(const std::vector<Shape>& shapes) {
  return std::any_of(shapes.begin(), shapes.end(), [](const Shape& s) {
    return s.is_polygon() && s.polygon().vertices().size() < 3;
  });
}

// The compaction proper, on a working list that it rewrites.
void compact_list(std::vector<Shape>& working) {
  std::vector<Shape> united;
  size_t start = 0;
  while (true) {
    size_t pi = 0, pj = 0;
    bool found = false;
    for (size_t i = std::max<size_t>(start, 1); i < working.size() && !found; ++i) {
      if (working[i].is_path()) continue;
      for (size_t j = 0; j < i; ++j) {
        if (!working[j].is_path() && boxes_touch(working[i].aabb(), working[j].aabb())) {
          pi = i, pj = j, found = true;
          break;
        }
      }
    }
    if (!found) break;

    std::vector<Polygon> cluster;
    cluster.push_back(working[pi].to_polygon());
    cluster.push_back(working[pj].to_polygon());
    remove_at(working, pi);
    remove_at(working, pj);
    AABB box = AABB::union_of(cluster[0].aabb(), cluster[1].aabb());
    size_t lowest = pj;

    bool grew = true;
    while (grew && !working.empty()) {
      grew = false;
      size_t k = 0;
      while (k < working.size()) {
        if (!working[k].is_path() && boxes_touch(working[k].aabb(), box)) {
          cluster.push_back(working[k].to_polygon());
          remove_at(working, k);
          box = AABB::union_of(box, cluster.back().aabb());
          lowest = std::min(lowest, k);
          grew = true;  // index k now holds the member moved in: look at it again
        } else {
          ++k;
        }
      }
    }

    for (size_t c = 0; c < cluster.size(); ++c) {
      size_t n = cluster[c].vertices().size();
      if (n < 3) panic_with(BooleanError::degenerate_polygon(c, n));
    }
    for (Polygon& p : run_int(contours_int(cluster), {}, BooleanRule::SubjectUnion))
      united.emplace_back(std::move(p));
    start = lowest;
  }
  for (Shape& s : united) working.push_back(std::move(s));
}

}  // namespace

void Boundary::push(Shape shape) {
  aabb = AABB::union_of(aabb, shape.aabb());
  shapes.push_back(std::move(shape));
}

void Boundary::merge(const Boundary& other) {
  if (&other == this) {
    // Inserting a vector's own range into itself is undefined: copy first.
    std::vector<Shape> copy = other.shapes;
    shapes.insert(shapes.end(), copy.begin(), copy.end());
  } else {
    shapes.insert(shapes.end(), other.shapes.begin(), other.shapes.end());
  }
  compact();
}

void Boundary::compact() {
  if (may_stop(shapes)) {
    // A stop must not leave the boundary with members already taken out into
    // a cluster, so the work is done on a copy that replaces the members only
    // on success.
    std::vector<Shape> working = shapes;
    compact_list(working);
    shapes = std::move(working);
  } else {
    compact_list(shapes);
  }
  AABB box = kEmptyAABB;
  for (const Shape& s : shapes) box = AABB::union_of(box, s.aabb());
  aabb = box;
}

}  // namespace vemra
