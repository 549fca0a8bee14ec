// Generated inputs shared by the benchmarks. bench/klayout_common.py builds
// the same inputs for KLayout from the same formulas, so both tools work on
// identical geometry; the result areas and counts that both report confirm it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geo/vertex.hpp"
#include "library/instance.hpp"
#include "library/library.hpp"
#include "technology/technology.hpp"

namespace vemra::bench {

// 64-bit linear congruential generator (Knuth's MMIX constants); the high
// bits are the usable ones.
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : state_(seed) {}
  // A number in [0, bound), bound > 0.
  uint32_t below(uint32_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state_ >> 33) % bound);
  }

 private:
  uint64_t state_;
};

inline constexpr uint64_t kSeed = 12345;
inline constexpr int32_t kBoxSize = 100;

struct Box {
  int32_t x0, y0, x1, y1;
};

// The process's peak resident size so far, in MB.
double peak_rss_mb();

// A count as a coordinate: generated layouts stay far inside 32 bits.
inline int32_t i32(size_t v) {
  return static_cast<int32_t>(v);
}

// Floor of the square root.
inline uint64_t isqrt(uint64_t v) {
  uint64_t r = 0;
  for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

// n boxes of 100 × 100 DBU with lower-left corners uniform in a square of
// side floor(150·√n), so the density (and the size of the merged clusters)
// is the same at every n: about a third of the area is covered, in clusters
// of a few boxes, below the point where they would join into one sheet.
inline std::vector<Box> random_boxes(size_t n) {
  const auto side = static_cast<uint32_t>(isqrt(uint64_t{22500} * n));
  Lcg rng(kSeed);
  std::vector<Box> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<int32_t>(rng.below(side));
    const auto y = static_cast<int32_t>(rng.below(side));
    out.push_back({x, y, x + kBoxSize, y + kBoxSize});
  }
  return out;
}

// n boxes of 100 × 100 DBU, row by row in floor(√n) columns (at least one)
// at the given pitch; lower-left corner of the first at the origin.
inline std::vector<Box> square_array(size_t n, int32_t pitch) {
  const size_t columns = std::max<size_t>(isqrt(n), 1);
  std::vector<Box> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<int32_t>(i % columns) * pitch;
    const auto y = static_cast<int32_t>(i / columns) * pitch;
    out.push_back({x, y, x + kBoxSize, y + kBoxSize});
  }
  return out;
}

// n boxes of 100 × 100 DBU in a square array of floor(√n) columns at a pitch
// of 80 DBU: neighbours overlap, so the whole array unites into one polygon.
inline constexpr int32_t kArrayPitch = 80;
inline std::vector<Box> array_boxes(size_t n) {
  return square_array(n, kArrayPitch);
}

// Counter-clockwise rectilinear comb: a bar 100 DBU high and 20·teeth long
// on the x axis with `teeth` teeth of width 10 every 20 DBU, each of height
// 200 + 0..799 (pseudo-random, so the tops are not all collinear).
// 4 + 4·teeth vertices.
inline std::vector<Vertex> comb(int32_t teeth) {
  Lcg rng(kSeed);
  const int32_t width = 20 * teeth;
  std::vector<Vertex> v;
  v.reserve(4 + 4 * static_cast<size_t>(teeth));
  v.push_back({0, 0});
  v.push_back({width, 0});
  v.push_back({width, 100});
  for (int32_t i = teeth - 1; i >= 0; --i) {
    const int32_t x = 20 * i + 5;
    const auto h = static_cast<int32_t>(200 + rng.below(800));
    v.push_back({x + 10, 100});
    v.push_back({x + 10, h});
    v.push_back({x, h});
    v.push_back({x, 100});
  }
  v.push_back({0, 100});
  return v;
}

// Runs the operation a benchmark times, behind a call of its own that is
// never inlined: scripts/bench counts the instructions executed inside it
// (count_instructions.py --collect), without the copies of the input made
// around it.
void measured(const std::function<void()>& operation);

// "100000,1000000" -> {100000, 1000000}; empty items are skipped.
std::vector<size_t> sizes_of(const char* text);

// A flag of our own: "--name=" and what to do with its value.
struct OwnFlag {
  const char* prefix;
  std::function<void(const char*)> take;
};
// Takes our own flags out of argv; the rest stays for the benchmark library.
void take_own_flags(int& argc, char** argv, const std::vector<OwnFlag>& flags);

// Writes a library "BENCH" holding a copy of the cell, with the technology,
// as DIR/NAME.gds; exits the program with a message when the write fails.
void write_cell_gds(const Technology& tech, const Cell& cell, const std::string& dir, const std::string& name);

// Placement inputs. The spacing rule of the insertion and query runs.
inline constexpr int32_t kPlacementSpacing = 50;
// n squares of 100 × 100 DBU in floor(√n) columns at a pitch of 250: more
// than the size plus twice the spacing, so every square is legal.
inline constexpr int32_t kSpacedPitch = 250;
inline std::vector<Box> spaced_array(size_t n) {
  return square_array(n, kSpacedPitch);
}

// The insertion input: the spaced array of n − n/10 squares, then n/10
// squares at random over the same area (seeded), most of which fall into a
// halo and are refused.
inline std::vector<Box> placement_boxes(size_t n) {
  std::vector<Box> out = spaced_array(n - n / 10);
  const auto side = static_cast<uint32_t>(std::max<size_t>(isqrt(n - n / 10), 1) * kSpacedPitch);
  Lcg rng(kSeed);
  for (size_t i = 0; i < n / 10; ++i) {
    const auto x = static_cast<int32_t>(rng.below(side));
    const auto y = static_cast<int32_t>(rng.below(side));
    out.push_back({x, y, x + kBoxSize, y + kBoxSize});
  }
  return out;
}

// 1000 query footprints of 40 × 40 DBU at random over the spaced array of n.
inline std::vector<Box> query_boxes(size_t n) {
  const auto side = static_cast<uint32_t>(std::max<size_t>(isqrt(n), 1) * kSpacedPitch);
  Lcg rng(kSeed + 1);
  std::vector<Box> out;
  for (size_t i = 0; i < 1000; ++i) {
    const auto x = static_cast<int32_t>(rng.below(side));
    const auto y = static_cast<int32_t>(rng.below(side));
    out.push_back({x, y, x + 40, y + 40});
  }
  return out;
}

// A sequence of n insertions for the checked-insertion benchmark, at the
// same density for every n (lower-left corners uniform in a square of side
// floor(500·√n)): per insertion, with r = below(10), a 50 × 50 via on layer 3
// for r < 2, else a rectangle on layer 2 (when below(3) == 0) or layer 1, of
// 40 + below(160) by 40 + below(400) DBU, turned on its side when below(2) == 1.
// Some are too narrow, too close or unenclosed for the rules of
// insertion_tech(), most are not.
struct InsertionBox {
  uint16_t layer;
  Box box;
};
std::vector<InsertionBox> random_insertions(size_t n);

// Flat library "BENCH": one cell "TOP" with `n` rectangles of 100 × 100 DBU
// on layer 1/0, in rows of 1000 at a pitch of 200 (no two touch).
Library flat_library(size_t n);

// Hierarchical library "BENCH": 100 cells "LEAF_0".."LEAF_99" of 100
// rectangles each on layers 1/0..4/0, and a cell "TOP" with 10000 instances
// of them on a 100 × 100 grid at a pitch of 5000, cycling through the eight
// orientations.
Library hierarchical_library();
inline constexpr size_t kLeafCells = 100;
inline constexpr size_t kLeafShapes = 100;
inline constexpr size_t kInstances = 10000;

}  // namespace vemra::bench
