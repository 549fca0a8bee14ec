"""A walk through vemra from Python: a technology, a hierarchical layout with
one deliberate rule violation caught as it is drawn, a rule check with its
report, a GDSII file written and read back.

Run it with scripts/demo, or after a build with
    PYTHONPATH=build/python python3 examples/quickstart.py [output.gds]
"""
import os
import sys
import tempfile
import warnings

from _core import (Cell, Design, DrcRule, FillStyle, Gap, Instance, LayerId, LayerStyle, LegalizeConfig, Library,
                   Orientation, Shape, Technology, Vertex, legalize_polygon, read_gds_file, run_drc, write_gds_file)


def build_technology():
    tech = Technology()
    metal1, via1, metal2 = LayerId(31), LayerId(51), LayerId(32)
    tech.add_layer_def(metal1, "metal1", LayerStyle(40, 90, 220, True, FillStyle.Diagonal, "metal1"))
    tech.add_layer_def(via1, "via1", LayerStyle(230, 60, 60, True, FillStyle.Solid, "via1"))
    tech.add_layer_def(metal2, "metal2", LayerStyle(240, 180, 40, True, FillStyle.DiagonalBack, "metal2"))
    tech.add_rule(DrcRule.min_width("metal1.width", metal1, 100))
    tech.add_rule(DrcRule.min_spacing_intra("metal1.space", metal1, 120))
    tech.add_rule(DrcRule.min_enclosure("metal1.via1.enc", metal1, via1, 20))
    return tech


def build_design():
    """The technology, and a library of a via cell placed twice in a top cell;
    also the top cell itself."""
    tech = build_technology()
    lib = Library.with_technology("quickstart", tech)

    # A via cell: a cut with metal above and below, layers given by name.
    # Every insertion is checked against the technology; the metal goes in
    # first, so that the cut is enclosed from the moment it is added.
    via = Cell("via1_cell", tech)
    via.add_shape("metal1", Shape.rect(-20, -20, 120, 120))
    via.add_shape("via1", Shape.rect(0, 0, 100, 100))
    via.add_shape("metal2", Shape.rect(-20, -20, 120, 120))
    via_id = lib.add_cell(via)

    # A top cell with a metal1 strap, a bent metal2 path and two vias.
    top = Cell("top", tech)
    top.add_shape("metal1", Shape.rect(-20, -20, 1120, 120))
    top.add_shape("metal2", Shape.polygon([Vertex(-20, -20), Vertex(120, -20), Vertex(120, 600),
                                           Vertex(-20, 600)]))
    # A stub only 60 DBU wide: the insertion warns at this line.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        top.add_shape("metal1", Shape.rect(300, 400, 360, 900))
    for w in caught:
        print(f"warning at {os.path.basename(w.filename)}:{w.lineno}: {w.message}")
    top.add_instance(Instance("v0", via_id, 0, 0, Orientation.R0), lib)
    top.add_instance(Instance("v1", via_id, 1000, 0, Orientation.MX90), lib)
    lib.add_cell(top)
    return tech, lib, top


def place_and_legalize(tech, lib):
    """Rule-aware placement, checked insertion through the library, and a
    free-form outline legalised onto the grid."""
    metal1, metal2 = LayerId(31), LayerId(32)

    # A metal2 pad beside a metal1 strap, at the technology's spacing (gap=None).
    pads = Cell("pads", tech)
    pads.auto_check = False
    strap = Shape.rect(0, 0, 400, 100)
    pads.add_shape(metal1, strap)
    pad = pads.place_relative(strap, metal1, metal1, (200, 100), "right", "center")
    r = pad.get_rectangle()
    print(f"placed a metal1 pad right of the strap at ({r.lower_left.x}, {r.lower_left.y})"
          f"-({r.upper_right.x}, {r.upper_right.y}), {r.lower_left.x - 400} DBU away")
    beside = pads.place_relative(strap, metal1, metal2, (100, 100), "top", "start", Gap.from_aabb(0))
    print(f"and a metal2 square on top of it starting at x={beside.get_rectangle().lower_left.x}")

    # Checked insertion: the second shape sits in the first one's spacing halo.
    cid = lib.create_cell("checked")
    ok_first = lib.add_shape_to_cell(cid, metal1, Shape.rect(0, 0, 500, 200))
    print("library insertion of a metal1 block:", "accepted" if ok_first else "refused")
    print("library insertion of a block 50 DBU away (the rule wants 120), report follows:")
    ok_second = lib.add_shape_to_cell(cid, metal1, Shape.rect(550, 0, 800, 200))
    print("  ->", "accepted" if ok_second else "refused")

    # A free-form outline made grid-aligned and wide enough for the width rule.
    blob = [Vertex(0, 0), Vertex(900, 40), Vertex(1000, 700), Vertex(300, 900), Vertex(-50, 500)]
    config = LegalizeConfig.from_technology(tech, metal1)
    pieces = legalize_polygon(blob, config)
    count = 0 if pieces is None else len(pieces)
    print(f"legalised a {len(blob)}-vertex outline with step {config.step_size} DBU into {count} contour(s)")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(tempfile.gettempdir(), "vemra_quickstart.gds")

    tech, lib, top = build_design()
    print(tech.report(color=sys.stdout.isatty()))

    # The whole check of the top cell's own shapes, with its report.
    result = run_drc(top, tech)
    print(f"run_drc: {result!r}")
    print(result.render(color=sys.stdout.isatty()))

    print(f"rules on metal1: width {top.min_width(LayerId(31))} DBU, "
          f"spacing {top.min_spacing(LayerId(31), LayerId(31))} DBU, "
          f"via1 enclosure {top.min_enclosure(LayerId(31), LayerId(51))} DBU")

    write_gds_file(Design(tech, lib), out)
    back, dbu_per_metre = read_gds_file(out)
    top_back = back.get_cell_by_name("top")
    print(f"wrote {out} ({os.path.getsize(out)} bytes); read back at {dbu_per_metre} DBU per metre:")
    for name in ("via1_cell", "top"):
        cell = back.get_cell_by_name(name)
        layers = sorted((l.layer, l.datatype) for l in cell.get_layers())
        counts = ", ".join(f"L{l}:{d} x{len(cell.get_shapes_on_layer(LayerId(l, d)))}" for l, d in layers)
        print(f"  cell {name!r}: {counts}")
    assert top_back is not None

    place_and_legalize(tech, lib)


if __name__ == "__main__":
    main()
