// Checked insertion and placement queries against interaction regions:
// insertion of n shapes into one cell under an intra-layer spacing rule (an
// array whose pitch leaves more than twice the spacing between neighbours,
// then a sparse random set, most of which the halos refuse), insertion
// under an enclosure rule (a via in each metal square), and legality and
// travel queries against the regions of 10k and 100k stored shapes. Each
// insertion run reports the accepted count, checked against a plain
// box-by-box count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_data.hpp"
#include "insertion/interaction.hpp"
#include "insertion/placement.hpp"
#include "library/library.hpp"

namespace vemra::bench {
namespace {

const LayerId kMetal{1, 0};
const LayerId kVia{2, 0};

Shape rect_of(const Box& b) {
  return Shape(Rectangle::make({b.x0, b.y0}, {b.x1, b.y1}));
}

void add_rule(Technology& tech, RuleKind kind, RuleScope scope) {
  DRCRule r;
  r.name = fmt::format("r{}", tech.rules().size());
  r.kind = kind;
  r.scope = scope;
  (void)tech.add_rule(std::move(r));
}

// Accepted under the rule, box by box: a box is refused when it shares area
// with an accepted box grown by the spacing. Grid buckets of one pitch.
size_t reference_accepted(const std::vector<Box>& boxes, int32_t spacing) {
  constexpr int64_t kCell = 1024;
  std::vector<Box> accepted;
  std::unordered_map<int64_t, std::vector<size_t>> grid;
  auto key = [](int64_t gx, int64_t gy) { return gx * 1000003 + gy; };
  for (const Box& b : boxes) {
    const Box q{b.x0 - spacing, b.y0 - spacing, b.x1 + spacing, b.y1 + spacing};
    bool ok = true;
    for (int64_t gx = q.x0 / kCell - 1; gx <= q.x1 / kCell + 1 && ok; ++gx) {
      for (int64_t gy = q.y0 / kCell - 1; gy <= q.y1 / kCell + 1 && ok; ++gy) {
        auto it = grid.find(key(gx, gy));
        if (it == grid.end()) continue;
        for (size_t k : it->second) {
          const Box& a = accepted[k];
          if (q.x0 < a.x1 && a.x0 < q.x1 && q.y0 < a.y1 && a.y0 < q.y1) {
            ok = false;
            break;
          }
        }
      }
    }
    if (!ok) continue;
    grid[key(b.x0 / kCell, b.y0 / kCell)].push_back(accepted.size());
    accepted.push_back(b);
  }
  return accepted.size();
}

void BM_insert_spacing(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<Box> boxes = placement_boxes(n);
  const size_t expected = reference_accepted(boxes, kPlacementSpacing);
  Technology tech;
  add_rule(tech, RuleKind::min_spacing(kPlacementSpacing), RuleScope::intra(kMetal));
  size_t accepted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Library lib = Library::with_technology("bench", tech);
    const CellId top = lib.create_cell("TOP");
    // Each refusal prints its report: sent to /dev/null while timing.
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    state.ResumeTiming();
    accepted = 0;
    for (const Box& b : boxes) accepted += lib.add_shape_to_cell(top, kMetal, rect_of(b));
    state.PauseTiming();
    if (saved >= 0) dup2(saved, 2);
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
    state.ResumeTiming();
  }
  state.counters["accepted"] = static_cast<double>(accepted);
  state.counters["us_per_shape"] = benchmark::Counter(
      static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (accepted != expected) state.SkipWithError("accepted count differs from the box-by-box count");
}

void BM_insert_enclosure(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<Box> metal = spaced_array(n);
  Technology tech;
  add_rule(tech, RuleKind::min_spacing(kPlacementSpacing), RuleScope::intra(kMetal));
  add_rule(tech, RuleKind::min_enclosure(10), RuleScope::inter(kMetal, kVia));
  size_t accepted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Library lib = Library::with_technology("bench", tech);
    const CellId top = lib.create_cell("TOP");
    state.ResumeTiming();
    accepted = 0;
    for (const Box& b : metal) {
      accepted += lib.add_shape_to_cell(top, kMetal, rect_of(b));
      // A via in the middle, enclosed by 40 on every side.
      accepted += lib.add_shape_to_cell(top, kVia, rect_of({b.x0 + 40, b.y0 + 40, b.x1 - 40, b.y1 - 40}));
    }
  }
  state.counters["accepted"] = static_cast<double>(accepted);
  state.counters["us_per_shape"] = benchmark::Counter(
      static_cast<double>(2 * n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (accepted != 2 * n) state.SkipWithError("an enclosed via or a spaced metal square was refused");
}

// A cell with n metal squares on the spaced array, rebuilt under a spacing
// rule between metal and via: the via layer's forbidden region holds n halos.
Cell query_cell(size_t n) {
  Technology tech;
  add_rule(tech, RuleKind::min_spacing(kPlacementSpacing), RuleScope::inter(kMetal, kVia));
  Cell cell("TOP");
  for (const Box& b : spaced_array(n)) cell.add_shape_unchecked(kMetal, rect_of(b));
  cell.add_shape_unchecked(kVia, rect_of({-1000, -1000, -990, -990}));
  cell.compact_boundaries();
  rebuild_interaction_cache(cell, tech);
  return cell;
}

void BM_is_legal_placement(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const Cell cell = query_cell(n);
  const std::vector<Box> queries = query_boxes(n);
  size_t legal = 0, k = 0;
  for (auto _ : state) {
    const Box& q = queries[k++ % queries.size()];
    legal += is_legal_placement(rect_of(q), Translate{}, cell, kVia);
  }
  state.counters["legal_of_1000"] = static_cast<double>(legal) * 1000.0 / static_cast<double>(k);
}

void BM_max_legal_translation(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const Cell cell = query_cell(n);
  const std::vector<Box> queries = query_boxes(n);
  size_t k = 0;
  for (auto _ : state) {
    const Box& q = queries[k++ % queries.size()];
    benchmark::DoNotOptimize(max_legal_translation(rect_of(q), Translate{}, cell, kVia));
  }
}

// Instance insertion across cells, each cell holding one square under a
// spacing rule, so that every instance carries a keep-out that meets its
// neighbours' and must be united with them. Chains of n cells are built
// two ways: each new cell placed into the one made before it (the new
// keep-out travels up through every cell above: n²/2 merges in all), and
// each cell placed into a new parent (the cycle test walks the chain below).
// A wide cell takes n instances of four masters, one call each. Each run
// reports the top cell's keep-out members.
enum class Build { Down, Up, Wide };

void BM_add_instance(benchmark::State& state, Build build) {
  const auto n = static_cast<size_t>(state.range(0));
  Technology tech;
  add_rule(tech, RuleKind::min_spacing(5), RuleScope::intra(kMetal));
  size_t members = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Library lib = Library::with_technology("bench", tech);
    std::vector<CellId> cells;
    for (size_t k = 0; k < (build == Build::Wide ? 4 : n); ++k) {
      cells.push_back(lib.create_cell(fmt::format("C{}", k)));
      lib.add_shape_to_cell(cells.back(), kMetal, rect_of({0, 0, 10 + static_cast<int32_t>(k % 4), 10}));
    }
    const CellId top = build == Build::Wide   ? lib.create_cell("TOP")
                       : build == Build::Down ? cells.front()
                                              : cells.back();
    state.ResumeTiming();
    if (build == Build::Wide) {
      for (size_t k = 0; k < n; ++k) {
        const CellId master = cells[k % 4];
        const Translate at{static_cast<int32_t>(k % 1000) * 30, static_cast<int32_t>(k / 1000) * 30, Orientation::R0};
        lib.add_instance_to_cell(top, master, Instance{"I", master, at});
      }
    } else {
      for (size_t k = 1; k < n; ++k) {
        const CellId parent = build == Build::Down ? cells[k - 1] : cells[k];
        const CellId child = build == Build::Down ? cells[k] : cells[k - 1];
        lib.add_instance_to_cell(parent, child, Instance{"I", child, {20, 0, Orientation::R0}});
      }
    }
    members = lib.get_cell(top)->cell_boundary.shapes.size();
  }
  state.counters["top_members"] = static_cast<double>(members);
}

}  // namespace

BENCHMARK_CAPTURE(BM_add_instance, chain_down, Build::Down)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_add_instance, chain_up, Build::Up)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_add_instance, wide, Build::Wide)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_insert_spacing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_insert_enclosure)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_is_legal_placement)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_max_legal_translation)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace vemra::bench

BENCHMARK_MAIN();
