"""Placement queries, relative placement with Gap, and checked insertion through a Library."""
import warnings

import pytest

from _core import (I32_MAX, Cell, CellId, DrcRule, Gap, Instance, LayerId, Library, Orientation, Polygon, Shape,
                   Technology, Vertex, is_legal_placement, max_legal_translation, rebuild_interaction_cache, run_drc)

L1, L2 = LayerId(1), LayerId(2)


def square(x0, y0, x1, y1):
    return Polygon([Vertex(x0, y0), Vertex(x1, y0), Vertex(x1, y1), Vertex(x0, y1)])


def box_of(shape):
    r = shape.get_rectangle()
    return (r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y)


def spacing_tech(value=5):
    t = Technology()
    t.add_rule(DrcRule.min_spacing_inter("s12", L1, L2, value))
    return t


# ---- queries ----

@pytest.mark.parametrize("as_polygon", [False, True])
def test_travel_follows_direction_and_sign_of_the_obstacles(as_polygon):
    cell = Cell("c")
    for x0, y0, x1, y1 in [(45, -20, 100, 30), (-100, 100, -50, 150)]:
        shape = Shape.polygon(list(square(x0, y0, x1, y1).vertices)) if as_polygon else Shape.rect(x0, y0, x1, y1)
        cell.add_shape(L1, shape)
    cell.add_shape(L2, Shape.rect(1000, 1000, 1010, 1010))
    fp = square(0, 0, 10, 10)
    # Nothing is cached yet: everything is legal and unconstrained.
    assert is_legal_placement(fp, Vertex(50, 0), cell, L2)
    assert max_legal_translation(fp, Vertex(0, 0), 1, 0, cell, L2) == I32_MAX

    rebuild_interaction_cache(cell, spacing_tech())
    cases = [((1, 0), 30), ((5, 0), 30), ((1, 0.5), 30), ((1000, -3), 30), ((0, 0), 30),
             ((-1, 0), I32_MAX), ((0, -1), I32_MAX), ((float("nan"), 1), I32_MAX)]
    for (dx, dy), expected in cases:
        assert max_legal_translation(fp, Vertex(0, 0), dx, dy, cell, L2) == expected, (dx, dy)
    assert is_legal_placement(fp, Vertex(30, 0), cell, L2)
    assert not is_legal_placement(fp, Vertex(31, 0), cell, L2)
    assert max_legal_translation(fp, Vertex(31, 0), -1, 0, cell, L2) == 0  # already illegal
    # Flush with the halo: no further towards it, free to move away.
    assert max_legal_translation(fp, Vertex(30, 0), 1, 0, cell, L2) == 0
    assert max_legal_translation(fp, Vertex(30, 0), -1, 0, cell, L2) == I32_MAX
    # A layer the cell does not have is unconstrained.
    assert is_legal_placement(fp, Vertex(50, 0), cell, LayerId(9))
    assert max_legal_translation(fp, Vertex(50, 0), 1, 0, cell, LayerId(9)) == I32_MAX


def test_rebuilt_regions_see_same_layer_spacing_enclosed_vias_and_holes():
    tech = Technology()
    tech.add_rule(DrcRule.min_spacing_intra("s1", L1, 100))
    tech.add_rule(DrcRule.min_enclosure("e", L1, L2, 10))
    cell = Cell("c")
    cell.add_shape(L1, Shape.rect(0, 0, 100, 100))
    cell.add_shape(L2, Shape.rect(40, 40, 50, 50))
    rebuild_interaction_cache(cell, tech)
    rebuild_interaction_cache(cell, tech)  # nothing stale: nothing changes
    # 50 DBU from the metal under a 100 DBU spacing rule.
    assert not is_legal_placement(square(0, 0, 10, 10), Vertex(150, 0), cell, L1)
    assert is_legal_placement(square(0, 0, 10, 10), Vertex(200, 0), cell, L1)
    # Vias inside their metal by at least the enclosure are legal, others not.
    via = square(0, 0, 10, 10)
    for at, legal in [((20, 20), True), ((10, 10), True), ((9, 10), False), ((5, 5), False), ((500, 500), True)]:
        assert is_legal_placement(via, Vertex(*at), cell, L2) == legal, at

    frame = Cell("frame")
    frame.add_shape(L1, Shape.polygon([Vertex(0, 0), Vertex(100, 0), Vertex(100, 100), Vertex(0, 100)]))
    for x0, y0, x1, y1 in [(0, 0, 100, 10), (0, 90, 100, 100), (0, 0, 10, 100), (90, 0, 100, 100)]:
        frame.add_shape(LayerId(3), Shape.rect(x0, y0, x1, y1))
    t3 = Technology()
    t3.add_rule(DrcRule.min_spacing_intra("s3", LayerId(3), 5))
    rebuild_interaction_cache(frame, t3)
    assert is_legal_placement(square(0, 0, 10, 10), Vertex(45, 45), frame, LayerId(3))
    assert not is_legal_placement(square(0, 0, 10, 10), Vertex(12, 45), frame, LayerId(3))


