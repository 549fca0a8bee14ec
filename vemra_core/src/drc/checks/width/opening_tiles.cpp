#include "drc/checks/width/opening_tiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geo/boolean.hpp"
#include "geo/box_tree.hpp"
#include "geo/offset.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

// Below this many vertices one overlay over the region is cheap enough.
constexpr size_t kTileFrom = 8192;
// About this many vertices of the region per tile: small enough that an
// overlay over a tile stays cheap, big enough that the margins add little.
constexpr double kTileVertices = 2048.0;

bool rectilinear(const std::vector<PolygonF64>& rings) {
  for (const PolygonF64& ring : rings) {
    const std::vector<Vector2>& v = ring.vertices();
    for (size_t i = 0, n = v.size(); i < n; ++i) {
      const Vector2 a = v[i], b = v[(i + 1) % n];
      if (a.x != b.x && a.y != b.y) return false;
    }
  }
  return true;
}

// A box with whole-DBU sides.
struct Cut {
  double x0, y0, x1, y1;

  ContourF64 contour() const { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
  AABB aabb() const { return AABB{{saturate_i32(x0), saturate_i32(y0)}, {saturate_i32(x1), saturate_i32(y1)}}; }
  bool holds(const AABB& b) const { return b.min.x >= x0 && b.max.x <= x1 && b.min.y >= y0 && b.max.y <= y1; }
};

// Contours of a region (outer ones counter-clockwise, holes clockwise) with
// a tree of their boxes.
class Contours {
 public:
  explicit Contours(std::vector<PolygonF64> contours) : contours_(std::move(contours)) {
    std::vector<uint32_t> members(contours_.size());
    boxes_.reserve(contours_.size());
    for (uint32_t k = 0; k < contours_.size(); ++k) {
      boxes_.push_back(contours_[k].aabb());
      members[k] = k;
    }
    tree_.emplace(boxes_, members);
  }

  // The part of the region within the cut, in the same form. Only contours
  // that cross the cut's border go through the overlay; those wholly inside
  // are taken as they are. A hole's outer contour holds the hole's box, so
  // where a hole crosses the border its outer contour does too, and the
  // overlay cuts them together.
  std::vector<PolygonF64> within(const Cut& cut) {
    near_.clear();
    tree_->for_each_touching(cut.aabb(), [&](uint32_t k) { near_.push_back(k); });
    std::sort(near_.begin(), near_.end());
    std::vector<PolygonF64> out;
    std::vector<ContourF64> crossing;
    for (uint32_t k : near_) {
      if (cut.holds(boxes_[k])) {
        out.push_back(contours_[k]);
      } else {
        crossing.push_back(contours_[k].vertices());
      }
    }
    if (!crossing.empty())
      for (PolygonF64& p : run_f64(std::move(crossing), {cut.contour()}, BooleanRule::Intersection))
        out.push_back(std::move(p));
    return out;
  }

 private:
  std::vector<PolygonF64> contours_;
  std::vector<AABB> boxes_;
  std::optional<BoxTree> tree_;
  std::vector<uint32_t> near_;
};

// Whole-DBU cuts splitting lo .. hi into n; the outermost lie outside it.
std::vector<double> cuts(int32_t lo, int32_t hi, size_t n) {
  std::vector<double> at(n + 1);
  for (size_t k = 0; k <= n; ++k)
    at[k] = std::floor(static_cast<double>(lo) + (static_cast<double>(hi) - lo) * static_cast<double>(k) / n);
  at.front() = static_cast<double>(lo) - 1.0;
  at.back() = static_cast<double>(hi) + 1.0;
  return at;
}

}  // namespace

std::vector<PolygonF64> grown_back(const std::vector<std::vector<PolygonF64>>& eroded, double r) {
  std::vector<PolygonF64> opened;
  for (const std::vector<PolygonF64>& part : eroded)
    for (PolygonF64& p : offset_rings_f64(part, r)) opened.push_back(std::move(p));
  return opened;
}

