/*
 * Tests legalize_cell_layer, which takes a cell, one layer id, a technology and an optional config
 * and returns a new cell in which that layer is replaced by legalised polygons. Fixed cases check
 * that a rectangle comes back as one polygon, that path segments are legalised separately, that
 * other layers are copied while instances and the id are not kept, that round path ends stop, and
 * that a ring comes back keyholed. Two seeded property tests compare reusing results of moved
 * copies against legalize_cell_layer_each, and check that a layer moved by whole grid steps gives
 * its result moved.
 */
#include "legalize/cell_layer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geo/containment.hpp"
#include "geo/keyhole.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

// Only this layer is legalised in every test; shapes on any other layer id, even one differing
// only in datatype, are copied.
const LayerId kMetal{5, 0};

Shape rect(int x0, int y0, int x1, int y1) {
  return Shape(Rectangle::make({x0, y0}, {x1, y1}));
}

// value() is taken without a check, so callers pass only step and grid pairs that make accepts.
LegalizeConfig config(uint32_t step, uint32_t grid) {
  return LegalizeConfig::make(step, grid).value();
}

// An error is reported through ADD_FAILURE with its display text, so a failing case names the
// error rather than only the assertion that follows.
Cell legalised(const Cell& c, std::optional<LegalizeConfig> cfg, const Technology& t = Technology()) {
  auto r = legalize_cell_layer(c, kMetal, t, cfg);
  if (!r.ok()) ADD_FAILURE() << display_text(r.error());
  return std::move(r).value();
}

AABB box_of(const Shape& s) {
  return s.aabb();
}

// Shoelace formula, positive when the vertices run counterclockwise. A 16 × 8 rectangle gives 128,
// so an expected positive area also checks orientation.
double area_of(const Polygon& p) {
  double a = 0.0;
  const auto& v = p.vertices();
  for (size_t i = 0; i < v.size(); ++i) {
    const Vertex& q = v[i];
    const Vertex& r = v[(i + 1) % v.size()];
    // Products are taken in double so that coordinates as large as those of the moved layouts
    // cannot overflow 32-bit integers.
    a += double(q.x) * r.y - double(r.x) * q.y;
  }
  return a / 2.0;
}

TEST(LegalizeCellLayer, on_grid_rectangle_comes_back_as_one_polygon_covering_it) {
  Cell c("top");
  c.add_shape_unchecked(kMetal, rect(0, 0, 16, 8));
  Cell r = legalised(c, config(8, 1));
  const Layer* l = r.get_layer(kMetal);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->shapes.size(), 1u);
  ASSERT_TRUE(l->shapes[0].is_polygon());
  EXPECT_EQ(box_of(l->shapes[0]), (AABB{{0, 0}, {16, 8}}));
  EXPECT_DOUBLE_EQ(area_of(l->shapes[0].polygon()), 128.0);
  EXPECT_EQ(r.name, "top");
  EXPECT_EQ(r.version, 1u);
}

// A width-8 butt path gives one box per segment: (0,0)-(32,0) spans y −4..4, and (32,0)-(32,32)
// spans x 28..36. Each has area 32 × 8 = 256, and the overlap at the bend is not merged away.
TEST(LegalizeCellLayer, path_segments_are_legalised_separately_and_not_united) {
  Cell c("top");
  c.add_shape_unchecked(kMetal, Shape(Path::make({{0, 0}, {32, 0}, {32, 32}}, 8, EndStyle::Butt)));
  Cell r = legalised(c, config(8, 1));
  const Layer* l = r.get_layer(kMetal);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->shapes.size(), 2u);
  EXPECT_EQ(box_of(l->shapes[0]), (AABB{{0, -4}, {32, 4}}));
  EXPECT_EQ(box_of(l->shapes[1]), (AABB{{28, 0}, {36, 32}}));
  EXPECT_DOUBLE_EQ(area_of(l->shapes[0].polygon()), 256.0);
  EXPECT_DOUBLE_EQ(area_of(l->shapes[1].polygon()), 256.0);
}

