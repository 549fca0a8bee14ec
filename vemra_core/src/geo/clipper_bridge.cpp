#include "geo/clipper_bridge.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <unordered_map>

#include "errors/stop.hpp"
#include "geo/key_sort.hpp"
#include "geo/ring.hpp"
#include "geo/shared_edges.hpp"
#include "util/scratch.hpp"

namespace vemra::clipper_bridge {

ClipperLib::cInt scaled(double v) {
  // ±inf is clamped here.
  const double s = std::clamp(v * kScale, -kMaxScaled, kMaxScaled);
  // Rounded as std::llround rounds, without the call: within ±2^60 the
  // truncation and the fraction it leaves are both exact.
  const auto whole = static_cast<ClipperLib::cInt>(s);
  const double fraction = s - static_cast<double>(whole);
  return whole + (fraction >= 0.5) - (fraction <= -0.5);
}

ClipperLib::cInt scaled_by_llround(double v) {
  return static_cast<ClipperLib::cInt>(std::llround(std::clamp(v * kScale, -kMaxScaled, kMaxScaled)));
}

namespace {

int32_t to_i32(ClipperLib::cInt v) {
  return static_cast<int32_t>(
      std::clamp<ClipperLib::cInt>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Sign of the turn p -> q -> r: 1 left, -1 right, 0 straight. Exact for
// scaled coordinates (differences below 2^62).
int turn(const ClipperLib::IntPoint& p, const ClipperLib::IntPoint& q, const ClipperLib::IntPoint& r) {
  __int128 c = static_cast<__int128>(q.X - p.X) * (r.Y - p.Y) - static_cast<__int128>(q.Y - p.Y) * (r.X - p.X);
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

// Zero turn at b: a straight run, a repeated point or a zero-width spike.
bool collinear(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& c) {
  return turn(a, b, c) == 0;
}

// Whether without_collinear would remove anything.
bool has_collinear(const ClipperLib::Path& path) {
  size_t n = path.size();
  for (size_t i = 0; i < n; ++i)
    if (collinear(path[i == 0 ? n - 1 : i - 1], path[i], path[(i + 1) % n])) return true;
  return false;
}

ClipperLib::Path without_collinear(ClipperLib::Path path) {
  // Most loops have nothing to remove: one pass of tests, no copy.
  if (!has_collinear(path)) return path;
  bool changed = true;
  while (changed && path.size() >= 3) {
    changed = false;
    ClipperLib::Path kept;
    kept.reserve(path.size());
    size_t n = path.size();
    for (size_t i = 0; i < n; ++i) {
      const ClipperLib::IntPoint& prev = kept.empty() ? path[n - 1] : kept.back();
      if (collinear(prev, path[i], path[(i + 1) % n])) {
        changed = true;
      } else {
        kept.push_back(path[i]);
      }
    }
    path = std::move(kept);
  }
  return path;
}

struct PointHash {
  size_t operator()(const ClipperLib::IntPoint& p) const {
    return std::hash<long long>()(p.X) ^ (std::hash<long long>()(p.Y) * 0x9E3779B97F4A7C15ULL);
  }
};

// The contour with every one of its own vertices that lies inside one of its
// edges added to that edge, so that each place where the contour touches
// itself is a repeated point. The library leaves such touches behind, such as
// zero-width cracks where two pieces of a region meet edge to edge.
// Contours up to this size are checked pair by pair, without any index.
constexpr size_t kSmallContour = 32;

bool strictly_inside_edge(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& p) {
  // The box test first: it is cheap and rules out nearly every point.
  if (p.X < std::min(a.X, b.X) || p.X > std::max(a.X, b.X) || p.Y < std::min(a.Y, b.Y) || p.Y > std::max(a.Y, b.Y))
    return false;
  return !(p == a || p == b) && collinear(a, p, b);
}

bool has_touch_points_small(const ClipperLib::Path& path) {
  size_t n = path.size();
  for (size_t i = 0; i < n; ++i)
    for (const ClipperLib::IntPoint& p : path)
      if (strictly_inside_edge(path[i], path[(i + 1) % n], p)) return true;
  return false;
}

bool has_repeats_small(const ClipperLib::Path& path) {
  for (size_t i = 0; i < path.size(); ++i)
    for (size_t j = i + 1; j < path.size(); ++j)
      if (path[i] == path[j]) return true;
  return false;
}

// Below this many, sorts compare: the linear sort's counts would not pay off.
constexpr size_t kLinearSort = 1024;

// Points as (line, place) keys: y then x for rows, x then y for columns.
// Pairs for any coordinates, the straightforward keys: an edge searches the
// points sorted for the first past its lower end.
struct PairKeys {
  using Key = std::pair<ClipperLib::cInt, ClipperLib::cInt>;
  using Entry = Key;
  static constexpr bool kRanked = false;
  Key key(ClipperLib::cInt line, ClipperLib::cInt place) const { return {line, place}; }
  Entry entry(ClipperLib::cInt line, ClipperLib::cInt place, size_t) const { return {line, place}; }
  static const Key& key_of(const Entry& e) { return e; }
  ClipperLib::cInt place(const Key& k) const { return k.second; }
  void sort(std::vector<Entry>& entries) const { std::sort(entries.begin(), entries.end()); }
};

// The same keys packed in one unsigned 64-bit word, which sorts linearly:
// each coordinate less the contour's least, without the low bits that all
// its points share (a scaled contour's 16 at least), line above place. Made
// only where the two fit together; exact for the contour's own coordinates,
// the only ones looked up. Each key is sorted with its point's number on the
// contour, so that the first point past an edge's lower end is known from
// where that end was sorted to, without a search.
class PackedKeys {
 public:
  using Key = uint64_t;
  using Entry = KeyedMember;
  static constexpr bool kRanked = true;

  // Coordinates of the lines or of the places: least, greatest, and the bits
  // set in any difference between two of them.
  struct Extent {
    ClipperLib::cInt least, greatest;
    uint64_t differ;
  };
  // Of the x and of the y coordinates of a contour with points.
  static std::pair<Extent, Extent> extents(const ClipperLib::Path& path) {
    const ClipperLib::IntPoint& first = path.front();
    Extent x{first.X, first.X, 0}, y{first.Y, first.Y, 0};
    for (const ClipperLib::IntPoint& p : path) {
      x.least = std::min(x.least, p.X), x.greatest = std::max(x.greatest, p.X);
      y.least = std::min(y.least, p.Y), y.greatest = std::max(y.greatest, p.Y);
      x.differ |= static_cast<uint64_t>(p.X) - static_cast<uint64_t>(first.X);
      y.differ |= static_cast<uint64_t>(p.Y) - static_cast<uint64_t>(first.Y);
    }
    return {x, y};
  }

  // nullopt where the two spans together need more than 64 bits.
  static std::optional<PackedKeys> fit(const Extent& line, const Extent& place) {
    PackedKeys k;
    k.line_ = Field::of(line);
    k.place_ = Field::of(place);
    if (k.line_.bits + k.place_.bits > 64) return std::nullopt;
    // A line field of no bits is all zero: not shifted (a shift by 64 is undefined).
    k.line_shift_ = k.line_.bits == 0 ? 0 : k.place_.bits;
    k.place_mask_ = k.place_.bits == 64 ? ~uint64_t{0} : (uint64_t{1} << k.place_.bits) - 1;
    return k;
  }

  Key key(ClipperLib::cInt line, ClipperLib::cInt place) const {
    return line_.offset(line) << line_shift_ | place_.offset(place);
  }
  Entry entry(ClipperLib::cInt line, ClipperLib::cInt place, size_t i) const {
    return {key(line, place), static_cast<uint32_t>(i)};
  }
  static Key key_of(const Entry& e) { return e.key; }
  ClipperLib::cInt place(Key k) const {
    return static_cast<ClipperLib::cInt>(((k & place_mask_) << place_.low) + static_cast<uint64_t>(place_.least));
  }
  // Plain integers: a linear sort leaves the keys as a comparison sort
  // would, and pays off on large contours. The points of one key may come
  // in any order: only where their run ends is read.
  void sort(std::vector<Entry>& entries) const {
    if (entries.size() < kLinearSort) {
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
      return;
    }
    struct Spare;
    Scratch<Entry, Spare> spare;
    radix_sort(
        entries, [](const Entry& e) { return e.key; }, *spare);
  }

 private:
  struct Field {
    ClipperLib::cInt least = 0;
    int low = 0;   // low bits shared by every coordinate, dropped
    int bits = 0;  // width of what is left of the span
    static Field of(const Extent& e) {
      Field f;
      f.least = e.least;
      // Differences are below 2^64 whatever the coordinates: exact in
      // unsigned. Every point agrees with the least in the low bits that all
      // differences leave clear, so the span drops them exactly.
      f.low = e.differ == 0 ? 0 : std::countr_zero(e.differ);
      f.bits = std::bit_width((static_cast<uint64_t>(e.greatest) - static_cast<uint64_t>(e.least)) >> f.low);
      return f;
    }
    uint64_t offset(ClipperLib::cInt v) const {
      return (static_cast<uint64_t>(v) - static_cast<uint64_t>(least)) >> low;
    }
  };
  Field line_, place_;
  int line_shift_ = 0;
  uint64_t place_mask_ = 0;
};

template <class Keys>
ClipperLib::Path with_touch_points_by(ClipperLib::Path path, bool& repeats, const Keys& row_keys,
                                      const Keys& column_keys) {
  using Key = typename Keys::Key;
  using Entry = typename Keys::Entry;
  const size_t n = path.size();
  // Manhattan edges look up the vertices on their row (or column) in the
  // vertices sorted by row (or column); other edges scan the vertices inside
  // their x range. Columns and x order are sorted only once an edge needs them.
  // Kept between contours: a large union cuts many.
  struct Rows;
  struct Columns;
  struct RowsAfter;
  struct ColumnsAfter;
  struct ByX;
  struct ByXSpare;
  struct Extra;
  Scratch<Entry, Rows> rows;
  Scratch<Entry, Columns> columns;
  Scratch<uint32_t, RowsAfter> rows_after;
  Scratch<uint32_t, ColumnsAfter> columns_after;
  Scratch<ClipperLib::IntPoint, ByX> x_order;
  Scratch<ClipperLib::IntPoint, Extra> extras;
  std::vector<Entry>& by_row = *rows;
  std::vector<Entry>& by_column = *columns;
  std::vector<ClipperLib::IntPoint>& by_x = *x_order;
  std::vector<ClipperLib::IntPoint>& extra = *extras;

  // The points sorted by line (y for rows, x for columns); for ranked keys,
  // after[i] is the position just past the points equal to path[i].
  auto sort_lines = [&](const Keys& keys, bool by_y, std::vector<Entry>& sorted, std::vector<uint32_t>& after) {
    sorted.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const ClipperLib::IntPoint& p = path[i];
      sorted.push_back(by_y ? keys.entry(p.Y, p.X, i) : keys.entry(p.X, p.Y, i));
    }
    keys.sort(sorted);
    if constexpr (Keys::kRanked) {
      after.resize(n);
      auto end = static_cast<uint32_t>(n);
      for (size_t k = n; k-- > 0;) {
        if (k + 1 < n && sorted[k + 1].key != sorted[k].key) end = static_cast<uint32_t>(k + 1);
        after[sorted[k].member] = end;
      }
    }
  };
  sort_lines(row_keys, true, by_row, *rows_after);
  repeats = std::adjacent_find(by_row.begin(), by_row.end(), [](const Entry& a, const Entry& b) {
              return Keys::key_of(a) == Keys::key_of(b);
            }) != by_row.end();

  // The places of the keys (line, v) with lo < v < hi, appended to extra as
  // points by point(place); `low` is the vertex at lo.
  auto inside = [n](const Keys& keys, const std::vector<Entry>& sorted, const std::vector<uint32_t>& after,
                    ClipperLib::cInt line, size_t low, ClipperLib::cInt lo, ClipperLib::cInt hi, auto point) {
    size_t from;
    if constexpr (Keys::kRanked) {
      from = after[low];
    } else {
      from = static_cast<size_t>(
          std::upper_bound(sorted.begin(), sorted.end(), keys.key(line, lo),
                           [](const Key& k, const Entry& e) { return k < Keys::key_of(e); }) -
          sorted.begin());
    }
    // The end is walked to rather than searched for: nearly every edge has
    // no point inside, and each one found is copied anyway.
    const Key end = keys.key(line, hi);
    for (size_t k = from; k < n && Keys::key_of(sorted[k]) < end; ++k) point(keys.place(Keys::key_of(sorted[k])));
  };

  // Built only from the first edge with a point inside on: until then it
  // would be a copy of the path.
  ClipperLib::Path out;
  bool added = false;
  for (size_t i = 0; i < n; ++i) {
    const ClipperLib::IntPoint& a = path[i];
    const ClipperLib::IntPoint& b = path[(i + 1) % n];
    extra.clear();
    if (a.Y == b.Y && a.X != b.X) {
      inside(row_keys, by_row, *rows_after, a.Y, a.X < b.X ? i : (i + 1) % n, std::min(a.X, b.X), std::max(a.X, b.X),
             [&](ClipperLib::cInt x) { extra.emplace_back(x, a.Y); });
    } else if (a.X == b.X && a.Y != b.Y) {
      if (by_column.empty()) sort_lines(column_keys, false, by_column, *columns_after);
      inside(column_keys, by_column, *columns_after, a.X, a.Y < b.Y ? i : (i + 1) % n, std::min(a.Y, b.Y),
             std::max(a.Y, b.Y), [&](ClipperLib::cInt y) { extra.emplace_back(a.X, y); });
    } else if (a.X != b.X) {
      if (by_x.empty()) {
        // Points of one x may come in any order: those found on an edge are
        // put in order along it below.
        by_x.assign(path.begin(), path.end());
        if (n < kLinearSort) {
          std::sort(by_x.begin(), by_x.end(), [](const auto& p, const auto& q) { return p.X < q.X; });
        } else {
          Scratch<ClipperLib::IntPoint, ByXSpare> spare;
          radix_sort(
              by_x, [](const ClipperLib::IntPoint& p) { return ascending_key64(p.X); }, *spare);
        }
      }
      auto lo = std::upper_bound(by_x.begin(), by_x.end(), std::min(a.X, b.X),
                                 [](ClipperLib::cInt x, const auto& p) { return x < p.X; });
      for (auto it = lo; it != by_x.end() && it->X < std::max(a.X, b.X); ++it)
        if (it->Y > std::min(a.Y, b.Y) && it->Y < std::max(a.Y, b.Y) && collinear(a, *it, b)) extra.push_back(*it);
    }
    if (extra.empty()) {
      if (added) out.push_back(a);
      continue;
    }
    if (!added) {
      out.reserve(n + extra.size());
      out.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i));
      added = true;
    }
    out.push_back(a);
    // Along the edge from a: by distance, each point once.
    auto along = [&](const ClipperLib::IntPoint& p) {
      return static_cast<__int128>(p.X - a.X) * (b.X - a.X) + static_cast<__int128>(p.Y - a.Y) * (b.Y - a.Y);
    };
    std::sort(extra.begin(), extra.end(), [&](const auto& p, const auto& q) { return along(p) < along(q); });
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    out.insert(out.end(), extra.begin(), extra.end());
  }
  // A point added inside an edge is a vertex elsewhere on the contour.
  repeats = repeats || added;
  if (added) return out;
  return path;
}

}  // namespace

ClipperLib::Path with_touch_points(ClipperLib::Path path, bool& repeats, bool packed) {
  if (path.size() <= kSmallContour && !has_touch_points_small(path)) {
    repeats = has_repeats_small(path);
    return path;
  }
  if (packed && path.size() <= UINT32_MAX) {
    const auto [x, y] = PackedKeys::extents(path);
    // Rows and columns need the same bits: packed both or neither.
    if (std::optional<PackedKeys> rows = PackedKeys::fit(y, x)) {
      const PackedKeys columns = *PackedKeys::fit(x, y);
      return with_touch_points_by(std::move(path), repeats, *rows, columns);
    }
  }
  return with_touch_points_by(std::move(path), repeats, PairKeys{}, PairKeys{});
}

namespace {

// Cuts a contour that passes through a point twice (`repeats`) into separate
// loops, one per closed excursion from that point.
std::vector<ClipperLib::Path> split_at_repeats(ClipperLib::Path contour, bool repeats) {
  std::vector<ClipperLib::Path> loops;
  if (!repeats) {
    loops.push_back(std::move(contour));
    return loops;
  }
  ClipperLib::Path current;
  current.reserve(contour.size());
  std::unordered_map<ClipperLib::IntPoint, size_t, PointHash> seen;
  for (const ClipperLib::IntPoint& p : contour) {
    auto it = seen.find(p);
    if (it == seen.end()) {
      seen.emplace(p, current.size());
      current.push_back(p);
      continue;
    }
    size_t from = it->second;
    for (size_t k = from + 1; k < current.size(); ++k) seen.erase(current[k]);
    loops.emplace_back(current.begin() + static_cast<std::ptrdiff_t>(from), current.end());
    current.resize(from + 1);
  }
  loops.push_back(std::move(current));
  return loops;
}

// Exact for our contours: within ±2^61.3 (2^60 plus offset mitres), where
// loops wind round no point more than twice.
__int128 doubled_area(const ClipperLib::Path& p) {
  return ring_twice_area<ClipperLib::IntPoint, &ClipperLib::IntPoint::X, &ClipperLib::IntPoint::Y>(p);
}

// Points ordered by x, then y.
bool point_before(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
  return a.X != b.X ? a.X < b.X : a.Y < b.Y;
}

// Directions from a point, ordered by angle counter-clockwise from +x. Exact
// for differences within ±2^62.
bool angle_before(const ClipperLib::IntPoint& d, const ClipperLib::IntPoint& e) {
  auto half = [](const ClipperLib::IntPoint& v) { return v.Y > 0 || (v.Y == 0 && v.X > 0) ? 0 : 1; };
  if (half(d) != half(e)) return half(d) < half(e);
  return static_cast<__int128>(d.X) * e.Y - static_cast<__int128>(d.Y) * e.X > 0;
}

// Whether the walk runs along some edge twice in the same direction (with
// with_touch_points, any stretch run twice is such an edge). The library's
// contours never should: where two pieces meet along a crack it runs the
// crack both ways. Where one does, it has wound a piece the wrong way and
// only the contour's even-odd region is right.
bool retraces_forward(const ClipperLib::Path& walk) {
  const size_t n = walk.size();
  // Hashes first: sorting plain integers keeps the check cheap for the large
  // contours that touch themselves in most big unions; only equal hashes
  // (nearly always a real repeat) are compared point by point.
  std::vector<uint64_t> hashes(n);
  for (size_t i = 0; i < n; ++i)
    hashes[i] = PointHash()(walk[i]) * 0x9E3779B97F4A7C15ULL ^ PointHash()(walk[(i + 1) % n]);
  std::sort(hashes.begin(), hashes.end());
  if (std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end()) return false;
  std::vector<std::pair<ClipperLib::IntPoint, ClipperLib::IntPoint>> edges;
  edges.reserve(n);
  for (size_t i = 0; i < n; ++i) edges.emplace_back(walk[i], walk[(i + 1) % n]);
  std::sort(edges.begin(), edges.end(), [](const auto& e, const auto& f) {
    return e.first != f.first ? point_before(e.first, f.first) : point_before(e.second, f.second);
  });
  return std::adjacent_find(edges.begin(), edges.end()) != edges.end();
}

// The boundary of the even-odd region of a closed walk whose edges meet only
// at their ends (as with_touch_points leaves it): edges laid over each other
// cancel in pairs, and at each point where the rest meet they are paired by
// angle, neighbour with neighbour, so that the loops traced touch there but
// never cross. Loops come in the order of their first edge in the walk, each
// run the way that edge ran; a loop can still pass through a point twice.
std::vector<ClipperLib::Path> even_odd_loops(const ClipperLib::Path& walk) {
  using Edge = std::pair<ClipperLib::IntPoint, ClipperLib::IntPoint>;
  std::vector<Edge> edges;
  for (size_t i = 0; i < walk.size(); ++i)
    if (walk[i] != walk[(i + 1) % walk.size()]) edges.emplace_back(walk[i], walk[(i + 1) % walk.size()]);
  const auto n = static_cast<uint32_t>(edges.size());
  // Each edge with its ends in point order, to find those laid over each other.
  auto unordered = [&](uint32_t i) {
    const auto& [a, b] = edges[i];
    return point_before(a, b) ? Edge{a, b} : Edge{b, a};
  };
  auto before = [](const Edge& e, const Edge& f) {
    return e.first != f.first ? point_before(e.first, f.first) : point_before(e.second, f.second);
  };
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
    const Edge e = unordered(i), f = unordered(j);
    return before(e, f) || (!before(f, e) && i < j);
  });
  std::vector<char> kept(n, 0);
  for (size_t k = 0; k < order.size();) {
    size_t m = k + 1;
    while (m < order.size() && unordered(order[m]) == unordered(order[k])) ++m;
    if ((m - k) % 2 == 1) kept[order[k]] = 1;  // of an odd stack, the first stands
    k = m;
  }
  // End 2i is edge i's tail, 2i + 1 its head; partner[e] is the end the
  // boundary leaves by after arriving at e's point along e.
  auto point = [&](uint32_t e) -> const ClipperLib::IntPoint& {
    return e % 2 ? edges[e / 2].second : edges[e / 2].first;
  };
  std::unordered_map<ClipperLib::IntPoint, std::vector<uint32_t>, PointHash> at;
  for (uint32_t i = 0; i < n; ++i)
    if (kept[i]) at[edges[i].first].push_back(2 * i), at[edges[i].second].push_back(2 * i + 1);
  std::vector<uint32_t> partner(2 * static_cast<size_t>(n));
  for (auto& [p, ends] : at) {
    // The kept edges at a point leave it in distinct directions: two along
    // one ray would share their shorter stretch, an edge of its own.
    const ClipperLib::IntPoint& q = p;
    auto away = [&](uint32_t e) {
      const ClipperLib::IntPoint& r = point(e ^ 1u);
      return ClipperLib::IntPoint{r.X - q.X, r.Y - q.Y};
    };
    std::sort(ends.begin(), ends.end(), [&](uint32_t e, uint32_t f) { return angle_before(away(e), away(f)); });
    for (size_t k = 0; k + 1 < ends.size(); k += 2) partner[ends[k]] = ends[k + 1], partner[ends[k + 1]] = ends[k];
  }
  std::vector<ClipperLib::Path> loops;
  std::vector<char> done(n, 0);
  for (uint32_t first = 0; first < n; ++first) {
    if (!kept[first] || done[first]) continue;
    ClipperLib::Path loop;
    // Along edge e / 2 from end e to its other end, then on by the partner.
    for (uint32_t e = 2 * first; !done[e / 2]; e = partner[e ^ 1u]) {
      done[e / 2] = 1;
      loop.push_back(point(e));
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

std::vector<int64_t> nest(const std::vector<ClipperLib::Path>& loops, std::vector<char>& ccw, bool uncrossed = false);

// Whether a loop turns counter-clockwise, given its least point m and its
// doubled area: the sign of the area; where rounding has left a sliver of
// the loop crossing itself, the turn at m can disagree, and the area is what
// the region keeps. Without area, the turn at m (a convex corner) decides.
bool turns_ccw(const ClipperLib::Path& p, size_t m, __int128 area) {
  const size_t n = p.size();
  return area != 0 ? area > 0 : turn(p[m == 0 ? n - 1 : m - 1], p[m], p[(m + 1) % n]) > 0;
}

// Twice the area the loops cover when nested and each is turned by its depth.
__int128 nested_area(const std::vector<ClipperLib::Path>& loops) {
  std::vector<char> ccw;
  const std::vector<int64_t> parent = nest(loops, ccw);
  std::vector<int64_t> depth(loops.size(), -1);
  __int128 total = 0;
  std::vector<size_t> chain;
  for (size_t k = 0; k < loops.size(); ++k) {
    for (int64_t j = static_cast<int64_t>(k); j >= 0 && depth[static_cast<size_t>(j)] < 0; j = parent[static_cast<size_t>(j)])
      chain.push_back(static_cast<size_t>(j));
    for (; !chain.empty(); chain.pop_back()) {
      const int64_t up = parent[chain.back()];
      depth[chain.back()] = up < 0 ? 0 : depth[static_cast<size_t>(up)] + 1;
    }
    const __int128 a = doubled_area(loops[k]);
    total += (depth[k] % 2 == 0) == (a > 0) ? a : -a;
  }
  return total;
}

// Cuts a walk that passes through a point twice (`repeats`) at every such
// point, appending its loops without collinear points; loops of fewer than 3
// points are dropped.
void cut_walk(ClipperLib::Path walk, bool repeats, std::vector<ClipperLib::Path>& loops) {
  for (ClipperLib::Path& loop : split_at_repeats(std::move(walk), repeats)) {
    ClipperLib::Path p = without_collinear(std::move(loop));
    if (p.size() >= 3) loops.push_back(std::move(p));
  }
}

// The contour cut at every point where it touches itself, each loop without
// collinear points; loops of fewer than 3 points are dropped. `mend`: read a
// contour the library mis-wound by its even-odd region (see flatten_paths).
void cut_loops(ClipperLib::Path contour, std::vector<ClipperLib::Path>& loops, bool mend = true) {
  // The library's strictly-simple mode would split contours that touch
  // themselves, but it is some sixty times slower on large unions and still
  // leaves vertices touching edges; cutting contours at every self-touch
  // afterwards is cheaper and complete.
  if (contour.size() < 3) return;
  if (contour.size() <= kSmallContour && !has_touch_points_small(contour) && !has_repeats_small(contour)) {
    // The common case: a single loop, nothing to cut.
    ClipperLib::Path p = has_collinear(contour) ? without_collinear(std::move(contour)) : std::move(contour);
    if (p.size() >= 3) loops.push_back(std::move(p));
    return;
  }
  bool repeats = false;
  ClipperLib::Path touched = with_touch_points(std::move(contour), repeats);
  if (!mend || !repeats || !retraces_forward(touched)) {
    cut_walk(std::move(touched), repeats, loops);
    return;
  }
  // A contour run twice along some edge the same way: cut where it meets
  // itself, its loops can cross there or overlap, and then no nesting reads
  // them right. Its even-odd boundary is read instead, unless the plain cut
  // covers the same area (the doubled stretch only parted loops that touch
  // there), which keeps results that were right as they were.
  std::vector<ClipperLib::Path> plain, even;
  cut_walk(touched, true, plain);
  for (ClipperLib::Path& walk : even_odd_loops(touched)) cut_walk(std::move(walk), true, even);
  std::vector<ClipperLib::Path>& kept = nested_area(plain) == nested_area(even) ? plain : even;
  for (ClipperLib::Path& p : kept) loops.push_back(std::move(p));
}

void flatten_outer(const ClipperLib::PolyNode& outer, std::vector<ClipperLib::Path>& out) {
  // Loops turning the same way as their contour (outer pieces of an outer
  // contour) come before the others (holes pinched off it).
  auto keep = [&](const ClipperLib::PolyNode& n) {
    if (n.IsOpen()) return;
    std::vector<ClipperLib::Path> loops;
    cut_loops(n.Contour, loops);
    bool outer_side = !n.IsHole();
    std::stable_partition(loops.begin(), loops.end(),
                          [&](const ClipperLib::Path& p) { return (doubled_area(p) > 0) == outer_side; });
    for (ClipperLib::Path& p : loops) out.push_back(std::move(p));
  };
  keep(outer);
  for (const ClipperLib::PolyNode* hole : outer.Childs) keep(*hole);
  for (const ClipperLib::PolyNode* hole : outer.Childs)
    for (const ClipperLib::PolyNode* island : hole->Childs) flatten_outer(*island, out);
}

// The loop as a cycle of points from its least point on, in the direction
// of its lesser neighbour: equal for the same closed curve however it is
// listed.
ClipperLib::Path canonical(const ClipperLib::Path& p) {
  const size_t n = p.size();
  const size_t m = static_cast<size_t>(std::min_element(p.begin(), p.end(), point_before) - p.begin());
  const bool forward = point_before(p[(m + 1) % n], p[(m + n - 1) % n]);
  ClipperLib::Path out;
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) out.push_back(p[forward ? (m + k) % n : (m + n - k) % n]);
  return out;
}

// Drops loops listed twice, pair by pair, as the even-odd rule would cancel
// them: a run over contours turning both ways can leave a hole traced twice.
void cancel_pairs(std::vector<ClipperLib::Path>& loops) {
  std::vector<std::pair<uint64_t, uint32_t>> keyed;
  keyed.reserve(loops.size());
  for (uint32_t k = 0; k < loops.size(); ++k) {
    // Order-free: the sum of the points' hashes, with the size.
    uint64_t h = loops[k].size();
    for (const ClipperLib::IntPoint& q : loops[k]) h += PointHash()(q) * 0xD6E8FEB86659FD93ULL;
    keyed.emplace_back(h, k);
  }
  // Stable by hash: equal hashes keep the order of their loops, as a sort of
  // the pairs would leave them.
  {
    std::vector<std::pair<uint64_t, uint32_t>> spare;
    radix_sort(
        keyed, [](const std::pair<uint64_t, uint32_t>& k) { return k.first; }, spare);
  }
  std::vector<char> dropped(loops.size(), 0);
  bool any = false;
  for (size_t i = 0; i < keyed.size();) {
    size_t j = i + 1;
    while (j < keyed.size() && keyed[j].first == keyed[i].first) ++j;
    if (j - i >= 2) {
      std::vector<std::pair<ClipperLib::Path, uint32_t>> same;
      for (size_t n = i; n < j; ++n) same.emplace_back(canonical(loops[keyed[n].second]), keyed[n].second);
      std::sort(same.begin(), same.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(),
                                                                 b.first.end(), point_before)
                                  : a.second < b.second;
      });
      for (size_t n = 0; n + 1 < same.size();) {
        if (same[n].first == same[n + 1].first) {
          dropped[same[n].second] = dropped[same[n + 1].second] = 1;
          any = true;
          n += 2;
        } else {
          ++n;
        }
      }
    }
    i = j;
  }
  if (!any) return;
  size_t kept = 0;
  for (size_t k = 0; k < loops.size(); ++k) {
    if (dropped[k]) continue;
    if (kept != k) loops[kept] = std::move(loops[k]);
    ++kept;
  }
  loops.resize(kept);
}

