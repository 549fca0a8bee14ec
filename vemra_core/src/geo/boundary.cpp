#include "geo/boundary.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include "errors/diagnostic.hpp"
#include "errors/stop.hpp"
#include "geo/boolean.hpp"
#include "geo/boolean_error.hpp"
#include "geo/box_tree.hpp"
#include "geo/key_sort.hpp"
#include "geo/polygon_memo.hpp"
#include "geo/ring.hpp"
#include "util/parallel.hpp"
#include "util/scratch.hpp"

namespace vemra {

namespace {

// Moves the last member into the gap: constant time, order not kept.
void remove_at(std::vector<Shape>& list, size_t index) {
  if (index + 1 != list.size()) list[index] = std::move(list.back());
  list.pop_back();
}

// Below this many members the direct search is cheaper than building indexes.
constexpr size_t kSmallBoundary = 64;

// Compaction by direct search, on a working list that it rewrites: for every
// member, the members before it are searched for one whose box touches.
void compact_small(std::vector<Shape>& working) {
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
    for (Polygon& p : run_int(contours_int(cluster), {}, BooleanRule::SubjectUnion)) united.emplace_back(std::move(p));
    // Nothing below the lowest changed index can have gained a partner.
    start = lowest;
  }
  for (Shape& s : united) working.push_back(std::move(s));
}

// The box of a rectangle's polygon, from its corners as given.
AABB corner_box(const Vertex& a, const Vertex& b) {
  return AABB{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// The box of Shape::to_polygon, without building the polygon.
AABB polygon_box(const Shape& s) {
  if (const Rectangle* r = s.as_rectangle()) return corner_box(r->lower_left, r->upper_right);
  return s.polygon().aabb();
}

// Appends the 4 vertices of Rectangle::to_polygon, from its corners as given.
void append_rectangle(const Vertex& p0, const Vertex& p1, ContourInt& points) {
  points.insert(points.end(), {{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}});
}

// Appends the vertices of Shape::to_polygon.
void append_contour(const Shape& s, ContourInt& points) {
  if (const Rectangle* r = s.as_rectangle()) {
    append_rectangle(r->lower_left, r->upper_right, points);
    return;
  }
  const VertexList& vs = s.polygon().vertices();
  points.insert(points.end(), vs.begin(), vs.end());
}

// The vertices of Shape::to_polygon.
ContourInt polygon_contour(const Shape& s) {
  ContourInt out;
  append_contour(s, out);
  return out;
}

// Shape::aabb of a rectangle or polygon.
const AABB& stored_box(const Shape& s) {
  if (const Rectangle* r = s.as_rectangle()) return r->aabb;
  return s.polygon().aabb();
}

// For a rectangle or polygon: 1 counter-clockwise, -1 clockwise, 0 for a
// polygon of fewer than 3 vertices or of no area, and for a rectangle whose
// corners are mirrored (its stored box is inverted).
int orientation(const Shape& s) {
  if (const Rectangle* r = s.as_rectangle()) {
    const AABB& b = r->aabb;
    return b.min.x <= b.max.x && b.min.y <= b.max.y ? 1 : 0;
  }
  return ring_orientation(s.polygon().vertices());
}

// A set of positions in [0, n) with "first member at or after k": one bit per
// position, and above every level one bit per non-zero word of the level below.
class PositionSet {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  explicit PositionSet(size_t n) {
    size_t bits = std::max<size_t>(n, 1);
    do {
      bits = (bits + 63) / 64;
      words_.emplace_back(bits, 0);
    } while (bits > 1);
  }

  void insert(size_t p) {
    for (std::vector<uint64_t>& level : words_) {
      uint64_t& w = level[p / 64];
      bool was_empty = w == 0;
      w |= uint64_t{1} << (p % 64);
      if (!was_empty) return;
      p /= 64;
    }
  }

  void erase(size_t p) {
    for (std::vector<uint64_t>& level : words_) {
      uint64_t& w = level[p / 64];
      w &= ~(uint64_t{1} << (p % 64));
      if (w != 0) return;
      p /= 64;
    }
  }

  size_t next(size_t k) const {
    size_t level = 0;
    size_t p = k;
    while (true) {
      if (level == words_.size()) return kNone;
      size_t w = p / 64;
      if (w >= words_[level].size()) return kNone;
      uint64_t bits = words_[level][w] & (~uint64_t{0} << (p % 64));
      if (bits != 0) {
        p = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
        break;
      }
      p = w + 1;
      ++level;
    }
    while (level > 0) {
      --level;
      p = p * 64 + static_cast<size_t>(__builtin_ctzll(words_[level][p]));
    }
    return p;
  }

 private:
  std::vector<std::vector<uint64_t>> words_;
};

// Compaction of a large member list, with the same outcome as compact_small:
// the same pairs in the same order, the same clusters with their members in
// the same order, the same working-list moves. Instead of scanning the list
// for every pair, it keeps the boxes in a tree, scans each position once and
// afterwards only the positions that a move could have given a partner, and
// plays each cluster's passes over just the members that will join it. The
// clusters are united once all are formed, on several threads when large.
// The members are only read until finish(), so a stop leaves them intact.
class Compactor {
 public:
  explicit Compactor(const std::vector<Shape>& shapes)
      : shapes_(shapes),
        list_(shapes.size()),
        pos_(shapes.size()),
        index_(shapes.size()),
        hits_(shapes.size(), 0),
        candidates_(shapes.size()),
        tree_(BoxTree::packed_as_listed(number_by_place(shapes), members_)) {}

  // Whether no two members other than paths have touching boxes.
  bool nothing_touches() const { return !tree_.has_touching_pair(); }
  // The joint box of all members, paths included.
  const AABB& joint_box() const { return joint_box_; }

  // Forms every cluster, then unites them; stops like compact_small.
  void run() {
    size_t i = 0, j = 0;
    while (find_pair(i, j)) form_cluster(i, j);
    unite_clusters();
  }

  // The remaining members in list order, then the united polygons.
  void finish(std::vector<Shape>& shapes) {
    if (!formed_any_) return;
    std::vector<Shape> out;
    out.reserve(list_.size() + united_.size());
    for (uint32_t m : list_) out.push_back(std::move(shapes[index_[m]]));
    for (Shape& s : united_) out.push_back(std::move(s));
    shapes = std::move(out);
  }

 private:
  // Numbers the members in the order of their places in the layout (the
  // tree's tile order), not of the list: walks over a cluster then read the
  // members' data almost in order, however the list is ordered, and the tree
  // packs them by number without sorting them again. Sets up the list, the
  // positions, the member boxes and outlines; returns the members' own boxes
  // by number, for the tree.
  std::vector<AABB> number_by_place(const std::vector<Shape>& shapes) {
    const size_t n = shapes.size();
    // What a member's number needs, half a cache line per member: the
    // renumbering below reads them in no order of memory. A rectangle's
    // polygon box comes from its corners, a polygon's is its own box.
    struct Corners {
      Vertex lower_left, upper_right;
    };
    struct alignas(32) Staged {
      Staged() {}  // the corners' vertices would make it have none
      AABB own;
      union {
        Corners corners;      // of a rectangle, as given
        uint32_t points = 0;  // of a polygon, saturating
      };
    };
    enum class Kind : uint8_t { Path, Polygon, Rectangle };
    // Filled by appending: large buffers are not cleared first.
    std::vector<Staged> by_index;
    std::vector<Kind> kinds;
    std::vector<AABB> own;
    std::vector<uint32_t> all;
    by_index.reserve(n), kinds.reserve(n), own.reserve(n), all.reserve(n);
    for (size_t k = 0; k < n; ++k) {
      const Shape& s = shapes[k];
      Staged& t = by_index.emplace_back();
      // Each box from its own kind: read through Shape::aabb after these
      // tests, the compiler under the sanitizers takes the path branch's
      // pointer for one that may be null.
      if (const Rectangle* r = s.as_rectangle()) {
        t.own = r->aabb;
        t.corners = {r->lower_left, r->upper_right};
        kinds.push_back(Kind::Rectangle);
      } else if (const Polygon* p = s.as_polygon()) {
        t.own = p->aabb();
        t.points = static_cast<uint32_t>(std::min<size_t>(p->vertices().size(), UINT32_MAX));
        kinds.push_back(Kind::Polygon);
      } else {
        t.own = s.path().aabb();
        kinds.push_back(Kind::Path);
      }
      own.push_back(t.own);
      joint_box_ = AABB::union_of(joint_box_, t.own);
      all.push_back(static_cast<uint32_t>(k));
    }
    const std::vector<uint32_t> order = tile_order(own, all, BoxTree::kFanout);
    boxes_.reserve(n);
    outline_.reserve(n);
    members_.reserve(n);
    constexpr size_t kAhead = 16;
    for (uint32_t m = 0; m < n; ++m) {
      if (m + kAhead < n) __builtin_prefetch(&by_index[order[m + kAhead]]);
      const uint32_t k = order[m];
      const Staged& t = by_index[k];
      index_[m] = pos_[m] = k;
      list_[k] = m;
      own[m] = t.own;  // by number from here on
      switch (kinds[k]) {
        case Kind::Rectangle: {
          const Vertex& a = t.corners.lower_left;
          const Vertex& b = t.corners.upper_right;
          boxes_.push_back({t.own, corner_box(a, b)});
          outline_.push_back({a, b, 4, true});
          members_.push_back(m);
          break;
        }
        case Kind::Polygon:
          boxes_.push_back({t.own, t.own});
          outline_.push_back({{}, {}, t.points, false});
          members_.push_back(m);
          break;
        case Kind::Path:
          boxes_.push_back({t.own, kEmptyAABB});
          outline_.emplace_back();
          break;
      }
    }
    return own;
  }

  // The first position of the list that has a partner before it, and the
  // first such partner. Every position below frontier_ has none, except
  // those queued in recheck_.
  bool find_pair(size_t& i, size_t& j) {
    while (true) {
      size_t p;
      bool from_frontier = false;
      if (!recheck_.empty() && recheck_.front() < frontier_) {
        std::pop_heap(recheck_.begin(), recheck_.end(), std::greater<>());
        p = recheck_.back();
        recheck_.pop_back();
        if (p >= list_.size()) continue;
      } else if (frontier_ < list_.size()) {
        recheck_.clear();  // all of them lie at or beyond the frontier
        p = frontier_;
        from_frontier = true;
      } else {
        return false;
      }
      size_t q = lowest_partner(p);
      if (q < p) {
        i = p, j = q;
        return true;
      }
      if (from_frontier) ++frontier_;
    }
  }

  // Smallest position of a member other than the one at p whose box touches
  // its box; SIZE_MAX when there is none.
  size_t lowest_partner(size_t p) {
    uint32_t m = list_[p];
    if (p == 0 || !may_touch(m) || !tree_.contains(m)) return SIZE_MAX;
    size_t best = SIZE_MAX;
    tree_.for_each_touching(boxes_[m].own, [&](uint32_t other) {
      if (other != m) best = std::min<size_t>(best, pos_[other]);
    });
    return best;
  }

  // False only for a member whose box touches no other: it never has a
  // partner, nor is one (though a cluster box may still reach it). Worked out
  // for all members at once, in a pass that costs about as much as a share of
  // them queried one by one: only once that many queries were made, so that a
  // layout that one large cluster takes apart early never pays for the pass.
  bool may_touch(uint32_t m) {
    if (touching_.empty()) {
      if (++queries_ < std::max(kQueriesBeforeFlags, shapes_.size() / 16)) return true;
      touching_ = tree_.touching_others();
    }
    return touching_[m] != 0;
  }

  void remove_from_list(size_t p) {
    size_t last = list_.size() - 1;
    if (p != last) {
      uint32_t moved = list_[last];
      list_[p] = moved;
      pos_[moved] = static_cast<uint32_t>(p);
      if (hits_[moved] == 4) {
        candidates_.erase(last);
        candidates_.insert(p);
      }
      moved_.push_back(moved);
    }
    list_.pop_back();
  }

  // Counts, for every waiting member, the sides of the cluster box it has
  // reached; a member that reaches all four touches the box and becomes a
  // candidate at its list position. The box only grows, so each side list
  // is walked once per cluster.
  void reach(const AABB& box) {
    if (few_joining_) {
      // Few members: testing each waiting one is cheaper than side lists.
      size_t kept = 0;
      for (uint32_t m : waiting_) {
        if (boxes_touch(boxes_[m].own, box)) {
          hits_[m] = 4;
          candidates_.insert(pos_[m]);
        } else {
          waiting_[kept++] = m;
        }
      }
      waiting_.resize(kept);
      return;
    }
    // Each side list holds its sort keys, so that walking it reads memory in
    // order; only the members reached are looked up.
    const uint64_t reached[4] = {descending_key(box.min.x), ascending_key(box.max.x), descending_key(box.min.y),
                                 ascending_key(box.max.y)};
    for (size_t side = 0; side < 4; ++side) {
      const std::vector<SideEntry>& list = sides_[side];
      size_t& at = side_at_[side];
      while (at < list.size() && list[at].key <= reached[side]) {
        const uint32_t m = list[at++].member;
        if (++hits_[m] == 4) {
          candidates_.insert(pos_[m]);
          // Taken soon, most likely next: fetch what taking it reads.
          __builtin_prefetch(&boxes_[m]);
          __builtin_prefetch(&list_[pos_[m]]);
        }
      }
    }
  }

  // `joining` with each member's own box.
  void sort_sides(const std::vector<uint32_t>& joining, const std::vector<AABB>& joining_boxes) {
    side_at_[0] = side_at_[1] = side_at_[2] = side_at_[3] = 0;
    few_joining_ = joining.size() <= kFewJoining;
    if (few_joining_) {
      waiting_ = joining;
      for (std::vector<SideEntry>& side : sides_) side.clear();
      return;
    }
    waiting_.clear();
    // Filled by appending: a first large cluster would clear them first.
    for (std::vector<SideEntry>& side : sides_) side.clear(), side.reserve(joining.size());
    for (size_t k = 0; k < joining.size(); ++k) {
      const uint32_t m = joining[k];
      const AABB& b = joining_boxes[k];
      sides_[0].push_back({static_cast<uint32_t>(descending_key(b.max.x)), m});
      sides_[1].push_back({static_cast<uint32_t>(ascending_key(b.min.x)), m});
      sides_[2].push_back({static_cast<uint32_t>(descending_key(b.max.y)), m});
      sides_[3].push_back({static_cast<uint32_t>(ascending_key(b.min.y)), m});
    }
    for (std::vector<SideEntry>& side : sides_)
      radix_sort(
          side, [](const SideEntry& e) { return uint64_t{e.key}; }, sort_spare_);
  }

  void form_cluster(size_t i, size_t j) {
    formed_any_ = true;
    uint32_t first = list_[i], second = list_[j];
    tree_.remove(first);
    tree_.remove(second);

    // Who joins: every member reached, directly or through others, by the
    // growing cluster box. That set does not depend on the order of the passes.
    std::vector<uint32_t>& joining = joining_;
    std::vector<AABB>& joining_boxes = joining_boxes_;
    joining.clear(), joining_boxes.clear();
    // Room for all at once: a large cluster would otherwise copy them over
    // and over as they grow.
    if (joining.capacity() == 0) joining.reserve(members_.size()), joining_boxes.reserve(members_.size());
    AABB box = AABB::union_of(boxes_[first].polygon, boxes_[second].polygon);
    bool grew = true;
    auto take = [&](uint32_t m) {
      tree_.remove(m);
      joining.push_back(m);
      joining_boxes.push_back(boxes_[m].own);
      box = AABB::union_of(box, boxes_[m].polygon);
      grew = true;
    };
    for (bool reversed = false; grew; reversed = !reversed) {
      grew = false;
      if (reversed) {
        tree_.for_each_touching_reversed(box, take);
      } else {
        tree_.for_each_touching(box, take);
      }
    }

    // In which order: the passes over the list, where each pass takes, from
    // the current index on, the first member that touches the cluster box.
    moved_.clear();
    std::vector<uint32_t> cluster{first, second};
    cluster.reserve(joining.size() + 2);
    remove_from_list(i);
    remove_from_list(j);
    sort_sides(joining, joining_boxes);
    box = AABB::union_of(boxes_[first].polygon, boxes_[second].polygon);
    reach(box);
    size_t k = 0;
    while (true) {
      size_t p = candidates_.next(k);
      if (p == PositionSet::kNone) {
        if (k == 0) break;
        k = 0;  // the pass added something: another one
        continue;
      }
      uint32_t m = list_[p];
      candidates_.erase(p);
      hits_[m] = 5;
      cluster.push_back(m);
      remove_from_list(p);
      box = AABB::union_of(box, boxes_[m].polygon);
      reach(box);
      k = p;  // p now holds the member moved in: look at it again
    }
    if (cluster.size() != joining.size() + 2) stop_unreachable("compaction left members of a cluster behind");

    record(cluster);

    // Members that moved down may now come before a partner that used to come
    // before them; the positions they landed on hold new members.
    frontier_ = std::min(frontier_, list_.size());
    // With the frontier back at the start (a cluster that took nearly all),
    // none of them is below it.
    if (frontier_ == 0) moved_.clear();
    for (uint32_t m : moved_) {
      size_t p = pos_[m];
      // At or beyond the frontier, it and everything after it get scanned anyway.
      if (p >= frontier_ || !may_touch(m) || !tree_.contains(m)) continue;
      queue_recheck(p);
      tree_.for_each_touching(boxes_[m].own, [&](uint32_t other) {
        if (pos_[other] > p) queue_recheck(pos_[other]);
      });
    }
  }

  // Keeps the cluster for uniting once every cluster is formed: who joins
  // which cluster depends on boxes alone, never on a union. Stops at once,
  // before any union, at the cluster's first polygon of fewer than 3 vertices.
  void record(const std::vector<uint32_t>& cluster) {
    for (size_t c = 0; c < cluster.size(); ++c) {
      const Outline& o = outline_[cluster[c]];
      if (o.rectangle) {
        cluster_points_ += 4;
        continue;
      }
      const size_t n = o.points;
      if (n < 3) panic_with(BooleanError::degenerate_polygon(c, n));
      cluster_points_ += n;
    }
    cluster_members_.insert(cluster_members_.end(), cluster.begin(), cluster.end());
    cluster_ends_.push_back(cluster_members_.size());
  }

  // Unites every cluster formed into united_, in the order they were formed,
  // on several threads when they hold enough points to pay for starting
  // them. The clusters are taken in order, a few at a time; a union that
  // fails (memory) stops the compaction with what the first failing one in
  // cluster order threw, as uniting them one after another would.
  void unite_clusters() {
    const size_t count = cluster_ends_.size();
    if (count == 0) return;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads =
        std::clamp<size_t>(cluster_points_ / kPointsPerThread, 1, std::min({cores, size_t{8}, count}));
    const size_t chunk = std::max<size_t>(1, count / (threads * 64));
    std::vector<std::vector<Polygon>> united(count);
    std::atomic<size_t> next{0};
    std::atomic<size_t> first_failed{SIZE_MAX};
    std::vector<std::exception_ptr> failure(threads);
    std::vector<size_t> failed_at(threads, SIZE_MAX);
    run_in_parallel(threads, [&](size_t t) {
      // Each thread has its own buffers and memo: a memo makes the same
      // polygons whatever it saw before.
      Scratch<Vertex, ClusterPoints> points;
      Scratch<size_t, ClusterEnds> ends;
      PolygonMemo memo;
      size_t c = 0;
      try {
        for (size_t from = next.fetch_add(chunk); from < count; from = next.fetch_add(chunk)) {
          for (c = from; c < std::min(from + chunk, count); ++c) {
            // Past a failed cluster nothing more is kept.
            if (c > first_failed.load(std::memory_order_relaxed)) return;
            gather(c, *points, *ends);
            united[c] = unite_packed_int(*points, *ends, &memo);
          }
        }
      } catch (...) {
        failure[t] = std::current_exception();
        failed_at[t] = c;
        size_t seen = first_failed.load();
        while (c < seen && !first_failed.compare_exchange_weak(seen, c)) {
        }
      }
    });
    // Every cluster before the first failed one was united.
    if (const size_t f = first_failed.load(); f != SIZE_MAX) {
      for (size_t t = 0; t < threads; ++t)
        if (failed_at[t] == f) std::rethrow_exception(failure[t]);
    }
    cluster_members_ = {};
    cluster_ends_ = {};
    size_t total = 0;
    for (const std::vector<Polygon>& u : united) total += u.size();
    united_.reserve(total);
    for (std::vector<Polygon>& u : united) {
      for (Polygon& p : u) united_.emplace_back(std::move(p));
      u = {};
    }
  }

  // Cluster c's contours back to back, in the order it took its members,
  // into points and ends.
  void gather(size_t c, ContourInt& points, std::vector<size_t>& ends) const {
    const size_t from = c == 0 ? 0 : cluster_ends_[c - 1], to = cluster_ends_[c];
    points.clear();
    ends.clear();
    ends.reserve(to - from);
    points.reserve(4 * (to - from));  // rectangles need no more
    // A cluster lists its members by place, but not in order of number: ask
    // for each a few steps ahead of its turn, and read rectangles from their
    // corners.
    constexpr size_t kAhead = 16;
    for (size_t m = from; m < to; ++m) {
      if (m + kAhead < to) __builtin_prefetch(&outline_[cluster_members_[m + kAhead]]);
      const uint32_t member = cluster_members_[m];
      if (const Outline& r = outline_[member]; r.rectangle) {
        append_rectangle(r.lower_left, r.upper_right, points);
      } else {
        append_contour(shapes_[index_[member]], points);
      }
      ends.push_back(points.size());
    }
  }

  void queue_recheck(size_t p) {
    if (p >= frontier_) return;
    recheck_.push_back(p);
    std::push_heap(recheck_.begin(), recheck_.end(), std::greater<>());
  }

  const std::vector<Shape>& shapes_;
  std::vector<uint32_t> list_;   // the working list, as member numbers
  std::vector<uint32_t> pos_;    // position of each member in list_
  std::vector<uint32_t> index_;  // index of each member in shapes_
  // By member number, what forming and uniting a cluster read of its
  // members, a quarter of the shapes' size: a rectangle's corners as given,
  // and the points of its polygon (4 for a rectangle, saturating).
  struct Outline {
    Vertex lower_left, upper_right;
    uint32_t points = 0;
    bool rectangle = false;
  };
  std::vector<Outline> outline_;
  // Shape::aabb of a member and the box of its polygon (paths: unset), side
  // by side: members are visited in no order of memory, and most visits
  // read both.
  struct alignas(32) MemberBoxes {
    AABB own;
    AABB polygon;
  };
  std::vector<MemberBoxes> boxes_;
  std::vector<uint32_t> members_;  // all but the paths
  std::vector<uint8_t> hits_;      // sides reached; 4: candidate, 5: taken
  PositionSet candidates_;
  AABB joint_box_ = kEmptyAABB;
  BoxTree tree_;  // members not yet united, paths left out
  static constexpr size_t kQueriesBeforeFlags = 64;
  size_t queries_ = 0;
  std::vector<uint8_t> touching_;  // whether each member's box touches another's; empty: not known yet

  size_t frontier_ = 0;
  std::vector<size_t> recheck_;  // min-heap of positions below frontier_
  std::vector<uint32_t> moved_;
  // Members of the cluster not yet reached by its box: in lists sorted by each
  // side (maximum x descending, minimum x ascending, then the same in y), or,
  // for a few, in one list.
  static constexpr size_t kFewJoining = 32;
  // A side's sort key (32 bits: ascending_key or descending_key of one
  // coordinate) and member, half a KeyedMember: the lists are sorted and
  // walked whole for a large cluster.
  struct SideEntry {
    uint32_t key;
    uint32_t member;
  };
  std::array<std::vector<SideEntry>, 4> sides_;
  std::vector<uint32_t> waiting_;
  // Who joins the cluster being formed, and their own boxes, read while the
  // walk has them in the cache rather than later.
  std::vector<uint32_t> joining_;
  std::vector<AABB> joining_boxes_;
  std::vector<SideEntry> sort_spare_;
  bool few_joining_ = false;
  size_t side_at_[4] = {0, 0, 0, 0};
  // The clusters formed, each its members in the order it took them, back to
  // back: cluster c is cluster_members_[cluster_ends_[c - 1], cluster_ends_[c]),
  // the first from 0. Member numbers rather than points: the points are
  // gathered cluster by cluster as each is united.
  std::vector<uint32_t> cluster_members_;
  std::vector<size_t> cluster_ends_;
  size_t cluster_points_ = 0;  // vertices of all their contours
  // Points of clusters worth a thread of their own (its start costs about as
  // much as uniting a few hundred points).
  static constexpr size_t kPointsPerThread = size_t{1} << 13;
  std::vector<Shape> united_;
  // The contours of the cluster being united, back to back, on each thread.
  // Clusters' outlines recur moved across a layout (glyphs, copies of a
  // cell's shapes): each thread's PolygonMemo makes their triangles once.
  struct ClusterPoints;
  struct ClusterEnds;
  bool formed_any_ = false;
};

}  // namespace

bool compacts_alike_at_any_time(const Shape& s) {
  return s.is_path() || orientation(s) > 0;
}

void Boundary::push(const Shape& shape) {
  aabb = AABB::union_of(aabb, shape.aabb());
  const Shape* before = shapes.data();
  shapes.push_back(shape);
  moved_from(before);
}

void Boundary::push(Shape&& shape) {
  aabb = AABB::union_of(aabb, shape.aabb());
  const Shape* before = shapes.data();
  shapes.push_back(std::move(shape));
  moved_from(before);
}

void Boundary::merge(const Boundary& other) {
  const Shape* before = shapes.data();
  if (&other == this) {
    // Inserting a vector's own range into itself is undefined: copy first.
    std::vector<Shape> copy = other.shapes;
    shapes.insert(shapes.end(), copy.begin(), copy.end());
  } else {
    shapes.insert(shapes.end(), other.shapes.begin(), other.shapes.end());
  }
  moved_from(before);
  compact();
}

// For members listed in an order that runs through the layout, as files
// list them: whether no two members other than paths have touching boxes
// (then there is nothing to unite). Cheaper than the compactor's indexes:
// runs of consecutive members are indexed and searched several at a time,
// and only runs whose joint boxes touch are compared with each other. Other
// orders are left to the compactor, whose index is ordered by place anyway.
// Also the joint box of all members, for members in order.
struct TouchSurvey {
  bool in_order = true;
  bool none_touch = false;
  AABB box = kEmptyAABB;
};

TouchSurvey survey_touching(const std::vector<Shape>& shapes) {
  // A list whose first members already lie all over the layout is not in
  // order: that needs no threads to find out. (The box is then not needed.)
  constexpr size_t kFirst = size_t{1} << 12;
  std::vector<AABB> first;
  first.reserve(std::min(shapes.size(), kFirst));
  for (size_t k = 0; k < shapes.size() && k < kFirst; ++k)
    if (!shapes[k].is_path()) first.push_back(shapes[k].aabb());
  if (!listed_along_the_layout(first)) return TouchSurvey{.in_order = false};
  first = {};
  // One run of members per thread, each with enough members to pay for it.
  constexpr size_t kMinRun = size_t{1} << 14;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t runs = std::clamp<size_t>(shapes.size() / kMinRun, 1, std::min<size_t>(cores, 8));
  struct Run {
    std::vector<AABB> boxes;  // of the members that are not paths, in order
    AABB all = kEmptyAABB;    // of all members
    AABB box = kEmptyAABB;    // of `boxes`
    std::optional<BoxTree> tree;
    bool compact = false;
    bool touching = false;
  };
  std::vector<Run> run(runs);
  run_in_parallel(runs, [&](size_t r) {
    Run& x = run[r];
    const size_t from = shapes.size() * r / runs, to = shapes.size() * (r + 1) / runs;
    x.boxes.reserve(to - from);
    for (size_t k = from; k < to; ++k) {
      const AABB& b = shapes[k].aabb();
      x.all = AABB::union_of(x.all, b);
      if (shapes[k].is_path()) continue;
      x.boxes.push_back(b);
      x.box = AABB::union_of(x.box, b);
    }
    x.compact = listed_along_the_layout(x.boxes);
    if (!x.compact) return;
    std::vector<uint32_t> members(x.boxes.size());
    for (uint32_t m = 0; m < members.size(); ++m) members[m] = m;
    x.tree.emplace(x.boxes, members);
    x.touching = x.tree->has_touching_pair();
  });

  TouchSurvey out;
  for (const Run& x : run) out.box = AABB::union_of(out.box, x.all);
  if (!std::all_of(run.begin(), run.end(), [](const Run& x) { return x.compact; })) {
    out.in_order = false;
    return out;
  }
  if (std::any_of(run.begin(), run.end(), [](const Run& x) { return x.touching; })) return out;
  // Pairs across runs: each run's members against the later runs' trees,
  // which are only read now.
  std::vector<uint8_t> crossing(runs, 0);
  run_in_parallel(runs, [&](size_t a) {
    for (size_t b = a + 1; b < runs && crossing[a] == 0; ++b) {
      if (!boxes_touch(run[a].box, run[b].box)) continue;
      for (const AABB& q : run[a].boxes) {
        if (!boxes_touch(q, run[b].box)) continue;
        run[b].tree->for_each_touching(q, [&](uint32_t) { crossing[a] = 1; });
        if (crossing[a] != 0) break;
      }
    }
  });
  out.none_touch = std::none_of(crossing.begin(), crossing.end(), [](uint8_t c) { return c != 0; });
  return out;
}

namespace {

// Compaction of the whole member list.
void compact_all(std::vector<Shape>& shapes, AABB& aabb) {
  // Members are numbered with 32 bits in the indexes.
  if (shapes.size() >= kSmallBoundary && shapes.size() < UINT32_MAX) {
    const TouchSurvey survey = survey_touching(shapes);
    if (survey.none_touch) {
      aabb = survey.box;
      return;
    }
    Compactor compactor(shapes);
    if (!survey.in_order && compactor.nothing_touches()) {
      aabb = compactor.joint_box();
      return;
    }
    compactor.run();
    compactor.finish(shapes);
  } else {
    // A stop (a degenerate polygon, an overlay failure, memory) must not
    // leave the boundary with members already taken out into a cluster, so
    // the work is done on a copy that replaces the members only on success.
    std::vector<Shape> working = shapes;
    compact_small(working);
    shapes = std::move(working);
  }
  AABB box = kEmptyAABB;
  for (const Shape& s : shapes) box = AABB::union_of(box, s.aabb());
  aabb = box;
}

}  // namespace

bool nothing_to_unite(const std::vector<Shape>& shapes) {
  if (shapes.size() < kSmallBoundary) {
    for (size_t i = 1; i < shapes.size(); ++i) {
      if (shapes[i].is_path()) continue;
      for (size_t j = 0; j < i; ++j)
        if (!shapes[j].is_path() && boxes_touch(shapes[i].aabb(), shapes[j].aabb())) return false;
    }
    return true;
  }
  if (shapes.size() >= UINT32_MAX) return false;
  return survey_touching(shapes).none_touch || Compactor(shapes).nothing_touches();
}

Boundary::Boundary(const Boundary& other) : shapes(other.shapes), aabb(other.aabb) {
  const Compacted& o = other.compacted_;
  if (o.valid && o.data == other.shapes.data() && o.count <= other.shapes.size()) {
    compacted_.valid = true;
    compacted_.count = o.count;
    compacted_.data = shapes.data();
  }
}

Boundary& Boundary::operator=(const Boundary& other) {
  if (this != &other) *this = Boundary(other);
  return *this;
}

void Boundary::remember_compaction() {
  compacted_.valid = true;
  compacted_.count = shapes.size();
  compacted_.data = shapes.data();
}

void Boundary::compact() {
  if (compact_incrementally()) return;
  compacted_ = {};
  compact_all(shapes, aabb);
  remember_compaction();
}

bool Boundary::compact_incrementally() {
  Compacted& c = compacted_;
  if (!c.valid || c.data != shapes.data() || c.count > shapes.size()) return false;
  const size_t fresh = shapes.size() - c.count;
  if (fresh == 0) return true;
  // Many new members at once: one full compaction is cheaper than each alone.
  if ((fresh > kSmallBoundary && fresh * 4 > c.count) || shapes.size() >= UINT32_MAX) return false;
  // Only a full compaction knows which cluster, if any, a degenerate polygon
  // stops. And a member turning clockwise (other than a hole of a united
  // region) or a rectangle with mirrored corners counts with its own sign
  // until some compaction puts it in a cluster: which one does depends on the
  // whole sequence of cluster boxes, so such boundaries are compacted in full.
  if (std::any_of(shapes.begin() + static_cast<std::ptrdiff_t>(c.count), shapes.end(),
                  [](const Shape& s) { return !compacts_alike_at_any_time(s); }))
    return false;
  if (!c.grid) {
    auto grid = std::make_unique<BoxGrid>();
    std::vector<uint32_t> clockwise;
    for (size_t k = 0; k < c.count; ++k) {
      const Shape& s = shapes[k];
      if (s.is_path()) continue;
      const int o = orientation(s);
      if (o == 0) return false;
      if (o < 0) clockwise.push_back(static_cast<uint32_t>(k));
      grid->insert(static_cast<uint32_t>(k), stored_box(s));
    }
    // A hole lies in the box of the counter-clockwise outline around it.
    for (uint32_t k : clockwise) {
      const AABB& hole = stored_box(shapes[k]);
      bool enclosed = false;
      grid->for_each_touching(hole, [&](uint32_t m) {
        const AABB& b = stored_box(shapes[m]);
        enclosed = enclosed || (m != k && b.min.x <= hole.min.x && b.min.y <= hole.min.y && b.max.x >= hole.max.x &&
                                b.max.y >= hole.max.y && orientation(shapes[m]) > 0);
      });
      if (!enclosed) return false;
    }
    c.grid = std::move(grid);
  }
  BoxGrid& grid = *c.grid;

  std::vector<Shape> incoming(std::make_move_iterator(shapes.begin() + static_cast<std::ptrdiff_t>(c.count)),
                              std::make_move_iterator(shapes.end()));
  shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(c.count), shapes.end());
  bool box_may_shrink = false;
  for (const Shape& s : incoming) aabb = AABB::union_of(aabb, s.aabb());  // merge() does not widen it
  std::vector<uint32_t> cluster, found;
  for (Shape& s : incoming) {
    if (s.is_path()) {
      shapes.push_back(std::move(s));
      continue;
    }
    // The members a full compaction would unite with it: those whose boxes
    // touch its box, then the growing cluster box, as often as it grows.
    cluster.clear();
    const AABB own = stored_box(s);
    AABB query = own;
    AABB box = polygon_box(s);
    while (true) {
      found.clear();
      grid.for_each_touching(query, [&](uint32_t id) { found.push_back(id); });
      if (found.empty()) break;
      for (uint32_t id : found) {
        grid.remove(id);
        cluster.push_back(id);
        box = AABB::union_of(box, polygon_box(shapes[id]));
      }
      query = box;
    }
    if (own.min.x > own.max.x || own.min.y > own.max.y) box_may_shrink = true;
    if (cluster.empty()) {
      grid.insert(static_cast<uint32_t>(shapes.size()), own);
      shapes.push_back(std::move(s));
      continue;
    }
    std::vector<ContourInt> contours;
    contours.reserve(cluster.size() + 1);
    contours.push_back(polygon_contour(s));
    for (uint32_t id : cluster) contours.push_back(polygon_contour(shapes[id]));
    std::vector<Polygon> united = run_int(std::move(contours), {}, BooleanRule::SubjectUnion);
    // Highest position first, so that the member moved into a gap is never
    // one still to be removed.
    std::sort(cluster.begin(), cluster.end(), std::greater<>());
    for (uint32_t p : cluster) {
      const auto last = static_cast<uint32_t>(shapes.size() - 1);
      if (p != last) {
        shapes[p] = std::move(shapes[last]);
        grid.renumber(last, p);
      }
      shapes.pop_back();
    }
    AABB got = kEmptyAABB;
    for (Polygon& q : united) {
      got = AABB::union_of(got, q.aabb());
      grid.insert(static_cast<uint32_t>(shapes.size()), q.aabb());
      shapes.emplace_back(std::move(q));
    }
    // Clockwise members cancel area, and then the united box can be smaller.
    if (got != box) box_may_shrink = true;
  }
  if (box_may_shrink) {
    AABB all = kEmptyAABB;
    for (const Shape& s : shapes) all = AABB::union_of(all, s.aabb());
    aabb = all;
  }
  c.count = shapes.size();
  c.data = shapes.data();
  return true;
}

}  // namespace vemra