// Layer (5,1) shares its number with kMetal but not its datatype, so its rectangle stays a
// rectangle. The round path on layer 6 survives because only kMetal is legalised. kMetal is absent
// from the input, so it is absent from the result too.
TEST(LegalizeCellLayer, other_layers_are_copied_and_instances_are_not_carried_over) {
  Cell c("top");
  const Shape round_path(Path::make({{0, 0}, {10, 0}}, 4, EndStyle::Round));
  c.add_shape_unchecked({5, 1}, rect(1, 1, 3, 3));
  c.add_shape_unchecked({6, 0}, round_path);
  c.add_shape_unchecked({6, 0}, rect(7, 7, 9, 9));
  c.instances.push_back(Instance{"i", CellId::id(3), {}});
  Cell r = legalised(c, config(8, 1));
  EXPECT_TRUE(r.instances.empty());
  EXPECT_EQ(r.get_layer(kMetal), nullptr);
  ASSERT_NE(r.get_layer({5, 1}), nullptr);
  ASSERT_EQ(r.get_layer({5, 1})->shapes.size(), 1u);
  EXPECT_TRUE(r.get_layer({5, 1})->shapes[0].is_rectangle());
  const Layer* six = r.get_layer({6, 0});
  ASSERT_NE(six, nullptr);
  ASSERT_EQ(six->shapes.size(), 2u);
  EXPECT_EQ(six->shapes[0].path().end_style(), EndStyle::Round);
  EXPECT_EQ(box_of(six->shapes[1]), (AABB{{7, 7}, {9, 9}}));
  EXPECT_EQ(r.id, CellId());
}

// The round end style is refused only on the legalised layer; stop_message captures the stop so
// its text can be searched.
TEST(LegalizeCellLayer, round_path_on_the_legalised_layer_stops) {
  Cell c("top");
  c.add_shape_unchecked(kMetal, Shape(Path::make({{0, 0}, {32, 0}}, 8, EndStyle::Round)));
  std::string m = test::stop_message([&] { (void)legalize_cell_layer(c, kMetal, Technology(), config(8, 1)); });
  EXPECT_NE(m.find("Round endstyle polygon generation not implemented yet"), std::string::npos) << m;
}

