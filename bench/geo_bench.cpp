// Geometry kernel throughput: union of random 100 × 100 boxes (integer and
// float sets, and boundary compaction), union of an overlapping array of
// such boxes (one connected region), and offsets of a 10k-vertex comb;
// further down, inputs at two sizes a decade apart for the growth table.
// Each run also reports the result's area (DBU²) and its outer contour
// count, which scripts/bench compares with KLayout's result on the same input.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench_data.hpp"
#include "geo/boolean.hpp"
#include "geo/boundary.hpp"
#include "geo/offset.hpp"
#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/proximity.hpp"
#include "geo/shape.hpp"
#include "library/cell.hpp"

namespace vemra::bench {
namespace {

// Twice the signed area; outer contours are counter-clockwise, so holes
// subtract.
// Any list of points with x and y: vectors and polygon vertex lists.
template <class Points>
double twice_area(const Points& v) {
  using Point = std::decay_t<decltype(v[0])>;
  double sum = 0.0;
  for (size_t i = 0, n = v.size(); i < n; ++i) {
    const Point& p = v[i];
    const Point& q = v[(i + 1) % n];
    sum += static_cast<double>(p.x) * static_cast<double>(q.y) - static_cast<double>(q.x) * static_cast<double>(p.y);
  }
  return sum;
}

template <class Polys>
void report_result(benchmark::State& state, const Polys& result) {
  double area = 0.0;
  int64_t outers = 0;
  for (const auto& p : result) {
    const double a = twice_area(p.vertices());
    area += a;
    outers += a > 0;
  }
  state.counters["area"] = area / 2.0;
  state.counters["polygons"] = static_cast<double>(outers);
}

std::vector<ContourInt> box_contours_int(const std::vector<Box>& boxes) {
  std::vector<ContourInt> out;
  for (const Box& b : boxes) out.push_back({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}});
  return out;
}

std::vector<ContourF64> box_contours_f64(size_t n) {
  std::vector<ContourF64> out;
  for (const Box& b : random_boxes(n)) {
    const double x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    out.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  }
  return out;
}

void union_int(benchmark::State& state, const std::vector<ContourInt>& input) {
  const size_t n = input.size();
  std::vector<Polygon> result;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ContourInt> subject = input;
    result.clear();
    state.ResumeTiming();
    measured([&] { result = run_int(std::move(subject), {}, BooleanRule::SubjectUnion); });
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  report_result(state, result);
}

void BM_union_int(benchmark::State& state) {
  union_int(state, box_contours_int(random_boxes(static_cast<size_t>(state.range(0)))));
}

void BM_union_int_array(benchmark::State& state) {
  union_int(state, box_contours_int(array_boxes(static_cast<size_t>(state.range(0)))));
}

void BM_union_f64(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<ContourF64> input = box_contours_f64(n);
  std::vector<PolygonF64> result;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ContourF64> subject = input;
    result.clear();
    state.ResumeTiming();
    result = run_f64(std::move(subject), {}, BooleanRule::SubjectUnion);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  report_result(state, result);
}

void BM_boundary_compact(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  Boundary input;
  for (const Box& b : random_boxes(n)) input.push(Rectangle::make({b.x0, b.y0}, {b.x1, b.y1}));
  Boundary boundary;
  for (auto _ : state) {
    state.PauseTiming();
    boundary = input;
    state.ResumeTiming();
    boundary.compact();
    benchmark::DoNotOptimize(boundary.shapes.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  double area = 0.0;
  int64_t outers = 0;
  for (const Shape& s : boundary.shapes) {
    const double a = twice_area(s.to_polygon().vertices());
    area += a;
    outers += a > 0;
  }
  state.counters["area"] = area / 2.0;
  state.counters["polygons"] = static_cast<double>(outers);
}

constexpr int32_t kCombTeeth = 2499;  // 10000 vertices

// offset_f64 of the polygon by delta, timed.
void offset_f64_run(benchmark::State& state, const PolygonF64& polygon, double delta) {
  std::vector<PolygonF64> result;
  for (auto _ : state) {
    measured([&] { result = offset_f64(polygon, delta); });
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * polygon.vertices().size()));
  report_result(state, result);
}

void BM_offset_f64(benchmark::State& state) {
  offset_f64_run(state, PolygonF64::from_vertex_list(comb(kCombTeeth)), static_cast<double>(state.range(0)));
}

// The stored-shape path: float offset, rounding back to the grid, and the
// classification (triangulation) of each resulting polygon.
void BM_offset_shape(benchmark::State& state) {
  const auto delta = static_cast<int32_t>(state.range(0));
  const Shape shape(Polygon::make(comb(kCombTeeth)));
  std::vector<Shape> result;
  for (auto _ : state) {
    result = offset_shape(shape, delta);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shape.polygon().vertices().size()));
  std::vector<Polygon> polygons;
  for (const Shape& s : result) polygons.push_back(s.to_polygon());
  report_result(state, polygons);
}

// Scaling: each input at two sizes a decade apart (scripts/bench prints the
// growth). The generators are mirrored in klayout_common.py.

// Boxes of 10 × 20 abutting in one row, like a power rail cut in pieces.
std::vector<Box> rail_boxes(size_t n) {
  std::vector<Box> out;
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<int32_t>(i * 10);
    out.push_back({x, 0, x + 10, 20});
  }
  return out;
}