// A non-vertical contour edge, stored left to right.
struct SweepEdge {
  ClipperLib::IntPoint a, b;
  uint32_t loop;
  bool rightward;  // the contour runs along it from a to b
};

// 1 when f lies above e where both span the sweep line, -1 below, 0 when they
// are collinear. Edges that neither cross nor overlap keep their order over
// their common span, so the comparison holds while both are in the sweep.
int above(const SweepEdge& e, const SweepEdge& f) {
  if (f.a.X >= e.a.X) {
    int s = turn(e.a, e.b, f.a);
    return s != 0 ? s : turn(e.a, e.b, f.b);
  }
  int s = turn(f.a, f.b, e.a);
  return -(s != 0 ? s : turn(f.a, f.b, e.b));
}

// An edge in the sweep, held by value: comparing two reads the tree's own
// nodes, not the edge list, which lies scattered in memory when it is large.
struct Placed {
  SweepEdge edge;
  uint32_t id;  // in the edge list
};

// Below by `above`, collinear edges in the order of the list.
struct EdgeBelow {
  bool operator()(const Placed& p, const Placed& q) const {
    if (p.id == q.id) return false;
    int s = above(p.edge, q.edge);
    return s != 0 ? s > 0 : p.id < q.id;
  }
};

// Whether some point of `loop` lies strictly outside `other` (neither inside
// it nor on its boundary), exactly.
bool point_outside(const ClipperLib::Path& loop, const ClipperLib::Path& other) {
  const size_t n = other.size();
  for (const ClipperLib::IntPoint& q : loop) {
    int winding = 0;
    bool on_boundary = false;
    for (size_t i = 0; i < n && !on_boundary; ++i) {
      const ClipperLib::IntPoint& a = other[i];
      const ClipperLib::IntPoint& b = other[(i + 1) % n];
      if (q == a || strictly_inside_edge(a, b, q)) {
        on_boundary = true;
      } else if (a.Y <= q.Y) {
        if (b.Y > q.Y && turn(a, b, q) > 0) ++winding;
      } else if (b.Y <= q.Y && turn(a, b, q) < 0) {
        --winding;
      }
    }
    if (!on_boundary && winding == 0) return true;
  }
  return false;
}

