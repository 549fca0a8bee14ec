// Minimum width on regions that are not rectilinear, at sizes a decade
// apart: the check alone (check_min_width), and for one large polygon also
// run_drc with the width rule and the width test of that polygon alone
// (check_min_width_poly, what check_min_width_morphological runs). Every
// input is also written to --workdir=DIR as width_<layout>_<n>.gds, from
// which bench/klayout_width.py runs KLayout's width_check on the same
// geometry.
//
//   vemra_width_bench --workdir=DIR [benchmark flags]
//
// Layouts (layer 1/0; the width is 50 unless said otherwise):
//   octagon_chain  one region of n octagons 100 across with 30 DBU chamfers,
//                  80 apart in a row (neighbours overlap); every 10th is 40
//                  high: 300, 3000, 30000 octagons
//   staircase      Butt paths 60, 70 or 80 wide of 8 segments, taking turns
//                  horizontally and at 45°, 150 apart: 1e4 and 1e5 paths
//   hexagons       hexagons of radius 60 turned by 15° (edges off 45°),
//                  chains of 10 overlapping ones 90 apart; every 7th chain
//                  105 apart (narrow joints, 36 across): 1e4 and 1e5
//                  hexagons
//   circles        64-gons of radius 100, chains of 10 150 apart, every 7th
//                  chain 195 apart (narrow joints): 1e4 and 1e5 circles
//   comb           one polygon [(2i, (i mod 2)·1000)] closed 100 below, width
//                  10: 16000 and 160000 vertices
//   star           one star of n vertices of radius 10000 joining every
//                  vertex to the one (n/2 − 1) further round, crossing
//                  itself everywhere: 200 and 2000 vertices
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "drc/checks/width/min_width.hpp"
#include "drc/run_drc.hpp"
#include "technology/technology.hpp"