// The cells (i, j) of a side × side grid, side = round(√n), with isolated
// inner cells left out (each a hole of a union over the grid).
std::vector<std::pair<int32_t, int32_t>> kept_cells(size_t n) {
  const auto side = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(n))));
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; j < side; ++j) {
      const bool inner = i > 0 && j > 0 && i + 1 < side && j + 1 < side;
      if (!inner || (i * 7 + j * 13) % 11 != 0) out.emplace_back(i, j);
    }
  return out;
}

// Abutting 10 × 10 boxes on the kept cells.
std::vector<Box> holed_grid_boxes(size_t n) {
  std::vector<Box> out;
  for (auto [i, j] : kept_cells(n)) out.push_back({i * 10, j * 10, i * 10 + 10, j * 10 + 10});
  return out;
}

void BM_scale_rail_union(benchmark::State& state) {
  union_int(state, box_contours_int(rail_boxes(static_cast<size_t>(state.range(0)))));
}

void BM_scale_holed_grid_union(benchmark::State& state) {
  union_int(state, box_contours_int(holed_grid_boxes(static_cast<size_t>(state.range(0)))));
}

// The same grid with one more box, turning clockwise, filling a left-out
// cell: the input then winds both ways (the region is unchanged).
void BM_scale_holed_grid_mixed_union(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<ContourInt> input = box_contours_int(holed_grid_boxes(n));
  int32_t i = 1, j = 1;
  while ((i * 7 + j * 13) % 11 != 0) ++j;  // the first left-out cell, (1, 2)
  input.push_back({{i * 10, j * 10}, {i * 10, j * 10 + 10}, {i * 10 + 10, j * 10 + 10}, {i * 10 + 10, j * 10}});
  union_int(state, input);
}

// One shape (points around the cell's centre) on each kept cell at a pitch
// of 20.
std::vector<ContourInt> shape_grid(size_t n, const ContourInt& shape) {
  std::vector<ContourInt> out;
  for (auto [i, j] : kept_cells(n)) {
    ContourInt c = shape;
    for (Vertex& v : c) v.x += i * 20, v.y += j * 20;
    out.push_back(std::move(c));
  }
  return out;
}

// The holed grid less a 4 × 4 box in the middle of every thirteenth cell
// (a hole each), and less a rail across the bottom row.
void BM_scale_holed_grid_difference(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<ContourInt> subject = box_contours_int(holed_grid_boxes(n));
  std::vector<Box> cuts = {{0, 2, static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(n)))) * 10, 6}};
  for (auto [i, j] : kept_cells(n))
    if ((i * 3 + j * 5) % 13 == 0) cuts.push_back({i * 10 + 3, j * 10 + 3, i * 10 + 7, j * 10 + 7});
  const std::vector<ContourInt> clip = box_contours_int(cuts);
  std::vector<Polygon> result;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ContourInt> s = subject, c = clip;
    result.clear();
    state.ResumeTiming();
    measured([&] { result = run_int(std::move(s), std::move(c), BooleanRule::Difference); });
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (subject.size() + clip.size())));
  report_result(state, result);
}

// Octagons 24 wide: each overlaps its four neighbours, and a small diamond
// stays open between every four.
std::vector<ContourInt> octagon_grid(size_t n) {
  return shape_grid(n, {{-5, -12}, {5, -12}, {12, -5}, {12, 5}, {5, 12}, {-5, 12}, {-12, 5}, {-12, -5}});
}

void BM_scale_octagon_grid_union(benchmark::State& state) {
  union_int(state, octagon_grid(static_cast<size_t>(state.range(0))));
}

// Hexagons 24 wide and 20 high: their slanted edges cross off the grid, so
// the union is one run of the overlay library.
std::vector<ContourInt> hexagon_grid(size_t n) {
  return shape_grid(n, {{-6, -10}, {6, -10}, {12, 0}, {6, 10}, {-6, 10}, {-12, 0}});
}

void BM_scale_hexagon_grid_union(benchmark::State& state) {
  union_int(state, hexagon_grid(static_cast<size_t>(state.range(0))));
}

// Five-point stars, each crossing itself, their points moved by up to 2 at
// random, on the kept cells at a pitch of 20: neighbours overlap, crossings
// fall off the grid, and the library's rounded loops cross, so the union is
// made again from the contours snap-rounded.
std::vector<ContourInt> crossing_stars(size_t n) {
  static constexpr int32_t kStar[5][2] = {{0, 14}, {-8, -11}, {13, 4}, {-13, 4}, {8, -11}};
  Lcg rng(kSeed);
  std::vector<ContourInt> out;
  for (auto [i, j] : kept_cells(n)) {
    ContourInt c;
    for (const auto& p : kStar) {
      const auto dx = static_cast<int32_t>(rng.below(5)) - 2;
      const auto dy = static_cast<int32_t>(rng.below(5)) - 2;
      c.push_back({i * 20 + p[0] + dx, j * 20 + p[1] + dy});
    }
    out.push_back(std::move(c));
  }
  return out;
}

