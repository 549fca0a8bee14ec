// GDSII stream throughput: writing and reading flat libraries of 100 × 100
// rectangles and a hierarchical one with 10k instances. Files go to
// --workdir=DIR (default "."): vemra_flat_N.gds for each N of --write_flat
// (default 100000,1000000) and vemra_hier.gds. The read benchmarks read the
// flat files of each N of --read_flat (default 100000,1000000) and the hierarchical
// one, both as written by us and as written by bench/klayout_gds.py
// (klayout_flat_N.gds, klayout_hier.gds) when present, so that both tools
// are timed on the same bytes.
//
//   vemra_gds_bench --workdir=DIR [--write_flat=N,...] [--read_flat=N,...] [benchmark flags]
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "io/gds.hpp"
#include "project/design.hpp"
#include "technology/technology.hpp"

namespace vemra::bench {
namespace {

std::string g_workdir = ".";
std::vector<size_t> g_write_flat = {100000, 1000000};
std::vector<size_t> g_read_flat = {100000, 1000000};

std::string file_in_workdir(const std::string& name) {
  return (std::filesystem::path(g_workdir) / name).string();
}

size_t element_count(const Library& lib) {
  size_t n = 0;
  for (const auto& [id, cell] : lib.cells) {
    n += cell.instances.size();
    for (const auto& [lid, layer] : cell.layers) n += layer.shapes.size();
  }
  return n;
}

void BM_gds_write(benchmark::State& state, const Design* design, const std::string& name) {
  const std::string path = file_in_workdir(name);
  const size_t elements = element_count(design->library);
  for (auto _ : state) {
    Status<IoError> status = Unit{};
    measured([&] { status = GdsWriter::write_file(*design, path); });
    if (!status) {
      state.SkipWithError(status.error().message.c_str());
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * elements));
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void BM_gds_read(benchmark::State& state, const std::string& name) {
  const std::string path = file_in_workdir(name);
  if (!std::filesystem::exists(path)) {
    state.SkipWithError(("no file " + path).c_str());
    return;
  }
  // The previous library is freed outside the timed region, as on the KLayout side.
  std::optional<Result<std::pair<Library, uint32_t>, IoError>> held;
  for (auto _ : state) {
    state.PauseTiming();
    held.reset();
    state.ResumeTiming();
    held.emplace(GdsReader::read_file(path));
    if (!*held) {
      state.SkipWithError(held->error().message.c_str());
      return;
    }
  }
  const Library& lib = held->value().first;
  const size_t elements = element_count(lib);
  const size_t cells = lib.cells.size();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * elements));
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["cells"] = static_cast<double>(cells);
}

}  // namespace
}  // namespace vemra::bench

int main(int argc, char** argv) {
  using namespace vemra;
  using namespace vemra::bench;
  benchmark::Initialize(&argc, argv);
  take_own_flags(argc, argv,
                 {{"--workdir=", [](const char* v) { g_workdir = v; }},
                  {"--write_flat=", [](const char* v) { g_write_flat = sizes_of(v); }},
                  {"--read_flat=", [](const char* v) { g_read_flat = sizes_of(v); }}});
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // dbu_per_um 1000: the same 1 nm database unit that KLayout writes.
  std::vector<std::unique_ptr<Design>> designs;
  auto unit = [](benchmark::internal::Benchmark* b) { return b->Unit(benchmark::kMillisecond)->UseRealTime(); };
  auto write = [&](const std::string& kind, Library lib) {
    designs.push_back(std::make_unique<Design>(Technology{}, std::move(lib)));
    // Several rounds even for the large file: the first write of a file also
    // pays for growing the page cache.
    unit(benchmark::RegisterBenchmark(("BM_gds_write/" + kind).c_str(), BM_gds_write, designs.back().get(),
                                      "vemra_" + kind + ".gds"))
        ->MinTime(2.0);
  };
  auto read = [&](const std::string& kind) {
    for (const char* tool : {"vemra_", "klayout_"}) {
      const std::string name = tool + kind;
      // One read of a big file is a few iterations: the median of repeated
      // runs, as on the KLayout side, rather than a mean that one slow run
      // on a busy machine can pull up.
      unit(benchmark::RegisterBenchmark(("BM_gds_read/" + name).c_str(), BM_gds_read, name + ".gds"))
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  };
  for (size_t n : g_write_flat) write(fmt::format("flat_{}", n), flat_library(n));
  write("hier", hierarchical_library());
  for (size_t n : g_read_flat) read(fmt::format("flat_{}", n));
  read("hier");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