def test_query_arguments_are_strict():
    cell = Cell("c")
    with pytest.raises(TypeError, match="argument 'footprint'"):
        is_legal_placement(Shape.rect(0, 0, 1, 1), Vertex(0, 0), cell, L1)
    with pytest.raises(TypeError, match="argument 'layer_id'"):
        is_legal_placement(square(0, 0, 1, 1), Vertex(0, 0), cell, "metal1")
    with pytest.raises(TypeError, match="argument 'dx'"):
        max_legal_translation(square(0, 0, 1, 1), Vertex(0, 0), "x", 0, cell, L1)
    assert max_legal_translation(footprint=square(0, 0, 1, 1), start=Vertex(0, 0), dx=1, dy=0, cell=cell,
                                 layer_id=L1) == I32_MAX


# ---- Gap and relative placement ----

def test_gap_values():
    with pytest.raises(TypeError, match="No constructor defined for Gap"):
        Gap()
    assert repr(Gap.from_drc(0)) == "Gap.from_drc(0)"
    assert repr(Gap.from_aabb(-3)) == "Gap.from_aabb(-3)"
    assert Gap.__doc__.startswith("DRC gap specification for relative placement")
    with pytest.raises(TypeError) as e:
        Cell("c").place_relative(Shape.rect(0, 0, 1, 1), L1, L2, (1, 1), "left", gap=2**40)
    lines = str(e.value).splitlines()
    assert lines[0] == "argument 'gap': failed to extract enum GapArg ('Gap | Int')"
    assert lines[2].endswith("caused by OverflowError: out of range integral type conversion attempted")


@pytest.mark.parametrize("side, align, expected", [
    ("right", "center", (105, 20, 125, 30)),
    ("left", "start", (-25, 0, -5, 10)),
    ("top", "end", (80, 55, 100, 65)),
    ("bottom", "center", (40, -15, 60, -5)),
    ("LEFT", "begin", (-25, 0, -5, 10)),
    ("Top", "finish", (80, 55, 100, 65)),
    ("bottom", "centre", (40, -15, 60, -5)),
])
def test_place_relative_beside_a_shape(side, align, expected):
    tech = Technology()
    tech.add_rule(DrcRule.min_width("w", L2, 1000))  # would warn if the insertion were checked
    cell = Cell("c", tech)
    anchor = Shape.rect(0, 0, 100, 50)
    cell.add_shape(L1, anchor)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        placed = cell.place_relative(anchor, L1, L2, (20, 10), side, align, 5)
    assert box_of(placed) == expected
    assert [box_of(s) for s in cell.get_shapes_on_layer(L2)] == [expected]
    # An int gap is Gap.from_aabb.
    again = Cell("d").place_relative(anchor, L1, L2, (20, 10), side, align, Gap.from_aabb(5))
    assert box_of(again) == expected


