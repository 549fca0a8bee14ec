// Regions kept current shape by shape against the same regions rebuilt from
// scratch: random insertion sequences (legal and illegal shapes, abutting
// and overlapping metal, frames with holes) under spacing and enclosure
// rules must leave every layer's regions covering exactly what a full
// rebuild covers, and every legality answer the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "geo/boolean.hpp"
#include "insertion/interaction.hpp"
#include "insertion/placement.hpp"
#include "library/library.hpp"
#include "support/areas.hpp"
#include "support/regions.hpp"

namespace vemra {
namespace {

using test::enclosure;
using test::intra_spacing;
using test::L;
using test::rect;
using test::spacing;

std::vector<ContourInt> contours(const Boundary& b) {
  std::vector<ContourInt> out;
  for (const Shape& s : b.shapes) {
    if (s.is_path()) continue;
    const Polygon p = s.to_polygon();
    out.emplace_back(p.vertices().begin(), p.vertices().end());
  }
  return out;
}

// Twice the area that `a` covers and `b` does not.
__int128 twice_area_outside(const Boundary& a, const Boundary& b) {
  return test::twice_area(run_int(contours(a), contours(b), BooleanRule::Difference));
}

const Boundary* region_of(const Cell& cell, LayerId layer, LayerId neighbour, bool forbidden) {
  const Layer* l = cell.get_layer(layer);
  if (!l) return nullptr;
  auto it = l->interactions.find(neighbour);
  if (it == l->interactions.end()) return nullptr;
  return forbidden ? &it->second.forbidden : &it->second.required;
}

// Every region of `got` covers what the same region of `want` covers.
void expect_same_regions(const Cell& got, const Cell& want, const std::string& where) {
  const Boundary none;
  for (const auto& [id, layer] : want.layers) {
    std::set<std::pair<uint16_t, uint16_t>> keys;
    for (const auto& [n, e] : layer.interactions) keys.insert({n.layer, n.datatype});
    if (const Layer* g = got.get_layer(id)) {
      for (const auto& [n, e] : g->interactions) keys.insert({n.layer, n.datatype});
    }
    for (const auto& [nl, nd] : keys) {
      const LayerId n{nl, nd};
      for (bool forbidden : {true, false}) {
        const Boundary* a = region_of(got, id, n, forbidden);
        const Boundary* b = region_of(want, id, n, forbidden);
        const Boundary& ga = a ? *a : none;
        const Boundary& wb = b ? *b : none;
        EXPECT_EQ(twice_area_outside(ga, wb), 0)
            << where << ": layer " << id.layer << (forbidden ? " forbidden" : " required") << " towards " << nl
            << " covers more than the rebuild";
        EXPECT_EQ(twice_area_outside(wb, ga), 0)
            << where << ": layer " << id.layer << (forbidden ? " forbidden" : " required") << " towards " << nl
            << " covers less than the rebuild";
      }
    }
  }
}

struct Rules {
  const char* name;
  std::function<void(Technology&)> add;
};

TEST(EnclosureTracker, regions_kept_shape_by_shape_cover_what_a_full_rebuild_covers) {
  const std::vector<Rules> table = {
      {"enclosure alone", [](Technology& t) { enclosure(t, L(1), L(2), 10); }},
      {"enclosure and same-layer spacing on both layers",
       [](Technology& t) {
         enclosure(t, L(1), L(2), 10);
         intra_spacing(t, L(1), 20);
         intra_spacing(t, L(2), 15);
       }},
      {"two enclosing layers spaced from each other",
       [](Technology& t) {
         enclosure(t, L(1), L(2), 10);
         enclosure(t, L(3), L(2), 5);
         spacing(t, L(1), L(3), 30);
       }},
      {"enclosure of zero", [](Technology& t) { enclosure(t, L(1), L(2), 0); }},
      // Other rules writing the enclosed layer's entry for the enclosing one.
      {"enclosure and spacing on the same pair", test::enclosure_then_spacing},
      {"spacing before enclosure on the same pair, named the other way", test::spacing_then_enclosure},
      {"two enclosures of one pair, the wider first",
       [](Technology& t) {
         enclosure(t, L(1), L(2), 25);
         enclosure(t, L(1), L(2), 10);
       }},
  };
  for (const Rules& rules : table) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const std::string where = std::string(rules.name) + ", seed " + std::to_string(seed);
      Technology tech;
      rules.add(tech);
      Library kept = Library::with_technology("kept", tech);
      Library rebuilt = Library::with_technology("rebuilt", tech);
      const CellId top = kept.create_cell("top");
      const CellId ref = rebuilt.create_cell("top");
      std::mt19937 rng(seed);
      auto below = [&](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng); };

      auto insert = [&](LayerId layer, Shape s, bool checked) {
        const bool added =
            checked ? kept.add_shape_to_cell(top, layer, s) : kept.add_shape_to_cell_unchecked(top, layer, s);
        if (added) rebuilt.get_cell(ref)->add_shape_unchecked(layer, std::move(s));
      };
      auto compare = [&](int step) {
        rebuilt.rebuild_cache_for_cell(ref);
        const Cell& a = *kept.get_cell(top);
        const Cell& b = *rebuilt.get_cell(ref);
        expect_same_regions(a, b, where + ", step " + std::to_string(step));
        for (int q = 0; q < 200; ++q) {
          const LayerId layer = L(static_cast<uint16_t>(1 + below(3)));
          const int32_t x = below(700) - 50, y = below(700) - 50;
          const Shape probe = rect(x, y, x + 5 + below(40), y + 5 + below(40));
          ASSERT_EQ(is_legal_placement(probe, Translate{}, a, layer), is_legal_placement(probe, Translate{}, b, layer))
              << where << ", step " << step << ": probe at (" << x << ", " << y << ") on layer " << layer.layer;
        }
      };

