#include "insertion/insertion_check.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "drc/new_violations.hpp"
#include "drc/run_drc.hpp"
#include "support/lcg.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

const LayerId kM1{1, 0}, kM1b{1, 5}, kM2{2, 0}, kVia{3, 0};

DRCRule rule(std::string name, RuleKind kind, RuleScope scope) {
  return DRCRule{std::move(name), "", kind, scope, Severity::Error};
}

// Width, spacing within and between layers, and enclosure, on a 5 DBU grid.
Technology rules_tech() {
  Technology t;
  t.drc_grid_dbu = 5;
  EXPECT_TRUE(t.add_rule(rule("w1", RuleKind::min_width(40), RuleScope::intra(kM1))));
  EXPECT_TRUE(t.add_rule(rule("w2", RuleKind::min_width(30), RuleScope::intra(kM2))));
  EXPECT_TRUE(t.add_rule(rule("s1", RuleKind::min_spacing(35), RuleScope::intra(kM1))));
  EXPECT_TRUE(t.add_rule(rule("s12", RuleKind::min_spacing(25), RuleScope::inter(kM1, kM2))));
  EXPECT_TRUE(t.add_rule(rule("e1v", RuleKind::min_enclosure(10), RuleScope::inter(kM1, kVia))));
  EXPECT_TRUE(t.add_rule(rule("e2v", RuleKind::min_enclosure(15), RuleScope::inter(kM2, kVia))));
  return t;
}

std::vector<std::string> warning_texts(const std::vector<Violation>& vs) {
  std::vector<std::string> out;
  for (const Violation& v : vs) out.push_back(violation_warning_text(v));
  std::sort(out.begin(), out.end());
  return out;
}

// Per layer, the joint box of its compacted outline (how the outline is cut
// into members may differ, the region it covers may not).
std::map<uint32_t, std::array<int32_t, 4>> outline_boxes(const Cell& cell) {
  std::map<uint32_t, std::array<int32_t, 4>> out;
  for (const auto& [id, layer] : cell.layers) {
    const AABB b = layer.boundary().aabb;
    out[uint32_t{id.layer} << 16 | id.datatype] = {b.min.x, b.min.y, b.max.x, b.max.y};
  }
  return out;
}

struct Draws : test::Lcg {
  using test::Lcg::Lcg;
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(test::Lcg::below(bound)); }
  int32_t coord(uint32_t span) { return static_cast<int32_t>(below(span)); }
};

// Mostly rectangles, sometimes narrow, off-grid or crossing; some L-shaped
// polygons, paths and slanted triangles; vias and via bars; now and then a shape on a
// second datatype of layer 1, which is a new layer the first time.
struct Insertion {
  LayerId layer;
  Shape shape;
};

Insertion random_insertion(Draws& rng, int32_t field) {
  const uint32_t kind = rng.below(20);
  const int32_t x = rng.coord(static_cast<uint32_t>(field)), y = rng.coord(static_cast<uint32_t>(field));
  const LayerId metal = rng.below(3) == 0 ? kM2 : (rng.below(12) == 0 ? kM1b : kM1);
  const int32_t step = rng.below(4) == 0 ? 1 : 5;  // now and then off the grid
  const int32_t w = step * (4 + rng.coord(16)), h = step * (4 + rng.coord(40));
  if (kind < 3) return {kVia, Rectangle::make({x, y}, {x + 20, y + 20})};
  if (kind == 3) return {kVia, Rectangle::make({x, y}, {x + 400, y + 20})};  // a bar under several metals
  if (kind == 4) {
    return {
        metal,
        Polygon::make(
            {{x, y}, {x + w + 60, y}, {x + w + 60, y + 40}, {x + 40, y + 40}, {x + 40, y + h + 60}, {x, y + h + 60}})};
  }
  if (kind == 5) return {metal, Path::make({{x, y}, {x + w * 2, y}, {x + w * 2, y + h}}, 30, EndStyle::Butt)};
  if (kind == 6) return {metal, Polygon::make({{x, y}, {x + 100, y}, {x + 100, y + 58}})};
  if (rng.below(2) == 0) return {metal, Rectangle::make({x, y}, {x + w, y + h})};
  return {metal, Rectangle::make({x, y}, {x + h, y + w})};
}