def test_place_relative_errors_in_step_order_leave_the_cell_unchanged():
    cell = Cell("c")
    anchor = Shape.rect(0, 0, 100, 50)
    cases = [
        (dict(side="left ", align="bogus"), ValueError,
         "invalid side 'left ': expected one of left, right, top, bottom"),
        (dict(side="left", align="Middle"), ValueError, "invalid align 'middle': expected one of center, start, end"),
        (dict(side="left", gap=None), ValueError,
         "gap=None requires a Technology attached to the cell; pass an explicit gap or attach a tech"),
        (dict(side="left", anchor=Vertex(0, 0), gap=1), TypeError, "anchor must be a Shape, Cell, or Instance"),
        # The receiver is held exclusively: a borrow that fails moves on to the next kind, and none is left.
        (dict(side="left", anchor=cell, gap=1), TypeError, "anchor must be a Shape, Cell, or Instance"),
        (dict(side="left", anchor=Instance("i", CellId(0), 0, 0, Orientation.R0), gap=1), ValueError,
         "anchoring to an Instance requires lib= so its master cell can be resolved"),
        (dict(side="left", anchor=Instance("i", CellId(7), 0, 0, Orientation.R0), gap=1, lib=Library("l")),
         ValueError, "anchor Instance refers to a cell not found in the library"),
        (dict(side="left", anchor=Cell("outline-less"), gap=1), ValueError, "the anchor has an empty bounding box"),
    ]
    for kwargs, kind, text in cases:
        args = dict(anchor=anchor, anchor_layer=L1, new_layer=L2, size=(20, 10), align="center")
        args.update(kwargs)
        with pytest.raises(kind) as e:
            cell.place_relative(**args)
        assert str(e.value).startswith(text), kwargs
    assert cell.get_layers() == []


def test_receiver_as_its_own_anchor_is_no_anchor_kind():
    c = Cell("c")
    c.add_shape(L1, Shape.rect(0, 0, 100, 50))
    lib = Library("l")
    child = lib.create_cell("child")
    calls = [lambda: c.place_relative(c, LayerId(1), LayerId(1), (20, 10), "left", "center", 5),
             lambda: c.place_instance_relative(c, child, "i", "left", lib=lib)]
    for call in calls:
        with pytest.raises(TypeError, match="^anchor must be a Shape, Cell, or Instance$"):
            call()
    # Nothing added, and the cell is free again.
    assert len(c.get_shapes_on_layer(L1)) == 1
    assert c.place_relative(Shape.rect(0, 0, 100, 50), L1, L2, (20, 10), "right", gap=5) is not None


def test_default_gap_is_the_largest_spacing_rule_between_the_layers():
    tech = Technology()
    tech.add_rule(DrcRule.min_spacing_inter("a", L1, L2, 30))
    tech.add_rule(DrcRule.min_spacing_inter("b", L2, L1, 50))
    cell = Cell("c", tech)
    placed = cell.place_relative(Shape.rect(0, 0, 100, 50), L1, L2, (20, 10), "right")
    assert box_of(placed) == (150, 20, 170, 30)
    with pytest.raises(ValueError, match=r"^no MinSpacing rule found for layers LayerId \{ layer: 1, datatype: 0 \} "
                                         r"/ LayerId \{ layer: 3, datatype: 0 \}; pass an explicit gap$"):
        cell.place_relative(Shape.rect(0, 0, 100, 50), L1, LayerId(3), (20, 10), "right")


def test_placement_into_a_keep_out_is_refused():
    cell = Cell("c")
    cell.add_shape(L1, Shape.rect(0, 0, 100, 50))
    cell.add_shape(L2, Shape.rect(1000, 1000, 1010, 1010))
    rebuild_interaction_cache(cell, spacing_tech(20))
    with pytest.raises(ValueError, match="^placement is illegal — the footprint overlaps a forbidden region"):
        cell.place_relative(Shape.rect(0, 0, 100, 50), L1, L2, (20, 10), "right", gap=5)
    assert len(cell.get_shapes_on_layer(L2)) == 1
    placed = cell.place_relative(Shape.rect(0, 0, 100, 50), L1, L2, (20, 10), "right", gap=20)
    assert box_of(placed) == (120, 20, 140, 30)


BIG = 2**31 - 1


