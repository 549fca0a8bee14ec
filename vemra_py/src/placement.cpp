// Placement from Python: the region queries (rebuild_interaction_cache,
// is_legal_placement, max_legal_translation), the Gap class and the two
// relative-placement methods of Cell.
#include "placement.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "binding/variant_arg.hpp"
#include "classes.hpp"
#include "functions.hpp"
#include "insertion/interaction.hpp"
#include "util/numeric.hpp"

namespace vemra::py {

// A gap given as a Gap object or as an int (FromAabb).
struct GapArg {
  // The converted gap: an int argument arrives here already turned into Gap::from_aabb of that
  // int, so later code sees only a Gap.
  Gap gap;
};

// Teaches the argument readers, such as get_optional<GapArg> in the two Cell methods below, to
// accept either a Gap object or a plain int for gap=.
template <>
struct Converter<GapArg> {
  static GapArg from(PyObject* o) {
    GapArg out;
    // Each alternative is tagged for extract_variant. A Gap object is taken as it is, while an int
    // becomes an AABB clearance, so gap=5 reads as Gap.from_aabb(5). An int outside the signed
    // 32-bit range fails its conversion.
    extract_variant("GapArg", {{"Gap", [&] { out.gap = from_py<Gap>(o); }},
                               {"Int", [&] { out.gap = Gap::from_aabb(from_py<int32_t>(o)); }}});
    return out;
  }
};

namespace {

// ---- region queries ----

PyObject* rebuild_interaction_cache_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The last field counts the leading required parameters, here both; compare place_relative's 5
  // of 8, where align, gap and lib may be left out.
  static constexpr Signature sig{"rebuild_interaction_cache()", {"cell", "tech"}, 2};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    auto* cell = a.converting(0, [](PyObject* o) {
      if (!is_instance<PyCellValue>(o)) raise_cannot_convert(o, "Cell");
      return as_object<PyCellValue>(o);
    });
    // Exclusive because the rebuild writes the cell's cache. The borrow lasts until the lambda
    // returns, so the tech conversion and the rebuild both run under it, and an early raise
    // releases it on unwinding.
    ExclusiveBorrow cell_borrow(cell);
    auto* tech = a.converting(1, [](PyObject* o) {
      if (!is_instance<Technology>(o)) raise_cannot_convert(o, "Technology");
      return as_object<Technology>(o);
    });
    // Shared is enough because the technology is only read while its rules are turned into
    // regions.
    SharedBorrow tech_borrow(tech);
    rebuild_interaction_cache(cell->value.cell, tech->value);
    Py_RETURN_NONE;
  });
}

// The footprint and its placement at `at`, and the cell under a shared borrow.
struct PlacedQuery {
  // The polygon wrapped as a Shape, still at its own coordinates.
  Shape footprint;
  // A pure shift to the requested position, never rotated or mirrored (R0).
  Translate translate;
};

// Reads the polygon at index footprint and the vertex at index position. For example, position
// (100, -20) gives Translate{100, -20, R0}, so the footprint's origin lands at (100, -20).
PlacedQuery placed(const Args& a, size_t footprint, size_t position) {
  Polygon polygon = a.get<Polygon>(footprint);
  Vertex at = a.get<Vertex>(position);
  return PlacedQuery{Shape(std::move(polygon)), Translate{at.x, at.y, Orientation::R0}};
}

// Converts the argument to the Cell object without borrowing it. Callers take the borrow
// themselves, so each chooses its kind and how long it lasts.
Object<PyCellValue>* cell_arg(const Args& a, size_t index) {
  return a.converting(index, [](PyObject* o) {
    if (!is_instance<PyCellValue>(o)) raise_cannot_convert(o, "Cell");
    return as_object<PyCellValue>(o);
  });
}

PyObject* is_legal_placement_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"is_legal_placement()", {"footprint", "position", "cell", "layer_id"}, 4};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    // Footprint and position are converted before the cell is borrowed, so a bad polygon or vertex
    // raises before any borrow is taken.
    PlacedQuery q = placed(a, 0, 1);
    auto* cell = cell_arg(a, 2);
    // A shared borrow, since the query only reads the cell and its cache.
    SharedBorrow cell_borrow(cell);
    LayerId layer = a.get<LayerId>(3);
    return to_py(is_legal_placement(q.footprint, q.translate, cell->value.cell, layer));
  });
}