// join_holes cuts the 16 × 16 hole into the 64 × 64 outline, giving area 4096 − 256 = 3840. The
// centre (32,32) must lie outside and (12,32) inside the ring, the concave pieces must add up to
// the same area, and nothing may be written to stderr.
TEST(LegalizeCellLayer, a_ring_comes_back_as_one_keyholed_polygon_with_its_hole_empty) {
  const std::vector<Vertex> outer{{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  const std::vector<Vertex> hole{{24, 24}, {24, 40}, {40, 40}, {40, 24}};
  Cell c("top");
  c.add_shape_unchecked(kMetal, Shape(Polygon::make(join_holes(outer, {hole}))));
  testing::internal::CaptureStderr();
  Cell r = legalised(c, config(8, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const Layer* l = r.get_layer(kMetal);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->shapes.size(), 1u);
  const Polygon& p = l->shapes[0].polygon();
  EXPECT_DOUBLE_EQ(area_of(p), 64.0 * 64 - 16.0 * 16);
  std::vector<Vector2> ring;
  for (const Vertex& v : p.vertices()) ring.push_back({double(v.x), double(v.y)});
  EXPECT_FALSE(point_in_polygon(ring, 32, 32, 0.0));
  EXPECT_TRUE(point_in_polygon(ring, 12, 32, 0.0));
  ASSERT_TRUE(p.polygon_type().is_concave());
  double triangles = 0.0;
  for (const Polygon& t : p.polygon_type().pieces) triangles += area_of(t);
  EXPECT_DOUBLE_EQ(triangles, 64.0 * 64 - 16.0 * 16);
}

// With no config the technology's DRC grid is used. Grid 0 is refused with the same step-size
// message that LegalizeConfig::make gives, reporting got 0 and nearest 0.
TEST(LegalizeCellLayer, without_configuration_the_technology_decides) {
  Technology t;
  t.drc_grid_dbu = 1;
  Cell c("top");
  c.add_shape_unchecked(kMetal, rect(0, 0, 16, 8));
  Cell r = legalised(c, std::nullopt, t);
  ASSERT_NE(r.get_layer(kMetal), nullptr);
  EXPECT_EQ(box_of(r.get_layer(kMetal)->shapes[0]), (AABB{{0, 0}, {16, 8}}));

  t.drc_grid_dbu = 0;
  auto refused = legalize_cell_layer(c, kMetal, t, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(display_text(refused.error()),
            "step_size must be grid_size * 2^n (grid_size=0), got 0 \u2014 nearest valid value is 0");
}

// A layer of a few drawn shapes, each placed several times: most copies
// moved by whole grid steps, some by a step and a half (another shape to
// the legaliser). Triangles, tapers with acute ends, L-shapes, rectangles
// and bent paths with slanted segments (float corners) and square ends.
Cell repeated_layer(uint32_t seed, int32_t grid) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> coord(-400, 400), size(60, 600);
  std::vector<Shape> drawn;
  for (int k = 0; k < 10; ++k) {
    const int32_t x = coord(rng), y = coord(rng), w = size(rng), h = size(rng);
    switch (k % 5) {
      case 0:
        drawn.push_back(Shape(Polygon::make({{x, y}, {x + w, y + h / 3}, {x + w / 4, y + h}})));
        break;
      case 1:
        drawn.push_back(
            Shape(Polygon::make({{x, y}, {x + w / 3, y + 4 * h}, {x + w / 3 + w / 2, y + 4 * h}, {x + w / 2, y}})));
        break;
      case 2:
        drawn.push_back(Shape(Polygon::make(
            {{x, y}, {x + w, y}, {x + w, y + h / 3}, {x + w / 3, y + h / 3}, {x + w / 3, y + h}, {x, y + h}})));
        break;
      case 3:
        drawn.push_back(rect(x, y, x + w, y + h));
        break;
      default:
        drawn.push_back(Shape(Path::make({{x, y}, {x + w, y + h / 2}, {x + w, y + h + w}, {x + 2 * w, y + 2 * h}},
                                         40 + 10 * (k % 3), k % 2 ? EndStyle::Square : EndStyle::Butt)));
        break;
    }
  }
  std::uniform_int_distribution<int32_t> steps(-200000, 200000);
  Cell c("top");
  for (const Shape& s : drawn) {
    for (int copy = 0; copy < 4; ++copy) {
      // Copy 3 gets an extra grid + grid/2 in x: with grid 5 that is 7, off the grid lattice. With
      // grid 1, grid/2 truncates to 0, so every copy moves by whole steps.
      const int32_t dx = steps(rng) * grid + (copy == 3 ? grid + grid / 2 : 0), dy = steps(rng) * grid;
      c.add_shape_unchecked(kMetal, s.transform({dx, dy, Orientation::R0}));
    }
  }
  return c;
}

// Copies the config and overwrites its two fields directly, so the table below can be built
// without going through make's checks.
LegalizeConfig with(LegalizeConfig c, std::optional<uint32_t> width, bool outward) {
  c.min_width = width;
  c.outward = outward;
  return c;
}

// Calls polygon() on every kMetal shape, so it relies on every legalised shape being a polygon. It
// adds moved_by to each vertex and returns an empty list when the layer is missing.
std::vector<std::vector<Vertex>> layer_vertices(const Cell& c, Vertex moved_by = {0, 0}) {
  std::vector<std::vector<Vertex>> out;
  if (const Layer* l = c.get_layer(kMetal)) {
    for (const Shape& s : l->shapes) {
      std::vector<Vertex> v = s.polygon().vertices();
      for (Vertex& p : v) p.x += moved_by.x, p.y += moved_by.y;
      out.push_back(std::move(v));
    }
  }
  return out;
}

// Two configurations carry a width of 60 and one is outward, so both repair and outward
// legalisation go through the property tests.
const LegalizeConfig kRepeatedConfigs[] = {with(config(8, 1), {}, false), with(config(10, 5), 60, false),
                                           with(config(16, 2), {}, true), with(config(40, 5), 60, false)};

// Copies legalised once and moved, against each polygon legalised: the
// same cell, vertex for vertex.
TEST(LegalizeCellLayer, reusing_the_result_of_a_moved_copy_gives_the_same_cell_as_legalising_each) {
  int shapes = 0;
  for (const LegalizeConfig& c : kRepeatedConfigs) {
    for (uint32_t seed : {71u, 73u}) {
      // The grid is passed so that copies are moved in whole steps of this configuration's grid.
      const Cell layer = repeated_layer(seed, int32_t(c.grid_size));
      const auto reused = layer_vertices(legalised(layer, c));
      const auto each = layer_vertices(legalize_cell_layer_each(layer, kMetal, Technology(), c).value());
      EXPECT_EQ(reused, each) << "seed " << seed << " step " << c.step_size << " grid " << c.grid_size;
      shapes += int(reused.size());
    }
  }
  // Guards against the comparison passing on nearly empty layers.
  EXPECT_GT(shapes, 200);
}

// A layer moved by whole grid steps, its paths included, legalises to the
// same polygons moved.
TEST(LegalizeCellLayer, a_layer_moved_by_whole_grid_steps_gives_its_result_moved) {
  // The same seeded layout is moved by up to 300000 grid steps on each axis; the original result,
  // shifted by the same offset, must equal the moved layout's result vertex for vertex.
  std::mt19937 rng(79);
  std::uniform_int_distribution<int32_t> steps(-300000, 300000);
  for (const LegalizeConfig& c : kRepeatedConfigs) {
    const int32_t g = int32_t(c.grid_size);
    const Cell layer = repeated_layer(83, g);
    const Vertex by{steps(rng) * g, steps(rng) * g};
    Cell moved("top");
    for (const Shape& s : layer.get_layer(kMetal)->shapes)
      moved.add_shape_unchecked(kMetal, s.transform({by.x, by.y, Orientation::R0}));
    EXPECT_EQ(layer_vertices(legalised(layer, c), by), layer_vertices(legalised(moved, c)))
        << "step " << c.step_size << " grid " << g << " moved by " << by.x << "," << by.y;
  }
}

}  // namespace
}  // namespace vemra
