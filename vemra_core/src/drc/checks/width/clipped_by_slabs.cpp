#include "drc/checks/width/clipped_by_slabs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "drc/checks/width/opening_tiles.hpp"
#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"

namespace vemra {

namespace {

constexpr size_t kSlabPoints = 8192;

struct Piece {
  size_t ring;
  double lo, hi;  // its extent along the slabs' axis
};

// The rings' pieces sorted along the longer side of their joint box, when
// every ring covers each point once or not at all (counter-clockwise,
// meeting itself nowhere): then the rings' union within the region is the
// union of the parts of any grouping of them. Nothing for other rings: a
// hole, or a ring that crosses itself, counts against what other rings
// cover, wherever they lie.
struct Sorted {
  std::vector<Piece> pieces;
  bool along_x = true;
  // Runs of pieces [start[s], start[s + 1]) of about kSlabPoints points.
  std::vector<size_t> start;
};

std::optional<Sorted> sorted_pieces(const std::vector<PolygonF64>& rings) {
  size_t points = 0;
  for (const PolygonF64& r : rings) points += r.vertices().size();
  if (points < 2 * kSlabPoints) return std::nullopt;
  std::vector<BoundsF64> boxes;
  boxes.reserve(rings.size());
  BoundsF64 all;
  for (const PolygonF64& r : rings) {
    boxes.push_back(float_bounds(r));
    const BoundsF64& b = boxes.back();
    all = {std::fmin(all.x0, b.x0), std::fmin(all.y0, b.y0), std::fmax(all.x1, b.x1), std::fmax(all.y1, b.y1)};
  }
  Sorted out;
  out.along_x = all.x1 - all.x0 >= all.y1 - all.y0;
  out.pieces.reserve(rings.size());
  for (size_t k = 0; k < rings.size(); ++k) {
    if (!(signed_area(rings[k].vertices()) > 0.0) || contour_meets_itself(rings[k].vertices())) return std::nullopt;
    out.pieces.push_back({k, out.along_x ? boxes[k].x0 : boxes[k].y0, out.along_x ? boxes[k].x1 : boxes[k].y1});
  }
  std::stable_sort(out.pieces.begin(), out.pieces.end(), [](const Piece& a, const Piece& b) { return a.lo < b.lo; });
  out.start = {0};
  for (size_t i = 0, n = 0; i < out.pieces.size(); ++i) {
    if (n >= kSlabPoints) out.start.push_back(i), n = 0;
    n += rings[out.pieces[i].ring].vertices().size();
  }
  out.start.push_back(out.pieces.size());
  return out;
}

// The results of run s of `sorted`, kept where no piece of another run can
// meet them (`out`), else left to be united again (`pending`).
class SlabResults {
 public:
  explicit SlabResults(const Sorted& sorted) : sorted_(sorted) {
    const size_t runs = sorted.start.size() - 1;
    before_.assign(runs, -INFINITY);
    next_.assign(runs, INFINITY);
    double reach = -INFINITY;
    for (size_t s = 0; s < runs; ++s) {
      before_[s] = reach;
      for (size_t i = sorted.start[s]; i < sorted.start[s + 1]; ++i) reach = std::fmax(reach, sorted.pieces[i].hi);
      if (s + 1 < runs) next_[s] = sorted.pieces[sorted.start[s + 1]].lo;
    }
  }

  void add(size_t s, std::vector<PolygonF64> result) {
    for (std::vector<PolygonF64>& region : regions_of(std::move(result))) {
      const BoundsF64 b = float_bounds(region.front());
      const double lo = sorted_.along_x ? b.x0 : b.y0, hi = sorted_.along_x ? b.x1 : b.y1;
      std::vector<PolygonF64>& to = lo > before_[s] && hi < next_[s] ? out_ : pending_;
      for (PolygonF64& ring : region) to.push_back(std::move(ring));
    }
  }

  std::vector<PolygonF64> take() {
    if (!pending_.empty())
      for (PolygonF64& p : run_f64(contours_f64(pending_), {}, BooleanRule::SubjectUnion)) out_.push_back(std::move(p));
    return std::move(out_);
  }

 private:
  const Sorted& sorted_;
  // The farthest end of the pieces of the runs before each, and where the
  // pieces of the runs after it begin.
  std::vector<double> before_, next_;
  std::vector<PolygonF64> out_, pending_;
};

}  // namespace

std::vector<PolygonF64> clipped_by_slabs(const std::vector<PolygonF64>& pieces, const std::vector<PolygonF64>& region) {
  std::optional<Sorted> sorted;
  if (!pieces.empty() && !region.empty() && !validate_f64(pieces) && !validate_f64(region))
    sorted = sorted_pieces(pieces);
  if (!sorted) return or_panic(intersection_f64(pieces, region));
  const int axis = sorted->along_x ? 0 : 1;
  const size_t runs = sorted->start.size() - 1;
  // The extent of the pieces of each run along the axis.
  std::vector<double> lo(runs), hi(runs, -INFINITY);
  for (size_t s = 0; s < runs; ++s) {
    lo[s] = sorted->pieces[sorted->start[s]].lo;
    for (size_t i = sorted->start[s]; i < sorted->start[s + 1]; ++i) hi[s] = std::fmax(hi[s], sorted->pieces[i].hi);
  }
  SlabResults results(*sorted);
  // The region within a slab one unit wider than the pieces of runs a .. b,
  // halved run by run: each level goes over about the region's points once.
  std::function<void(const std::vector<ContourF64>&, size_t, size_t)> cut = [&](const std::vector<ContourF64>& part,
                                                                                size_t a, size_t b) {
    const double top =
        *std::max_element(hi.begin() + static_cast<std::ptrdiff_t>(a), hi.begin() + static_cast<std::ptrdiff_t>(b));
    const std::vector<ContourF64> within = within_slab(part, axis, lo[a] - 1.0, top + 1.0);
    if (b - a > 1) {
      cut(within, a, a + (b - a) / 2);
      cut(within, a + (b - a) / 2, b);
      return;
    }
    if (within.empty()) return;
    std::vector<ContourF64> run;
    for (size_t i = sorted->start[a]; i < sorted->start[a + 1]; ++i)
      run.push_back(pieces[sorted->pieces[i].ring].vertices());
    results.add(a, run_f64(std::move(run), within, BooleanRule::Intersection));
  };
  cut(contours_f64(region), 0, runs);
  return results.take();
}

}  // namespace vemra