// The whole DBU a footprint may travel along the dominant axis of (dx, dy):
// 0 when it may not move that way at all, I32_MAX when nothing is in the way.
int32_t travel_limit(const Proximity& p, double dx, double dy) {
  // A footprint that is not clear of the regions gets no travel in any direction.
  if (!p.is_separated()) return 0;
  // For example, dx=3 and dy=-5 give |3| < |-5|, so the y axis is used with component -5, moving
  // backward and reading -travel_minus.y. A tie such as (4, -4) picks x.
  const bool along_x = std::fabs(dx) >= std::fabs(dy);  // false when dx is NaN
  const double component = along_x ? dx : dy;
  const bool forward = component >= 0.0;  // NaN goes backward
  // The travel towards the obstacles on the side it moves to; a halo it is
  // flush with on that side allows 0, one on the other side does not matter.
  const double t =
      forward ? (along_x ? p.travel_plus.x : p.travel_plus.y) : -(along_x ? p.travel_minus.x : p.travel_minus.y);
  // Flush on the side it moves towards: it may not move at all.
  if (t == 0.0) return 0;
  // A negative, NaN or infinite travel gives I32_MAX, the same value the module exports under that
  // name.
  if (!(t > 0.0) || std::isinf(t)) return INT32_MAX;
  // Otherwise whole DBU, rounded down and clamped: a travel of 12.7 gives 12, and 3e10 gives
  // INT32_MAX.
  return saturate_i32(std::floor(t));
}

PyObject* max_legal_translation_fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"max_legal_translation()", {"footprint", "start", "dx", "dy", "cell", "layer_id"}, 6};
  return function_call(sig, args, nargs, kwnames, [&](Args& a) {
    PlacedQuery q = placed(a, 0, 1);
    // Only the signs of dx and dy, and which magnitude is larger, affect the result; their size
    // does not.
    const double dx = a.get<double>(2);
    const double dy = a.get<double>(3);
    auto* cell = cell_arg(a, 4);
    SharedBorrow cell_borrow(cell);
    LayerId layer = a.get<LayerId>(5);
    const Cell& c = cell->value.cell;
    // From an illegal start the answer is 0 without asking for the travel at all.
    if (!is_legal_placement(q.footprint, q.translate, c, layer)) return to_py(int32_t{0});
    return to_py(travel_limit(max_legal_translation(q.footprint, q.translate, c, layer), dx, dy));
  });
}

// ---- Gap ----

PyObject* gap_from_aabb(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Gap.from_aabb()", {"g"}, 1};
  // Returns a new Gap object of kind FromAabb holding g.
  return function_call(sig, args, nargs, kwnames, [&](Args& a) { return wrap(Gap::from_aabb(a.get<int32_t>(0))); });
}

PyObject* gap_from_drc(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr Signature sig{"Gap.from_drc()", {"g"}, 1};
  // Same as from_aabb, but of kind FromDrc: g is measured beyond the DRC keep-out instead of the
  // box edge.
  return function_call(sig, args, nargs, kwnames, [&](Args& a) { return wrap(Gap::from_drc(a.get<int32_t>(0))); });
}

PyObject* gap_repr(PyObject* self) {
  return text_slot<Gap>(self, [](const Gap& g) {
    // Prints the constructor call that would rebuild the gap, e.g. Gap.from_drc(0). Every kind
    // other than FromDrc prints as from_aabb.
    return fmt::format("Gap.{}({})", g.kind == Gap::Kind::FromDrc ? "from_drc" : "from_aabb", g.value);
  });
}

