#include "library/cell.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "support/lcg.hpp"
#include "support/stops.hpp"

namespace vemra {
namespace {

Shape rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Rectangle::make({x0, y0}, {x1, y1});
}

AABB box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return AABB{{x0, y0}, {x1, y1}};
}

TEST(Cell, new_cell_is_detached_and_empty) {
  Cell c("top");
  EXPECT_EQ(c.name, "top");
  EXPECT_TRUE(c.id.is_detached());
  EXPECT_TRUE(c.layers.empty());
  EXPECT_TRUE(c.instances.empty());
  EXPECT_TRUE(c.cell_boundary.shapes.empty());
  EXPECT_EQ(c.cell_boundary.aabb, AABB::EMPTY);
  EXPECT_TRUE(c.parents.empty());
  EXPECT_EQ(c.version, 0u);
}

TEST(Cell, a_shape_whose_compaction_stops_leaves_the_cell_as_it_was) {
  Cell c("top");
  c.add_shape_compacted({1, 0}, rect(0, 0, 30, 30));
  const uint64_t version = c.version;
  // Two vertices over the rectangle: compaction stops on it.
  const Shape degenerate = Polygon::make({{5, 5}, {20, 20}});
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_NE(test::stop_message([&] { c.add_shape_compacted({1, 0}, degenerate); }), "");
  }
  EXPECT_EQ(c.version, version);
  EXPECT_EQ(c.layers.size(), 1u);
  ASSERT_EQ(c.get_layer({1, 0})->shapes.size(), 1u);
  ASSERT_EQ(c.get_layer({1, 0})->boundary().shapes.size(), 1u);
  EXPECT_EQ(c.get_layer({1, 0})->boundary().aabb, box(0, 0, 30, 30));
  // The cell stays usable: the next insertion neither stops nor repeats the old one.
  EXPECT_EQ(test::stop_message([&] { c.add_shape_compacted({1, 0}, rect(30, 0, 40, 30)); }), "");
  EXPECT_EQ(c.get_layer({1, 0})->shapes.size(), 2u);
  ASSERT_EQ(c.get_layer({1, 0})->boundary().shapes.size(), 1u);
  EXPECT_EQ(c.get_layer({1, 0})->boundary().aabb, box(0, 0, 40, 30));
  EXPECT_EQ(c.version, version + 1);
}

TEST(Cell, shapes_create_the_layer_once_and_stay_uncompacted_until_asked) {
  Cell c("top");
  c.add_shape_unchecked({1, 0}, rect(0, 0, 10, 10));
  c.add_shape_unchecked({1, 0}, rect(5, 5, 20, 20));
  ASSERT_EQ(c.layers.size(), 1u);
  const Layer* l = c.get_layer({1, 0});
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->id, (LayerId{1, 0}));
  EXPECT_EQ(c.version, 2u);
  ASSERT_EQ(l->shapes.size(), 2u);
  EXPECT_EQ(l->shapes[0].aabb(), box(0, 0, 10, 10));
  EXPECT_EQ(l->shapes[1].aabb(), box(5, 5, 20, 20));
  EXPECT_EQ(l->boundary().shapes.size(), 2u);
  EXPECT_EQ(l->boundary().aabb, box(0, 0, 20, 20));
  // The cell boundary, regions and stamps are not touched by a shape.
  EXPECT_TRUE(c.cell_boundary.shapes.empty());
  EXPECT_TRUE(l->interactions.empty());
  EXPECT_EQ(l->rules_stamp, std::nullopt);
  EXPECT_EQ(l->cell_stamp, std::nullopt);

  c.compact_boundaries();
  ASSERT_EQ(l->boundary().shapes.size(), 1u);
  EXPECT_TRUE(l->boundary().shapes[0].is_polygon());
  EXPECT_EQ(l->boundary().aabb, box(0, 0, 20, 20));
  EXPECT_EQ(l->shapes.size(), 2u);  // the shape list is never merged
}

// Whether two boundary members are the same in every field, every vertex
// and triangle in order.
bool same_member(const Shape& a, const Shape& b) {
  if (a.kind() != b.kind()) return false;
  if (const Polygon* p = a.as_polygon()) return *p == b.polygon();
  if (const Rectangle* r = a.as_rectangle()) {
    const Rectangle& q = b.rectangle();
    return r->aabb == q.aabb && r->lower_left == q.lower_left && r->upper_right == q.upper_right;
  }
  const Path& p = a.path();
  const Path& q = b.path();
  return p.vertices() == q.vertices() && p.width() == q.width() && p.end_style() == q.end_style() &&
         p.aabb() == q.aabb();
}