TEST(InsertionChecker, finds_what_the_whole_check_before_and_after_finds_on_random_sequences) {
  const Technology tech = rules_tech();
  size_t total_warnings = 0, steps_with_warnings = 0, steps_with_many = 0;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    Draws rng(seed);
    // Denser fields give more merging, wider ones more separate groups.
    const int32_t field = seed % 3 == 0 ? 400 : (seed % 3 == 1 ? 1200 : 3000);
    Cell whole("top"), local("top");
    InsertionChecker checker;
    for (int step = 0; step < 60; ++step) {
      Insertion ins = random_insertion(rng, field);
      const auto expected = warning_texts(insert_checked(whole, tech, ins.layer, ins.shape));
      const auto got = warning_texts(checker.insert(local, tech, ins.layer, ins.shape));
      ASSERT_EQ(got, expected) << "seed " << seed << ", step " << step;
      ASSERT_EQ(outline_boxes(local), outline_boxes(whole)) << "seed " << seed << ", step " << step;
      total_warnings += expected.size();
      steps_with_warnings += expected.empty() ? 0 : 1;
      steps_with_many += expected.size() > 1 ? 1 : 0;
    }
    EXPECT_EQ(local.version, whole.version);
  }
  // The sequences exercise the rules: many insertions warn, some several times.
  EXPECT_GT(steps_with_warnings, 200u);
  EXPECT_GT(steps_with_many, 50u);
  EXPECT_GT(total_warnings, 400u);
}

std::vector<std::string> fingerprints(const std::vector<Violation>& vs) {
  std::vector<std::string> out;
  for (const Violation& v : vs) out.push_back(violation_fingerprint(v));
  std::sort(out.begin(), out.end());
  return out;
}

// What the whole checks before and after an insertion say it introduces.
std::vector<std::string> whole_difference(const DrcResult& before, const DrcResult& after) {
  std::vector<Violation> fresh;
  for (size_t i : new_violation_indexes(before.violations, after.violations)) fresh.push_back(after.violations[i]);
  return fingerprints(fresh);
}

// Shapes on a coarse grid, so that they often share corners and edges or
// overlap: rectangles, L-shapes, 45° and slanted polygons, paths and
// self-crossing quadrilaterals on layer 1, given in either vertex order;
// rectangles on layer 2.
Insertion touching_insertion(Draws& rng, int32_t grid, int32_t cells) {
  const int32_t x = grid * rng.coord(static_cast<uint32_t>(cells)), y = grid * rng.coord(static_cast<uint32_t>(cells));
  const int32_t w = 20 * (1 + rng.coord(6)), h = 20 * (1 + rng.coord(6));
  const bool reversed = rng.below(2) == 0;
  auto polygon = [&](std::vector<Vertex> v) {
    if (reversed) std::reverse(v.begin(), v.end());
    return Shape(Polygon::make(std::move(v)));
  };
  switch (rng.below(12)) {
    case 0:
    case 1:
    case 2:
      return {kM2, Rectangle::make({x, y}, {x + w, y + h})};
    case 3:
    case 4:
      return {kM1, Rectangle::make({x, y}, {x + w, y + h})};
    case 5:
      return {kM1, polygon({{x, y},
                            {x + w + 40, y},
                            {x + w + 40, y + 40},
                            {x + 40, y + 40},
                            {x + 40, y + h + 40},
                            {x, y + h + 40}})};
    case 6:
      return {kM1, polygon({{x, y}, {x + w, y}, {x + w + h, y + h}, {x + h, y + h}})};
    case 7:
      return {kM1, polygon({{x, y}, {x + w, y + 7}, {x + w - 13, y + h}})};
    case 8:
      return {kM1, Path::make({{x, y}, {x + w, y}, {x + w, y + h}}, 20 + 10 * rng.coord(3),
                              rng.below(2) == 0 ? EndStyle::Butt : EndStyle::Square)};
    case 9:
      return {kM1, polygon({{x, y}, {x + w, y + h}, {x + w, y}, {x, y + h}})};  // a bow tie
    default:
      return {kM1, polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})};
  }
}