// Builds the Python type on demand for the class accessor at the end of the file. It only binds
// the two static constructors and repr.
PyTypeObject* make_gap() {
  return make_class<Gap>({
      .name = "Gap",
      .doc = "DRC gap specification for relative placement (wraps the core placement `Gap`).\n\n"
             "Two constructors:\n\n"
             "* `Gap.from_aabb(g)`: a clearance of `g` DBU measured from the anchor's AABB edge.\n"
             "* `Gap.from_drc(g)`: a clearance of `g` DBU from the cached DRC keep-out; the\n"
             "  footprint is slid to the minimum-spacing boundary (`g = 0`) and then `g` DBU beyond.",
      .methods = {static_method("from_aabb", gap_from_aabb, "(g)", "`g` DBU clearance from the anchor's AABB edge."),
                  static_method("from_drc", gap_from_drc, "(g)",
                                "`g` DBU clearance from the DRC keep-out boundary (minimum legal spacing at `g = "
                                "0`).")},
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&gap_repr)}},
  });
}

// ---- relative placement ----

// ASCII letters lowered, nothing trimmed.
std::string ascii_lower(std::string_view text) {
  // Only the bytes A–Z change; other bytes, including UTF-8 sequences, pass through untouched, so
  // "LEFT" becomes "left".
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Matching ignores case but does not trim, so " left" raises. The error message shows the lowered
// text, not the caller's original spelling.
Side parse_side(std::string_view text) {
  const std::string s = ascii_lower(text);
  if (s == "left") return Side::Left;
  if (s == "right") return Side::Right;
  if (s == "top") return Side::Top;
  if (s == "bottom") return Side::Bottom;
  // raise must not return, since the function has no return after it.
  raise(PyExc_ValueError, fmt::format("invalid side '{}': expected one of left, right, top, bottom", s));
}

// Accepts British and synonym spellings: "centre", "begin" and "finish" map to Center, Start and
// End.
Align parse_align(std::string_view text) {
  const std::string s = ascii_lower(text);
  if (s == "center" || s == "centre") return Align::Center;
  if (s == "start" || s == "begin") return Align::Start;
  if (s == "end" || s == "finish") return Align::End;
  raise(PyExc_ValueError, fmt::format("invalid align '{}': expected one of center, start, end", s));
}

// The anchor: a Shape (on the receiver's layer holding a shape of the same
// box, else its box alone), a Cell, or an Instance of a cell of `lib`. Only
// the type chooses the kind: a failure once the kind is known (a borrow
// conflict, such as the receiver given as its own anchor) is raised as it is.
Anchor resolve_anchor(PyObject* anchor, const Library* lib, const Cell& cell) {
  if (is_instance<Shape>(anchor)) {
    Shape shape = from_py<Shape>(anchor);
    const AABB box = shape.aabb();
    for (const auto& [id, layer] : cell.layers) {
      for (const Shape& stored : layer.shapes) {
        // The first layer, in the iteration order of cell.layers, holding any shape with an
        // identical box wins. Only boxes are compared, not the shapes themselves.
        if (stored.aabb() == box) return Anchor::from_shape_on_layer(shape, id);
      }
    }
    // No stored shape has that box, so the anchor carries its box without a layer.
    return Anchor::from_aabb(box);
  }
  // A cell held exclusively (the receiver itself, whose placement this is)
  // cannot be read: a borrow that fails moves on to the next kind.
  if (is_instance<PyCellValue>(anchor) && as_object<PyCellValue>(anchor)->borrow.load() >= 0) {
    auto* other = as_object<PyCellValue>(anchor);
    // Cannot clash with an exclusive holder, since the check above sent an exclusively held cell
    // on to the next kind. The borrow ends when this branch returns.
    SharedBorrow borrow(other);
    return Anchor::from_cell(other->value.cell);
  }
  if (is_instance<Instance>(anchor)) {
    const Instance instance = from_py<Instance>(anchor);
    // Unlike Shape and Cell anchors, an Instance needs the library to find its master's boundary.
    if (!lib) raise(PyExc_ValueError, "anchoring to an Instance requires lib= so its master cell can be resolved");
    const Cell* master = lib->get_cell(instance.cell_id);
    if (!master) raise(PyExc_ValueError, "anchor Instance refers to a cell not found in the library");
    // The master's boundary placed by the instance's translation.
    return Anchor::from_instance(*master, instance.translate);
  }
  // Also reached when the receiver is given as its own anchor: the Cell branch skips it, and it is
  // not an Instance.
  raise(PyExc_TypeError, "anchor must be a Shape, Cell, or Instance");
}

// The library argument, borrowed shared for the rest of the call.
struct LibraryArg {
  // Holds the library object while borrow and library point into it; member order makes the borrow
  // end before this reference is dropped.
  Ref object;
  // Empty when no library was given, so nothing is borrowed then.
  std::optional<SharedBorrow> borrow;
  // Null for a missing or None argument; every user must check it before use.
  const Library* library = nullptr;

  explicit LibraryArg(PyObject* given) {
    // A missing argument arrives as null, and None is treated the same way.
    if (!given || given == Py_None) return;
    object = Ref(library_object(given));
    auto* obj = as_object<Library>(object.get());
    // Held for the lifetime of this LibraryArg, which is the rest of the placement call.
    borrow.emplace(obj);
    library = &obj->value;
  }
};

const char* side_name(Side side) {
  switch (side) {
    case Side::Left:
      return "left";
    case Side::Right:
      return "right";
    case Side::Top:
      return "top";
    case Side::Bottom:
      return "bottom";
  }
  // Reached only for a value outside the four enumerators.
  return "right";
}

// Raised before anything is added: in 32-bit arithmetic such a box would come
// out wrapped or clamped, away from where it was asked for.
void refuse_out_of_range(const Placement& placement, const AABB& object) {
  // Nothing to report when the placed box stays inside the signed 32-bit range.
  if (placement.fits(object)) return;
  const AABB& a = placement.anchor.aabb();
  // The sizes are computed in 64 bits. A box from -2,000,000,000 to 2,000,000,000 is 4,000,000,000
  // wide, which would wrap as an int32.
  raise(PyExc_OverflowError,
        fmt::format("a {} x {} box placed {} of the box ({}, {})-({}, {}) at gap {} leaves the signed 32-bit "
                    "coordinate range",
                    int64_t{object.max.x} - object.min.x, int64_t{object.max.y} - object.min.y,
                    side_name(placement.side), a.min.x, a.min.y, a.max.x, a.max.y, placement.gap.value));
}

[[noreturn]] void refuse_empty_anchor() {
  raise(PyExc_ValueError,
        "the anchor has an empty bounding box (a Cell whose outline holds no instance or library-inserted "
        "shape); anchor to a Shape or an Instance instead");
}

// Runs under an exclusive borrow of the receiver, because a shape is inserted into it.
PyObject* cell_place_relative(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Five required: anchor, anchor_layer, new_layer, size, side. align, gap and lib may be omitted.
  static constexpr Signature sig{
      "Cell.place_relative()", {"anchor", "anchor_layer", "new_layer", "size", "side", "align", "gap", "lib"}, 5};
  return method_call<PyCellValue, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    PyObject* anchor = a.raw(0);
    const LayerId anchor_layer = a.get<LayerId>(1);
    const LayerId new_layer = a.get<LayerId>(2);
    // size is one argument, a pair unpacked into width and height.
    const auto [w, h] = a.get<std::pair<int32_t, int32_t>>(3);
    const std::string side_text = a.get<std::string>(4);
    const std::string align_text = a.get_or<std::string>(5, "center");
    const std::optional<GapArg> gap_arg = a.get_optional<GapArg>(6);

    Placement placement;
    // Side and align are parsed first, so a misspelt word raises before the library is borrowed or
    // the anchor resolved.
    placement.side = parse_side(side_text);
    placement.align = parse_align(align_text);
    // Borrowed before the anchor is resolved, because an Instance anchor reads its master from it.
    LibraryArg lib(a.raw(7));
    placement.anchor = resolve_anchor(anchor, lib.library, c.cell);
    if (gap_arg) {
      placement.gap = gap_arg->gap;
    } else {
      // Without an explicit gap, the default comes from the rules of the technology attached to
      // the cell.
      if (!c.tech) {
        raise(PyExc_ValueError,
              "gap=None requires a Technology attached to the cell; pass an explicit gap or attach a tech");
      }
      // The largest MinSpacing threshold between the two layers, or nothing when no such rule
      // exists.
      const std::optional<uint32_t> spacing = max_layer_spacing(*c.tech, anchor_layer, new_layer);
      if (!spacing) {
        raise(PyExc_ValueError, fmt::format("no MinSpacing rule found for layers {} / {}; pass an explicit gap",
                                            debug_text(anchor_layer), debug_text(new_layer)));
      }
      // A threshold beyond the 32-bit range keeps the object as far as it can go.
      placement.gap = Gap::from_aabb(saturate_i32(static_cast<double>(*spacing)));
    }
    // Checked after the gap, so a missing tech or rule is reported first.
    if (placement.anchor.aabb().is_empty()) refuse_empty_anchor();
    // Zero counts as not positive: (0, 10) raises.
    if (w <= 0 || h <= 0) {
      raise(PyExc_ValueError, fmt::format("size ({}, {}) must be positive in both directions", w, h));
    }
    // Built at the origin, (0, 0) to (w, h); place_shape moves it beside the anchor.
    Shape footprint(Rectangle::make({0, 0}, {w, h}));
    // Refused before place_shape, so the cell is not changed when the box would leave the range.
    refuse_out_of_range(placement, footprint.aabb());
    // An empty result means the core refused the position; here that raises, unlike
    // place_instance_relative.
    std::optional<Shape> placed = place_shape(c.cell, new_layer, std::move(footprint), placement);
    if (!placed) {
      raise(PyExc_ValueError,
            "placement is illegal — the footprint overlaps a forbidden region; check that the gap satisfies the "
            "DRC spacing rules for these layers");
    }
    return wrap(std::move(*placed));
  });
}