// For each loop, the index of the loop directly around it, or -1.
//
// Each loop is placed at its lowest vertex among its leftmost ones, v, just
// right of which its interior lies above its lower edge there. The first
// other edge below that point decides: when its contour's interior lies above
// it, that contour holds the loop; otherwise the loop shares that contour's
// parent. The edge's contour reaches v or further left (and, at v itself,
// lower), so loops are placed in that order and every parent used is already
// known. An edge that coincides with the lower edge is met at no distance: a
// contour with its interior on the loop's side holds the loop (the innermost
// one if several do), one with its interior on the other side is a neighbour.
// `ccw` receives each loop's orientation. `uncrossed`: only the edges that
// span the x of some loop's v enter the sweep, in another order. Where no
// two loops cross, the sweep's order is a true order, and each loop is
// placed among the same edges in the same order; where loops cross, its
// answers can differ.
std::vector<int64_t> nest(const std::vector<ClipperLib::Path>& loops, std::vector<char>& ccw, bool uncrossed) {
  const size_t count = loops.size();
  // The large buffers are kept between runs: a large union's final nesting
  // would otherwise fault their pages in afresh each time.
  struct Edges;
  struct Starts;
  struct Ends;
  struct Where;
  Scratch<SweepEdge, Edges> edge_buffer;
  std::vector<SweepEdge>& edges = *edge_buffer;
  std::vector<size_t> lowest(count);  // vertex v of each loop
  std::vector<uint32_t> lower(count);  // the lower edge at v
  ccw.assign(count, 0);
  std::vector<__int128> size(count);  // |area|, to order loops that share v
  size_t total = 0;
  for (const ClipperLib::Path& p : loops) total += p.size();
  edges.reserve(total);
  for (uint32_t k = 0; k < count; ++k) {
    const ClipperLib::Path& p = loops[k];
    const size_t n = p.size();
    const size_t m = static_cast<size_t>(std::min_element(p.begin(), p.end(), point_before) - p.begin());
    lowest[k] = m;
    const ClipperLib::IntPoint& prev = p[m == 0 ? n - 1 : m - 1];
    const ClipperLib::IntPoint& next = p[(m + 1) % n];
    const __int128 area = doubled_area(p);
    ccw[k] = turns_ccw(p, m, area);
    size[k] = area < 0 ? -area : area;
    size_t from_prev = 0, to_next = 0;
    for (size_t i = 0; i < n; ++i) {
      const ClipperLib::IntPoint& a = p[i];
      const ClipperLib::IntPoint& b = p[(i + 1) % n];
      if (a.X == b.X) continue;
      if (i == (m == 0 ? n - 1 : m - 1)) from_prev = edges.size();
      if (i == m) to_next = edges.size();
      if (a.X < b.X) {
        edges.push_back({a, b, k, true});
      } else {
        edges.push_back({b, a, k, false});
      }
    }
    // The edges at v both leave it rightward (or straight up, which is never
    // the lower one); the lower one turns clockwise from the other.
    bool prev_vertical = prev.X == p[m].X, next_vertical = next.X == p[m].X;
    if (prev_vertical) {
      lower[k] = static_cast<uint32_t>(to_next);
    } else if (next_vertical) {
      lower[k] = static_cast<uint32_t>(from_prev);
    } else {
      lower[k] = static_cast<uint32_t>(turn(p[m], prev, next) > 0 ? from_prev : to_next);
    }
  }

  // Side by side: the sorts and the sweep read them often.
  std::vector<ClipperLib::IntPoint> at(count);
  for (uint32_t k = 0; k < count; ++k) at[k] = loops[k][lowest[k]];
  auto vertex = [&](uint32_t k) -> const ClipperLib::IntPoint& { return at[k]; };
  // Each edge with its end's x beside it: the sorts then read no edge. They
  // compare x alone, as sorting the edge numbers by it would, and so leave
  // edges of one x in the same order.
  struct AtX {
    ClipperLib::cInt x;
    uint32_t edge;
  };
  Scratch<AtX, Starts> start_buffer;
  Scratch<AtX, Ends> end_buffer;
  std::vector<AtX>& by_start = *start_buffer;
  std::vector<AtX>& by_end = *end_buffer;
  std::vector<uint32_t> queries(count);
  for (uint32_t k = 0; k < count; ++k) queries[k] = k;
  std::sort(queries.begin(), queries.end(), [&](uint32_t i, uint32_t j) {
    const ClipperLib::IntPoint &p = vertex(i), &q = vertex(j);
    if (p != q) return point_before(p, q);
    int s = above(edges[lower[i]], edges[lower[j]]);
    if (s != 0) return s > 0;
    return size[i] > size[j];
  });
  if (uncrossed) {
    // The sweep is read only at the loops' v: an edge that spans none of
    // their x (a.X <= x < b.X, as the sweep holds it there) is never read,
    // and a large result's loops are few beside its edges.
    std::vector<ClipperLib::cInt> xs;
    for (uint32_t k : queries)
      if (xs.empty() || xs.back() != vertex(k).X) xs.push_back(vertex(k).X);
    for (uint32_t i = 0; i < edges.size(); ++i) {
      const auto it = std::lower_bound(xs.begin(), xs.end(), edges[i].a.X);
      if (it == xs.end() || *it >= edges[i].b.X) continue;
      by_start.push_back({edges[i].a.X, i}), by_end.push_back({edges[i].b.X, i});
    }
  } else {
    by_start.resize(edges.size()), by_end.resize(edges.size());
    for (uint32_t i = 0; i < edges.size(); ++i) by_start[i] = {edges[i].a.X, i}, by_end[i] = {edges[i].b.X, i};
  }
  std::sort(by_start.begin(), by_start.end(), [](const AtX& i, const AtX& j) { return i.x < j.x; });
  std::sort(by_end.begin(), by_end.end(), [](const AtX& i, const AtX& j) { return i.x < j.x; });

  std::set<Placed, EdgeBelow> sweep;
  Scratch<std::set<Placed, EdgeBelow>::iterator, Where> where_buffer;
  std::vector<std::set<Placed, EdgeBelow>::iterator>& where = *where_buffer;
  where.assign(edges.size(), sweep.end());
  std::vector<int64_t> parent(count, -1);
  auto interior_above = [&](const SweepEdge& e) { return e.rightward == static_cast<bool>(ccw[e.loop]); };
  size_t s = 0, r = 0, q = 0;
  while (q < count) {
    ClipperLib::cInt x = vertex(queries[q]).X;
    if (s < by_start.size()) x = std::min(x, by_start[s].x);
    if (r < by_end.size()) x = std::min(x, by_end[r].x);
    // The edges come in order of x, scattered in the list: ask for each a
    // few steps ahead.
    constexpr size_t kAhead = 8;
    for (; r < by_end.size() && by_end[r].x <= x; ++r) {
      if (r + kAhead < by_end.size()) __builtin_prefetch(&where[by_end[r + kAhead].edge]);
      auto& it = where[by_end[r].edge];
      if (it != sweep.end()) sweep.erase(it), it = sweep.end();
    }
    for (; s < by_start.size() && by_start[s].x <= x; ++s) {
      if (s + kAhead < by_start.size()) __builtin_prefetch(&edges[by_start[s + kAhead].edge]);
      where[by_start[s].edge] = sweep.insert({edges[by_start[s].edge], by_start[s].edge}).first;
    }
    for (; q < count && vertex(queries[q]).X == x; ++q) {
      const uint32_t k = queries[q];
      const uint32_t lo_edge = lower[k];
      auto lo = where[lo_edge], hi = where[lo_edge];
      const SweepEdge& lower_edge = lo->edge;
      while (lo != sweep.begin() && above(std::prev(lo)->edge, lower_edge) == 0) --lo;
      while (std::next(hi) != sweep.end() && above(std::next(hi)->edge, lower_edge) == 0) ++hi;
      // Edges on one line, [from, to]: the innermost contour with its
      // interior above them holds the loop; failing that, the loop shares
      // the parent of the outermost one with its interior below.
      auto decide = [&](auto from, auto to, bool level) {
        int64_t holder = -1, neighbour = -1;
        for (auto it = from;; ++it) {
          const SweepEdge& e = it->edge;
          const uint32_t other = e.loop;
          // On the lower edge's own line, a contour with its interior on the
          // loop's side may also lie inside the loop.
          bool outside = !level || point_before(vertex(other), vertex(k)) || size[other] > size[k];
          if (other == k) {
          } else if (!interior_above(e)) {
            if (neighbour < 0 || size[other] > size[static_cast<size_t>(neighbour)]) neighbour = other;
          } else if (outside && (holder < 0 || size[other] < size[static_cast<size_t>(holder)])) {
            holder = other;
          }
          if (it == to) break;
        }
        if (holder >= 0) return std::make_pair(true, holder);
        if (neighbour >= 0) return std::make_pair(true, parent[static_cast<size_t>(neighbour)]);
        return std::make_pair(false, int64_t{-1});
      };
      auto [found, p] = decide(lo, hi, true);
      if (!found) {
        while (lo != sweep.begin() && std::prev(lo)->edge.loop == k) --lo;
        if (lo == sweep.begin()) continue;
        auto top = std::prev(lo), bottom = top;
        while (bottom != sweep.begin() && above(std::prev(bottom)->edge, top->edge) == 0) --bottom;
        p = decide(bottom, top, false).second;
      }
      // The overlay rounds its crossings to whole units, which can leave a
      // loop poking into a neighbour by less than a unit, v just inside it.
      // A loop really inside another turns the other way and has no point
      // outside it; a poke takes the neighbour's parent instead.
      while (p >= 0 && ccw[k] == ccw[static_cast<size_t>(p)] &&
             point_outside(loops[k], loops[static_cast<size_t>(p)]))
        p = parent[static_cast<size_t>(p)];
      parent[k] = p;
    }
  }
  return parent;
}

}  // namespace

