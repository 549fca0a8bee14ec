// Legaliser throughput: inward and outward legalisation of a 64-gon as it
// grows against the step (each size is two halvings of the step), a concave
// 4096-vertex star, the repair of a thin spike against a minimum width, the
// union of quadtree blocks (also done by KLayout's merge on the same blocks),
// a whole cell layer of rectangles, and layers as real designs bring them:
// gdspy's photonics example (curved waveguides, --photonics=FILE as
// klayout_legalize.py flattens it), off-grid wires and rectangles narrower than two
// steps, each written to --workdir=DIR as legalize_<name>_<n>.gds for
// KLayout's merge, snap and merge of the same layer. Every run checks the
// area of its result against the value recorded here, so a faster version
// cannot pass with different results.
//
//   vemra_legalize_bench [--workdir=DIR] [--photonics=FILE] [benchmark flags]
//   vemra_legalize_bench --square=SIDE
//   vemra_legalize_bench --trapezoid=SIDE [--width=W]
//
// The other forms legalise one square, or one trapezoid with 45° sides, of
// the given side with off-grid corners (step 5, grid 5) in a process of its
// own and print its time and peak resident memory; --width sets min_width
// and compares the result with the whole-list merge's.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "geo/polygon_f64.hpp"
#include "io/gds.hpp"
#include "legalize/cell_layer.hpp"
#include "legalize/legalize_polygon.hpp"
#include "legalize/violation_loop.hpp"
#include "library/cell.hpp"
#include "project/design.hpp"
#include "technology/technology.hpp"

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
  run_legalize(state, ideal, c, 160000.0);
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

double layer_area(const Cell& cell, LayerId layer) {
  double got = 0.0;
  const Layer* l = cell.get_layer(layer);
  if (l == nullptr) return got;
  for (const Shape& s : l->shapes) {
    const auto& v = s.polygon().vertices();
    for (size_t i = 0; i < v.size(); ++i) {
      const Vertex& p = v[i];
      const Vertex& q = v[(i + 1) % v.size()];
      got += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
    }
  }
  return got;
}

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
  check_area(state, layer_area(result, layer), want);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_legalize_cell_layer)->Arg(10000)->Unit(benchmark::kMillisecond);

// Real-style layers: each legalised as a whole cell layer, its input written
// for KLayout's side.

constexpr LayerId kRealLayer{0, 0};
std::string g_workdir = ".";
std::string g_photonics;
int64_t g_square = 0;
int64_t g_trapezoid = 0;
uint32_t g_width = 0;

void write_layer(const Cell& cell, const std::string& name) {
  Library lib("BENCH");
  lib.add_cell(Cell(cell));
  const std::string path = (std::filesystem::path(g_workdir) / (name + ".gds")).string();
  if (auto status = GdsWriter::write_file(Design(Technology(), std::move(lib)), path); !status) {
    fmt::print(stderr, "cannot write {}: {}\n", path, status.error().message);
    std::exit(1);
  }
}

LegalizeConfig width_config(uint32_t step, uint32_t grid, uint32_t width) {
  LegalizeConfig c = LegalizeConfig::make(step, grid).value();
  c.min_width = width;
  return c;
}

void run_layer(benchmark::State& state, const Cell& cell, const LegalizeConfig& c, double want) {
  Cell result("");
  for (auto _ : state) {
    measured([&] { result = legalize_cell_layer(cell, kRealLayer, Technology(), c).value(); });
    benchmark::DoNotOptimize(result.version);
  }
  check_area(state, layer_area(result, kRealLayer), want);
  const Layer* in = cell.get_layer(kRealLayer);
  const size_t shapes = in ? in->shapes.size() : 0;
  state.counters["shapes"] = static_cast<double>(shapes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shapes));
}

// Wires 130 wide, horizontal, vertical or bent once, their edges 5 DBU off
// the 10-DBU grid, at random over a square that holds them loosely.
Cell offgrid_wires(size_t n) {
  Cell cell("wires");
  Lcg rng(kSeed);
  const auto side = static_cast<uint32_t>(std::sqrt(double(n)) * 400.0);
  for (size_t k = 0; k < n; ++k) {
    const int32_t x = int32_t(rng.below(side / 10)) * 10 + 5, y = int32_t(rng.below(side / 10)) * 10 + 5;
    const int32_t len = 300 + int32_t(rng.below(2700) / 10) * 10;
    const int32_t w = 130;
    switch (rng.below(3)) {
      case 0:
        cell.add_shape_unchecked(kRealLayer, Shape(Rectangle::make({x, y}, {x + len, y + w})));
        break;
      case 1:
        cell.add_shape_unchecked(kRealLayer, Shape(Rectangle::make({x, y}, {x + w, y + len})));
        break;
      default:
        cell.add_shape_unchecked(
            kRealLayer, Shape(Polygon::make(
                            {{x, y}, {x + len, y}, {x + len, y + w}, {x + w, y + w}, {x + w, y + len}, {x, y + len}})));
        break;
    }
  }
  return cell;
}