def test_place_relative_refuses_sizes_and_positions_it_cannot_represent():
    small = Shape.rect(0, 0, 10, 10)
    edge = Shape.rect(BIG - 647, 0, BIG - 47, 10)
    cases = [
        (small, (-10, 10), "right", 5, ValueError, r"^size \(-10, 10\) must be positive in both directions$"),
        (small, (0, 0), "right", 5, ValueError, r"^size \(0, 0\) must be positive"),
        (small, (10, -1), "top", 5, ValueError, r"^size \(10, -1\) must be positive"),
        (small, (10, 10), "right", BIG - 7, OverflowError,
         r"^a 10 x 10 box placed right of the box \(0, 0\)-\(10, 10\) at gap 2147483640 leaves the signed 32-bit "
         r"coordinate range$"),
        # Clamping at the bottom of the range would put it nearer than the gap.
        (small, (10, 10), "left", BIG - 7, OverflowError, "placed left of"),
        (small, (BIG, 10), "right", 5, OverflowError, "leaves the signed 32-bit"),
        (small, (10, BIG), "top", 5, OverflowError, "placed top of"),
        (small, (10, 10), "bottom", BIG - 7, OverflowError, "placed bottom of"),
        (edge, (100, 10), "right", 5, OverflowError, "leaves the signed 32-bit"),
    ]
    for anchor, size, side, gap, kind, text in cases:
        cell = Cell("c")
        cell.add_shape(L1, anchor)
        with pytest.raises(kind, match=text):
            cell.place_relative(anchor, L1, L2, size, side, gap=gap)
        assert cell.get_shapes_on_layer(L2) == [], (size, side, gap)


@pytest.mark.parametrize("anchor, size, side, align, expected", [
    # Flush with the top of the range.
    ((BIG - 647, 0, BIG - 47, 10), (47, 10), "right", "start", (BIG - 47, 0, BIG, 10)),
    ((0, -2**31 + 20, 10, 0), (10, 20), "bottom", "end", (0, -2**31, 10, -2**31 + 20)),
    # Centred on an anchor wider than half the range.
    ((-2**31, 0, BIG, 10), (10, 10), "top", "center", (-6, 10, 4, 20)),
])
def test_place_relative_reaches_the_ends_of_the_range(anchor, size, side, align, expected):
    cell = Cell("c")
    placed = cell.place_relative(Shape.rect(*anchor), L1, L2, size, side, align, 0)
    assert box_of(placed) == expected
    assert [box_of(s) for s in cell.get_shapes_on_layer(L2)] == [expected]


def test_place_instance_relative():
    # Shapes inserted through a library with a technology give the cell its outline.
    lib = Library.with_technology("lib", Technology())
    child_id = lib.create_cell("child")
    assert lib.add_shape_to_cell(child_id, L1, Shape.rect(0, 0, 30, 20))
    top = Cell("top")
    anchor = Shape.rect(0, 0, 100, 50)
    with pytest.raises(ValueError, match="^place_instance_relative requires a lib= argument$"):
        top.place_instance_relative(anchor, child_id, "i0", "right")
    assert top.place_instance_relative(anchor, CellId(99), "i0", "right", lib=lib) is None

    class Wrapper:
        _inner = lib

    inst = top.place_instance_relative(anchor, child_id, "i0", "right", "start", 10, lib=Wrapper())
    assert (inst.name, inst.x, inst.y) == ("i0", 110, 0)
    # An anchor cell without an outline places nothing (no wrapped coordinates).
    assert top.place_instance_relative(Cell("outline-less"), child_id, "i1", "right", lib=lib) is None
    # An outline placed beyond the coordinate range is refused before anything is added.
    other = Cell("other")
    with pytest.raises(OverflowError, match="^a 30 x 20 box placed right of the box"):
        other.place_instance_relative(anchor, child_id, "far", "right", gap=2**31 - 100, lib=lib)
    with pytest.raises(ValueError, match="the anchor has an empty bounding box"):
        top.place_relative(other, L1, L2, (5, 5), "right", gap=0)


# ---- library insertion ----