ClipperLib::Path to_scaled_path(const std::vector<Vector2>& points) {
  ClipperLib::Path path;
  path.reserve(points.size());
  for (const Vector2& p : points) {
    if (std::isnan(p.x) || std::isnan(p.y)) continue;
    path.emplace_back(scaled(p.x), scaled(p.y));
  }
  return path;
}

ClipperLib::Path to_int_path(const std::vector<Vertex>& points) {
  ClipperLib::Path path;
  path.reserve(points.size());
  for (const Vertex& p : points) path.emplace_back(p.x, p.y);
  return path;
}

std::vector<Vector2> from_scaled_path(const ClipperLib::Path& path) {
  std::vector<Vector2> points;
  points.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path)
    points.push_back({static_cast<double>(p.X) / kScale, static_cast<double>(p.Y) / kScale});
  return points;
}

std::vector<Vertex> from_int_path(const ClipperLib::Path& path) {
  std::vector<Vertex> points;
  points.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path) points.push_back({to_i32(p.X), to_i32(p.Y)});
  return points;
}

void flatten(const ClipperLib::PolyTree& tree, std::vector<ClipperLib::Path>& out) {
  for (const ClipperLib::PolyNode* outer : tree.Childs) flatten_outer(*outer, out);
}

std::vector<ClipperLib::Path> flatten(const ClipperLib::PolyTree& tree) {
  std::vector<ClipperLib::Path> out;
  flatten(tree, out);
  return out;
}

namespace {

// flatten_paths; `uncrossed` as for nest.
void flatten_by(ClipperLib::Paths raw, std::vector<ClipperLib::Path>& out, bool mend, bool uncrossed) {
  std::vector<ClipperLib::Path> loops;
  loops.reserve(raw.size());
  // Each contour is cut in place of a copy: most come through whole.
  for (ClipperLib::Path& p : raw) cut_loops(std::move(p), loops, mend);
  raw = {};
  cancel_pairs(loops);
  if (loops.empty()) return;
  if (loops.size() == 1) {
    // A lone loop lies in no other and holds none: an outer contour, turned
    // counter-clockwise, as the nesting below would list it. Most small
    // unions come out so, and they need no sweep.
    ClipperLib::Path& p = loops.front();
    const size_t m = static_cast<size_t>(std::min_element(p.begin(), p.end(), point_before) - p.begin());
    if (!turns_ccw(p, m, doubled_area(p))) std::reverse(p.begin(), p.end());
    out.push_back(std::move(p));
    return;
  }
  std::vector<char> ccw;
  const std::vector<int64_t> parent = nest(loops, ccw, uncrossed);
  const size_t count = loops.size();

  // Children of each loop in list order (roots under `count`), as ranges of
  // `child`.
  std::vector<uint32_t> start(count + 2, 0), child(count);
  auto slot = [&](uint32_t k) { return parent[k] < 0 ? count : static_cast<size_t>(parent[k]); };
  for (uint32_t k = 0; k < count; ++k) ++start[slot(k) + 1];
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t k = 0; k < count; ++k) child[fill[slot(k)]++] = k;
  }
  auto take = [&](uint32_t k, bool hole) {
    ClipperLib::Path& p = loops[k];
    if (static_cast<bool>(ccw[k]) == hole) std::reverse(p.begin(), p.end());
    out.push_back(std::move(p));
  };
  // As flatten: an outer contour, its holes, then the islands of each hole in
  // turn, depth first.
  std::vector<uint32_t> todo;
  for (uint32_t n = start[count + 1]; n-- > start[count];) todo.push_back(child[n]);
  std::vector<uint32_t> islands;
  while (!todo.empty()) {
    const uint32_t outer = todo.back();
    todo.pop_back();
    take(outer, false);
    islands.clear();
    for (uint32_t n = start[outer]; n < start[outer + 1]; ++n) {
      const uint32_t hole = child[n];
      take(hole, true);
      for (uint32_t m = start[hole]; m < start[hole + 1]; ++m) islands.push_back(child[m]);
    }
    for (size_t n = islands.size(); n-- > 0;) todo.push_back(islands[n]);
  }
}

}  // namespace