// Layers of random members: rectangles, L-shaped (concave) polygons and
// paths scattered so that some touch in small clusters; the sizes put some
// cells below and some above the point where a second lane is used.
Cell random_cell(uint64_t seed) {
  test::Lcg rng(seed);
  Cell c("c");
  const size_t layers = 1 + rng.below(5);
  for (size_t l = 0; l < layers; ++l) {
    const LayerId id{static_cast<uint16_t>(1 + rng.below(20)), static_cast<uint16_t>(rng.below(3))};
    const size_t members = rng.below(4) == 0 ? rng.below(40) : 500 + rng.below(3500);
    const auto side = static_cast<int32_t>(200 * (1 + members / 8));
    for (size_t k = 0; k < members; ++k) {
      const auto x = static_cast<int32_t>(rng.below(side)), y = static_cast<int32_t>(rng.below(side));
      const auto w = static_cast<int32_t>(10 + rng.below(150)), h = static_cast<int32_t>(10 + rng.below(150));
      switch (rng.below(5)) {
        case 0:
          c.add_shape_unchecked(
              id,
              Polygon::make(
                  {{x, y}, {x + w, y}, {x + w, y + h / 2}, {x + w / 2, y + h / 2}, {x + w / 2, y + h}, {x, y + h}}));
          break;
        case 1:
          c.add_shape_unchecked(id, Path::make({{x, y}, {x + w, y + h}}, 8, EndStyle::Butt));
          break;
        default:
          c.add_shape_unchecked(id, Rectangle::make({x, y}, {x + w, y + h}));
      }
    }
  }
  return c;
}

TEST(Cell, compacting_layers_alongside_leaves_the_boundaries_of_compacting_them_in_turn) {
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    Cell in_turn = random_cell(seed);
    Cell alongside = random_cell(seed);
    in_turn.compact_boundaries();
    alongside.compact_boundaries_alongside();
    ASSERT_EQ(in_turn.layers.size(), alongside.layers.size()) << "seed " << seed;
    for (const auto& [id, layer] : in_turn.layers) {
      const Layer* other = alongside.get_layer(id);
      ASSERT_NE(other, nullptr);
      const Boundary& a = layer.boundary();
      const Boundary& b = other->boundary();
      EXPECT_TRUE(b.is_compacted()) << "seed " << seed;
      EXPECT_EQ(a.aabb, b.aabb) << "seed " << seed;
      ASSERT_EQ(a.shapes.size(), b.shapes.size()) << "seed " << seed;
      for (size_t k = 0; k < a.shapes.size(); ++k)
        ASSERT_TRUE(same_member(a.shapes[k], b.shapes[k]))
            << "seed " << seed << " layer " << id.layer << " member " << k;
    }
  }
}

TEST(Cell, compacting_layers_alongside_stops_where_compacting_them_in_turn_stops_first) {
  // Two layers stop, each with its own message (a polygon of 2 and of 1
  // vertex over a rectangle); two more are large enough for a second lane.
  // One of the two gets a member more, so that in one case or the other the
  // layer first in order is the one compacted later.
  auto build = [](const LayerId& larger) {
    Cell c("c");
    c.add_shape_unchecked({1, 0}, rect(0, 0, 30, 30));
    c.add_shape_unchecked({1, 0}, Polygon::make({{5, 5}, {20, 20}}));
    c.add_shape_unchecked({2, 0}, rect(0, 0, 30, 30));
    c.add_shape_unchecked({2, 0}, Polygon::make({{5, 5}}));
    c.add_shape_unchecked(larger, rect(100, 100, 110, 110));
    for (int32_t k = 0; k < 5000; ++k) {
      c.add_shape_unchecked({3, 0}, rect(20 * k, 0, 20 * k + 10, 10));
      c.add_shape_unchecked({4, 0}, rect(20 * k, 0, 20 * k + 10, 10));
    }
    return c;
  };
  for (const LayerId larger : {LayerId{1, 0}, LayerId{2, 0}}) {
    Cell in_turn = build(larger);
    Cell alongside = build(larger);
    const std::string expected = test::stop_message([&] { in_turn.compact_boundaries(); });
    ASSERT_NE(expected, "");
    EXPECT_EQ(test::stop_message([&] { alongside.compact_boundaries_alongside(); }), expected);
  }
}

TEST(Cell, get_layer_of_a_layer_without_shapes_is_nothing) {
  Cell c("top");
  c.add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  EXPECT_EQ(c.get_layer({1, 1}), nullptr);
  EXPECT_EQ(c.get_layer({2, 0}), nullptr);
}

