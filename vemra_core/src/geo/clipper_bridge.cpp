#include "geo/clipper_bridge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <string>
#include <unordered_map>

#include "errors/stop.hpp"

namespace vemra::clipper_bridge {

namespace {

ClipperLib::cInt scaled(double v) {
  // Non-finite values are filtered by the caller; ±inf is clamped here.
  double s = std::clamp(v * kScale, -kMaxScaled, kMaxScaled);
  return static_cast<ClipperLib::cInt>(std::llround(s));
}

int32_t to_i32(ClipperLib::cInt v) {
  return static_cast<int32_t>(
      std::clamp<ClipperLib::cInt>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Zero turn at b: a straight run, a repeated point or a zero-width spike.
// Scaled coordinates reach 2^60, so the products need 128 bits.
bool collinear(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& c) {
  __int128 cross = static_cast<__int128>(b.X - a.X) * (c.Y - b.Y) - static_cast<__int128>(b.Y - a.Y) * (c.X - b.X);
  return cross == 0;
}

// Whether without_collinear would remove anything.
bool has_collinear(const ClipperLib::Path& path) {
  size_t n = path.size();
  for (size_t i = 0; i < n; ++i)
    if (collinear(path[i == 0 ? n - 1 : i - 1], path[i], path[(i + 1) % n])) return true;
  return false;
}

ClipperLib::Path without_collinear(ClipperLib::Path path) {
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

bool has_repeats_large(const ClipperLib::Path& path) {
  ClipperLib::Path sorted = path;
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& p, const auto& q) { return p.X != q.X ? p.X < q.X : p.Y < q.Y; });
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

ClipperLib::Path with_touch_points(const ClipperLib::Path& path) {
  size_t n = path.size();
  if (n <= kSmallContour && !has_touch_points_small(path)) return path;
  // Manhattan edges look up the vertices on their row (or column) in the
  // vertices sorted by row (or column); other edges scan the vertices inside
  // their x range.
  using Key = std::pair<ClipperLib::cInt, ClipperLib::cInt>;
  std::vector<Key> by_row, by_column;
  by_row.reserve(n);
  by_column.reserve(n);
  for (const ClipperLib::IntPoint& p : path) {
    by_row.emplace_back(p.Y, p.X);
    by_column.emplace_back(p.X, p.Y);
  }
  std::sort(by_row.begin(), by_row.end());
  std::sort(by_column.begin(), by_column.end());
  std::vector<ClipperLib::IntPoint> by_x;

  // The keys (line, v) with lo < v < hi.
  auto inside = [](const std::vector<Key>& sorted, ClipperLib::cInt line, ClipperLib::cInt lo, ClipperLib::cInt hi) {
    return std::make_pair(std::upper_bound(sorted.begin(), sorted.end(), Key{line, lo}),
                          std::lower_bound(sorted.begin(), sorted.end(), Key{line, hi}));
  };

  ClipperLib::Path out;
  std::vector<ClipperLib::IntPoint> extra;
  bool added = false;
  for (size_t i = 0; i < n; ++i) {
    const ClipperLib::IntPoint& a = path[i];
    const ClipperLib::IntPoint& b = path[(i + 1) % n];
    extra.clear();
    if (a.Y == b.Y && a.X != b.X) {
      auto [from, to] = inside(by_row, a.Y, std::min(a.X, b.X), std::max(a.X, b.X));
      for (auto it = from; it < to; ++it) extra.emplace_back(it->second, a.Y);
    } else if (a.X == b.X && a.Y != b.Y) {
      auto [from, to] = inside(by_column, a.X, std::min(a.Y, b.Y), std::max(a.Y, b.Y));
      for (auto it = from; it < to; ++it) extra.emplace_back(a.X, it->second);
    } else if (a.X != b.X) {
      if (by_x.empty()) {
        by_x = path;
        std::sort(by_x.begin(), by_x.end(), [](const auto& p, const auto& q) { return p.X < q.X; });
      }
      auto lo = std::upper_bound(by_x.begin(), by_x.end(), std::min(a.X, b.X),
                                 [](ClipperLib::cInt x, const auto& p) { return x < p.X; });
      for (auto it = lo; it != by_x.end() && it->X < std::max(a.X, b.X); ++it)
        if (collinear(a, *it, b) && it->Y > std::min(a.Y, b.Y) && it->Y < std::max(a.Y, b.Y)) extra.push_back(*it);
    }
    out.push_back(a);
    if (extra.empty()) continue;
    added = true;
    // Along the edge from a: by distance, each point once.
    auto along = [&](const ClipperLib::IntPoint& p) {
      return static_cast<__int128>(p.X - a.X) * (b.X - a.X) + static_cast<__int128>(p.Y - a.Y) * (b.Y - a.Y);
    };
    std::sort(extra.begin(), extra.end(), [&](const auto& p, const auto& q) { return along(p) < along(q); });
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    out.insert(out.end(), extra.begin(), extra.end());
  }
  return added ? out : path;
}

// Cuts a contour that passes through a point twice into separate loops, one
// per closed excursion from that point.
std::vector<ClipperLib::Path> split_at_repeats(ClipperLib::Path contour) {
  std::vector<ClipperLib::Path> loops;
  if (contour.size() <= kSmallContour ? !has_repeats_small(contour) : !has_repeats_large(contour)) {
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

double doubled_area(const ClipperLib::Path& p) {
  double a = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const ClipperLib::IntPoint& u = p[i];
    const ClipperLib::IntPoint& w = p[(i + 1) % p.size()];
    a += static_cast<double>(u.X) * static_cast<double>(w.Y) - static_cast<double>(w.X) * static_cast<double>(u.Y);
  }
  return a;
}

void flatten_outer(const ClipperLib::PolyNode& outer, std::vector<ClipperLib::Path>& out) {
  // The library's strictly-simple mode would split contours that touch
  // themselves, but it is some sixty times slower on large unions and still
  // leaves vertices touching edges; cutting contours at every self-touch
  // afterwards is cheaper and complete.
  // Loops turning the same way as their contour (outer pieces of an outer
  // contour) come before the others (holes pinched off it).
  auto keep = [&](const ClipperLib::PolyNode& n) {
    if (n.IsOpen() || n.Contour.size() < 3) return;
    const ClipperLib::Path& contour = n.Contour;
    if (contour.size() <= kSmallContour && !has_touch_points_small(contour) && !has_repeats_small(contour)) {
      // The common case: a single loop, nothing to cut or order.
      ClipperLib::Path p = has_collinear(contour) ? without_collinear(contour) : contour;
      if (p.size() >= 3) out.push_back(std::move(p));
      return;
    }
    std::vector<ClipperLib::Path> loops;
    for (ClipperLib::Path& loop : split_at_repeats(with_touch_points(contour))) {
      ClipperLib::Path p = without_collinear(std::move(loop));
      if (p.size() >= 3) loops.push_back(std::move(p));
    }
    bool outer_side = !n.IsHole();
    std::stable_partition(loops.begin(), loops.end(),
                          [&](const ClipperLib::Path& p) { return (doubled_area(p) > 0.0) == outer_side; });
    for (ClipperLib::Path& p : loops) out.push_back(std::move(p));
  };
  keep(outer);
  for (const ClipperLib::PolyNode* hole : outer.Childs) keep(*hole);
  for (const ClipperLib::PolyNode* hole : outer.Childs)
    for (const ClipperLib::PolyNode* island : hole->Childs) flatten_outer(*island, out);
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

int box_orientation(const ClipperLib::Path& path) {
  if (path.size() != 4) return 2;
  for (size_t i = 0; i < 4; ++i) {
    const ClipperLib::IntPoint& a = path[i];
    const ClipperLib::IntPoint& b = path[(i + 1) % 4];
    if (a.X != b.X && a.Y != b.Y) return 2;
  }
  // Exactly: scaled coordinates reach 2^60.
  __int128 area = 0;
  for (size_t i = 0; i < 4; ++i) {
    const ClipperLib::IntPoint& u = path[i];
    const ClipperLib::IntPoint& w = path[(i + 1) % 4];
    area += static_cast<__int128>(u.X) * w.Y - static_cast<__int128>(w.X) * u.Y;
  }
  return area > 0 ? 1 : area < 0 ? -1 : 0;
}

int orientation(const ClipperLib::Path& path) {
  double a = doubled_area(path);
  return a > 0.0 ? 1 : a < 0.0 ? -1 : 0;
}

void renest(std::vector<ClipperLib::Path>& out, size_t from) {
  if (out.size() <= from) return;
  ClipperLib::PolyTree tree;
  try {
    ClipperLib::Clipper clipper;
    for (size_t k = from; k < out.size(); ++k) clipper.AddPath(out[k], ClipperLib::ptSubject, true);
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  } catch (const ClipperLib::clipperException& e) {
    library_failed(e.what());
  }
  out.resize(from);
  flatten(tree, out);
}

void unite(const std::vector<ClipperLib::Path>& paths, std::vector<ClipperLib::Path>& out) {
  int turns = 0;  // bit 0: some contour turns counter-clockwise; bit 1: clockwise
  for (const ClipperLib::Path& p : paths) {
    int t = orientation(p);
    turns |= t > 0 ? 1 : t < 0 ? 2 : 0;
  }
  size_t from = out.size();
  ClipperLib::PolyTree tree;
  try {
    ClipperLib::Clipper clipper;
    // AddPaths skips contours of fewer than 3 distinct points; they have no area.
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  } catch (const ClipperLib::clipperException& e) {
    library_failed(e.what());
  }
  flatten(tree, out);
  if (turns == 3) renest(out, from);
}

void unite_in_strips(std::vector<ClipperLib::Path> paths, size_t strip_size, std::vector<ClipperLib::Path>& out) {
  // The library's sweep inserts each edge into a list of all edges crossing
  // its scan line, so its cost grows with the width of what one run covers:
  // narrow strips keep that list short. Merging neighbours pairwise keeps the
  // later runs narrow too, until only the last ones span everything.
  strip_size = std::max<size_t>(strip_size, 1);
  std::vector<std::pair<ClipperLib::cInt, uint32_t>> by_left;
  by_left.reserve(paths.size());
  for (uint32_t k = 0; k < paths.size(); ++k) {
    ClipperLib::cInt left = std::numeric_limits<ClipperLib::cInt>::max();
    for (const ClipperLib::IntPoint& p : paths[k]) left = std::min(left, p.X);
    by_left.emplace_back(left, k);
  }
  std::sort(by_left.begin(), by_left.end());

  std::vector<std::vector<ClipperLib::Path>> strips;
  std::vector<ClipperLib::Path> batch;
  for (size_t from = 0; from < by_left.size(); from += strip_size) {
    size_t to = std::min(by_left.size(), from + strip_size);
    batch.clear();
    for (size_t n = from; n < to; ++n) batch.push_back(std::move(paths[by_left[n].second]));
    strips.emplace_back();
    unite(batch, strips.back());
  }
  paths = {};
  by_left = {};
  if (strips.empty()) return;

  while (strips.size() > 1) {
    std::vector<std::vector<ClipperLib::Path>> merged;
    merged.reserve((strips.size() + 1) / 2);
    for (size_t s = 0; s + 1 < strips.size(); s += 2) {
      std::vector<ClipperLib::Path>& both = strips[s];
      for (ClipperLib::Path& p : strips[s + 1]) both.push_back(std::move(p));
      merged.emplace_back();
      // The last merge writes straight into `out`.
      unite(both, strips.size() == 2 ? out : merged.back());
      both = {};
      strips[s + 1] = {};
    }
    if (strips.size() % 2 == 1) merged.push_back(std::move(strips.back()));
    if (strips.size() == 2) return;
    strips = std::move(merged);
  }
  // A single strip: its result is final.
  for (ClipperLib::Path& p : strips.front()) out.push_back(std::move(p));
}

void library_failed(std::string_view what) {
  stop("internal error: polygon overlay library failed: " + std::string(what));
}

}  // namespace vemra::clipper_bridge