namespace vemra::bench {
namespace {

constexpr LayerId kMetal1{1, 0};
constexpr double kPi = 3.141592653589793;

std::string g_workdir = ".";

Vertex rounded(double x, double y) {
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

// An octagon of the box (x, y) .. (x + w, y + h) with corners cut by c.
std::vector<Vertex> octagon(int32_t x, int32_t y, int32_t w, int32_t h, int32_t c) {
  return {{x + c, y},         {x + w - c, y}, {x + w, y + c}, {x + w, y + h - c},
          {x + w - c, y + h}, {x + c, y + h}, {x, y + h - c}, {x, y + c}};
}

Cell octagon_chain(size_t n) {
  Cell c("TOP");
  for (size_t i = 0; i < n; ++i) {
    const int32_t x = i32(i) * 80;
    c.add_shape_unchecked(kMetal1,
                          Polygon::make(i % 10 == 9 ? octagon(x, 30, 100, 40, 12) : octagon(x, 0, 100, 100, 30)));
  }
  return c;
}

Cell staircase(size_t n) {
  Cell c("TOP");
  const size_t columns = isqrt(n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t x0 = i32(i % columns) * 1300, y0 = i32(i / columns) * 950;
    std::vector<Vertex> points{{x0, y0}};
    for (int32_t k = 0; k < 8; ++k) {
      const Vertex last = points.back();
      points.push_back(k % 2 == 0 ? Vertex{last.x + 150, last.y} : Vertex{last.x + 150, last.y + 150});
    }
    c.add_shape_unchecked(kMetal1, Path::make(std::move(points), 60 + 10 * i32(i % 3), EndStyle::Butt));
  }
  return c;
}

// Regular n-gons of radius r in chains of 10, `pitch` apart in a chain
// (every 7th chain `narrow` apart), chains in rows.
Cell ngon_chains(size_t count, int sides, double radius, double turn, int32_t pitch, int32_t narrow) {
  Cell c("TOP");
  const size_t chains = (count + 9) / 10, per_row = std::max<size_t>(isqrt(chains), 1);
  for (size_t i = 0; i < count; ++i) {
    const size_t chain = i / 10;
    const int32_t step = chain % 7 == 6 ? narrow : pitch;
    const double cx =
        static_cast<double>(chain % per_row) * (12.0 * pitch + 4.0 * radius) + static_cast<double>(i % 10) * step;
    const double cy = static_cast<double>(chain / per_row) * 4.0 * radius;
    std::vector<Vertex> v;
    for (int k = 0; k < sides; ++k) {
      const double a = turn + 2.0 * kPi * k / sides;
      v.push_back(rounded(cx + radius * std::cos(a), cy + radius * std::sin(a)));
    }
    c.add_shape_unchecked(kMetal1, Polygon::make(std::move(v)));
  }
  return c;
}

Cell hexagons(size_t n) {
  return ngon_chains(n, 6, 60.0, kPi / 12.0, 90, 105);
}
Cell circles(size_t n) {
  return ngon_chains(n, 64, 100.0, 0.0, 150, 195);
}

std::vector<Vertex> comb_vertices(size_t n) {
  std::vector<Vertex> v;
  v.reserve(n + 2);
  for (size_t i = 0; i < n; ++i) v.push_back({2 * i32(i), i % 2 == 0 ? 0 : 1000});
  v.push_back({2 * i32(n - 1), -100});
  v.push_back({0, -100});
  return v;
}

std::vector<Vertex> star_vertices(size_t n) {
  const size_t skip = n / 2 - 1;
  std::vector<Vertex> v;
  for (size_t i = 0; i < n; ++i) {
    const double a = 2.0 * kPi * static_cast<double>((i * skip) % n) / static_cast<double>(n);
    v.push_back(rounded(10000.0 * std::cos(a), 10000.0 * std::sin(a)));
  }
  return v;
}

Cell one_polygon(std::vector<Vertex> v) {
  Cell c("TOP");
  c.add_shape_unchecked(kMetal1, Polygon::make(std::move(v)));
  return c;
}

struct Input {
  std::string name;
  uint32_t width;
  std::vector<size_t> sizes;
  std::function<Cell(size_t)> build;
  std::function<std::vector<Vertex>(size_t)> polygon;  // for the polygon alone
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = {
      {"octagon_chain", 50, {300, 3000, 30000}, octagon_chain, {}},
      {"staircase", 50, {10000, 100000}, staircase, {}},
      {"hexagons", 50, {10000, 100000}, hexagons, {}},
      {"circles", 50, {10000, 100000}, circles, {}},
      {"comb", 10, {16000, 160000}, [](size_t n) { return one_polygon(comb_vertices(n)); }, comb_vertices},
      {"star", 50, {200, 2000}, [](size_t n) { return one_polygon(star_vertices(n)); }, star_vertices},
  };
  return all;
}

DRCRule width_rule(uint32_t w) {
  return DRCRule{"m1.w", "", RuleKind::min_width(w), RuleScope::intra(kMetal1), Severity::Error};
}

Technology technology(uint32_t w) {
  Technology t;
  t.name = "bench";
  t.add_layer_def(kMetal1, "metal1", {});
  (void)t.add_rule(width_rule(w));
  return t;
}

void timed(benchmark::State& state, const std::function<size_t()>& run) {
  size_t findings = 0;
  for (auto _ : state) measured([&] { findings = run(); });
  state.counters["findings"] = static_cast<double>(findings);
}

void write_gds(const Technology& tech, const Cell& cell, const std::string& name) {
  write_cell_gds(tech, cell, g_workdir, name);
}

}  // namespace
}  // namespace vemra::bench

int main(int argc, char** argv) {
  using namespace vemra;
  using namespace vemra::bench;
  benchmark::Initialize(&argc, argv);
  take_own_flags(argc, argv, {{"--workdir=", [](const char* v) { g_workdir = v; }}});
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  struct Case {
    Technology tech;
    DRCRule rule;
    Cell cell;
    std::vector<PolygonF64> alone;
  };
  std::vector<std::unique_ptr<Case>> cases;
  for (const Input& input : inputs()) {
    for (size_t n : input.sizes) {
      auto c = std::make_unique<Case>(Case{technology(input.width), width_rule(input.width), input.build(n), {}});
      if (input.polygon) c->alone = {PolygonF64::from_vertex_list(input.polygon(n))};
      write_gds(c->tech, c->cell, fmt::format("width_{}_{}", input.name, n));
      const Case* k = c.get();
      const uint32_t w = input.width;
      auto add = [&](const std::string& what, std::function<size_t()> run) {
        auto* b = benchmark::RegisterBenchmark(fmt::format("BM_width_{}/{}/{}", what, input.name, n).c_str(),
                                               [run](benchmark::State& s) { timed(s, run); });
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
      };
      add("check", [k, w] { return check_min_width(k->cell, kMetal1, k->rule, w).size(); });
      if (input.polygon) {
        add("run_drc", [k] { return run_drc(k->cell, k->tech).violations.size(); });
        add("polygon", [k, w] { return check_min_width_poly(k->alone, w).size(); });
      }
      cases.push_back(std::move(c));
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