def test_concave_footprint_clear_of_a_merged_halo_is_legal_and_inserted(capfd):
    # Spacing 15 merges the halos of a triangle and a rectangle on L1 into one
    # concave region; the L on L2 meets none of it.
    tech = spacing_tech(15)
    obstacles = [Shape.polygon([Vertex(141, 102), Vertex(216, 102), Vertex(197, 159)]), Shape.rect(237, 72, 299, 130)]
    ell = [(0, 0), (37, 0), (37, 5), (5, 5), (5, 23), (0, 23)]
    fp = Polygon([Vertex(x, y) for x, y in ell])
    cell = Cell("c")
    for s in obstacles:
        cell.add_shape(L1, s)
    cell.add_shape(L2, Shape.rect(1000, 1000, 1001, 1001))
    rebuild_interaction_cache(cell, tech)
    assert is_legal_placement(fp, Vertex(233, 175), cell, L2)
    # Coming down from (233, 274): legal as far as the travel it is given.
    assert max_legal_translation(fp, Vertex(233, 274), 0, -1, cell, L2) == 129
    assert all(is_legal_placement(fp, Vertex(233, 274 - d), cell, L2) for d in range(0, 130))
    assert not is_legal_placement(fp, Vertex(233, 274 - 131), cell, L2)

    lib = Library.with_technology("lib", tech)
    cid = lib.create_cell("top")
    for s in obstacles:
        assert lib.add_shape_to_cell(cid, L1, s)
    placed = Shape.polygon([Vertex(x + 233, y + 175) for x, y in ell])
    assert lib.add_shape_to_cell(cid, L2, placed)
    assert capfd.readouterr().err == ""
    # The whole check agrees: no spacing finding (the triangle's slanted edges
    # break only the implicit angle rule).
    found = run_drc(lib.get_cell_by_name("top"), tech).violations
    assert [v.rule_name for v in found if not v.rule_name.startswith("angle")] == []


def test_checked_library_insertion_refuses_shapes_in_a_halo(capfd):
    lib = Library.with_technology("lib", spacing_tech(50))
    cid = lib.create_cell("top")
    assert lib.add_shape_to_cell(cid, L1, Shape.rect(0, 0, 100, 100))
    capfd.readouterr()
    # The first shape on L2 is checked too, against the regions it would get.
    assert not lib.add_shape_to_cell(cid, L2, Shape.rect(120, 0, 130, 10))
    report = capfd.readouterr().err
    assert "drc::shape_rejected" in report
    assert lib.add_shape_to_cell(cid, L2, Shape.rect(200, 0, 210, 10))
    assert capfd.readouterr().err == ""
    stored = lib.get_cell_by_name("top")
    assert [box_of(s) for s in stored.get_shapes_on_layer(L2)] == [(200, 0, 210, 10)]

    assert not lib.add_shape_to_cell(CellId(42), L1, Shape.rect(0, 0, 1, 1))
    assert not lib.add_shape_to_cell_unchecked(CellId(42), L1, Shape.rect(0, 0, 1, 1))
    assert "add_shape_to_cell_unchecked: cell Id(42) not found" in capfd.readouterr().err
    # Unchecked insertion adds even inside the halo.
    assert lib.add_shape_to_cell_unchecked(cid, L2, Shape.rect(120, 0, 130, 10))
    assert len(lib.get_cell_by_name("top").get_shapes_on_layer(L2)) == 2

    plain = Library("plain")
    pid = plain.create_cell("p")
    assert plain.add_shape_to_cell(pid, L1, Shape.rect(0, 0, 1, 1))
    assert plain.add_shape_to_cell(pid, L1, Shape.rect(0, 0, 1, 1))  # no technology: nothing is checked


def test_instances_carry_outlines_to_the_parents(capfd):
    lib = Library.with_technology("lib", spacing_tech(5))
    child = lib.create_cell("child")
    parent = lib.create_cell("parent")
    assert lib.add_shape_to_cell(child, L1, Shape.rect(0, 0, 10, 20))
    assert lib.add_instance_to_cell(parent, child, Instance("c0", child, 100, 0, Orientation.R90))
    assert not lib.add_instance_to_cell(parent, CellId(9), Instance("c1", CellId(9), 0, 0, Orientation.R0))
    assert not lib.add_instance_to_cell(child, parent, Instance("loop", parent, 0, 0, Orientation.R0))
    assert capfd.readouterr().err == ""
    # The parent's outline is the child's keep-out (its shape grown by 5) placed by R90 at (100, 0):
    # (75, -5)-(105, 15), so a shape placed right of the parent, low edges aligned, starts at (105, -5).
    top = Cell("top")
    placed = top.place_relative(lib.get_cell_by_name("parent"), L1, L2, (5, 5), "right", "start", 0)
    assert box_of(placed)[:2] == (105, -5)
    lib.rebuild_cache_for_cell(parent)
    lib.rebuild_cache_for_cell(CellId(77))  # unknown: nothing happens