PyObject* cell_place_instance_relative(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Four required: anchor, child_id, name, side.
  static constexpr Signature sig{
      "Cell.place_instance_relative()", {"anchor", "child_id", "name", "side", "align", "gap", "lib"}, 4};
  return method_call<PyCellValue, Borrow::Exclusive>(sig, self, args, nargs, kwnames, [](Args& a, PyCellValue& c) {
    PyObject* anchor = a.raw(0);
    const CellId child = a.get<CellId>(1);
    std::string name = a.get<std::string>(2);
    const std::string side_text = a.get<std::string>(3);
    const std::string align_text = a.get_or<std::string>(4, "center");
    const std::optional<GapArg> gap_arg = a.get_optional<GapArg>(5);

    Placement placement;
    placement.side = parse_side(side_text);
    placement.align = parse_align(align_text);
    // Required here even though the signature gives lib a default, because the child's master is
    // looked up in it.
    if (!a.present(6)) raise(PyExc_ValueError, "place_instance_relative requires a lib= argument");
    LibraryArg lib(a.raw(6));
    placement.anchor = resolve_anchor(anchor, lib.library, c.cell);
    // With no gap, the default is from_drc(0): slid onto the minimum legal spacing, with no extra
    // clearance.
    placement.gap = gap_arg ? gap_arg->gap : Gap::from_drc(0);
    // May be null for an unknown child_id; then no range check is made and the core decides.
    const Cell* master = lib.library->get_cell(child);
    // The range check runs only when both boxes are non-empty, so an empty box reaches the core
    // and comes back as None.
    if (master && !master->cell_boundary.aabb.is_empty() && !placement.anchor.aabb().is_empty()) {
      refuse_out_of_range(placement, master->cell_boundary.aabb);
    }
    // The core places nothing beside an empty box: None, as for any refusal.
    std::optional<Instance> placed = place_instance(c.cell, *lib.library, child, std::move(name), placement);
    // A refused placement is not an error here: the caller gets None.
    if (!placed) Py_RETURN_NONE;
    return wrap(std::move(*placed));
  });
}

}  // namespace