void flatten_paths(ClipperLib::Paths raw, std::vector<ClipperLib::Path>& out, bool mend) {
  flatten_by(std::move(raw), out, mend, false);
}

void flatten_paths_uncrossed(ClipperLib::Paths raw, std::vector<ClipperLib::Path>& out) {
  flatten_by(std::move(raw), out, true, true);
}

bool sweep_across(const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
  // The mean number of edges a horizontal line crosses is Σ|Δy| / height; a
  // vertical one, Σ|Δx| / width. Only a clear gain changes the axis, so
  // that results of compact inputs stay as they were.
  long double dx = 0, dy = 0;
  ClipperLib::cInt x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  // This is often the first read of contours that lie scattered in memory:
  // each is asked for a few contours ahead.
  constexpr size_t kAhead = 4;
  for (const ClipperLib::Paths* set : {&a, &b})
    for (size_t k = 0; k < set->size(); ++k) {
      if (k + kAhead < set->size()) __builtin_prefetch((*set)[k + kAhead].data());
      const ClipperLib::Path& p = (*set)[k];
      for (size_t i = 0; i < p.size(); ++i) {
        const ClipperLib::IntPoint& u = p[i];
        const ClipperLib::IntPoint& w = p[(i + 1) % p.size()];
        dx += std::fabs(static_cast<long double>(w.X) - static_cast<long double>(u.X));
        dy += std::fabs(static_cast<long double>(w.Y) - static_cast<long double>(u.Y));
        x0 = std::min(x0, u.X), x1 = std::max(x1, u.X), y0 = std::min(y0, u.Y), y1 = std::max(y1, u.Y);
      }
    }
  if (x0 > x1) return false;
  const long double width = static_cast<long double>(x1) - static_cast<long double>(x0);
  const long double height = static_cast<long double>(y1) - static_cast<long double>(y0);
  return 4 * dx * height < dy * width;
}

void exchange_axes(ClipperLib::Paths& paths) {
  for (ClipperLib::Path& p : paths) {
    for (ClipperLib::IntPoint& q : p) std::swap(q.X, q.Y);
    std::reverse(p.begin(), p.end());
  }
}

namespace {

// Whether segment ab, between grid points, passes the pixel of v: it meets
// the closed unit square centred on v, and where it only touches one of its
// corners, v lies to the left of it, directed from its lesser end by
// point_before. A segment through a corner that four pixels share thus
// passes one of the two it only touches: with both, a unit diagonal routed
// through them would give the diagonal between them, which touches the
// first two again, without end. Either way it passes the pixel whose lower
// left corner that is, into which a crossing there rounds. Exact for
// coordinates within ±2^60.
bool passes_pixel(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& v) {
  // Doubled, so that the square's corners are integers.
  const __int128 x0 = 2 * static_cast<__int128>(v.X) - 1, x1 = x0 + 2;
  const __int128 y0 = 2 * static_cast<__int128>(v.Y) - 1, y1 = y0 + 2;
  const __int128 ax = 2 * static_cast<__int128>(a.X), ay = 2 * static_cast<__int128>(a.Y);
  const __int128 bx = 2 * static_cast<__int128>(b.X), by = 2 * static_cast<__int128>(b.Y);
  if (std::max(ax, bx) < x0 || std::min(ax, bx) > x1 || std::max(ay, by) < y0 || std::min(ay, by) > y1) return false;
  // Inside the box of the segment, it meets the square unless all four
  // corners lie strictly on one side of its line, and passes through the
  // inside where corners lie on both sides. Otherwise it touches a corner
  // (its ends, on even doubled coordinates, cannot run along a side).
  int sides = 0;
  for (const __int128 x : {x0, x1})
    for (const __int128 y : {y0, y1}) {
      const __int128 c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
      sides |= c > 0 ? 1 : c < 0 ? 2 : 4;
    }
  if ((sides & 3) == 3) return true;
  if (sides < 4) return false;
  // The centre is off the line, or the segment would pass through it.
  const bool forward = point_before(a, b);
  const __int128 px = forward ? ax : bx, py = forward ? ay : by;
  const __int128 qx = forward ? bx : ax, qy = forward ? by : ay;
  return (qx - px) * (2 * static_cast<__int128>(v.Y) - py) - (qy - py) * (2 * static_cast<__int128>(v.X) - px) > 0;
}

// floor(n / d) for d > 0.
__int128 floor_div(__int128 n, __int128 d) {
  __int128 q = n / d;
  return q * d > n ? q - 1 : q;
}

// The first point of [from, end) not before `key`, by point_before; found by
// steps that double from `from`, as it is usually near.
std::vector<ClipperLib::IntPoint>::const_iterator gallop(std::vector<ClipperLib::IntPoint>::const_iterator from,
                                                         std::vector<ClipperLib::IntPoint>::const_iterator end,
                                                         const ClipperLib::IntPoint& key) {
  std::ptrdiff_t step = 1;
  while (step < end - from && point_before(from[step - 1], key)) from += step, step *= 2;
  return std::lower_bound(from, from + std::min(step, end - from), key, point_before);
}

// Appends to `out`, in point_before order, the `hot` points (sorted by
// point_before, each once) other than a and b whose pixels segment ab passes
// through. Column by column of the points present in its x range, and in each
// only the points within a unit of the y the segment spans over that column:
// a strip of the segment's x range holds far more points than its pixels in a
// large cluster. With `by_strip`, every point of the strip is tested instead.
// Exact for coordinates within ±2^60.
void hot_points_on(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b,
                   const std::vector<ClipperLib::IntPoint>& hot, bool by_strip, std::vector<ClipperLib::IntPoint>& out) {
  const ClipperLib::cInt x_end = std::max(a.X, b.X) + 1;
  auto it = std::lower_bound(hot.begin(), hot.end(), ClipperLib::IntPoint{std::min(a.X, b.X) - 1, INT64_MIN},
                             point_before);
  if (by_strip) {
    for (; it != hot.end() && it->X <= x_end; ++it)
      if (*it != a && *it != b && passes_pixel(a, b, *it)) out.push_back(*it);
    return;
  }
  const ClipperLib::IntPoint& p = point_before(a, b) ? a : b;  // the left end
  const ClipperLib::IntPoint& q = point_before(a, b) ? b : a;
  const __int128 dx = static_cast<__int128>(q.X) - p.X, dy = static_cast<__int128>(q.Y) - p.Y;
  while (it != hot.end() && it->X <= x_end) {
    const ClipperLib::cInt x = it->X;
    // The column's pixels span x - 1/2 to x + 1/2; the segment's part there,
    // from doubled x u0 to u1, spans the y between its ends' y. The bounds
    // are widened by a unit each way; passes_pixel decides exactly.
    const __int128 u0 = std::max<__int128>(2 * static_cast<__int128>(x) - 1, 2 * static_cast<__int128>(p.X));
    const __int128 u1 = std::min<__int128>(2 * static_cast<__int128>(x) + 1, 2 * static_cast<__int128>(q.X));
    ClipperLib::cInt y0, y1;
    if (u0 > u1) {
      y0 = 1, y1 = 0;  // the segment does not reach the column
    } else if (dx == 0) {
      y0 = std::min(p.Y, q.Y) - 1, y1 = std::max(p.Y, q.Y) + 1;
    } else {
      // y at doubled x u: p.Y + (u - 2 p.X) dy / (2 dx).
      const __int128 n0 = (u0 - 2 * static_cast<__int128>(p.X)) * dy, n1 = (u1 - 2 * static_cast<__int128>(p.X)) * dy;
      const __int128 lo = floor_div(std::min(n0, n1), 2 * dx), hi = -floor_div(-std::max(n0, n1), 2 * dx);
      y0 = static_cast<ClipperLib::cInt>(p.Y + lo - 1), y1 = static_cast<ClipperLib::cInt>(p.Y + hi + 1);
    }
    if (y0 <= y1) {
      it = gallop(it, hot.end(), ClipperLib::IntPoint{x, y0});
      for (; it != hot.end() && it->X == x && it->Y <= y1; ++it)
        if (*it != a && *it != b && passes_pixel(a, b, *it)) out.push_back(*it);
    }
    // On to the next column that holds a point.
    if (it != hot.end() && it->X == x)
      it = gallop(it, hot.end(), ClipperLib::IntPoint{x + 1, INT64_MIN});
  }
}

// The contours with every one of the `hot` points (sorted by point_before,
// each once) whose pixel an edge passes through, other than the edge's own
// ends, added to that edge in order along it; again on the new edges until
// none passes another pixel (a few rounds). An edge that gained no point
// keeps its ends and would gain none in a later round, so only new edges are
// looked at again; with `straightforward`, every edge is, and each edge among
// all the points of its x range (the twin kept for comparison).
ClipperLib::Paths through_pixels(ClipperLib::Paths contours, const std::vector<ClipperLib::IntPoint>& hot,
                                 bool straightforward) {
  constexpr int kRounds = 16;
  std::vector<ClipperLib::IntPoint> extra;
  // Per contour, whether the edge from each point is new; and whether any is.
  std::vector<std::vector<char>> fresh(contours.size());
  std::vector<char> any_fresh(contours.size(), 1);
  for (size_t k = 0; k < contours.size(); ++k) fresh[k].assign(contours[k].size(), 1);
  ClipperLib::Path q;
  std::vector<char> g;
  for (int round = 0; round < kRounds; ++round) {
    bool added = false;
    for (size_t k = 0; k < contours.size(); ++k) {
      if (!straightforward && !any_fresh[k]) continue;
      ClipperLib::Path& p = contours[k];
      std::vector<char>& f = fresh[k];
      // Copied only from the first edge that gains a point.
      bool changed = false;
      for (size_t i = 0; i < p.size(); ++i) {
        const ClipperLib::IntPoint& a = p[i];
        const ClipperLib::IntPoint& b = p[(i + 1) % p.size()];
        extra.clear();
        if (straightforward || f[i]) hot_points_on(a, b, hot, straightforward, extra);
        if (!extra.empty() && !changed) {
          changed = true;
          q.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(i));
          g.assign(i, 0);
        }
        if (!changed) continue;
        q.push_back(a);
        g.push_back(extra.empty() ? 0 : 1);
        if (extra.empty()) continue;
        auto along = [&](const ClipperLib::IntPoint& r) {
          return static_cast<__int128>(r.X - a.X) * (b.X - a.X) + static_cast<__int128>(r.Y - a.Y) * (b.Y - a.Y);
        };
        std::sort(extra.begin(), extra.end(), [&](const auto& r, const auto& t) { return along(r) < along(t); });
        q.insert(q.end(), extra.begin(), extra.end());
        g.insert(g.end(), extra.size(), 1);
      }
      any_fresh[k] = changed ? 1 : 0;
      if (!changed) continue;
      added = true;
      p.swap(q);
      f.swap(g);
    }
    if (!added) break;
  }
  return contours;
}