namespace {

// What the opening removes from the piece (the region within a cut), and
// whether anything of it survived the shrinking.
std::vector<PolygonF64> piece_remainder(std::vector<PolygonF64> piece, double r, bool& eroded_any) {
  std::vector<PolygonF64> eroded = offset_rings_f64(piece, -r);
  if (!eroded.empty()) eroded_any = true;
  const std::vector<PolygonF64> opened = grown_back(regions_of(std::move(eroded)), r);
  return opened.empty() ? std::move(piece) : or_panic(difference_f64(piece, opened));
}

// The opening of a region with slanted edges, by halves: the region's box
// is halved across its longer side again and again, each half taking the
// part of its parent's piece within it and a margin, until a piece is small.
// Each piece is then opened, and its remainder within the half kept. A
// straight cut through a region crosses few of its edges, so the pieces of
// each generation hold about the region's vertices: n log n in all.
std::optional<TiledOpening> opening_by_halves(const std::vector<PolygonF64>& rings, double r, double w) {
  const AABB box = rings.front().aabb();
  // Where no edge of the region lies within reach of a point, shrinking and
  // growing back each reach at most r / sin(a/2) from a corner of angle a
  // (the offsets cut sharper corners off), so the opening at a point depends
  // on the region within twice that of it; a cut moves the shrunk region
  // near it by no more. Three such reaches, and 2w + 2 for the overlay's
  // rounding, keep a half's own part clear of its cuts.
  const double reach = r / std::sin(kMinSharpAngle / 2.0);
  const double margin = std::ceil(3.0 * reach + r + 2.0 * w) + 2.0;
  struct Half {
    std::vector<PolygonF64> piece;
    Cut own;
    size_t vertices;
  };
  auto count = [](const std::vector<PolygonF64>& piece) {
    size_t n = 0;
    for (const PolygonF64& ring : piece) n += ring.vertices().size();
    return n;
  };
  TiledOpening out;
  out.nothing_eroded = true;
  bool eroded_any = false;
  std::vector<ContourF64> own_parts;
  std::vector<Half> stack;
  const Cut whole{static_cast<double>(box.min.x) - 1.0, static_cast<double>(box.min.y) - 1.0,
                  static_cast<double>(box.max.x) + 1.0, static_cast<double>(box.max.y) + 1.0};
  stack.push_back({rings, whole, count(rings)});
  while (!stack.empty()) {
    Half h = std::move(stack.back());
    stack.pop_back();
    const double dx = h.own.x1 - h.own.x0, dy = h.own.y1 - h.own.y0;
    if (h.vertices > static_cast<size_t>(kTileVertices) && std::fmax(dx, dy) > 4.0 * margin) {
      Cut a = h.own, b = h.own;
      if (dx >= dy) {
        a.x1 = b.x0 = std::floor(h.own.x0 + 0.5 * dx);
      } else {
        a.y1 = b.y0 = std::floor(h.own.y0 + 0.5 * dy);
      }
      Contours parent(std::move(h.piece));
      for (const Cut& own : {b, a}) {
        std::vector<PolygonF64> piece =
            parent.within({own.x0 - margin, own.y0 - margin, own.x1 + margin, own.y1 + margin});
        if (piece.empty()) continue;
        const size_t n = count(piece);
        stack.push_back({std::move(piece), own, n});
      }
      continue;
    }
    std::vector<PolygonF64> remainder = piece_remainder(std::move(h.piece), r, eroded_any);
    if (remainder.empty()) continue;
    for (PolygonF64& p : run_f64(contours_f64(remainder), {h.own.contour()}, BooleanRule::Intersection))
      own_parts.push_back(p.vertices());
  }
  out.nothing_eroded = !eroded_any;
  if (out.nothing_eroded) return out;
  if (!own_parts.empty()) out.remainder = run_f64(std::move(own_parts), {}, BooleanRule::SubjectUnion);
  return out;
}

}  // namespace

std::optional<TiledOpening> opening_by_tiles(const std::vector<PolygonF64>& rings, double r, double w, bool simple) {
  size_t vertices = 0;
  for (const PolygonF64& ring : rings) vertices += ring.vertices().size();
  if (rings.empty() || vertices < kTileFrom || !(r > 0.0) || !(r < 0.5 * w)) return std::nullopt;
  if (!rectilinear(rings)) {
    if (!simple) return std::nullopt;
    return opening_by_halves(rings, r, w);
  }

  const AABB box = rings.front().aabb();
  const double width = static_cast<double>(int64_t{box.max.x} - box.min.x);
  const double height = static_cast<double>(int64_t{box.max.y} - box.min.y);
  // A tile's own part lies 2r or more inside its cut-out; 2w + 2 leaves room
  // for the lattice rounding of the offsets.
  const double margin = std::ceil(2.0 * w) + 2.0;
  const double side = std::max(4.0 * margin, std::sqrt(width * height * kTileVertices / static_cast<double>(vertices)));
  const auto nx = static_cast<size_t>(std::ceil(width / side));
  const auto ny = static_cast<size_t>(std::ceil(height / side));
  // The outer contour goes through the overlay once per column, and its part
  // in a column once per tile of that column: tiles pay only where the holes
  // carry most of the vertices. A long comb without holes is opened whole.
  const double outer = static_cast<double>(rings.front().vertices().size());
  if (nx * ny < 2 || outer * static_cast<double>(nx + ny) > 4.0 * static_cast<double>(vertices)) return std::nullopt;
  const std::vector<double> xs = cuts(box.min.x, box.max.x, nx), ys = cuts(box.min.y, box.max.y, ny);

  // Columns first, then the tiles of each column: every cut then meets only
  // the contours near it, however far the region's outer contour reaches.
  Contours region(rings);
  TiledOpening out;
  out.nothing_eroded = true;
  std::vector<ContourF64> own_parts;
  for (size_t i = 0; i < nx; ++i) {
    const double x0 = xs[i] - margin, x1 = xs[i + 1] + margin;
    Contours column(region.within({x0, ys.front(), x1, ys.back()}));
    for (size_t j = 0; j < ny; ++j) {
      std::vector<PolygonF64> piece = column.within({x0, ys[j] - margin, x1, ys[j + 1] + margin});
      if (piece.empty()) continue;
      std::vector<PolygonF64> eroded = offset_rings_f64(piece, -r);
      if (!eroded.empty()) out.nothing_eroded = false;
      const std::vector<PolygonF64> opened = grown_back(regions_of(std::move(eroded)), r);
      std::vector<PolygonF64> remainder = opened.empty() ? std::move(piece) : or_panic(difference_f64(piece, opened));
      if (remainder.empty()) continue;
      const Cut own{xs[i], ys[j], xs[i + 1], ys[j + 1]};
      for (PolygonF64& p : run_f64(contours_f64(remainder), {own.contour()}, BooleanRule::Intersection))
        own_parts.push_back(p.vertices());
    }
  }
  if (out.nothing_eroded) return out;
  // Parts that meet at a cut join into one piece again.
  if (!own_parts.empty()) out.remainder = run_f64(std::move(own_parts), {}, BooleanRule::SubjectUnion);
  return out;
}

}  // namespace vemra