TEST(InsertionChecker, warnings_are_what_whole_checks_before_and_after_differ_by_on_touching_shapes) {
  Technology tech;
  EXPECT_TRUE(tech.add_rule(rule("w1", RuleKind::min_width(40), RuleScope::intra(kM1))));
  EXPECT_TRUE(tech.add_rule(rule("s1", RuleKind::min_spacing(30), RuleScope::intra(kM1))));
  EXPECT_TRUE(tech.add_rule(rule("s12", RuleKind::min_spacing(25), RuleScope::inter(kM1, kM2))));
  EXPECT_TRUE(tech.add_rule(rule("e12", RuleKind::min_enclosure(10), RuleScope::inter(kM1, kM2))));
  size_t spacing_zero = 0;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    Draws rng(seed);
    // Fine grids put shapes anywhere; coarse ones make them touch.
    const int32_t grid = std::array<int32_t, 4>{1, 7, 10, 20}[seed % 4];
    Cell cell("top");
    InsertionChecker checker;
    for (int step = 0; step < 25; ++step) {
      const Insertion ins = touching_insertion(rng, grid, 500 / grid);
      const DrcResult before = run_drc(cell, tech);
      const auto warned = fingerprints(checker.insert(cell, tech, ins.layer, ins.shape));
      const auto expected = whole_difference(before, run_drc(cell, tech));
      ASSERT_EQ(warned, expected) << "seed " << seed << ", step " << step;
      for (const std::string& f : expected) spacing_zero += f.starts_with("s1|1:0|-|spacing 0.00") ? 1 : 0;
    }
  }
  // Shapes that touch at a corner or cross themselves meet at distance 0.
  EXPECT_GT(spacing_zero, 25u);
}

TEST(InsertionChecker, self_crossing_polygon_alone_on_its_layer_is_measured_once_another_polygon_comes) {
  Technology tech;
  EXPECT_TRUE(tech.add_rule(rule("s1", RuleKind::min_spacing(30), RuleScope::intra(kM1))));
  // Its two loops touch at (10, 290): a pair of the layer's united pieces,
  // measured as soon as the layer holds a second polygon, wherever that is.
  const Shape bow_tie = Polygon::make({{0, 300}, {20, 280}, {20, 300}, {0, 280}});
  for (const bool bow_tie_first : {true, false}) {
    Cell cell("top");
    InsertionChecker checker;
    const Shape far = Rectangle::make({400, 0}, {500, 100});
    const Shape& first = bow_tie_first ? bow_tie : far;
    const Shape& second = bow_tie_first ? far : bow_tie;
    EXPECT_TRUE(checker.insert(cell, tech, kM1, first).empty());
    const DrcResult before = run_drc(cell, tech);
    const auto warned = fingerprints(checker.insert(cell, tech, kM1, second));
    EXPECT_EQ(warned, whole_difference(before, run_drc(cell, tech)));
    EXPECT_EQ(warned, std::vector<std::string>{"s1|1:0|-|spacing 0.00 DBU on layer L1:0 (min 30)|0.000"});
    // A third polygon beside the bow tie finds nothing new of it.
    const DrcResult third_before = run_drc(cell, tech);
    const auto third = fingerprints(checker.insert(cell, tech, kM1, Rectangle::make({0, 200}, {20, 220})));
    EXPECT_EQ(third, whole_difference(third_before, run_drc(cell, tech)));
    EXPECT_TRUE(third.empty()) << bow_tie_first;
  }
}

TEST(InsertionChecker, cell_changed_by_other_means_is_taken_into_account) {
  const Technology tech = rules_tech();
  Cell cell("top");
  InsertionChecker checker;
  EXPECT_EQ(checker.insert(cell, tech, kM1, Rectangle::make({0, 0}, {200, 200})).size(), 0u);
  // Added behind the checker's back, 20 from the first (spacing 35).
  cell.add_shape_unchecked(kM1, Rectangle::make({220, 0}, {420, 200}));
  // 20 from the second only: one new spacing finding, none for the pair it
  // did not see being made.
  const auto fresh = checker.insert(cell, tech, kM1, Rectangle::make({440, 0}, {640, 200}));
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].rule().name, "s1");
  EXPECT_EQ(fresh[0].actual_dbu(), 20.0);
}

TEST(InsertionChecker, new_datatype_of_a_layer_number_reports_every_off_grid_vertex_again) {
  const Technology tech = rules_tech();
  Cell cell("top"), twin("top");
  InsertionChecker checker;
  // Off the grid at (1,0) and (1,100): grid.1 on 1/0 reports both.
  EXPECT_EQ(checker.insert(cell, tech, kM1, Rectangle::make({1, 0}, {100, 100})).size(), 2u);
  insert_checked(twin, tech, kM1, Rectangle::make({1, 0}, {100, 100}));
  // A clean shape far away on 1/5 gives the cell the layers 1/0 and 1/5: both
  // vertices are now reported once more, located on 1/5.
  const auto fresh = checker.insert(cell, tech, kM1b, Rectangle::make({5000, 5000}, {5100, 5100}));
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0].location().layer, kM1b);
  EXPECT_EQ(warning_texts(fresh),
            warning_texts(insert_checked(twin, tech, kM1b, Rectangle::make({5000, 5000}, {5100, 5100}))));
}