std::vector<ClipperLib::IntPoint> sorted_points(std::vector<ClipperLib::IntPoint> points) {
  std::sort(points.begin(), points.end(), point_before);
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// n / d rounded to the nearest integer (halves up); d != 0.
__int128 rounded_quotient(__int128 n, __int128 d) {
  if (d < 0) n = -n, d = -d;
  __int128 q = n / d, r = n % d;
  if (r < 0) q -= 1, r += d;
  return 2 * r >= d ? q + 1 : q;
}

// The grid point nearest to where segments ab and cd cross (they cross
// inside both). Exact below 2^40; beyond, in long double.
ClipperLib::IntPoint rounded_crossing(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b,
                                      const ClipperLib::IntPoint& c, const ClipperLib::IntPoint& d) {
  constexpr ClipperLib::cInt kExact = ClipperLib::cInt{1} << 40;
  const __int128 rx = b.X - a.X, ry = b.Y - a.Y, sx = d.X - c.X, sy = d.Y - c.Y;
  const __int128 den = rx * sy - ry * sx;
  const __int128 num = static_cast<__int128>(c.X - a.X) * sy - static_cast<__int128>(c.Y - a.Y) * sx;
  bool small = true;
  for (const ClipperLib::IntPoint* p : {&a, &b, &c, &d})
    small = small && p->X > -kExact && p->X < kExact && p->Y > -kExact && p->Y < kExact;
  if (small)
    return {static_cast<ClipperLib::cInt>(rounded_quotient(a.X * den + rx * num, den)),
            static_cast<ClipperLib::cInt>(rounded_quotient(a.Y * den + ry * num, den))};
  const long double t = static_cast<long double>(num) / static_cast<long double>(den);
  return {
      static_cast<ClipperLib::cInt>(std::llround(static_cast<long double>(a.X) + t * static_cast<long double>(rx))),
      static_cast<ClipperLib::cInt>(std::llround(static_cast<long double>(a.Y) + t * static_cast<long double>(ry)))};
}

// As box_pairs, by a sweep over x that pairs each edge with every earlier one
// spanning its left end: the straightforward way, for edges the grid fits
// poorly. Reorders `edges`.
template <class Edge, class Meet>
bool sweep_pairs(std::vector<Edge>& edges, Meet meet) {
  std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.x0 < f.x0; });
  std::vector<uint32_t> active;
  for (uint32_t k = 0; k < edges.size(); ++k) {
    const Edge& e = edges[k];
    size_t kept = 0;
    for (uint32_t j : active) {
      const Edge& f = edges[j];
      if (f.x1 < e.x0) continue;
      active[kept++] = j;
      if (f.y1 < e.y0 || e.y1 < f.y0) continue;
      if (meet(e, f)) return true;
    }
    active.resize(kept);
    active.push_back(k);
  }
  return false;
}

// Tags of box_pairs' buffers, kept between calls.
struct PairCells;
struct PairSpare;
struct PairCorners;
struct PairWalked;

// Calls meet(e, f) once for each pair of edges whose closed boxes (fields
// x0, x1, y0, y1) overlap, until it returns true, and tells whether it did;
// `segment(e)` gives the ends of edge e. The pairs are found in a grid of
// cells about twice the mean edge's extent (narrower across where the edges
// run mostly one way, see below): each pair is looked at in
// the one cell that holds the lower left corner of the overlap. An edge whose
// box spans many cells (a long slanted one) is entered only in the cells its
// segment passes, which hold every point where it can meet another edge; a
// pair with such an edge is looked at once however many cells it shares.
// Where the grid fits too poorly, sweep_pairs takes the edges, reordering
// them.
template <class Edge, class Segment, class Meet>
bool box_pairs(std::vector<Edge>& edges, Segment segment, Meet meet) {
  if (edges.empty()) return false;
  ClipperLib::cInt x0 = INT64_MAX, y0 = INT64_MAX, y1 = INT64_MIN;
  long double extent = 0, extent_x = 0, extent_y = 0;
  for (const Edge& e : edges) {
    x0 = std::min(x0, e.x0), y0 = std::min(y0, e.y0), y1 = std::max(y1, e.y1);
    extent += static_cast<long double>(std::max(e.x1 - e.x0, e.y1 - e.y0));
    extent_x += static_cast<long double>(e.x1 - e.x0), extent_y += static_cast<long double>(e.y1 - e.y0);
  }
  // Where the edges run mostly one way (the slanted teeth of a comb), cells
  // as long as the edges would each hold a crowd of them side by side: a
  // cell is narrower across that way, down to a sixteenth of its length.
  const auto n = static_cast<long double>(edges.size());
  auto side_of = [&](long double along) {
    const long double mean = extent / n;
    return static_cast<ClipperLib::cInt>(
        std::min<long double>(std::max<long double>(2 * std::min(mean, std::max(2 * along / n, mean / 16)), 1), 1e15L));
  };
  const ClipperLib::cInt side = side_of(extent_x), side_y = side_of(extent_y);
  auto cell = [&](ClipperLib::cInt v, ClipperLib::cInt origin) { return static_cast<uint64_t>((v - origin) / side); };
  auto cell_y = [&](ClipperLib::cInt v, ClipperLib::cInt origin) {
    return static_cast<uint64_t>((v - origin) / side_y);
  };
  const uint64_t rows = cell_y(y1, y0) + 1;
  Scratch<KeyedMember, PairCells> in_cell_buffer;
  std::vector<KeyedMember>& in_cell = *in_cell_buffer;  // (cell, edge)
  in_cell.reserve(4 * edges.size());
  Scratch<char, PairWalked> walked_buffer;
  std::vector<char>& walked = *walked_buffer;  // entered along its segment
  walked.assign(edges.size(), 0);
  // The cell of each edge's lower left corner: that of the overlap of two
  // boxes is the greater of theirs on each axis.
  Scratch<std::pair<uint32_t, uint32_t>, PairCorners> corner_buffer;
  std::vector<std::pair<uint32_t, uint32_t>>& corner = *corner_buffer;
  corner.resize(edges.size());
  bool gridded = rows < (uint64_t{1} << 31);
  for (uint32_t k = 0; k < edges.size() && gridded; ++k) {
    const Edge& e = edges[k];
    const uint64_t cx0 = cell(e.x0, x0), cx1 = cell(e.x1, x0), cy0 = cell_y(e.y0, y0), cy1 = cell_y(e.y1, y0);
    if (cx1 >= (uint64_t{1} << 31) || in_cell.size() > 16 * edges.size()) {
      gridded = false;
      break;
    }
    corner[k] = {static_cast<uint32_t>(cx0), static_cast<uint32_t>(cy0)};
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) <= 64 || e.x0 == e.x1 || e.y0 == e.y1) {
      for (uint64_t cx = cx0; cx <= cx1; ++cx)
        for (uint64_t cy = cy0; cy <= cy1; ++cy) in_cell.push_back({cx * rows + cy, k});
      continue;
    }
    walked[k] = 1;
    // Column by column: the segment over the column's closed x range lies
    // between the floor and the ceiling of its y at the range's ends.
    const auto ends = segment(e);
    const ClipperLib::IntPoint& a = ends.first;
    const ClipperLib::IntPoint& b = ends.second;
    const __int128 run = b.X - a.X, rise = b.Y - a.Y;
    auto y_floor = [&](ClipperLib::cInt x) {
      const __int128 n = static_cast<__int128>(x - a.X) * rise;
      return static_cast<ClipperLib::cInt>(a.Y + (run < 0 ? floor_div(-n, -run) : floor_div(n, run)));
    };
    for (uint64_t cx = cx0; cx <= cx1; ++cx) {
      const ClipperLib::cInt from = std::max(e.x0, x0 + static_cast<ClipperLib::cInt>(cx) * side);
      const ClipperLib::cInt to = std::min(e.x1, x0 + static_cast<ClipperLib::cInt>(cx + 1) * side);
      const ClipperLib::cInt ya = y_floor(from), yb = y_floor(to);
      // The ceiling is at most one above the floor.
      const uint64_t lo = cell_y(std::max(std::min(ya, yb), e.y0), y0);
      const uint64_t hi = cell_y(std::min(std::max(ya, yb) + 1, e.y1), y0);
      for (uint64_t cy = lo; cy <= hi; ++cy) in_cell.push_back({cx * rows + cy, k});
    }
  }
  if (gridded) {
    Scratch<KeyedMember, PairSpare> spare_buffer;
    std::vector<KeyedMember>& spare = *spare_buffer;
    radix_sort(
        in_cell, [](const KeyedMember& m) { return m.key; }, spare);
    std::vector<std::pair<uint32_t, uint32_t>> walked_pairs;
    for (size_t i = 0; i < in_cell.size();) {
      size_t j = i + 1;
      while (j < in_cell.size() && in_cell[j].key == in_cell[i].key) ++j;
      for (size_t m = i; m < j; ++m)
        for (size_t o = m + 1; o < j; ++o) {
          const uint32_t u = in_cell[m].member, w = in_cell[o].member;
          const Edge &e = edges[u], &f = edges[w];
          if (f.x1 < e.x0 || e.x1 < f.x0 || f.y1 < e.y0 || e.y1 < f.y0) continue;
          if (walked[u] || walked[w]) {
            walked_pairs.emplace_back(std::min(u, w), std::max(u, w));
            continue;
          }
          const uint64_t cx = std::max(corner[u].first, corner[w].first), cy = std::max(corner[u].second, corner[w].second);
          if (cx * rows + cy != in_cell[i].key) continue;
          if (meet(e, f)) return true;
        }
      i = j;
    }
    std::sort(walked_pairs.begin(), walked_pairs.end());
    walked_pairs.erase(std::unique(walked_pairs.begin(), walked_pairs.end()), walked_pairs.end());
    for (const auto& [u, w] : walked_pairs)
      if (meet(edges[u], edges[w])) return true;
  } else if (sweep_pairs(edges, meet)) {
    return true;
  }
  return false;
}

}  // namespace

void snap_rounded(ClipperLib::Paths& a, ClipperLib::Paths& b, bool straightforward) {
  using Point = ClipperLib::IntPoint;
  std::vector<Point> hot;
  struct Edge {
    ClipperLib::cInt x0, x1, y0, y1;
    Point p, q;  // p before q
  };
  std::vector<Edge> edges;
  for (const ClipperLib::Paths* set : {&a, &b})
    for (const ClipperLib::Path& path : *set)
      for (size_t i = 0; i < path.size(); ++i) {
        hot.push_back(path[i]);
        const Point& u = path[i];
        const Point& w = path[(i + 1) % path.size()];
        const bool forward = point_before(u, w);
        edges.push_back({std::min(u.X, w.X), std::max(u.X, w.X), std::min(u.Y, w.Y), std::max(u.Y, w.Y), forward ? u : w,
                         forward ? w : u});
      }
  // Every pair of edges whose boxes meet is looked at; the crossings are
  // sorted below, so the order they are found in does not matter. Beyond
  // 2^40 a crossing is rounded along its first edge: that is the one further
  // right, as a sweep over x meets it last, and of two that start at one x,
  // the one whose ends come later.
  auto crossing = [&](const Edge& e, const Edge& f) {
    if (turn(e.p, e.q, f.p) * turn(e.p, e.q, f.q) >= 0 || turn(f.p, f.q, e.p) * turn(f.p, f.q, e.q) >= 0) return false;
    const bool e_first = e.x0 != f.x0     ? e.x0 > f.x0
                         : e.p != f.p     ? point_before(f.p, e.p)
                                          : point_before(f.q, e.q);
    const Edge& first = e_first ? e : f;
    const Edge& second = e_first ? f : e;
    hot.push_back(rounded_crossing(first.p, first.q, second.p, second.q));
    return false;
  };
  if (straightforward) {
    sweep_pairs(edges, crossing);
  } else {
    box_pairs(edges, [](const Edge& e) { return std::pair<const Point&, const Point&>(e.p, e.q); }, crossing);
  }
  hot = sorted_points(std::move(hot));
  a = through_pixels(std::move(a), hot, straightforward);
  b = through_pixels(std::move(b), hot, straightforward);
}

