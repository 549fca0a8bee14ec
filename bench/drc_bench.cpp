// Rule-check throughput on generated layouts of n shapes each: each check
// alone (spacing within a layer, spacing between two layers, enclosure,
// minimum width) and one whole run_drc, with the number of findings as a
// counter. Every layout is also written to --workdir=DIR (default ".") as
// drc_<layout>_<n>.gds, from which bench/klayout_drc.py runs KLayout's
// corresponding checks on the same geometry.
//
//   vemra_drc_bench --workdir=DIR [--sizes=1000,10000,100000] [benchmark flags]
//   vemra_drc_bench --workdir=DIR --long_wire=LENGTH [--slanted]
//   vemra_drc_bench --workdir=DIR --meander=RUNS
//
// The second form only checks the width of one long 40-wide wire (below) and
// prints the time, the findings and the process's peak resident memory, then
// writes the wire as drc_long_wire.gds. With --slanted the wire's foot runs
// at 45° (drc_long_wire_slanted.gds). The third does the same for a 20-wide
// meander of RUNS vertical runs (below), written as drc_meander.gds.
//
// Layouts (layer 1 is metal1, 2 metal2, 3 via1; rules: width 50 and spacing
// 50 on metal1, spacing 40 between metal1 and metal2, metal1 enclosing via1
// by 20):
//   array_legal  100 × 100 boxes at a pitch of 150 (gaps of 50: legal)
//   array_tight  the same at a pitch of 140 (every neighbour 40 apart)
//   bricks       300 × 80 bricks 60 apart in rows 45 apart, odd rows
//                staggered by half a brick
//   combs        20-vertex combs (five 60-wide teeth 75 apart), 50 apart
//                side by side and 45 apart row over row
//   mesh         a mesh of 60-wide bars around 340 × 340 holes, two boxes per
//                mesh cell, one region with holes
//   lshapes      L-polygons, a 1000-long foot and a 300-high leg, 60 wide
//                (every 10th foot 40), 100 apart
//   mesh_narrow  the mesh with every 7th column of vertical bars 40 wide:
//                one region with holes and narrow parts
//   wires        20000-long wires 50 apart, rectangles as polygons and Butt
//                paths taking turns; every 10th 40 wide, every 7th gap 45
//   cross        metal1 boxes and 20-wide metal2 bars beside them, 40 apart
//                on even rows and 35/45 on odd ones
//   vias         50 × 50 vias centred in 100 × 100 metal1 boxes, every 5th
//                shifted by 10 (enclosure 15)
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "drc/checks/enclosure.hpp"
#include "drc/checks/spacing.hpp"
#include "drc/checks/width/min_width.hpp"
#include "drc/run_drc.hpp"
#include "io/gds.hpp"
#include "project/design.hpp"
#include "technology/technology.hpp"

