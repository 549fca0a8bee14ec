// The contour with every one of its own vertices that lies inside one of its
// edges added to that edge, so that each place where the contour touches
// itself is a repeated point. The library leaves such touches behind, such as
// zero-width cracks where two pieces of a region meet edge to edge.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>

#include "geo/clipper_bridge.hpp"
#include "geo/clipper_bridge/parts.hpp"
#include "geo/key_sort.hpp"
#include "util/scratch.hpp"

namespace vemra::clipper_bridge {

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

namespace {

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
      from = static_cast<size_t>(std::upper_bound(sorted.begin(), sorted.end(), keys.key(line, lo),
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

}  // namespace vemra::clipper_bridge
