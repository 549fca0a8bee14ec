// The library's results as lists of contours: each outer contour, then its
// holes, then the islands inside them.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "geo/clipper_bridge.hpp"
#include "geo/clipper_bridge/parts.hpp"
#include "geo/key_sort.hpp"

namespace vemra::clipper_bridge {

namespace {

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

}  // namespace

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

}  // namespace vemra::clipper_bridge
