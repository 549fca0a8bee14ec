// Geometry kernel throughput: union of random 100 × 100 boxes (integer and
// float sets, and boundary compaction), union of an overlapping array of
// such boxes (one connected region), and offsets of a 10k-vertex comb.
// Each run also reports the result's area (DBU²) and its outer contour
// count, which scripts/bench compares with KLayout's result on the same input.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "bench_data.hpp"
#include "geo/boolean.hpp"
#include "geo/boundary.hpp"
#include "geo/offset.hpp"
#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/shape.hpp"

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

void union_int(benchmark::State& state, const std::vector<Box>& boxes) {
  const size_t n = boxes.size();
  const std::vector<ContourInt> input = box_contours_int(boxes);
  std::vector<Polygon> result;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ContourInt> subject = input;
    result.clear();
    state.ResumeTiming();
    result = run_int(std::move(subject), {}, BooleanRule::SubjectUnion);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  report_result(state, result);
}

void BM_union_int(benchmark::State& state) { union_int(state, random_boxes(static_cast<size_t>(state.range(0)))); }

void BM_union_int_array(benchmark::State& state) {
  union_int(state, array_boxes(static_cast<size_t>(state.range(0))));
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

void BM_offset_f64(benchmark::State& state) {
  const auto delta = static_cast<double>(state.range(0));
  const PolygonF64 polygon = PolygonF64::from_vertex_list(comb(kCombTeeth));
  std::vector<PolygonF64> result;
  for (auto _ : state) {
    result = offset_f64(polygon, delta);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * polygon.vertices().size()));
  report_result(state, result);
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

BENCHMARK(BM_union_int)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_union_int_array)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_union_f64)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_boundary_compact)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_offset_f64)->Arg(3)->Arg(-3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_offset_shape)->Arg(3)->Arg(-3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vemra::bench

BENCHMARK_MAIN();