namespace {

// The library's run over the contours as they are; `added` is called once
// the library holds its own copy of them.
template <class Added>
ClipperLib::Paths execute_library(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip,
                                  ClipperLib::ClipType type, ClipperLib::PolyFillType subject_fill,
                                  ClipperLib::PolyFillType clip_fill, Added added) {
  ClipperLib::Paths raw;
  try {
    ClipperLib::Clipper clipper;
    // AddPaths skips contours of fewer than 3 distinct points; they have no area.
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    clipper.AddPaths(clip, ClipperLib::ptClip, true);
    added();
    clipper.Execute(type, raw, subject_fill, clip_fill);
  } catch (const ClipperLib::clipperException& e) {
    library_failed(e.what());
  }
  return raw;
}

// run_plain with the sweep's axis chosen: `across`, x and y exchanged.
ClipperLib::Paths run_turned(ClipperLib::Paths subject, ClipperLib::Paths clip, bool across, ClipperLib::ClipType type,
                             ClipperLib::PolyFillType subject_fill, ClipperLib::PolyFillType clip_fill) {
  if (across) exchange_axes(subject), exchange_axes(clip);
  ClipperLib::Paths raw = execute_library(subject, clip, type, subject_fill, clip_fill, [&] {
    subject = {};
    clip = {};
  });
  if (across)
    for (ClipperLib::Path& p : raw)
      for (ClipperLib::IntPoint& q : p) std::swap(q.X, q.Y);
  return raw;
}

// One run of the library, its plain result: closed loops that neither cross
// nor overlap, in any order, turned either way (with x and y exchanged and
// back, turned the other way round).
ClipperLib::Paths run_plain(ClipperLib::Paths subject, ClipperLib::Paths clip, ClipperLib::ClipType type,
                            ClipperLib::PolyFillType subject_fill, ClipperLib::PolyFillType clip_fill) {
  const bool across = sweep_across(subject, clip);
  return run_turned(std::move(subject), std::move(clip), across, type, subject_fill, clip_fill);
}

// run_plain over contours the caller keeps: copied only when the axes are
// exchanged.
ClipperLib::Paths run_plain_kept(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip,
                                 ClipperLib::ClipType type, ClipperLib::PolyFillType subject_fill,
                                 ClipperLib::PolyFillType clip_fill) {
  if (sweep_across(subject, clip)) return run_turned(subject, clip, true, type, subject_fill, clip_fill);
  return execute_library(subject, clip, type, subject_fill, clip_fill, [] {});
}

// The loops' region united by one run of the library, listed as
// flatten_paths lists it.
void unite_loops(ClipperLib::Paths loops, std::vector<ClipperLib::Path>& out) {
  flatten_paths(run_plain(std::move(loops), {}, ClipperLib::ctUnion, ClipperLib::pftNonZero, ClipperLib::pftNonZero),
                out);
}

}  // namespace

// Runs over a snap-rounded result whose loops still cross; one is usually
// enough.
constexpr int kRunsAgain = 4;

void run(ClipperLib::Paths subject, ClipperLib::Paths clip, ClipperLib::ClipType type, ClipperLib::PolyFillType fill,
         std::vector<ClipperLib::Path>& out, bool mend) {
  // Only where edges can cross off the grid does the library round, and
  // only then can its loops cross.
  const bool exact = !mend || on_grid_crossings(subject, clip);
  const size_t first = out.size();
  // Nesting reads orientations from the points, so contours run across need
  // not be turned back.
  if (exact) {
    flatten_paths(run_plain(std::move(subject), std::move(clip), type, fill, fill), out, mend);
  } else {
    // The library takes two edges closer than about a unit for touching, and
    // rounds its crossing points to the grid: an edge can thus pass a vertex
    // nearby on the wrong side, and the loops then cross in a sliver there.
    // Snap-rounded first, the contours meet only at grid points and the run
    // rounds nothing. Runs whose loops do not cross pay only for the check.
    // Loops that cross are made again below, so they may be listed as the
    // cheaper nesting lists them.
    flatten_paths_uncrossed(run_plain_kept(subject, clip, type, fill, fill), out);
    bool shares_edge = true;
    if (!loops_cross(out, first, &shares_edge)) {
      // The check has looked at every pair of edges whose boxes meet: where
      // no two loops share a stretch, there is nothing to join.
      if (shares_edge) join_shared_edges(out, first, unite_loops);
      return;
    }
    auto snapped_run = [&](ClipperLib::Paths a, ClipperLib::Paths b, ClipperLib::ClipType t, ClipperLib::PolyFillType f) {
      out.resize(first);
      snap_rounded(a, b);
      flatten_paths(run_plain(std::move(a), std::move(b), t, f, f), out);
      join_shared_edges(out, first, unite_loops);
    };
    snapped_run(std::move(subject), std::move(clip), type, fill);
    // Even over contours that meet only at grid points the library can
    // misplace a point by a unit where several edges meet at a slant, and
    // loops then cross there. Such a result is snap-rounded and united
    // again (its loops, each turned by its depth, cover the region once).
    for (int again = 0; again < kRunsAgain && loops_cross(out, first); ++again)
      snapped_run(ClipperLib::Paths(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(first)),
                                    std::make_move_iterator(out.end())),
                  {}, ClipperLib::ctUnion, ClipperLib::pftNonZero);
    return;
  }
  if (mend) join_shared_edges(out, first, unite_loops);
}

int box_orientation(const ClipperLib::Path& path) {
  if (path.size() != 4) return 2;
  for (size_t i = 0; i < 4; ++i) {
    const ClipperLib::IntPoint& a = path[i];
    const ClipperLib::IntPoint& b = path[(i + 1) % 4];
    if (a.X != b.X && a.Y != b.Y) return 2;
  }
  // Exactly: scaled coordinates reach 2^60.
  return ring_area_sign<ClipperLib::IntPoint, &ClipperLib::IntPoint::X, &ClipperLib::IntPoint::Y>(path);
}

int orientation(const ClipperLib::Path& path) {
  const __int128 a = doubled_area(path);
  return a > 0 ? 1 : a < 0 ? -1 : 0;
}

void renest(std::vector<ClipperLib::Path>& out, size_t from) {
  if (out.size() <= from) return;
  ClipperLib::Paths again(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(from)),
                          std::make_move_iterator(out.end()));
  out.resize(from);
  run(std::move(again), {}, ClipperLib::ctUnion, ClipperLib::pftEvenOdd, out);
}

bool turn_both_ways(const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
  int turns = 0;  // bit 0: some contour turns counter-clockwise; bit 1: clockwise
  for (const ClipperLib::Paths* set : {&a, &b})
    for (const ClipperLib::Path& p : *set) {
      int t = orientation(p);
      turns |= t > 0 ? 1 : t < 0 ? 2 : 0;
      if (turns == 3) return true;
    }
  return false;
}

void run_non_zero(ClipperLib::Paths subject, ClipperLib::Paths clip, ClipperLib::ClipType type,
                  std::vector<ClipperLib::Path>& out) {
  if (!turn_both_ways(subject, clip)) {
    run(std::move(subject), std::move(clip), type, ClipperLib::pftNonZero, out);
    return;
  }
  // The first run's loops are only read again by renest, which settles its
  // own run; should the loops still cross, the run's rounding placed them
  // wrong already, and the whole is made again from the contours
  // snap-rounded.
  const size_t from = out.size();
  if (on_grid_crossings(subject, clip)) {
    run(std::move(subject), std::move(clip), type, ClipperLib::pftNonZero, out, false);
    renest(out, from);
    return;
  }
  // As run does without mending; the contours are kept for the second try.
  flatten_paths(run_plain_kept(subject, clip, type, ClipperLib::pftNonZero, ClipperLib::pftNonZero), out, false);
  renest(out, from);
  if (!loops_cross(out, from)) return;
  out.resize(from);
  snap_rounded(subject, clip);
  run(std::move(subject), std::move(clip), type, ClipperLib::pftNonZero, out, false);
  renest(out, from);
}

void unite(const std::vector<ClipperLib::Path>& paths, std::vector<ClipperLib::Path>& out) {
  run_non_zero(paths, {}, ClipperLib::ctUnion, out);
}

bool on_grid_crossings(const std::vector<ClipperLib::Path>& paths, const std::vector<ClipperLib::Path>& more) {
  int parity = -1;  // of x + y on the diagonal edges' lines, once one is seen
  for (const std::vector<ClipperLib::Path>* set : {&paths, &more})
    for (const ClipperLib::Path& p : *set)
      for (size_t i = 0; i < p.size(); ++i) {
        const ClipperLib::IntPoint& a = p[i];
        const ClipperLib::IntPoint& b = p[(i + 1) % p.size()];
        for (const ClipperLib::IntPoint* q : {&a, &b})
          if (q->X < -kMaxExactCrossing || q->X > kMaxExactCrossing || q->Y < -kMaxExactCrossing ||
              q->Y > kMaxExactCrossing)
            return false;
        if (a.X == b.X || a.Y == b.Y) continue;
        if (a.X - b.X != a.Y - b.Y && a.X - b.X != b.Y - a.Y) return false;
        // Lines x - y = u and x + y = v cross at ((u + v) / 2, (v - u) / 2):
        // on the grid when u and v have one parity, which every point of a
        // line shares (x - y and x + y always have one parity).
        const int k = static_cast<int>(static_cast<uint64_t>(a.X + a.Y) & 1u);
        if (parity >= 0 && parity != k) return false;
        parity = k;
      }
  return true;
}

namespace {

bool segments_meet(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& c,
                   const ClipperLib::IntPoint& d) {
  return vemra::segments_meet<ClipperLib::IntPoint, &ClipperLib::IntPoint::X, &ClipperLib::IntPoint::Y>(a, b, c, d);
}

// A contour of at least 3 points whose edges have length and meet only their
// neighbours, at their shared ends, without doubling back along them.
bool simple_small(const ClipperLib::Path& p) {
  const size_t n = p.size();
  if (n < 3 || n > kSmallContour) return false;
  for (size_t i = 0; i < n; ++i) {
    const ClipperLib::IntPoint& a = p[i];
    const ClipperLib::IntPoint& b = p[(i + 1) % n];
    const ClipperLib::IntPoint& c = p[(i + 2) % n];
    if (a == b) return false;
    // Straight on is fine; straight back is a spike.
    if (turn(a, b, c) == 0 && static_cast<__int128>(b.X - a.X) * (c.X - b.X) + static_cast<__int128>(b.Y - a.Y) * (c.Y - b.Y) < 0)
      return false;
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours across the start
      if (segments_meet(a, b, p[j], p[(j + 1) % n])) return false;
    }
  }
  return n > 3 || turn(p[0], p[1], p[2]) != 0;
}