      testing::internal::CaptureStderr();  // refusals print their reports
      for (int step = 1; step <= 240; ++step) {
        const int kind = below(10);
        const bool checked = below(3) != 0;
        const int32_t x = below(600), y = below(600);
        if (kind < 4) {
          insert(L(1), rect(x, y, x + 20 + below(130), y + 20 + below(130)), checked);
        } else if (kind == 4) {
          // A frame: its hole must count as outside the metal.
          insert(L(1), rect(x, y, x + 100, y + 15), false);
          insert(L(1), rect(x, y + 85, x + 100, y + 100), false);
          insert(L(1), rect(x, y, x + 15, y + 100), false);
          insert(L(1), rect(x + 85, y, x + 100, y + 100), false);
        } else if (kind == 5) {
          insert(L(3), rect(x, y, x + 20 + below(100), y + 20 + below(100)), checked);
        } else {
          insert(L(2), rect(x, y, x + 5 + below(25), y + 5 + below(25)), checked);
        }
        // A full rebuild in the middle: the kept regions must pick up from it.
        if (step == 100) kept.rebuild_cache_for_cell(top);
        if (step % 80 == 0) compare(step);
      }
      testing::internal::GetCapturedStderr();
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Metal that comes to fill its whole clip leaves nothing forbidden: the old
// complement (the gap) must not survive, whether the library's tracker or a
// direct update recomputing the complement keeps the region.
TEST(EnclosureTracker, an_outer_layer_that_fills_its_clip_leaves_nothing_forbidden) {
  Technology tech;
  enclosure(tech, L(1), L(2), 0);
  const Shape via = rect(45, 10, 55, 20);  // in the gap until it is filled
  Library lib = Library::with_technology("lib", tech);
  const CellId top = lib.create_cell("top");
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(0, 0, 40, 100)));
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(60, 0, 100, 100)));
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(2), rect(10, 10, 20, 20)));
  ASSERT_TRUE(lib.add_shape_to_cell(top, L(1), rect(90, 0, 100, 10)));  // followed in place from here
  EXPECT_FALSE(is_legal_placement(via, Translate{}, *lib.get_cell(top), L(2)));
  ASSERT_TRUE(lib.add_shape_to_cell_unchecked(top, L(1), rect(40, 0, 60, 100)));
  EXPECT_TRUE(is_legal_placement(via, Translate{}, *lib.get_cell(top), L(2)));

  Cell cell("direct");
  cell.add_shape_unchecked(L(1), rect(0, 0, 40, 100));
  cell.add_shape_unchecked(L(1), rect(60, 0, 100, 100));
  cell.add_shape_unchecked(L(2), rect(10, 10, 20, 20));
  rebuild_interaction_cache(cell, tech);
  EXPECT_FALSE(is_legal_placement(via, Translate{}, cell, L(2)));
  cell.add_shape_unchecked(L(1), rect(40, 0, 60, 100));
  update_cache_for_new_shape(cell, L(1), rect(40, 0, 60, 100), tech);
  EXPECT_TRUE(is_legal_placement(via, Translate{}, cell, L(2)));
}

// A slanted outline whose shrunk ring rounds back to one that runs back
// along itself (a spike): the tracker follows it on insertion without
// triangulating that ring (which fails, and says so on stderr), and to the
// regions a full rebuild gives.
TEST(EnclosureTracker, an_outline_that_rounds_running_back_is_followed_quietly) {
  Technology tech;
  enclosure(tech, L(1), L(2), 1);
  Library kept = Library::with_technology("kept", tech);
  Library rebuilt = Library::with_technology("rebuilt", tech);
  const CellId top = kept.create_cell("top");
  const CellId ref = rebuilt.create_cell("top");
  const std::vector<Shape> shapes = {rect(90, 90, 120, 120), rect(100, 100, 110, 110),
                                     Shape(Polygon::make({{4, 15}, {1, 3}, {11, 6}, {1, 2}, {16, 5}}))};
  const LayerId layers[] = {L(1), L(2), L(1)};
  testing::internal::CaptureStderr();
  for (size_t k = 0; k < shapes.size(); ++k) {
    ASSERT_TRUE(kept.add_shape_to_cell_unchecked(top, layers[k], shapes[k]));
    rebuilt.get_cell(ref)->add_shape_unchecked(layers[k], shapes[k]);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  rebuilt.rebuild_cache_for_cell(ref);
  const Boundary* forbidden = region_of(*kept.get_cell(top), L(2), L(1), true);
  ASSERT_NE(forbidden, nullptr);
  EXPECT_GT(twice_area_outside(*forbidden, Boundary{}), 0);
  expect_same_regions(*kept.get_cell(top), *rebuilt.get_cell(ref), "slanted outline");
}

}  // namespace
}  // namespace vemra