// Rectangles with sides of 60, 100 or 300 DBU on grid 1: at step 32 a
// 60-wide one keeps 32 DBU, narrower than the width 50.
Cell narrow_rectangles(size_t n) {
  Cell cell("rects");
  Lcg rng(kSeed);
  const auto side = static_cast<uint32_t>(std::sqrt(double(n)) * 500.0);
  const int32_t sizes[] = {60, 100, 300};
  for (size_t k = 0; k < n; ++k) {
    const int32_t x = int32_t(rng.below(side)), y = int32_t(rng.below(side));
    const int32_t w = sizes[rng.below(3)], h = sizes[rng.below(3)];
    cell.add_shape_unchecked(kRealLayer, Shape(Rectangle::make({x, y}, {x + w, y + h})));
  }
  return cell;
}

// Recorded result areas (DBU²).
double wires_area(size_t n) {
  return n == 1000 ? 256980750.0 : 2561009700.0;
}
double rectangles_area(size_t n) {
  return n == 1000 ? 16091136.0 : 166514688.0;
}
constexpr double kPhotonicsArea = 131570908400.0;

void BM_legalize_offgrid_wires(benchmark::State& state, const Cell* cell, size_t n) {
  run_layer(state, *cell, width_config(10, 10, 120), wires_area(n));
}

void BM_legalize_narrow_rectangles(benchmark::State& state, const Cell* cell, size_t n) {
  run_layer(state, *cell, width_config(32, 1, 50), rectangles_area(n));
}

void BM_legalize_photonics(benchmark::State& state, const Cell* cell) {
  run_layer(state, *cell, width_config(320, 5, 450), kPhotonicsArea);
}

// The layer of gdspy's photonics example as klayout_legalize.py flattens it
// (cell "photonics", arrays expanded).
std::optional<Cell> photonics_layer(const std::string& path) {
  auto read = GdsReader::read_file(path);
  if (!read) {
    fmt::print(stderr, "cannot read {}: {}\n", path, read.error().message);
    return std::nullopt;
  }
  const Cell* flat = read.value().first.get_cell_by_name("photonics");
  if (flat == nullptr || flat->get_layer(kRealLayer) == nullptr) {
    fmt::print(stderr, "{}: no cell photonics with layer 0/0\n", path);
    return std::nullopt;
  }
  Cell layer("photonics");
  for (const Shape& s : flat->get_layer(kRealLayer)->shapes) layer.add_shape_unchecked(kRealLayer, s);
  return layer;
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) * 1e-6 + double(u.ru_stime.tv_sec) +
         double(u.ru_stime.tv_usec) * 1e-6;
}

// Legalises one polygon (step 5, grid 5, min_width --width when given) in a
// process of its own and prints its time, its result's area and the peak
// resident memory; 0 when the area is the expected one. With a width the
// expected result is the whole-list merge's (legalize_polygon_by_quadtree
// without shortcuts), legalised after the measured run, its time printed
// too: the same polygons, vertex for vertex.
int run_alone(const std::string& what, int64_t side, const PolygonF64& ideal, double want) {
  LegalizeConfig c = LegalizeConfig::make(5, 5).value();
  if (g_width > 0) c.min_width = g_width;
  const double cpu_before = cpu_seconds();
  const double rss_before = peak_rss_mb();
  std::optional<std::vector<PolygonF64>> r;
  measured([&] { r = legalize_polygon(ideal, c); });
  const double cpu = cpu_seconds() - cpu_before;
  const double rss = peak_rss_mb();
  const double area = r ? area_of(*r) : 0.0;
  bool ok = true;
  std::string twin;
  if (g_width > 0) {
    const double twin_before = cpu_seconds();
    const std::optional<std::vector<PolygonF64>> whole = legalize_polygon_by_quadtree(ideal, c, false);
    want = whole ? area_of(*whole) : 0.0;
    bool same = r.has_value() == whole.has_value() && (!r || r->size() == whole->size());
    for (size_t k = 0; same && r && k < r->size(); ++k) same = (*r)[k].vertices() == (*whole)[k].vertices();
    ok = same;
    twin = fmt::format(", whole-list merge {:.3f} s CPU{}", cpu_seconds() - twin_before,
                       same ? " (same polygons)" : " (different polygons)");
  }
  ok = ok && std::fabs(area - want) <= 1e-9 * want;
  fmt::print(
      "{} side {}{}: {:.3f} s CPU, {} polygon(s), area {}{}, peak resident memory {:.1f} MB "
      "({:.1f} MB before){}\n",
      what, side, g_width > 0 ? fmt::format(" width {}", g_width) : std::string(), cpu, r ? r->size() : 0, area,
      ok ? "" : fmt::format(" (want {})", want), rss, rss_before, twin);
  return ok ? 0 : 1;
}