TEST(Cell, instance_of_unknown_master_warns_and_adds_no_boundary) {
  Library lib("lib");
  Cell c("top");
  testing::internal::CaptureStderr();
  c.add_instance(Instance{"i0", CellId::id(7), {}}, lib);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Instance refers to unknown CellId Id(7)\n");
  ASSERT_EQ(c.instances.size(), 1u);
  EXPECT_EQ(c.instances[0].name, "i0");
  EXPECT_EQ(c.version, 1u);
  EXPECT_TRUE(c.cell_boundary.shapes.empty());
  EXPECT_EQ(c.cell_boundary.aabb, AABB::EMPTY);
}

TEST(Cell, instance_places_the_master_cell_boundary) {
  Library lib("lib");
  Cell master("m");
  master.cell_boundary.push(rect(0, 0, 10, 20));
  master.add_shape_unchecked({1, 0}, rect(-500, -500, -400, -400));  // layers do not count
  const CellId mid = lib.add_cell(master);

  Cell parent("top");
  parent.cell_boundary.push(rect(0, 0, 5, 5));
  testing::internal::CaptureStderr();
  parent.add_instance(Instance{"i", mid, Translate{100, 50, Orientation::R0}}, lib);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(parent.version, 1u);
  EXPECT_EQ(parent.cell_boundary.aabb, box(0, 0, 110, 70));
  ASSERT_EQ(parent.cell_boundary.shapes.size(), 2u);  // disjoint: compaction keeps both
  bool found = false;
  for (const Shape& s : parent.cell_boundary.shapes) found |= s.aabb() == box(100, 50, 110, 70);
  EXPECT_TRUE(found);
  // The master's parents are the library insertion's business.
  EXPECT_TRUE(lib.get_cell(mid)->parents.empty());
}

TEST(Cell, instance_of_master_with_empty_boundary_keeps_the_box) {
  Library lib("lib");
  const CellId mid = lib.create_cell("empty");
  Cell parent("top");
  parent.cell_boundary.push(rect(0, 0, 5, 5));
  parent.add_instance(Instance{"i", mid, Translate{1000, 1000, Orientation::R90}}, lib);
  EXPECT_EQ(parent.cell_boundary.aabb, box(0, 0, 5, 5));
  EXPECT_EQ(parent.instances.size(), 1u);
  EXPECT_EQ(parent.version, 1u);
}

TEST(Cell, a_cell_placing_itself_reads_its_boundary_before_growing_it) {
  Library lib("lib");
  Cell seed("self");
  for (int i = 0; i < 64; ++i) seed.cell_boundary.push(rect(i * 10, 0, i * 10 + 5, 5));
  const CellId id = lib.add_cell(seed);
  Cell* self = lib.get_cell(id);
  self->add_instance(Instance{"me", id, Translate{0, 1000, Orientation::R0}}, lib);
  EXPECT_EQ(self->cell_boundary.shapes.size(), 128u);
  EXPECT_EQ(self->cell_boundary.aabb, box(0, 0, 635, 1005));
}

TEST(Layer, merging_regions_creates_entries_and_leaves_the_other_side_empty) {
  Layer l(1, 0);
  EXPECT_EQ(l.id, (LayerId{1, 0}));
  Boundary region;
  region.push(rect(0, 0, 10, 10));
  region.push(rect(5, 0, 15, 10));
  l.merge_to_required({2, 0}, region);
  ASSERT_EQ(l.interactions.size(), 1u);
  const InteractionBoundary& entry = l.interactions.at({2, 0});
  EXPECT_TRUE(entry.forbidden.shapes.empty());
  EXPECT_EQ(entry.forbidden.aabb, AABB::EMPTY);
  EXPECT_EQ(entry.required.shapes.size(), 1u);  // compacted into one polygon
  EXPECT_EQ(entry.required.aabb, box(0, 0, 15, 10));

  Boundary far;
  far.push(rect(100, 100, 110, 110));
  l.merge_to_forbidden({2, 0}, far);
  EXPECT_EQ(l.interactions.at({2, 0}).forbidden.aabb, box(100, 100, 110, 110));
  EXPECT_EQ(l.interactions.at({2, 0}).required.shapes.size(), 1u);
  EXPECT_EQ(l.rules_stamp, std::nullopt);
}

TEST(Cell, copies_are_deep) {
  Cell a("a");
  a.add_shape_unchecked({1, 0}, rect(0, 0, 1, 1));
  a.layers.edit_at({1, 0}).rules_stamp = 4;
  Cell b = a;
  b.add_shape_unchecked({1, 0}, rect(2, 2, 3, 3));
  b.layers.edit_at({1, 0}).rules_stamp = 5;
  EXPECT_EQ(a.layers.at({1, 0}).shapes.size(), 1u);
  EXPECT_EQ(a.layers.at({1, 0}).rules_stamp, 4u);
  EXPECT_EQ(a.version, 1u);
}