void BM_scale_crossing_stars_union(benchmark::State& state) {
  union_int(state, crossing_stars(static_cast<size_t>(state.range(0))));
}

// A comb of n vertices (teeth of random height), offset by 3.
void BM_scale_comb_offset(benchmark::State& state) {
  const auto teeth = static_cast<int32_t>((state.range(0) - 4) / 4);
  offset_f64_run(state, PolygonF64::from_vertex_list(comb(teeth)), 3.0);
}

// A five-point star traced over and over in one vertex list of n vertices
// (it overlaps itself everywhere), offset by 3.
std::vector<Vertex> repeated_star(size_t n) {
  std::vector<Vertex> out;
  for (size_t k = 0; k < n; ++k) {
    const double a = 3.141592653589793 * static_cast<double>(k % 10) / 5.0;
    const double r = k % 2 == 0 ? 1000.0 : 400.0;
    out.push_back(
        {static_cast<int32_t>(std::lround(r * std::cos(a))), static_cast<int32_t>(std::lround(r * std::sin(a)))});
  }
  return out;
}

void BM_scale_star_offset(benchmark::State& state) {
  offset_f64_run(state, PolygonF64::from_vertex_list(repeated_star(static_cast<size_t>(state.range(0)))), 3.0);
}

// The rail's boxes listed in a scrambled order, compacted as one boundary.
void BM_scale_compact_random_order(benchmark::State& state) {
  std::vector<Box> boxes = rail_boxes(static_cast<size_t>(state.range(0)));
  uint64_t seed = 88172645463325252ull;
  for (size_t i = boxes.size(); i > 1; --i) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    std::swap(boxes[i - 1], boxes[seed % i]);
  }
  Boundary input;
  for (const Box& b : boxes) input.push(Rectangle::make({b.x0, b.y0}, {b.x1, b.y1}));
  Boundary boundary;
  for (auto _ : state) {
    state.PauseTiming();
    boundary = input;
    boundary.forget_compaction();
    state.ResumeTiming();
    measured([&] { boundary.compact(); });
    benchmark::DoNotOptimize(boundary.shapes.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * boxes.size()));
  std::vector<Polygon> polygons;
  for (const Shape& s : boundary.shapes) polygons.push_back(s.to_polygon());
  report_result(state, polygons);
}

// One insertion at a time into a cell, each followed by the compaction of
// its outlines, as a script adding shapes one by one does.
void BM_scale_add_shape(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    measured([&] {
      Cell cell("c");
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = (i % 100) * 20, y = (i / 100) * 20;
        cell.add_shape_unchecked({1, 0}, Shape(Rectangle::make({x, y}, {x + 10, y + 10})));
        cell.compact_boundaries();
      }
      benchmark::DoNotOptimize(cell.layers.size());
    });
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// A circle of n integer points (rounding makes it concave): triangulated.
void BM_scale_circle_polygon(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<Vertex> ring;
  for (size_t i = 0; i < n; ++i) {
    const double t = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(n);
    ring.push_back(
        {static_cast<int32_t>(std::lround(1e6 * std::cos(t))), static_cast<int32_t>(std::lround(1e6 * std::sin(t)))});
  }
  size_t pieces = 0;
  for (auto _ : state) {
    measured([&] { pieces = Polygon::make_from(ring).polygon_type().pieces.size(); });
    benchmark::DoNotOptimize(pieces);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["pieces"] = static_cast<double>(pieces);
}

// Two regular n-gons side by side: distance and the travels along both axes.
void BM_scale_convex_distance(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  auto ngon = [&](double cx) {
    std::vector<Vertex> v;
    for (size_t i = 0; i < n; ++i) {
      const double t = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(n);
      v.push_back({static_cast<int32_t>(std::lround(cx + 1e6 * std::cos(t))),
                   static_cast<int32_t>(std::lround(1e6 * std::sin(t)))});
    }
    return Polygon::make(std::move(v));
  };
  const Polygon a = ngon(0.0), b = ngon(2.5e6);
  for (auto _ : state) {
    measured([&] {
      Proximity p = convex_distance(a, b);
      benchmark::DoNotOptimize(p);
    });
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

BENCHMARK(BM_union_int)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_union_int_array)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_union_f64)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_boundary_compact)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_offset_f64)->Arg(3)->Arg(-3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_offset_shape)->Arg(3)->Arg(-3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_rail_union)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_holed_grid_union)->Arg(3025)->Arg(32041)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_holed_grid_mixed_union)->Arg(3025)->Arg(32041)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_holed_grid_difference)->Arg(3025)->Arg(32041)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_octagon_grid_union)->Arg(3025)->Arg(32041)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_hexagon_grid_union)->Arg(3025)->Arg(32041)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_crossing_stars_union)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_comb_offset)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_star_offset)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_compact_random_order)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_add_shape)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_convex_distance)->Arg(800)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scale_circle_polygon)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vemra::bench

BENCHMARK_MAIN();