// One square with corners 3 DBU off the 5-DBU grid; inward its legal part
// is the square from 5 to side, whose area the run checks.
int run_square(int64_t side) {
  const double s = static_cast<double>(side);
  const PolygonF64 ideal = PolygonF64::make({{3, 3}, {s + 3, 3}, {s + 3, s + 3}, {3, s + 3}});
  return run_alone("off-grid square", side, ideal, (s - 5.0) * (s - 5.0));
}

// A trapezoid with corners 3 DBU off the 5-DBU grid, its slanted sides at
// 45° and its top a quarter of the side up: every leaf along its sides is
// cut by them. Inward, with the side a multiple of 20, its legal part lies
// between y = 5 and y = side/4, right of x = y and left of x + y = side + 5
// (the diagonals of the leaves), whose area the run checks.
int run_trapezoid(int64_t side) {
  const double s = static_cast<double>(side);
  const PolygonF64 ideal =
      PolygonF64::make({{3, 3}, {s + 3, 3}, {0.75 * s + 3, 0.25 * s + 3}, {0.25 * s + 3, 0.25 * s + 3}});
  const double top = 0.25 * s;
  return run_alone("off-grid trapezoid", side, ideal, (s + 5.0) * (top - 5.0) - (top * top - 25.0));
}

}  // namespace
}  // namespace vemra::bench

int main(int argc, char** argv) {
  using namespace vemra;
  using namespace vemra::bench;
  benchmark::Initialize(&argc, argv);
  take_own_flags(argc, argv,
                 {{"--workdir=", [](const char* v) { g_workdir = v; }},
                  {"--photonics=", [](const char* v) { g_photonics = v; }},
                  {"--square=", [](const char* v) { g_square = std::atoll(v); }},
                  {"--trapezoid=", [](const char* v) { g_trapezoid = std::atoll(v); }},
                  {"--width=", [](const char* v) { g_width = static_cast<uint32_t>(std::atoll(v)); }}});
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (g_square > 0) return run_square(g_square);
  if (g_trapezoid > 0) return run_trapezoid(g_trapezoid);

  std::vector<std::unique_ptr<Cell>> cells;
  for (size_t n : {size_t{1000}, size_t{10000}}) {
    cells.push_back(std::make_unique<Cell>(offgrid_wires(n)));
    write_layer(*cells.back(), fmt::format("legalize_wires_{}", n));
    benchmark::RegisterBenchmark(fmt::format("BM_legalize_offgrid_wires/{}", n).c_str(), BM_legalize_offgrid_wires,
                                 cells.back().get(), n)
        ->Unit(benchmark::kMillisecond);
    cells.push_back(std::make_unique<Cell>(narrow_rectangles(n)));
    write_layer(*cells.back(), fmt::format("legalize_rects_{}", n));
    benchmark::RegisterBenchmark(fmt::format("BM_legalize_narrow_rectangles/{}", n).c_str(),
                                 BM_legalize_narrow_rectangles, cells.back().get(), n)
        ->Unit(benchmark::kMillisecond);
  }
  if (!g_photonics.empty()) {
    std::optional<Cell> layer = photonics_layer(g_photonics);
    if (!layer) return 1;
    cells.push_back(std::make_unique<Cell>(std::move(*layer)));
    benchmark::RegisterBenchmark("BM_legalize_photonics", BM_legalize_photonics, cells.back().get())
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