namespace vemra::bench {
namespace {

constexpr LayerId kMetal1{1, 0};
constexpr LayerId kMetal2{2, 0};
constexpr LayerId kVia1{3, 0};
constexpr uint32_t kWidth = 50;
constexpr uint32_t kSpacing = 50;
constexpr uint32_t kCrossSpacing = 40;
constexpr uint32_t kEnclosure = 20;

std::string g_workdir = ".";
std::vector<size_t> g_sizes = {1000, 10000, 100000};
int32_t g_long_wire = 0;
bool g_slanted = false;
int32_t g_meander = 0;

DRCRule rule(const char* name, RuleKind kind, RuleScope scope) {
  return DRCRule{name, "", kind, scope, Severity::Error};
}

const DRCRule kWidthRule = rule("m1.w", RuleKind::min_width(kWidth), RuleScope::intra(kMetal1));
const DRCRule kSpacingRule = rule("m1.s", RuleKind::min_spacing(kSpacing), RuleScope::intra(kMetal1));
const DRCRule kCrossRule = rule("m12.s", RuleKind::min_spacing(kCrossSpacing), RuleScope::inter(kMetal1, kMetal2));
const DRCRule kEnclosureRule = rule("v1.enc", RuleKind::min_enclosure(kEnclosure), RuleScope::inter(kMetal1, kVia1));

Technology technology() {
  Technology t;
  t.name = "bench";
  t.add_layer_def(kMetal1, "metal1", {});
  t.add_layer_def(kMetal2, "metal2", {});
  t.add_layer_def(kVia1, "via1", {});
  for (const DRCRule& r : {kWidthRule, kSpacingRule, kCrossRule, kEnclosureRule}) (void)t.add_rule(r);
  return t;
}

void add_box(Cell& cell, LayerId layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  cell.add_shape_unchecked(layer, Rectangle::make({x0, y0}, {x1, y1}));
}

Cell boxes(size_t n, int32_t pitch) {
  Cell c("TOP");
  const size_t columns = isqrt(n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t x = i32(i % columns) * pitch, y = i32(i / columns) * pitch;
    add_box(c, kMetal1, x, y, x + 100, y + 100);
  }
  return c;
}

Cell bricks(size_t n) {
  Cell c("TOP");
  const size_t per_row = isqrt(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t row = i / per_row;
    const int32_t x = i32(i % per_row) * 360 + (row % 2 == 1 ? 180 : 0), y = i32(row) * 125;
    add_box(c, kMetal1, x, y, x + 300, y + 80);
  }
  return c;
}

// Counter-clockwise: the spine along the bottom, then the teeth from right
// to left; the outer teeth are flush with the spine's ends.
std::vector<Vertex> comb_at(int32_t x, int32_t y) {
  std::vector<Vertex> v = {{x, y}, {x + 600, y}};
  for (int32_t k = 4; k >= 0; --k) {
    const int32_t left = x + 135 * k, right = left + 60;
    if (k < 4) v.push_back({right, y + 80});
    v.push_back({right, y + 380});
    v.push_back({left, y + 380});
    if (k > 0) v.push_back({left, y + 80});
  }
  return v;
}

Cell combs(size_t n) {
  Cell c("TOP");
  const size_t columns = isqrt(n);
  for (size_t i = 0; i < n; ++i)
    c.add_shape_unchecked(kMetal1, Polygon::make(comb_at(i32(i % columns) * 650, i32(i / columns) * 425)));
  return c;
}

// Vertical bars in every column whose number is 3 modulo `narrow_every`
// (none when 0) are 40 wide instead of 60.
Cell mesh(size_t n, size_t narrow_every = 0) {
  Cell c("TOP");
  const size_t side = isqrt(n / 2);
  for (size_t i = 0; i < side * side; ++i) {
    const int32_t x = i32(i % side) * 400, y = i32(i / side) * 400;
    const bool narrow = narrow_every != 0 && i % side % narrow_every == 3;
    add_box(c, kMetal1, x, y, x + 400, y + 60);
    add_box(c, kMetal1, x, y, x + (narrow ? 40 : 60), y + 400);
  }
  return c;
}

Cell lshapes(size_t n) {
  Cell c("TOP");
  const size_t columns = isqrt(n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t x = i32(i % columns) * 1100, y = i32(i / columns) * 400;
    const int32_t foot = i % 10 == 9 ? 40 : 60;
    c.add_shape_unchecked(
        kMetal1,
        Polygon::make(
            {{x, y}, {x + 1000, y}, {x + 1000, y + foot}, {x + 60, y + foot}, {x + 60, y + 300}, {x, y + 300}}));
  }
  return c;
}

// One 40-wide L-shaped polygon wire: a foot `length` long and a 1000-high
// leg at its end. The foot is narrower than the width rule along its whole
// length.
Cell long_wire(int32_t length) {
  Cell c("TOP");
  c.add_shape_unchecked(
      kMetal1, Polygon::make({{0, 0}, {length, 0}, {length, 1000}, {length - 40, 1000}, {length - 40, 40}, {0, 40}}));
  return c;
}

// The same wire with its foot at 45°, from the origin up to (length,
// length): 57 high across, about 40.3 wide, narrower than the width rule
// along its whole length; the leg stands on its upper end.
Cell slanted_wire(int32_t length) {
  Cell c("TOP");
  c.add_shape_unchecked(kMetal1, Polygon::make({{0, 0},
                                                {length, length},
                                                {length, length + 1000},
                                                {length - 40, length + 1000},
                                                {length - 40, length + 17},
                                                {0, 57}}));
  return c;
}

// A 20-wide meander: `runs` vertical runs 220 high and 60 apart, joined
// alternately at the top and the bottom by 20-wide bars. One narrow region
// whose inner turns are necks, on two lines that cross every run.
Cell meander(int32_t runs) {
  Cell c("TOP");
  for (int32_t k = 0; k < runs; ++k) {
    const int32_t x = k * 60;
    add_box(c, kMetal1, x, 0, x + 20, 220);
    if (k + 1 == runs) continue;
    const int32_t y = k % 2 == 0 ? 200 : 0;
    add_box(c, kMetal1, x, y, x + 80, y + 20);
  }
  return c;
}

Cell wires(size_t n) {
  Cell c("TOP");
  constexpr size_t kPerColumn = 1000;
  int32_t y = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i % kPerColumn == 0) y = 0;
    const int32_t x = i32(i / kPerColumn) * 21000;
    const int32_t w = i % 10 == 9 ? 40 : 60;
    if (i % 2 == 0) {
      c.add_shape_unchecked(kMetal1, Polygon::make({{x, y}, {x + 20000, y}, {x + 20000, y + w}, {x, y + w}}));
    } else {
      c.add_shape_unchecked(kMetal1, Path::make({{x, y + w / 2}, {x + 20000, y + w / 2}}, w, EndStyle::Butt));
    }
    y += w + (i % 7 == 6 ? 45 : 50);
  }
  return c;
}