TEST(InsertionChecker, new_outer_shape_sees_every_outer_shape_over_the_inner_shapes_it_reaches) {
  // A long via-layer bar whose far end is already enclosed; new metal over
  // its near end leaves only the middle unenclosed, which only a check that
  // also sees the far metal can tell.
  const Technology tech = rules_tech();
  Cell cell("top"), twin("top");
  InsertionChecker checker;
  for (Cell* c : {&cell, &twin}) {
    c->add_shape_unchecked(kVia, Rectangle::make({0, 0}, {1000, 50}));
    c->add_shape_unchecked(kM1, Rectangle::make({690, -20}, {1020, 70}));
  }
  const Shape near_metal = Rectangle::make({-20, -20}, {300, 70});
  const auto fresh = checker.insert(cell, tech, kM1, near_metal);
  const auto expected = insert_checked(twin, tech, kM1, near_metal);
  EXPECT_EQ(warning_texts(fresh), warning_texts(expected));
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].actual_dbu(), 410.0 * 50.0);  // x from 290 to 700
}

TEST(InsertionChecker, insertion_whose_compaction_stops_leaves_the_cell_as_it_was) {
  const Technology tech = rules_tech();
  Cell cell("top");
  InsertionChecker checker;
  checker.insert(cell, tech, kM1, Rectangle::make({0, 0}, {200, 200}));
  checker.insert_unchecked(cell, kM1, Rectangle::make({500, 0}, {700, 200}));
  const uint64_t version = cell.version;
  // A polygon of two vertices inside the first rectangle's box cannot be united.
  const Shape bad = Polygon::make({{10, 10}, {50, 50}});
  EXPECT_FALSE(test::stop_message([&] { checker.insert_unchecked(cell, kM1, bad); }).empty());
  EXPECT_FALSE(test::stop_message([&] { checker.insert(cell, tech, kM1, bad); }).empty());
  EXPECT_EQ(cell.version, version);
  EXPECT_EQ(cell.get_layer(kM1)->shapes.size(), 2u);
  EXPECT_EQ(cell.get_layer(kM1)->boundary().shapes.size(), 2u);
  EXPECT_EQ(cell.get_layer(kM1)->boundary().aabb, (AABB{{0, 0}, {700, 200}}));
  // Later insertions work, and the groups still know both rectangles: 20 from
  // the first one (spacing 35).
  const auto fresh = checker.insert(cell, tech, kM1, Rectangle::make({220, 0}, {420, 200}));
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].actual_dbu(), 20.0);
}

TEST(InsertionChecker, check_that_stops_leaves_the_cell_as_it_was) {
  const Technology tech = rules_tech();
  const Shape bad_shapes[] = {Polygon::make({{10, 10}, {50, 50}}),
                              Shape(Path::make({{0, 400}, {100, 400}}, 30, EndStyle::Round))};
  for (const bool stored_first : {false, true}) {
    for (const Shape& bad : bad_shapes) {
      Cell cell("top");
      InsertionChecker checker;
      if (stored_first) checker.insert(cell, tech, kM1, Rectangle::make({0, 0}, {200, 200}));
      const uint64_t version = cell.version;
      const size_t count = stored_first ? 1 : 0;
      auto stored = [&] { return cell.get_layer(kM1) ? cell.get_layer(kM1)->shapes.size() : size_t{0}; };
      // The check runs before anything is stored, so check alone stops the same way.
      EXPECT_FALSE(test::stop_message([&] { checker.check(cell, tech, kM1, bad); }).empty());
      EXPECT_FALSE(test::stop_message([&] { checker.insert(cell, tech, kM1, bad); }).empty());
      EXPECT_EQ(cell.version, version) << stored_first;
      EXPECT_EQ(stored(), count) << stored_first;
      EXPECT_EQ(cell.get_layer(kM1) != nullptr, stored_first);
      // 20 from the first rectangle (spacing 35) when there is one.
      const auto fresh = checker.insert(cell, tech, kM1, Rectangle::make({220, 0}, {420, 200}));
      EXPECT_EQ(fresh.size(), count) << stored_first;
      EXPECT_EQ(stored(), count + 1);
    }
  }
}

}  // namespace
}  // namespace vemra
