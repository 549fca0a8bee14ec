// Checked insertion: a cell built one shape at a time with every insertion
// checked against width, spacing and enclosure rules, by the neighbourhood
// checker (1k, 10k and 100k insertions) and (at 1k) by the plain definition
// that checks the whole cell before and after. Each run reports the number of
// warnings (new violations) it found.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench_data.hpp"
#include "geo/shape.hpp"
#include "insertion/insertion_check.hpp"
#include "library/cell.hpp"
#include "technology/technology.hpp"

namespace vemra::bench {
namespace {

DRCRule rule(const char* name, RuleKind kind, RuleScope scope) {
  return DRCRule{name, "", kind, scope, Severity::Error};
}

// The rules klayout_insertion.py checks too.
Technology insertion_tech() {
  const LayerId m1{1, 0}, m2{2, 0}, via{3, 0};
  Technology t;
  for (DRCRule r : {rule("m1.width", RuleKind::min_width(100), RuleScope::intra(m1)),
                    rule("m2.width", RuleKind::min_width(80), RuleScope::intra(m2)),
                    rule("m1.space", RuleKind::min_spacing(120), RuleScope::intra(m1)),
                    rule("m1.m2.space", RuleKind::min_spacing(60), RuleScope::inter(m1, m2)),
                    rule("m1.via.enc", RuleKind::min_enclosure(20), RuleScope::inter(m1, via))}) {
    if (!t.add_rule(r)) std::abort();  // the names are distinct
  }
  return t;
}

std::vector<std::pair<LayerId, Shape>> insertions(size_t n) {
  std::vector<std::pair<LayerId, Shape>> out;
  for (const InsertionBox& i : random_insertions(n)) {
    out.emplace_back(LayerId{i.layer, 0}, Rectangle::make({i.box.x0, i.box.y0}, {i.box.x1, i.box.y1}));
  }
  return out;
}

template <class Insert>
void run_insertions(benchmark::State& state, Insert insert) {
  const Technology tech = insertion_tech();
  const auto input = insertions(static_cast<size_t>(state.range(0)));
  size_t warnings = 0;
  for (auto _ : state) {
    Cell cell("TOP");
    warnings = insert(cell, tech, input);
    benchmark::DoNotOptimize(cell.version);
  }
  state.counters["warnings"] = static_cast<double>(warnings);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_checked_insertion(benchmark::State& state) {
  run_insertions(state, [](Cell& cell, const Technology& tech, const auto& input) {
    InsertionChecker checker;
    size_t warnings = 0;
    for (const auto& [layer, shape] : input) warnings += checker.insert(cell, tech, layer, shape).size();
    return warnings;
  });
}

void BM_checked_insertion_whole(benchmark::State& state) {
  run_insertions(state, [](Cell& cell, const Technology& tech, const auto& input) {
    size_t warnings = 0;
    for (const auto& [layer, shape] : input) warnings += insert_checked(cell, tech, layer, shape).size();
    return warnings;
  });
}

// Medians of repetitions, timed by CPU: growth per decade is what these runs
// are read for, and a single run on a shared machine swings too much.
BENCHMARK(BM_checked_insertion)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_checked_insertion_whole)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vemra::bench

BENCHMARK_MAIN();