bool boxes_touch(const Box64& a, const Box64& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The united region of a group of tiles: loops that bound it under the
// even-odd rule, with the box of each loop and of the whole.
struct Piece {
  std::vector<ClipperLib::Path> contours;
  std::vector<Box64> boxes;
  Box64 box{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};

  void add(ClipperLib::Path p, const Box64& b) {
    box.x0 = std::min(box.x0, b.x0), box.y0 = std::min(box.y0, b.y0);
    box.x1 = std::max(box.x1, b.x1), box.y1 = std::max(box.y1, b.y1);
    contours.push_back(std::move(p));
    boxes.push_back(b);
  }
};

// a ∪ b. A loop whose box does not touch the other piece's box lies where
// the other piece has nothing: it is kept as it is. The rest go through the
// library, which then sees each side's region wrong only inside the kept
// loops, where the kept loops themselves put it right again under the
// even-odd rule. Holes far from the seam, the bulk of a large region, thus
// never meet the library again.
Piece merge(Piece a, Piece b) {
  ClipperLib::Paths seam[2];
  size_t kept = 0;
  for (int side = 0; side < 2; ++side) {
    Piece& piece = side == 0 ? a : b;
    const Box64& other = side == 0 ? b.box : a.box;
    for (size_t k = 0; k < piece.contours.size(); ++k) {
      if (boxes_touch(piece.boxes[k], other)) {
        seam[side].push_back(std::move(piece.contours[k]));
      } else {
        ++kept;
      }
    }
  }
  // Each side's loops bound its region under the even-odd rule, whichever
  // way the library turned them.
  ClipperLib::Paths joined = run_plain(std::move(seam[0]), std::move(seam[1]), ClipperLib::ctUnion,
                                       ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  // The loops kept, then those of the seam; sized once, as the top levels
  // hold nearly every loop of the union.
  Piece out;
  out.contours.reserve(kept + joined.size());
  out.boxes.reserve(kept + joined.size());
  for (int side = 0; side < 2; ++side) {
    Piece& piece = side == 0 ? a : b;
    const Box64& other = side == 0 ? b.box : a.box;
    for (size_t k = 0; k < piece.contours.size(); ++k)
      if (!boxes_touch(piece.boxes[k], other)) out.add(std::move(piece.contours[k]), piece.boxes[k]);
  }
  a = {};
  b = {};
  for (ClipperLib::Path& p : joined) {
    const Box64 box = path_box(p);
    out.add(std::move(p), box);
  }
  return out;
}

}  // namespace

bool loops_cross(const std::vector<ClipperLib::Path>& loops, size_t from, bool* shares_edge) {
  using Point = ClipperLib::IntPoint;
  struct Edge {
    ClipperLib::cInt x0, x1, y0, y1;
    uint32_t loop, at;  // from loops[loop][at] to the next point
  };
  // Every overlay off the grid is checked: its large buffers are kept between
  // runs and sized once, rather than grown (and copied) edge by edge.
  struct Edges;
  Scratch<Edge, Edges> edge_buffer;
  std::vector<Edge>& edges = *edge_buffer;
  size_t total = 0;
  for (size_t k = from; k < loops.size(); ++k) total += loops[k].size();
  edges.reserve(total);
  for (size_t k = from; k < loops.size(); ++k) {
    const ClipperLib::Path& p = loops[k];
    for (size_t i = 0; i < p.size(); ++i) {
      const Point& a = p[i];
      const Point& b = p[(i + 1) % p.size()];
      edges.push_back({std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y), std::max(a.Y, b.Y),
                       static_cast<uint32_t>(k), static_cast<uint32_t>(i)});
    }
  }
  // `at` below twice the loop's size; a subtraction, not a division, wraps it.
  auto point = [&](uint32_t loop, size_t at) -> const Point& {
    const ClipperLib::Path& p = loops[loop];
    return p[at < p.size() ? at : at - p.size()];
  };
  // Where two loops meet at an end of an edge: the point, and how the loop
  // passes through it (from d1 to d2, as directions away from it).
  struct Passage {
    Point at;
    uint32_t loop;
    Point d1, d2;
  };
  std::vector<Passage> passages;
  auto pass = [&](const Edge& e, const Point& q) {
    const size_t n = loops[e.loop].size();
    const Point& a = point(e.loop, e.at);
    const Point& b = point(e.loop, e.at + 1);
    Point u = a, w = b;
    if (q == a) u = point(e.loop, e.at + n - 1);
    if (q == b) w = point(e.loop, e.at + 2);
    passages.push_back({q, e.loop, {u.X - q.X, u.Y - q.Y}, {w.X - q.X, w.Y - q.Y}});
  };
  auto on = [](const Point& a, const Point& b, const Point& q) {
    return turn(a, b, q) == 0 && std::min(a.X, b.X) <= q.X && q.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= q.Y &&
           q.Y <= std::max(a.Y, b.Y);
  };
  // Whether edges e and f cross, or meet where one loop may pass the other
  // (recorded as passages, decided below).
  // Whether ab and cd, c and d on ab's line, overlap in a stretch of
  // positive length.
  auto stretch = [](const Point& a, const Point& b, const Point& c, const Point& d) {
    if (a.X != b.X)
      return std::max(std::min(a.X, b.X), std::min(c.X, d.X)) < std::min(std::max(a.X, b.X), std::max(c.X, d.X));
    return std::max(std::min(a.Y, b.Y), std::min(c.Y, d.Y)) < std::min(std::max(a.Y, b.Y), std::max(c.Y, d.Y));
  };
  bool shared = false;
  auto cross = [&](const Edge& e, const Edge& f) {
    const Point& a = point(e.loop, e.at);
    const Point& b = point(e.loop, e.at + 1);
    const Point& c = point(f.loop, f.at);
    const Point& d = point(f.loop, f.at + 1);
    if (e.loop == f.loop) {
      // Neighbours share an end; collinear points are gone, so they meet
      // nowhere else. Where they are not gone, a neighbour can double back
      // along the edge, a stretch the loop runs twice; only boxes that
      // overlap with length on some axis can hold one.
      const size_t last = loops[e.loop].size() - 1;
      if (e.at + 1 == f.at || f.at + 1 == e.at || (e.at == last && f.at == 0) || (f.at == last && e.at == 0)) {
        if (shares_edge != nullptr && !shared &&
            (std::max(e.x0, f.x0) < std::min(e.x1, f.x1) || std::max(e.y0, f.y0) < std::min(e.y1, f.y1)))
          shared = turn(a, b, c) == 0 && turn(a, b, d) == 0 && stretch(a, b, c, d);
        return false;
      }
      return segments_meet(a, b, c, d);
    }
    const int d1 = turn(a, b, c), d2 = turn(a, b, d), d3 = turn(c, d, a), d4 = turn(c, d, b);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    if (d1 == 0 && d2 == 0 && !shared) shared = stretch(a, b, c, d);
    for (const Point* q : {&a, &b})
      if (on(c, d, *q)) pass(e, *q), pass(f, *q);
    for (const Point* q : {&c, &d})
      if (on(a, b, *q)) pass(e, *q), pass(f, *q);
    return false;
  };
  if (shares_edge != nullptr) *shares_edge = false;
  auto segment = [&](const Edge& e) { return std::pair<const Point&, const Point&>(point(e.loop, e.at), point(e.loop, e.at + 1)); };
  if (box_pairs(edges, segment, cross)) return true;
  // At each meeting point, the two ways out of one loop split the directions
  // around it in two; another loop crosses when its ways out lie one on each
  // side. A way out along one of the first loop's is a shared stretch.
  std::sort(passages.begin(), passages.end(), [](const Passage& p, const Passage& q) {
    return p.at != q.at ? point_before(p.at, q.at) : p.loop < q.loop;
  });
  auto same_way = [](const Point& u, const Point& v) {
    return static_cast<__int128>(u.X) * v.Y == static_cast<__int128>(u.Y) * v.X &&
           static_cast<__int128>(u.X) * v.X + static_cast<__int128>(u.Y) * v.Y > 0;
  };
  // Whether s lies strictly inside the counter-clockwise turn from r1 to r2.
  auto between = [](const Point& r1, const Point& r2, const Point& s) {
    return angle_before(r1, r2) ? angle_before(r1, s) && angle_before(s, r2)
                                : angle_before(r1, s) || angle_before(s, r2);
  };
  for (size_t i = 0; i < passages.size();) {
    size_t j = i + 1;
    while (j < passages.size() && passages[j].at == passages[i].at) ++j;
    for (size_t m = i; m < j; ++m)
      for (size_t o = m + 1; o < j; ++o) {
        const Passage &r = passages[m], &t = passages[o];
        if (r.loop == t.loop) continue;
        if (same_way(t.d1, r.d1) || same_way(t.d1, r.d2) || same_way(t.d2, r.d1) || same_way(t.d2, r.d2)) continue;
        if (between(r.d1, r.d2, t.d1) != between(r.d1, r.d2, t.d2)) return true;
      }
    i = j;
  }
  if (shares_edge != nullptr) *shares_edge = shared;
  return false;
}

Box64 path_box(const ClipperLib::Path& p) {
  Box64 b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const ClipperLib::IntPoint& q : p) {
    b.x0 = std::min<int64_t>(b.x0, q.X), b.y0 = std::min<int64_t>(b.y0, q.Y);
    b.x1 = std::max<int64_t>(b.x1, q.X), b.y1 = std::max<int64_t>(b.y1, q.Y);
  }
  return b;
}

bool simple_and_one_way(const std::vector<ClipperLib::Path>& paths) {
  int sense = 0;
  for (const ClipperLib::Path& p : paths) {
    if (!simple_small(p)) return false;
    const int o = orientation(p);
    if (o == 0 || (sense != 0 && o != sense)) return false;
    sense = o;
  }
  return true;
}

namespace {

// The union of paths[*first .. *last) (contour numbers): runs of the library
// over tiles of at most `tile_size` contours, cut at the median of the box
// centres across the longer side, merged back up. Each merge's seam and the
// outer loops it hands over grow with the side of what it covers, so every
// level of halving costs about the same: O(n log n) in all. Recursion depth:
// log2 of the contour count.
// The centre of a contour's box, doubled so that it stays an integer.
struct Centre {
  __int128 x, y;
};

Piece unite_block(std::vector<ClipperLib::Path>& paths, const std::vector<Centre>& centres, uint32_t* first,
                  uint32_t* last, size_t tile_size) {
  const auto count = static_cast<size_t>(last - first);
  if (count <= tile_size) {
    ClipperLib::Paths batch;
    batch.reserve(count);
    for (const uint32_t* k = first; k != last; ++k) batch.push_back(std::move(paths[*k]));
    Piece piece;
    for (ClipperLib::Path& p :
         run_plain(std::move(batch), {}, ClipperLib::ctUnion, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
      const Box64 box = path_box(p);
      piece.add(std::move(p), box);
    }
    return piece;
  }
  auto cx = [&](uint32_t k) { return centres[k].x; };
  auto cy = [&](uint32_t k) { return centres[k].y; };
  __int128 x0 = cx(*first), x1 = x0, y0 = cy(*first), y1 = y0;
  for (const uint32_t* k = first; k != last; ++k) {
    x0 = std::min(x0, cx(*k)), x1 = std::max(x1, cx(*k));
    y0 = std::min(y0, cy(*k)), y1 = std::max(y1, cy(*k));
  }
  const bool across_x = x1 - x0 >= y1 - y0;
  uint32_t* mid = first + count / 2;
  std::nth_element(first, mid, last, [&](uint32_t i, uint32_t j) {
    const __int128 a = across_x ? cx(i) : cy(i), b = across_x ? cx(j) : cy(j);
    return a != b ? a < b : i < j;
  });
  Piece low = unite_block(paths, centres, first, mid, tile_size);
  Piece high = unite_block(paths, centres, mid, last, tile_size);
  return merge(std::move(low), std::move(high));
}

}  // namespace

void unite_in_tiles(std::vector<ClipperLib::Path> paths, size_t tile_size, std::vector<ClipperLib::Path>& out) {
  // The library's sweep keeps a list of the edges crossing its scan line and
  // walks whole output loops where it closes a hole, so its cost grows with
  // the width and the outline of what one run covers: small tiles keep both
  // short. Tiles and merges keep the library's plain loops, which bound
  // their region under the even-odd rule; one nesting pass at the end lists
  // them.
  if (paths.empty()) return;
  std::vector<Centre> centres;
  centres.reserve(paths.size());
  for (const ClipperLib::Path& p : paths) {
    const Box64 b = path_box(p);
    centres.push_back({static_cast<__int128>(b.x0) + b.x1, static_cast<__int128>(b.y0) + b.y1});
  }
  std::vector<uint32_t> order(paths.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  Piece all = unite_block(paths, centres, order.data(), order.data() + order.size(), std::max<size_t>(tile_size, 1));
  paths = {};
  const size_t first = out.size();
  flatten_paths(std::move(all.contours), out);
  join_shared_edges(out, first, unite_loops);
}

void library_failed(std::string_view what) {
  stop("internal error: polygon overlay library failed: " + std::string(what));
}

}  // namespace vemra::clipper_bridge