// The entry for Cell's method table; the text in quotes is the signature Python shows.
PyMethodDef place_relative_def() {
  return method("place_relative", cell_place_relative,
                "($self, anchor, anchor_layer, new_layer, size, side, align=\"center\", gap=None, lib=None)",
                "Place a new rectangular shape of size `(w, h)` adjacent to `anchor`.\n\n"
                "* `anchor`: a `Shape`, `Cell` or `Instance` whose AABB is the reference (an\n"
                "  `Instance` needs `lib=` to find its master cell).\n"
                "* `side`: \"left\", \"right\", \"top\" or \"bottom\".\n"
                "* `align`: \"center\" (default), \"start\" (low-coordinate edges) or \"end\"\n"
                "  (high-coordinate edges).\n"
                "* `gap`: None for the rule-based default (the largest MinSpacing rule between\n"
                "  `anchor_layer` and `new_layer` of the bound technology, from the AABB), a bare\n"
                "  int as `Gap.from_aabb(int)`, or an explicit `Gap.from_aabb(g)` / `Gap.from_drc(g)`.\n\n"
                "The rectangle is inserted without a rule check or warning. A size that is not\n"
                "positive raises ValueError, and a rectangle that would leave the 32-bit\n"
                "coordinate range raises OverflowError, before anything is added. Returns the\n"
                "newly created `Shape`.");
}

