// One layout, one answer: the width, spacing and enclosure findings of a
// layout do not change when it is mirrored, rotated, moved or drawn with its
// vertex lists reversed.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "drc/run_drc.hpp"
#include "support/lcg.hpp"

namespace vemra {
namespace {

const LayerId kMetal{1, 0}, kMetalB{1, 1}, kVia{2, 0};

DRCRule rule(std::string name, RuleKind kind, RuleScope scope) {
  return DRCRule{std::move(name), "", kind, scope, Severity::Error};
}

Technology invariance_tech() {
  Technology t;
  EXPECT_TRUE(t.add_rule(rule("width", RuleKind::min_width(100), RuleScope::intra(kMetal))));
  EXPECT_TRUE(t.add_rule(rule("spacing", RuleKind::min_spacing(80), RuleScope::intra(kMetal))));
  EXPECT_TRUE(t.add_rule(rule("cross", RuleKind::min_spacing(60), RuleScope::inter(kMetal, kVia))));
  EXPECT_TRUE(t.add_rule(rule("enclosure", RuleKind::min_enclosure(20), RuleScope::inter(kMetal, kVia))));
  return t;
}

struct Draws : test::Lcg {
  using test::Lcg::Lcg;
  int32_t in(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(below(static_cast<uint64_t>(hi - lo + 1))); }
};

// Rectangles, L-shapes, 45° and slanted polygons, Butt and Square paths and
// frames on the metal, now and then on its second datatype; small squares
// and triangles on the via layer.
Cell random_layout(Draws& rng) {
  Cell cell("top");
  const int shapes = rng.in(3, 9);
  for (int i = 0; i < shapes; ++i) {
    const int32_t x = rng.in(0, 1200), y = rng.in(0, 1200);
    const int32_t a = rng.in(30, 320), b = rng.in(30, 320), t = rng.in(40, 140);
    const LayerId layer = rng.below(6) == 0 ? kMetalB : kMetal;
    switch (rng.below(9)) {
      case 0:
      case 1:
        cell.add_shape_unchecked(layer, Rectangle::make({x, y}, {x + a, y + b}));
        break;
      case 2:
        cell.add_shape_unchecked(
            layer,
            Polygon::make(
                {{x, y}, {x + a + t, y}, {x + a + t, y + t}, {x + t, y + t}, {x + t, y + b + t}, {x, y + b + t}}));
        break;
      case 3:  // a 45° bar
        cell.add_shape_unchecked(layer, Polygon::make({{x, y}, {x + t, y}, {x + t + a, y + a}, {x + a, y + a}}));
        break;
      case 4:  // a slanted triangle or quadrilateral
        if (rng.below(2) == 0) {
          cell.add_shape_unchecked(layer,
                                   Polygon::make({{x, y}, {x + a, y + rng.in(-60, 60)}, {x + rng.in(-40, 40), y + b}}));
        } else {
          cell.add_shape_unchecked(layer, Polygon::make({{x, y},
                                                         {x + a, y + rng.in(0, 50)},
                                                         {x + a + rng.in(-30, 30), y + b},
                                                         {x + rng.in(-30, 30), y + b / 2}}));
        }
        break;
      case 5:
        cell.add_shape_unchecked(layer, Path::make({{x, y}, {x + a, y}, {x + a, y + b}}, rng.in(20, 130),
                                                   rng.below(2) == 0 ? EndStyle::Butt : EndStyle::Square));
        break;
      case 6:  // a 45° path
        cell.add_shape_unchecked(layer, Path::make({{x, y}, {x + a, y}, {x + a + b, y + b}}, 2 * rng.in(15, 60),
                                                   rng.below(2) == 0 ? EndStyle::Butt : EndStyle::Square));
        break;
      case 7: {  // a frame of four bars
        const int32_t s = a + 2 * t;
        cell.add_shape_unchecked(layer, Rectangle::make({x, y}, {x + s, y + t}));
        cell.add_shape_unchecked(layer, Rectangle::make({x, y + s - t}, {x + s, y + s}));
        cell.add_shape_unchecked(layer, Rectangle::make({x, y + t}, {x + t, y + s - t}));
        cell.add_shape_unchecked(layer, Rectangle::make({x + s - t, y + t}, {x + s, y + s - t}));
        break;
      }
      default:  // a narrow bar
        cell.add_shape_unchecked(layer, Rectangle::make({x, y}, {x + rng.in(20, 90), y + b}));
    }
  }
  const int vias = rng.in(2, 8);
  for (int i = 0; i < vias; ++i) {
    const int32_t x = rng.in(0, 1400), y = rng.in(0, 1400), s = rng.in(10, 60);
    if (rng.below(4) == 0) {
      cell.add_shape_unchecked(kVia, Polygon::make({{x, y}, {x + s, y}, {x + s / 2, y + s}}));
    } else {
      cell.add_shape_unchecked(kVia, Rectangle::make({x, y}, {x + s, y + s}));
    }
  }
  return cell;
}

// The layout with every shape transformed (a mirror reverses the turn of
// every polygon's vertex list), and with `reversed` every polygon's and
// path's vertex list reversed besides.
Cell transformed(const Cell& cell, const Translate& t, bool reversed) {
  Cell out(cell.name);
  for (const auto& [id, layer] : cell.layers) {
    for (const Shape& s : layer.shapes) {
      Shape m = s.transform(t);
      if (reversed && !m.as_rectangle()) {
        std::vector<Vertex> v = m.is_path() ? m.path().vertices() : m.polygon().vertices();
        std::reverse(v.begin(), v.end());
        m = m.is_path() ? Path::make(std::move(v), m.path().width(), m.path().end_style())
                        : Shape(Polygon::make(std::move(v)));
      }
      out.add_shape_unchecked(id, std::move(m));
    }
  }
  return out;
}

// The map back from a transformed layout: undo the move, then the
// orientation (a mirror is its own inverse, a rotation's is the other way).
struct Back {
  Translate t;
  Vector2 operator()(Vector2 p) const {
    const double x = p.x - t.x, y = p.y - t.y;
    Orientation inverse = t.orientation;
    if (inverse == Orientation::R90)
      inverse = Orientation::R270;
    else if (inverse == Orientation::R270)
      inverse = Orientation::R90;
    const Vertex ex = apply(inverse, {1, 0}), ey = apply(inverse, {0, 1});
    return {ex.x * x + ey.x * y + 0.0, ex.y * x + ey.y * y + 0.0};
  }
};

struct Box {
  double x0, y0, x1, y1;
};

// A finding in the original layout's frame: its rule, measure, message and
// the box of its place.
struct Finding {
  std::string rule, message;
  double actual;
  Box at;
};

std::vector<Finding> findings(const Cell& cell, const Technology& tech, const Back& back) {
  std::vector<Finding> out;
  for (const Violation& v : run_drc(cell, tech).violations) {
    const std::string& name = v.rule().name;
    if (name != "width" && name != "spacing" && name != "cross" && name != "enclosure") continue;
    std::vector<Vector2> points;
    const ViolationGeometry& g = v.location().geometry;
    if (const PolygonF64* r = g.as_region()) points = r->vertices();
    if (const ViolationGeometry::Edge* e = g.as_edge())
      points = {{double(e->start.x), double(e->start.y)}, {double(e->end.x), double(e->end.y)}};
    if (const Vertex* p = g.as_vertex()) points = {{double(p->x), double(p->y)}};
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Vector2& p : points) {
      const Vector2 q = back(p);
      b = {std::fmin(b.x0, q.x), std::fmin(b.y0, q.y), std::fmax(b.x1, q.x), std::fmax(b.y1, q.y)};
    }
    out.push_back({name, v.message(), v.actual_dbu(), b});
  }
  return out;
}

bool meet(const Box& a, const Box& b, double slack) {
  return a.x0 <= b.x1 + slack && b.x0 <= a.x1 + slack && a.y0 <= b.y1 + slack && b.y0 <= a.y1 + slack;
}

std::string text(const Finding& f) {
  return fmt::format("{} '{}' actual {:.6f} at ({:.3f},{:.3f})..({:.3f},{:.3f})", f.rule, f.message, f.actual, f.at.x0,
                     f.at.y0, f.at.x1, f.at.y1);
}

// Width findings of `a` that `b` has nowhere near, or measures otherwise:
// a region meeting the other's box, measured alike but for the last bits of
// coordinates far from the origin (within 0.01 DBU).
std::vector<std::string> unmatched_widths(const std::vector<Finding>& a, const std::vector<Finding>& b) {
  std::vector<std::string> out;
  for (const Finding& f : a) {
    if (f.rule != "width") continue;
    bool found = false;
    for (const Finding& g : b) {
      if (g.rule != "width" || !meet(f.at, g.at, 1e-3)) continue;
      found = found || std::fabs(f.actual - g.actual) <= 0.01;
    }
    if (!found) out.push_back(text(f));
  }
  return out;
}

// Spacing and enclosure findings as sorted texts: message and the box of
// the place, to a thousandth.
std::vector<std::string> exact_keys(const std::vector<Finding>& fs) {
  std::vector<std::string> out;
  for (const Finding& f : fs) {
    if (f.rule == "width") continue;
    // A spacing finding's place is the gap between two pieces, drawn from
    // whichever of them the union lists first: its message says how wide.
    if (f.rule == "spacing" || f.rule == "cross") {
      out.push_back(fmt::format("{} '{}'", f.rule, f.message));
      continue;
    }
    out.push_back(fmt::format("{} '{}' at ({:.3f},{:.3f})..({:.3f},{:.3f})", f.rule, f.message, f.at.x0, f.at.y0,
                              f.at.x1, f.at.y1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Their measures, sorted: equal but for the last bits of a distance taken
// between pieces far from the origin.
std::vector<double> exact_measures(const std::vector<Finding>& fs) {
  std::vector<double> out;
  for (const Finding& f : fs)
    if (f.rule != "width") out.push_back(f.actual);
  std::sort(out.begin(), out.end());
  return out;
}

bool same_measures(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (!(std::fabs(a[k] - b[k]) <= 1e-3)) return false;
  return true;
}

// A few hundred small layouts, each in the eight orientations (moved far
// from the origin) and with its vertex lists reversed: spacing and enclosure
// findings are the same, width findings are found at the same places and
// measured alike.
TEST(Invariance, findings_do_not_depend_on_orientation_moves_or_vertex_order) {
  const Technology tech = invariance_tech();
  const Orientation orientations[] = {Orientation::R0, Orientation::R90,  Orientation::R180,  Orientation::R270,
                                      Orientation::MX, Orientation::MX90, Orientation::MX180, Orientation::MX270};
  size_t width = 0, others = 0;
  std::vector<std::string> differing;
  // Seeds 1..300, and further ones whose layouts once found a corner of
  // the opening and of a strip, a chord through a corner or a chord square
  // to an edge at an off-grid corner, rounded apart, a strip's widest chord
  // where the walk's positions fell on a steep stretch of it, a strip's side
  // across a wide gap drawn between whichever positions the walk hit, or the
  // far side of a jump in a strip's width taken wherever the walk resumed,
  // or two necks of one width, each in the other's square.
  std::vector<uint64_t> seeds(300);
  std::iota(seeds.begin(), seeds.end(), uint64_t{1});
  seeds.insert(seeds.end(), {1953, 2460, 4623, 4794, 5449, 9118, 14315, 17820, 19889});
  for (const uint64_t seed : seeds) {
    Draws rng(seed);
    const Cell cell = random_layout(rng);
    const std::vector<Finding> plain = findings(cell, tech, Back{});
    for (const Finding& f : plain) (f.rule == "width" ? width : others) += 1;
    bool differs = false;
    std::string why;
    for (int k = 0; k < 9; ++k) {
      // The eight orientations, each moved; then the layout as it is with
      // its vertex lists reversed.
      const bool reversed = k == 8;
      const Translate t =
          reversed ? Translate{}
                   : Translate{rng.in(-100000, 100000) * 1000 + 7, rng.in(-100000, 100000) * 1000 - 3, orientations[k]};
      const std::vector<Finding> other = findings(transformed(cell, t, reversed), tech, Back{t});
      const std::string what =
          fmt::format("seed {} {}", seed, reversed ? std::string("reversed") : std::string(name_of(t.orientation)));
      ASSERT_EQ(exact_keys(plain), exact_keys(other)) << what;
      ASSERT_TRUE(same_measures(exact_measures(plain), exact_measures(other))) << what;
      const auto missing = unmatched_widths(plain, other), extra = unmatched_widths(other, plain);
      if (!differs && (!missing.empty() || !extra.empty())) {
        differs = true;
        why = fmt::format("{}: only as drawn [{}], only transformed [{}]", what, fmt::join(missing, "; "),
                          fmt::join(extra, "; "));
      }
    }
    if (differs) differing.push_back(why);
  }
  EXPECT_TRUE(differing.empty()) << fmt::format("{}", fmt::join(differing, "\n"));
  // The layouts exercise every rule.
  EXPECT_GT(width, 300u);
  EXPECT_GT(others, 300u);
}

// A 45° path with square ends across the foot of an L, beside a second L
// on the other datatype: two necks 75 wide lie a few DBU apart, each with
// its midpoint in the other's square, and a neck about 98 wide has its
// midpoint in the square of one of them only. Which of two equal necks
// comes first is a matter of coordinates, which the orientation reorders:
// both are kept, and the wider neck is hidden alike in all eight
// orientations, the findings the same, at the same places and measured
// alike.
TEST(Invariance, necks_of_one_width_are_kept_alike_in_every_orientation) {
  const Technology tech = invariance_tech();
  Cell cell("top");
  cell.add_shape_unchecked(kMetal, Path::make({{139, 437}, {235, 437}, {434, 636}}, 112, EndStyle::Square));
  cell.add_shape_unchecked(kMetal,
                           Polygon::make({{233, 282}, {409, 282}, {409, 357}, {308, 357}, {308, 506}, {233, 506}}));
  cell.add_shape_unchecked(kMetalB,
                           Polygon::make({{245, 246}, {593, 246}, {593, 300}, {299, 300}, {299, 619}, {245, 619}}));
  const std::vector<Finding> plain = findings(cell, tech, Back{});
  size_t tied = 0, wider = 0;
  for (const Finding& f : plain) {
    tied += f.rule == "width" && f.actual == 75.0;
    wider += f.rule == "width" && f.actual > 97.0 && f.actual < 99.0;
  }
  EXPECT_EQ(tied, 2u);
  EXPECT_EQ(wider, 0u);
  for (const Orientation o : {Orientation::R0, Orientation::R90, Orientation::R180, Orientation::R270, Orientation::MX,
                              Orientation::MX90, Orientation::MX180, Orientation::MX270}) {
    const Translate t{-73456007, 91234997, o};
    const std::vector<Finding> other = findings(transformed(cell, t, false), tech, Back{t});
    EXPECT_EQ(plain.size(), other.size()) << name_of(o);
    EXPECT_EQ(unmatched_widths(plain, other), std::vector<std::string>{}) << name_of(o);
    EXPECT_EQ(unmatched_widths(other, plain), std::vector<std::string>{}) << name_of(o);
  }
}

// A figure eight whose second loop runs clockwise, lying over a rectangle
// that joins its loops and carries a via, with a 40 wide tongue beside it.
// Each loop adds its area: the rectangle keeps its material under the
// clockwise loop, so the via is enclosed, no frame of narrow bars is left
// around a hole there, and the pieces are one region. The tongue is the one
// finding, in every orientation and vertex order.
TEST(Invariance, a_clockwise_loop_of_a_polygon_adds_its_area_to_what_it_overlaps) {
  Technology tech;
  EXPECT_TRUE(tech.add_rule(rule("width", RuleKind::min_width(150), RuleScope::intra(kMetal))));
  EXPECT_TRUE(tech.add_rule(rule("spacing", RuleKind::min_spacing(80), RuleScope::intra(kMetal))));
  EXPECT_TRUE(tech.add_rule(rule("enclosure", RuleKind::min_enclosure(20), RuleScope::inter(kMetal, kVia))));
  Cell cell("top");
  cell.add_shape_unchecked(kMetal,
                           Polygon::make({{0, 0}, {1000, 0}, {1000, 1600}, {1600, 1600}, {1600, 800}, {0, 800}}));
  cell.add_shape_unchecked(kMetal, Rectangle::make({800, 600}, {1500, 1500}));
  cell.add_shape_unchecked(kMetal, Rectangle::make({1500, 1000}, {1700, 1040}));
  cell.add_shape_unchecked(kVia, Rectangle::make({1100, 1100}, {1200, 1200}));
  const Orientation orientations[] = {Orientation::R0, Orientation::R90,  Orientation::R180,  Orientation::R270,
                                      Orientation::MX, Orientation::MX90, Orientation::MX180, Orientation::MX270};
  for (const bool reversed : {false, true})
    for (const Orientation o : orientations) {
      const Translate t{1000007, -2000003, o};
      const std::vector<Finding> found = findings(transformed(cell, t, reversed), tech, Back{t});
      const std::string what = fmt::format("{}{}", name_of(o), reversed ? ", reversed" : "");
      std::vector<std::string> texts;
      for (const Finding& f : found) texts.push_back(text(f));
      ASSERT_EQ(found.size(), 1u) << what << ": " << fmt::format("{}", fmt::join(texts, "; "));
      EXPECT_EQ(found[0].rule, "width") << what;
      EXPECT_NEAR(found[0].actual, 40.0, 1e-6) << what;
      const Box& at = found[0].at;
      EXPECT_NEAR(at.x0, 1600.0, 0.05) << what;
      EXPECT_NEAR(at.y0, 1000.0, 0.05) << what;
      EXPECT_NEAR(at.x1, 1700.0, 0.05) << what;
      EXPECT_NEAR(at.y1, 1040.0, 0.05) << what;
    }
}

}  // namespace
}  // namespace vemra