TEST(TransformedShapes, places_each_shape_in_order) {
  const std::vector<Shape> shapes = {rect(0, 0, 1, 2), rect(3, 3, 4, 4)};
  const auto out = transformed_shapes(shapes, Translate{10, 0, Orientation::R180});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].aabb(), box(9, -2, 10, 0));
  EXPECT_EQ(out[1].aabb(), box(6, -4, 7, -3));
}

}  // namespace
}  // namespace vemra

namespace vemra {
namespace {

// The winding number of the point (x + 1/2, y + 1/2) summed over the
// rectangles and polygons of `b` (paths left out): equal regions, counted
// with their turns, give equal sums at every point.
int winding_sum(const Boundary& b, int32_t x, int32_t y) {
  const double px = x + 0.5, py = y + 0.5;
  int sum = 0;
  for (const Shape& s : b.shapes) {
    if (s.is_path()) continue;
    const Polygon p = s.to_polygon();
    const VertexList& v = p.vertices();
    for (size_t i = 0; i < v.size(); ++i) {
      const Vertex& a = v[i];
      const Vertex& c = v[(i + 1) % v.size()];
      if ((a.y <= py) == (c.y <= py)) continue;
      const double cross_x = a.x + (py - a.y) * (c.x - a.x) / static_cast<double>(c.y - a.y);
      if (cross_x > px) sum += c.y > a.y ? 1 : -1;
    }
  }
  return sum;
}

// A layer boundary made on its first read, with the compactions asked for
// until then, against the same steps on a cell whose boundaries are read
// (and so kept and compacted when asked) after every step: the same box,
// the same region with the same turns at every point, and stops at the same
// steps. Shapes turn either way, some have mirrored corners or too few
// vertices, some are paths.
TEST(Cell, layer_boundary_made_on_first_read_matches_one_kept_from_the_start) {
  for (uint64_t seed = 1; seed <= 150; ++seed) {
    test::Lcg rng(seed);
    Cell lazy("c"), kept("c");
    const LayerId layer{1, 0};
    auto random_shape = [&]() -> Shape {
      const auto x = static_cast<int32_t>(rng.below(50)), y = static_cast<int32_t>(rng.below(50));
      const auto w = static_cast<int32_t>(1 + rng.below(12)), h = static_cast<int32_t>(1 + rng.below(12));
      switch (rng.below(20)) {
        case 0:
          return rect(x + w, y, x, y + h);  // mirrored corners: turns clockwise
        case 1:
          return Polygon::make({{x, y}, {x, y + h}, {x + w, y}});  // clockwise triangle
        case 2:
          return Polygon::make({{x, y}, {x + w, y + h}});  // too few vertices
        case 3:
          return Path::make({{x, y}, {x + w, y}}, 2, EndStyle::Butt);
        case 4:
        case 5:
          return Polygon::make({{x, y}, {x + w, y}, {x + w, y + h}, {x + w / 2, y + 1}, {x, y + h}});  // concave
        default:
          return rect(x, y, x + w, y + h);
      }
    };
    for (int step = 0; step < 40; ++step) {
      const uint64_t op = rng.below(10);
      const Shape s = random_shape();
      std::string lazy_stop, kept_stop;
      if (op < 7) {
        lazy_stop = test::stop_message([&] { lazy.add_shape_compacted(layer, s); });
        kept_stop = test::stop_message([&] { kept.add_shape_compacted(layer, s); });
      } else if (op < 9) {
        lazy.add_shape_unchecked(layer, s);
        kept.add_shape_unchecked(layer, s);
      } else {
        lazy_stop = test::stop_message([&] { lazy.compact_boundaries(); });
        kept_stop = test::stop_message([&] { kept.compact_boundaries(); });
      }
      // The same stop; the polygon's position in its cluster follows the
      // member order, which earlier unions in other steps may leave otherwise.
      ASSERT_EQ(lazy_stop.empty(), kept_stop.empty()) << "seed " << seed << " step " << step;
      ASSERT_EQ(lazy_stop.find("at least 3 vertices") != std::string::npos,
                kept_stop.find("at least 3 vertices") != std::string::npos);
      if (const Layer* l = kept.get_layer(layer)) l->boundary();
    }
    const Layer* a = lazy.get_layer(layer);
    const Layer* b = kept.get_layer(layer);
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) continue;
    ASSERT_EQ(a->shapes.size(), b->shapes.size());
    const Boundary& la = a->boundary();
    const Boundary& lb = b->boundary();
    ASSERT_EQ(la.aabb, lb.aabb) << "seed " << seed;
    for (int32_t x = -1; x < 64; ++x) {
      for (int32_t y = -1; y < 64; ++y) {
        ASSERT_EQ(winding_sum(la, x, y), winding_sum(lb, x, y)) << "seed " << seed << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace vemra
