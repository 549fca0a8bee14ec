// A union of many simple contours by runs over tiles, merged back up.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "geo/clipper_bridge.hpp"
#include "geo/clipper_bridge/parts.hpp"
#include "geo/shared_edges.hpp"

namespace vemra::clipper_bridge {

namespace {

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
    if (turn(a, b, c) == 0 &&
        static_cast<__int128>(b.X - a.X) * (c.X - b.X) + static_cast<__int128>(b.Y - a.Y) * (c.Y - b.Y) < 0)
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

}  // namespace vemra::clipper_bridge