Cell cross(size_t n) {
  Cell c("TOP");
  const size_t pairs = n / 2, columns = isqrt(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    const size_t row = i / columns;
    const int32_t x = i32(i % columns) * 200, y = i32(row) * 200;
    add_box(c, kMetal1, x, y, x + 100, y + 100);
    const int32_t bar = x + (row % 2 == 0 ? 140 : 135);
    add_box(c, kMetal2, bar, y, bar + 20, y + 100);
  }
  return c;
}

Cell vias(size_t n) {
  Cell c("TOP");
  const size_t pairs = n / 2, columns = isqrt(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    const int32_t x = i32(i % columns) * 200, y = i32(i / columns) * 200;
    add_box(c, kMetal1, x, y, x + 100, y + 100);
    const int32_t vx = x + (i % 5 == 4 ? 35 : 25);
    add_box(c, kVia1, vx, y + 25, vx + 50, y + 75);
  }
  return c;
}

struct Layout {
  std::string name;
  std::function<Cell(size_t)> build;
  std::vector<std::string> checks;
};

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> all = {
      {"array_legal", [](size_t n) { return boxes(n, 150); }, {"spacing", "width"}},
      {"array_tight", [](size_t n) { return boxes(n, 140); }, {"spacing", "width"}},
      {"bricks", bricks, {"spacing", "width"}},
      {"combs", combs, {"spacing", "width"}},
      {"mesh", [](size_t n) { return mesh(n); }, {"spacing", "width"}},
      {"lshapes", lshapes, {"spacing", "width"}},
      {"mesh_narrow", [](size_t n) { return mesh(n, 7); }, {"width"}},
      {"wires", wires, {"spacing", "width"}},
      {"cross", cross, {"cross"}},
      {"vias", vias, {"enclosure"}},
  };
  return all;
}

