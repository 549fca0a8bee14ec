// Legaliser throughput: inward and outward legalisation of a 64-gon as it
// grows against the step (each size is two halvings of the step), a concave
// 4096-vertex star, the repair of a thin spike against a minimum width, the
// union of quadtree blocks (also done by KLayout's merge on the same blocks),
// and a whole cell layer of rectangles. Every run checks the area of its
// result against the value recorded here, so a faster version cannot pass
// with different results.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "geo/polygon_f64.hpp"
#include "legalize/cell_layer.hpp"
#include "legalize/legalize_polygon.hpp"
#include "legalize/violation_loop.hpp"
#include "library/cell.hpp"

namespace vemra::bench {
namespace {

constexpr uint32_t kStep = 8;
constexpr double kPi = 3.141592653589793;

double area_of(const std::vector<PolygonF64>& polygons) {
  double a = 0.0;
  for (const PolygonF64& p : polygons) a += signed_area(p.vertices());
  return a;
}

// Stops the run when the result's area is not the recorded one.
void check_area(benchmark::State& state, double got, double want) {
  state.counters["area"] = got;
  if (std::fabs(got - want) > 1e-6 * std::fmax(1.0, std::fabs(want))) {
    state.SkipWithError(("area " + std::to_string(got) + " differs from the recorded " + std::to_string(want)).c_str());
  }
}

LegalizeConfig config(bool outward) {
  LegalizeConfig c = LegalizeConfig::make(kStep, 1).value();
  c.outward = outward;
  return c;
}

// A regular n-gon of radius r centred off the grid.
PolygonF64 ngon(int n, double r) {
  std::vector<Vector2> v;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * kPi * k / n;
    v.push_back({r * 1.25 + 3.3 + r * std::cos(t), r * 1.25 + 5.7 + r * std::sin(t)});
  }
  return PolygonF64::make(std::move(v));
}

// 2048 points alternating between radius r and 0.75 r.
PolygonF64 star(double r) {
  std::vector<Vector2> v;
  const int n = 4096;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * kPi * k / n;
    const double rr = k % 2 ? 0.75 * r : r;
    v.push_back({r * 1.1 + rr * std::cos(t), r * 1.1 + rr * std::sin(t)});
  }
  return PolygonF64::make(std::move(v));
}

void run_legalize(benchmark::State& state, const PolygonF64& ideal, const LegalizeConfig& c, double want) {
  std::optional<std::vector<PolygonF64>> r;
  for (auto _ : state) {
    r = legalize_polygon(ideal, c);
    benchmark::DoNotOptimize(r);
  }
  check_area(state, r ? area_of(*r) : 0.0, want);
  state.counters["polygons"] = r ? static_cast<double>(r->size()) : 0.0;
}

// Recorded result areas (DBU²), by R/step and direction.
double ngon_area(int ratio, bool outward) {
  switch (ratio) {
    case 16:
      return outward ? 53888.0 : 48128.0;
    case 64:
      return outward ? 833280.0 : 810112.0;
    case 256:
      return outward ? 13201088.0 : 13108416.0;
    default:
      return outward ? 210676288.0 : 210305472.0;
  }
}

void BM_legalize_ngon(benchmark::State& state) {
  const int ratio = static_cast<int>(state.range(0));
  const bool outward = state.range(1) != 0;
  run_legalize(state, ngon(64, ratio * double(kStep)), config(outward), ngon_area(ratio, outward));
}
BENCHMARK(BM_legalize_ngon)
    ->ArgsProduct({{16, 64, 256, 1024}, {0, 1}})
    ->ArgNames({"r_over_step", "outward"})
    ->Unit(benchmark::kMillisecond);

void BM_legalize_star(benchmark::State& state) {
  const bool outward = state.range(0) != 0;
  run_legalize(state, star(256.0 * kStep), config(outward), outward ? 13201952.0 : 7391712.0);
}
BENCHMARK(BM_legalize_star)->Arg(0)->Arg(1)->ArgName("outward")->Unit(benchmark::kMillisecond);

