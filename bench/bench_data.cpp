/*
 * Builds the benchmarks' shared inputs and helpers: seeded generators of insertion boxes and of
 * flat and hierarchical libraries, a GDS writer that ends the program on failure, and argument
 * handling that pulls the benchmarks' own flags out of argv. Each generator starts a fresh Lcg
 * from kSeed, so a given n always yields the same geometry.
 */
#include "bench_data.hpp"

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "geo/shape.hpp"
#include "io/gds.hpp"
#include "library/cell.hpp"
#include "project/design.hpp"

namespace vemra::bench {

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is taken as kilobytes, as Linux reports it: 2048 gives 2.0 MB.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

[[gnu::noinline]] void measured(const std::function<void()>& operation) {
  operation();
}

void write_cell_gds(const Technology& tech, const Cell& cell, const std::string& dir, const std::string& name) {
  Library lib("BENCH");
  // The library gets a copy, so the caller's cell stays usable.
  lib.add_cell(Cell(cell));
  const std::string path = (std::filesystem::path(dir) / (name + ".gds")).string();
  if (auto status = GdsWriter::write_file(Design(tech, std::move(lib)), path); !status) {
    fmt::print(stderr, "cannot write {}: {}\n", path, status.error().message);
    std::exit(1);
  }
}

std::vector<size_t> sizes_of(const char* text) {
  std::vector<size_t> out;
  std::string item;
  // The loop also visits the terminating NUL, so the last item is flushed like the others:
  // "10,,20" gives {10, 20}.
  for (const char* c = text;; ++c) {
    if (*c == ',' || *c == '\0') {
      if (!item.empty()) out.push_back(std::strtoull(item.c_str(), nullptr, 10));
      item.clear();
      if (*c == '\0') break;
    } else {
      item += *c;
    }
  }
  return out;
}

void take_own_flags(int& argc, char** argv, const std::vector<OwnFlag>& flags) {
  // Slot 0, the program name, always stays; kept counts the arguments moved down in order.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The first matching prefix wins; a prefix without "=", such as "--slanted", also matches any
    // longer argument that starts with it.
    auto own = std::find_if(flags.begin(), flags.end(), [&](const OwnFlag& f) { return arg.starts_with(f.prefix); });
    if (own != flags.end()) {
      own->take(argv[i] + std::strlen(own->prefix));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}

std::vector<InsertionBox> random_insertions(size_t n) {
  // floor(sqrt(250000·n)) is floor(500·√n): n = 4 gives a side of 1000.
  const auto side = static_cast<uint32_t>(isqrt(uint64_t{250000} * n));
  Lcg rng(kSeed);
  std::vector<InsertionBox> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<int32_t>(rng.below(side));
    const auto y = static_cast<int32_t>(rng.below(side));
    // Two draws in ten (r = 0 or 1) become vias.
    if (rng.below(10) < 2) {
      out.push_back({3, {x, y, x + 50, y + 50}});
      continue;
    }
    const uint16_t layer = rng.below(3) == 0 ? 2 : 1;
    auto w = static_cast<int32_t>(40 + rng.below(160));
    auto h = static_cast<int32_t>(40 + rng.below(400));
    if (rng.below(2) == 1) std::swap(w, h);
    out.push_back({layer, {x, y, x + w, y + h}});
  }
  return out;
}

Library flat_library(size_t n) {
  Library lib("BENCH");
  Cell top("TOP");
  for (size_t i = 0; i < n; ++i) {
    // With rows of 1000 at a pitch of 200, i = 1234 lands at (46800, 200).
    const auto x = static_cast<int32_t>(i % 1000) * 200;
    const auto y = static_cast<int32_t>(i / 1000) * 200;
    top.add_shape_unchecked({1, 0}, Rectangle::make({x, y}, {x + kBoxSize, y + kBoxSize}));
  }
  lib.add_cell(std::move(top));
  return lib;
}

Library hierarchical_library() {
  Library lib("BENCH");
  std::vector<CellId> leaves;
  for (size_t j = 0; j < kLeafCells; ++j) {
    Cell leaf(fmt::format("LEAF_{}", j));
    // Leaf j's boxes are widened by 10·(j mod 7), from 0 to 60, so neighbouring leaves differ.
    const auto grow = static_cast<int32_t>(j % 7) * 10;
    for (size_t k = 0; k < kLeafShapes; ++k) {
      const auto x = static_cast<int32_t>(k % 10) * 450;
      const auto y = static_cast<int32_t>(k / 10) * 450;
      const auto layer = static_cast<uint16_t>(1 + k % 4);
      leaf.add_shape_unchecked({layer, 0}, Rectangle::make({x, y}, {x + kBoxSize + grow, y + kBoxSize}));
    }
    leaves.push_back(lib.add_cell(std::move(leaf)));
  }
  Cell top("TOP");
  for (size_t i = 0; i < kInstances; ++i) {
    const auto x = static_cast<int32_t>(i % 100) * 5000;
    const auto y = static_cast<int32_t>(i / 100) * 5000;
    const auto orientation = static_cast<Orientation>(i % 8);
    // Instance i uses leaf i mod 100 and orientation i mod 8.
    top.add_instance(Instance{fmt::format("I{}", i), leaves[i % kLeafCells], Translate{x, y, orientation}}, lib);
  }
  lib.add_cell(std::move(top));
  return lib;
}

}  // namespace vemra::bench