std::vector<Violation> run_check(const std::string& check, const Cell& cell, const Technology& tech) {
  if (check == "spacing") return check_min_spacing(cell, tech, kMetal1, kSpacingRule, kSpacing);
  if (check == "width") return check_min_width(cell, kMetal1, kWidthRule, kWidth);
  if (check == "cross") return check_min_spacing_cross(cell, tech, kMetal1, kMetal2, kCrossRule, kCrossSpacing);
  if (check == "enclosure") return check_min_enclosure(cell, tech, kMetal1, kVia1, kEnclosureRule, kEnclosure);
  return run_drc(cell, tech).violations;
}

void BM_drc(benchmark::State& state, const Cell* cell, const Technology* tech, std::string check) {
  size_t findings = 0;
  for (auto _ : state) {
    std::vector<Violation> found = run_check(check, *cell, *tech);
    findings = found.size();
    // Freed outside the timing, as KLayout's results are.
    state.PauseTiming();
    found = {};
    state.ResumeTiming();
  }
  size_t shapes = 0;
  for (const auto& [id, layer] : cell->layers) shapes += layer.shapes.size();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shapes));
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["findings"] = static_cast<double>(findings);
}

void write_gds(const Technology& tech, const Cell& cell, const std::string& name) {
  write_cell_gds(tech, cell, g_workdir, name);
}

// The width check alone on one generated cell, timed, written as `name`.gds.
int run_single(const Technology& tech, const Cell& cell, const std::string& what, const std::string& name) {
  const double before = peak_rss_mb();
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Violation> found = check_min_width(cell, kMetal1, kWidthRule, kWidth);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fmt::print("{}: width check {:.3f} s, {} finding(s), peak resident memory {:.1f} MB ({:.1f} MB before the check)\n",
             what, seconds, found.size(), peak_rss_mb(), before);
  write_gds(tech, cell, name);
  return 0;
}

}  // namespace
}  // namespace vemra::bench

int main(int argc, char** argv) {
  using namespace vemra;
  using namespace vemra::bench;
  benchmark::Initialize(&argc, argv);
  take_own_flags(argc, argv,
                 {{"--workdir=", [](const char* v) { g_workdir = v; }},
                  {"--sizes=", [](const char* v) { g_sizes = sizes_of(v); }},
                  {"--long_wire=", [](const char* v) { g_long_wire = static_cast<int32_t>(std::atol(v)); }},
                  {"--slanted", [](const char*) { g_slanted = true; }},
                  {"--meander=", [](const char* v) { g_meander = static_cast<int32_t>(std::atol(v)); }}});
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const Technology tech = technology();
  if (g_long_wire > 0)
    return run_single(tech, g_slanted ? slanted_wire(g_long_wire) : long_wire(g_long_wire),
                      fmt::format("{}long wire {} DBU", g_slanted ? "45° " : "", g_long_wire),
                      g_slanted ? "drc_long_wire_slanted" : "drc_long_wire");
  if (g_meander > 0)
    return run_single(tech, meander(g_meander), fmt::format("meander of {} runs", g_meander), "drc_meander");
  std::vector<std::unique_ptr<Cell>> cells;
  for (const Layout& layout : layouts()) {
    for (size_t n : g_sizes) {
      cells.push_back(std::make_unique<Cell>(layout.build(n)));
      const Cell* cell = cells.back().get();
      const std::string name = fmt::format("{}/{}", layout.name, n);
      write_gds(tech, *cell, fmt::format("drc_{}_{}", layout.name, n));
      std::vector<std::string> checks = layout.checks;
      checks.push_back("run_drc");
      for (const std::string& check : checks) {
        auto* b = benchmark::RegisterBenchmark(("BM_drc_" + check + "/" + name).c_str(), BM_drc, cell, &tech, check);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        // A big layout is a few iterations: report the median, as KLayout's side does.
        if (n >= 100000) b->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