PyMethodDef place_instance_relative_def() {
  return method("place_instance_relative", cell_place_instance_relative,
                "($self, anchor, child_id, name, side, align=\"center\", gap=None, lib=None)",
                "Place an instance of `child_id` relative to an anchor, with automatic AABB-based\n"
                "positioning.\n\n"
                "Works like `place_relative` but instantiates a whole cell. Returns the placed\n"
                "`Instance`, or `None` if the position is DRC-illegal. An outline that would be\n"
                "placed outside the 32-bit coordinate range raises OverflowError.\n\n"
                "Parameters:\n"
                "    anchor: a `Shape`, `Cell` or `Instance`; a `Cell` or `Instance` uses its cached\n"
                "        boundary (an `Instance` = master boundary transformed by its translation,\n"
                "        no recompute).\n"
                "    child_id: the `CellId` of the cell to instantiate.\n"
                "    name: the instance name, unique within the parent cell.\n"
                "    side: \"left\", \"right\", \"top\" or \"bottom\".\n"
                "    align: \"center\", \"start\" (low-coordinate edges) or \"end\" (high-coordinate\n"
                "        edges).\n"
                "    gap: None slides the child's raw footprint onto the DRC boundary, the minimum\n"
                "        legal spacing; an int n means `Gap.from_aabb(n)`.\n"
                "    lib: the `Library` owning `child_id`.\n\n"
                "Example:\n"
                "    second = top.place_instance_relative(first, child_id, \"b\", side=\"right\", lib=lib)");
}

// The module's function table takes this entry, in the fixed order it lists.
PyMethodDef rebuild_interaction_cache_def() {
  return function("rebuild_interaction_cache", rebuild_interaction_cache_fn, "(cell, tech)",
                  "Rebuild the interaction cache for all stale layers in `cell`.\n\n"
                  "The cache holds per-layer forbidden regions (from the technology's MinSpacing\n"
                  "rules) and required regions (from its MinEnclosure rules); `is_legal_placement`\n"
                  "and `max_legal_translation` read it. Call it after adding shapes and before\n"
                  "placement queries. A call is free when neither the rules nor the cell's geometry\n"
                  "changed since the last rebuild (version counters).");
}

PyMethodDef is_legal_placement_def() {
  return function("is_legal_placement", is_legal_placement_fn, "(footprint, position, cell, layer_id)",
                  "Return `True` if placing `footprint` with its lower-left corner at\n"
                  "`position` on `layer_id` in `cell` satisfies every cached DRC constraint.\n\n"
                  "The placed footprint must not intersect any forbidden region and must fully\n"
                  "cover every required region (enclosure rules) that it overlaps. The result is\n"
                  "`True` when the layer has no interaction cache.");
}

PyMethodDef max_legal_translation_def() {
  return function("max_legal_translation", max_legal_translation_fn, "(footprint, start, dx, dy, cell, layer_id)",
                  "Return the maximum integer distance (DBU) that `footprint` can travel from\n"
                  "`start` in direction `(dx, dy)` before entering a forbidden region on\n"
                  "`layer_id`.\n\n"
                  "The result is 0 when the start is already illegal or the footprint is flush\n"
                  "with a region on that side, and `I32_MAX` when the layer has no constraint in\n"
                  "that direction. The dominant axis of `(dx, dy)` is used (x on a tie), so only\n"
                  "axis-aligned directions are fully accurate.");
}

// Bound<Gap>::type gets its type object from make_gap; the module registers it under the name Gap.
VEMRA_PY_CLASS_ACCESSOR(Bound<Gap>::type, make_gap)

}  // namespace vemra::py
