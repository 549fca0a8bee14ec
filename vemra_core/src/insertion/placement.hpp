// Placing new geometry beside existing geometry, and testing whether a
// position is legal against a cell's interaction regions. Nothing here keeps
// state or reports an error: a refusal is a result of nothing or false. All
// coordinates in DBU.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/boundary.hpp"
#include "geo/proximity.hpp"
#include "geo/shape.hpp"
#include "library/cell.hpp"
#include "library/cell_id.hpp"
#include "library/instance.hpp"
#include "rules/layer_id.hpp"
#include "technology/technology.hpp"

namespace vemra {

class Library;

// One layer of a shape anchor: its shapes and their joint box, used as one
// Boundary.
struct AnchorLayer {
  LayerId layer;
  std::vector<Shape> shapes;
  AABB aabb = kEmptyAABB;

  Boundary as_boundary() const { return Boundary{shapes, aabb}; }
};

// The reference geometry of a placement: a bare box (nothing slides against
// it), or shapes by layer with the box of the whole anchor.
struct Anchor {
  struct Aabb {
    AABB aabb;
  };
  struct Shapes {
    std::vector<AnchorLayer> layers;
    AABB aabb = kEmptyAABB;
  };

  std::variant<Aabb, Shapes> value;

  static Anchor from_aabb(const AABB& box) { return Anchor{Aabb{box}}; }
  // One layer holding a copy of the shape; the anchor box is the shape's box.
  static Anchor from_shape_on_layer(const Shape& shape, LayerId layer);
  // The cell's own boundary box, and one layer for every layer of the cell
  // whose boundary has a member (map order, not fixed).
  static Anchor from_cell(const Cell& cell);
  // As from_cell with every member placed by `translate`; the anchor box is
  // the box of the master's placed cell-boundary members (EMPTY for none).
  static Anchor from_instance(const Cell& master, const Translate& translate);

  const AABB& aabb() const;
  const Shapes* as_shapes() const { return std::get_if<Shapes>(&value); }
};

// The side of the anchor on which the object goes.
enum class Side : uint8_t { Left, Right, Top, Bottom };
// Alignment along that side; Start is the lower coordinate.
enum class Align : uint8_t { Center, Start, End };

// The clearance: g DBU between the boxes, or (FromDrc) placed g DBU from the
// anchor's box and then slid towards it until g DBU short of the keep-out.
struct Gap {
  enum class Kind : uint8_t { FromAabb, FromDrc };
  Kind kind = Kind::FromAabb;
  int32_t value = 0;

  static Gap from_aabb(int32_t g) { return Gap{Kind::FromAabb, g}; }
  static Gap from_drc(int32_t g) { return Gap{Kind::FromDrc, g}; }
};

struct Placement {
  Anchor anchor;
  Side side = Side::Right;
  Align align = Align::Center;
  Gap gap;

  // The R0 offset that puts the box `b` beside the anchor box: across the
  // side at the gap (saturating at the 32-bit range), along it by the
  // alignment (wrapping; Center truncates towards zero, so an object 3 taller
  // than the anchor starts 1 below it). The anchor box is taken as it is;
  // callers refuse an empty one. Exact only when fits(b).
  Translate place_aabb(const AABB& b) const;

  // Whether the box `b` (not empty) placed beside the anchor box at the gap,
  // computed without saturating or wrapping, lies wholly within the 32-bit
  // coordinate range; place_aabb is exact then, and otherwise gives a box
  // that is not at the gap or not beside the anchor.
  bool fits(const AABB& b) const;
};

// How far an object placed on `side` may slide towards the anchor, leaving
// `gap`: ⌊travel⌋ − gap, at least 0, negative for Right and Top. The travel
// is the one towards the obstacles on the anchor's side (towards +x for
// Left, −x for Right, −y for Top, +y for Bottom), never a minimum that mixes
// both directions. 0 for Touching and Overlapping; nothing when that travel
// is infinite or not a number. The travel saturates to 32 bits; the
// subtraction wraps.
std::optional<int32_t> slide_delta(const Proximity& proximity, Side side, int32_t gap);

// The largest threshold of the enabled MinSpacing rules on the pair (for a
// == b: intra-layer on a, or inter-layer naming a twice); nothing for none.
std::optional<uint32_t> max_layer_spacing(const Technology& technology, LayerId a, LayerId b);

// Whether the shape placed by `translate` may go on `layer` of `cell`,
// judged by the stored regions as they are (fresh or not): it must not
// overlap any forbidden member with positive area (sharing an edge or a
// corner is fine), and where it overlaps a required member with positive
// area it must cover that member. A path is always legal; so is any shape on
// a layer the cell does not have.
bool is_legal_placement(const Shape& shape, const Translate& translate, const Cell& cell, LayerId layer);

// The proximity of the placed shape to the forbidden members of its layer:
// Overlapping as soon as one overlaps it; otherwise Separated with the
// smallest distance (the later member on a tie), its offset, and per axis
// and direction the nearest travel (travel_plus, travel_minus; axis_travel
// reads them towards the closest member). A member that only touches the
// shape counts at distance 0 with travel 0 towards it, so that a shape flush
// with a halo can still move away from it. Proximity::far_result() when the
// cell has no such layer or the layer has no forbidden members.
Proximity max_legal_translation(const Shape& shape, const Translate& translate, const Cell& cell, LayerId layer);

// Every shape of every layer of the master (its own shapes, not its
// instances) passes is_legal_placement on that layer of the parent.
bool is_legal_instance_placement(const Cell& master, const Translate& translate, const Cell& parent);

// Places the shape beside the anchor (sliding with a FromDrc gap against the
// cell's forbidden regions of the layer), tests it, and adds the moved shape
// with Cell::add_shape_unchecked. Nothing, and the cell unchanged, for an
// illegal position or an anchor with an empty box.
std::optional<Shape> place_shape(Cell& cell, LayerId layer, Shape shape, const Placement& placement);

// Places an instance of `master` beside the anchor by the master's cell
// boundary box. With a FromDrc gap and a shape anchor, slides by the
// candidate of smallest magnitude over every pair of a master layer and an
// anchor layer grown by their largest spacing rule in the library's
// technology. Tests every master shape against the parent's regions and adds
// the instance {name, master, offset} with Cell::add_instance. Nothing, and
// the parent unchanged, for an unknown master, a master with an empty cell
// boundary, an anchor with an empty box, or an illegal position.
std::optional<Instance> place_instance(Cell& parent, const Library& library, CellId master, std::string name,
                                       const Placement& placement);

}  // namespace vemra
