#include "drc/checks/width/opening_tiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "drc/checks/width/sliced_difference.hpp"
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
// The same for the halves of a region with slanted edges, cut without an
// overlay: twice as many vertices spend less on the margins, and each half
// still goes through the overlay once.
constexpr size_t kHalfVertices = 4096;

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
  return opened.empty() ? std::move(piece) : difference_by_slabs(piece, opened);
}

}  // namespace

std::vector<ContourF64> within_slab(const std::vector<ContourF64>& rings, int axis, double lo, double hi) {
  auto along = [axis](const Vector2& p) { return axis == 0 ? p.x : p.y; };
  auto across = [axis](const Vector2& p) { return axis == 0 ? p.y : p.x; };
  auto point = [axis](double c, double o) { return axis == 0 ? Vector2{c, o} : Vector2{o, c}; };
  std::vector<ContourF64> out;
  ContourF64 moved;
  std::vector<uint8_t> line;  // 1 on c = lo, 2 on c = hi, else 0
  for (const ContourF64& ring : rings) {
    const size_t n = ring.size();
    moved.clear();
    auto add = [&](const Vector2& p) {
      if (moved.empty() || !(moved.back() == p)) moved.push_back(p);
    };
    // Where the edge from p to q meets the line c = at, computed from the
    // lesser end so that both directions give one point.
    auto meet = [&](const Vector2& p, const Vector2& q, double at) {
      const Vector2& u = along(p) < along(q) ? p : q;
      const Vector2& v = along(p) < along(q) ? q : p;
      const double t = (at - along(u)) / (along(v) - along(u));
      return point(at, across(u) + t * (across(v) - across(u)));
    };
    for (size_t i = 0; i < n; ++i) {
      const Vector2& p = ring[i];
      const Vector2& q = ring[i + 1 == n ? 0 : i + 1];
      const double cp = along(p), cq = along(q);
      add(point(std::clamp(cp, lo, hi), across(p)));
      if (cp < cq) {
        if (cp < lo && cq > lo) add(meet(p, q, lo));
        if (cp < hi && cq > hi) add(meet(p, q, hi));
      } else if (cp > cq) {
        if (cp > hi && cq < hi) add(meet(p, q, hi));
        if (cp > lo && cq < lo) add(meet(p, q, lo));
      }
    }
    while (moved.size() > 1 && moved.front() == moved.back()) moved.pop_back();
    const size_t m = moved.size();
    if (m < 3) continue;
    line.assign(m, 0);
    bool off_the_lines = false;
    for (size_t i = 0; i < m; ++i) {
      const double c = along(moved[i]);
      line[i] = c == lo ? 1 : c == hi ? 2 : 0;
      off_the_lines = off_the_lines || line[i] == 0;
    }
    ContourF64 kept;
    kept.reserve(m);
    for (size_t i = 0; i < m; ++i) {
      const uint8_t before = line[i == 0 ? m - 1 : i - 1], after = line[i + 1 == m ? 0 : i + 1];
      if (line[i] != 0 && before == line[i] && after == line[i]) continue;
      kept.push_back(moved[i]);
    }
    // A ring with no point off the lines between them may still span the
    // slab (an edge running across it both ways); one on a single line has
    // no area.
    if (kept.size() >= 3 &&
        (off_the_lines || std::any_of(line.begin(), line.end(), [&](uint8_t l) { return l != line[0]; })))
      out.push_back(std::move(kept));
  }
  return out;
}

namespace {

// The opening of a region with slanted edges, by halves: the region's box
// is halved across its longer side again and again, each half taking the
// part of its parent's rings within it and a margin (within_slab, no
// overlay), until a piece is small. Each piece is then made proper rings by
// one overlay and opened, and its remainder within the half kept. The
// pieces of each generation hold about the region's vertices, and only
// the last is overlaid: n log n in all, mostly the cheap cuts.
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
    std::vector<ContourF64> piece;
    Cut own;
    size_t vertices;
    // Whether the piece is the region's own rings, not cut.
    bool whole;
  };
  auto count = [](const std::vector<ContourF64>& piece) {
    size_t n = 0;
    for (const ContourF64& ring : piece) n += ring.size();
    return n;
  };
  TiledOpening out;
  bool eroded_any = false;
  // Parts of the remainder clear of their half's border are final; those
  // that reach it are cut to the half and joined across the cuts.
  std::vector<ContourF64> own_parts;
  std::vector<PolygonF64> inner_parts;
  std::vector<Half> stack;
  const Cut whole{static_cast<double>(box.min.x) - 1.0, static_cast<double>(box.min.y) - 1.0,
                  static_cast<double>(box.max.x) + 1.0, static_cast<double>(box.max.y) + 1.0};
  stack.push_back({contours_f64(rings), whole, 0, true});
  stack.back().vertices = count(stack.back().piece);
  while (!stack.empty()) {
    Half h = std::move(stack.back());
    stack.pop_back();
    const double dx = h.own.x1 - h.own.x0, dy = h.own.y1 - h.own.y0;
    if (h.vertices > kHalfVertices && std::fmax(dx, dy) > 4.0 * margin) {
      Cut a = h.own, b = h.own;
      const int axis = dx >= dy ? 0 : 1;
      if (axis == 0) {
        a.x1 = b.x0 = std::floor(h.own.x0 + 0.5 * dx);
      } else {
        a.y1 = b.y0 = std::floor(h.own.y0 + 0.5 * dy);
      }
      for (const Cut& own : {b, a}) {
        std::vector<ContourF64> piece = axis == 0 ? within_slab(h.piece, 0, own.x0 - margin, own.x1 + margin)
                                                  : within_slab(h.piece, 1, own.y0 - margin, own.y1 + margin);
        if (piece.empty()) continue;
        const size_t n = count(piece);
        stack.push_back({std::move(piece), own, n, false});
      }
      continue;
    }
    std::vector<PolygonF64> piece;
    if (h.whole) {
      piece = rings;
    } else {
      piece = run_f64(std::move(h.piece), {}, BooleanRule::SubjectUnion);
    }
    if (piece.empty()) continue;
    std::vector<PolygonF64> remainder = piece_remainder(std::move(piece), r, eroded_any);
    if (remainder.empty()) continue;
    std::vector<ContourF64> reaching;
    for (std::vector<PolygonF64>& part : regions_of(std::move(remainder))) {
      const AABB b = part.front().aabb();
      if (b.min.x > h.own.x0 && b.max.x < h.own.x1 && b.min.y > h.own.y0 && b.max.y < h.own.y1) {
        for (PolygonF64& ring : part) inner_parts.push_back(std::move(ring));
      } else {
        for (PolygonF64& ring : part) reaching.push_back(ring.vertices());
      }
    }
    if (reaching.empty()) continue;
    for (PolygonF64& p : run_f64(std::move(reaching), {h.own.contour()}, BooleanRule::Intersection))
      own_parts.push_back(p.vertices());
  }
  out.nothing_eroded = !eroded_any;
  if (out.nothing_eroded) return out;
  out.remainder = std::move(inner_parts);
  if (!own_parts.empty())
    for (PolygonF64& p : run_f64(std::move(own_parts), {}, BooleanRule::SubjectUnion))
      out.remainder.push_back(std::move(p));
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