void BM_legalize_spike_min_width(benchmark::State& state) {
  LegalizeConfig c = LegalizeConfig::with_min_explode_size(config(false), 8).value();
  c.min_width = 100;
  const PolygonF64 ideal =
      PolygonF64::make({{0, 0}, {400, 0}, {400, 180}, {1000, 180}, {1000, 220}, {400, 220}, {400, 400}, {0, 400}});
  run_legalize(state, ideal, c, 160256.0);
}
BENCHMARK(BM_legalize_spike_min_width)->Unit(benchmark::kMillisecond);

// Blocks as the quadtree leaves them: squares of the step filling a disc of
// about the given count, and half-square triangles on its rim.
std::vector<PolygonF64> disc_blocks(size_t n) {
  std::vector<PolygonF64> out;
  const int side = static_cast<int>(std::ceil(std::sqrt(double(n) * 4.0 / kPi)));
  const double s = kStep, r = side / 2.0;
  auto inside = [&](double i, double j) { return (i - r) * (i - r) + (j - r) * (j - r) <= r * r; };
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      const double x = i * s, y = j * s;
      const int corners = int{inside(i, j)} + int{inside(i + 1, j)} + int{inside(i, j + 1)} + int{inside(i + 1, j + 1)};
      if (corners == 4) {
        out.push_back(PolygonF64::make({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}));
      } else if (corners == 3) {
        // The half towards the centre.
        const bool left = i + 0.5 > r, below = j + 0.5 > r;
        if (left == below) {
          out.push_back(left ? PolygonF64::make({{x, y}, {x + s, y}, {x, y + s}})
                             : PolygonF64::make({{x + s, y}, {x + s, y + s}, {x, y + s}}));
        } else {
          out.push_back(left ? PolygonF64::make({{x + s, y + s}, {x, y + s}, {x, y}})
                             : PolygonF64::make({{x, y}, {x + s, y}, {x + s, y + s}}));
        }
      }
    }
  }
  return out;
}

void BM_merge_blocks(benchmark::State& state) {
  const std::vector<PolygonF64> blocks = disc_blocks(static_cast<size_t>(state.range(0)));
  std::vector<PolygonF64> merged;
  for (auto _ : state) {
    merged = merge_blocks(blocks);
    benchmark::DoNotOptimize(merged.data());
  }
  double want = 0.0;
  for (const PolygonF64& b : blocks) want += signed_area(b.vertices());
  check_area(state, area_of(merged), want);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blocks.size()));
}
BENCHMARK(BM_merge_blocks)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("blocks")->Unit(benchmark::kMillisecond);

void BM_legalize_cell_layer(benchmark::State& state) {
  const LayerId layer{1, 0};
  Cell cell("rects");
  Lcg rng(kSeed);
  double want = 0.0;
  for (int64_t k = 0; k < state.range(0); ++k) {
    const int32_t x = int32_t(rng.below(4000)) * int32_t(kStep), y = int32_t(rng.below(4000)) * int32_t(kStep);
    const int32_t w = int32_t(1 + rng.below(8)) * int32_t(kStep), h = int32_t(1 + rng.below(8)) * int32_t(kStep);
    cell.add_shape_unchecked(layer, Shape(Rectangle::make({x, y}, {x + w, y + h})));
    want += double(w) * h;
  }
  Cell result("");
  for (auto _ : state) {
    result = legalize_cell_layer(cell, layer, Technology(), config(false)).value();
    benchmark::DoNotOptimize(result.version);
  }
  double got = 0.0;
  for (const Shape& s : result.get_layer(layer)->shapes) {
    const auto& v = s.polygon().vertices();
    for (size_t i = 0; i < v.size(); ++i) {
      const Vertex& p = v[i];
      const Vertex& q = v[(i + 1) % v.size()];
      got += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
    }
  }
  check_area(state, got, want);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_legalize_cell_layer)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vemra::bench

BENCHMARK_MAIN();
