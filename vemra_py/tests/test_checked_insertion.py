"""Shape insertion into a Cell: enclosed shapes, and checked insertion with warnings."""
import inspect
import warnings

import pytest

from _core import (Cell, DrcRule, EndStyle, FillStyle, LayerId, LayerStyle, Shape, Technology, Vertex,
                   run_drc)

M1, V1 = LayerId(1), LayerId(3)
I32_MIN, I32_MAX = -2**31, 2**31 - 1


def points(shape):
    return [(v.x, v.y) for v in shape.get_polygon().vertices]


def tech_with_via_layers():
    t = Technology()
    t.add_layer_def(M1, "metal1", LayerStyle(0, 0, 255, True, FillStyle.Solid, "m"))
    t.add_layer_def(V1, "via1", LayerStyle(255, 0, 0, True, FillStyle.Solid, "v"))
    return t


@pytest.mark.parametrize(
    "inner, enclosure, outer",
    [
        (Shape.rect(0, 0, 10, 10), 2, [(-2, -2), (12, -2), (12, 12), (-2, 12)]),
        (Shape.rect(0, 0, 10, 10), 0, [(0, 0), (10, 0), (10, 10), (0, 10)]),
        # A path is grown from its padded box: half the width on every side.
        (Shape.path([Vertex(0, 0), Vertex(100, 0)], 10, EndStyle.Butt), 5,
         [(-10, -10), (110, -10), (110, 10), (-10, 10)]),
        # The corners reach both ends of the 32-bit range exactly.
        (Shape.rect(I32_MIN + 7, I32_MIN + 7, I32_MAX - 7, I32_MAX - 7), 7,
         [(I32_MIN, I32_MIN), (I32_MAX, I32_MIN), (I32_MAX, I32_MAX), (I32_MIN, I32_MAX)]),
    ],
)
def test_enclosure_adds_the_inner_shape_and_a_grown_polygon_around_its_box(inner, enclosure, outer):
    c = Cell("top")
    c.add_shape_with_enclosure(V1, inner, M1, enclosure)
    [stored_inner] = c.get_shapes_on_layer(V1)
    assert stored_inner.is_rectangle() == inner.is_rectangle()
    [stored_outer] = c.get_shapes_on_layer(M1)
    assert stored_outer.is_polygon()
    assert points(stored_outer) == outer


@pytest.mark.parametrize(
    "inner_layer, inner, outer_layer, enclosure, error, message",
    [
        ("via1", Shape.rect(0, 0, 10, 10), "metal9", 2, ValueError, 'layer "metal9" not found'),
        ("via9", Shape.rect(0, 0, 10, 10), "metal1", 2, ValueError, 'layer "via9" not found'),
        # Growing the box past either end of the 32-bit range is refused, not wrapped.
        ("via1", Shape.rect(0, 0, I32_MAX - 1, 10), "metal1", 2, OverflowError, "32-bit coordinate range"),
        ("via1", Shape.rect(I32_MIN + 1, 0, 10, 10), "metal1", 2, OverflowError, "32-bit coordinate range"),
        ("via1", Shape.rect(0, 0, 10, 10), "metal1", 2**32 - 1, OverflowError, "32-bit coordinate range"),
        ("via1", Shape.polygon([]), "metal1", 2, ValueError, "no box to enclose"),
        ("via1", Shape.rect(0, 0, 10, 10), "metal1", -1, OverflowError, "out of range integral type"),
    ],
)
def test_enclosure_that_cannot_be_built_adds_nothing(inner_layer, inner, outer_layer, enclosure, error, message):
    c = Cell("top", tech_with_via_layers())
    with pytest.raises(error, match=message):
        c.add_shape_with_enclosure(inner_layer, inner, outer_layer, enclosure)
    assert c.get_layers() == []


def test_enclosure_arguments_by_keyword_and_signature():
    c = Cell("top")
    c.add_shape_with_enclosure(enclosure=1, outer_layer=M1, inner_shape=Shape.rect(0, 0, 4, 4), inner_layer=V1)
    assert points(c.get_shapes_on_layer(M1)[0]) == [(-1, -1), (5, -1), (5, 5), (-1, 5)]
    assert Cell.add_shape_with_enclosure.__text_signature__ == (
        "($self, inner_layer, inner_shape, outer_layer, enclosure)")
    assert Cell.add_shape_with_enclosure.__doc__.startswith(
        "Add `inner_shape` on `inner_layer` and automatically surround it with a\n"
        "rectangle on `outer_layer` expanded by `enclosure` DBU on every side.")


# ---- checked insertion ----

ENCLOSURE = DrcRule.min_enclosure("enc_m1_v1", M1, V1, 5)
WIDTH_WARNING = "DRC [width_m1] L1:0  actual=50  required=100  \u2014 measured width: 50 DBU"


def width_tech(*rules):
    t = tech_with_via_layers()
    t.add_rule(DrcRule.min_width("width_m1", M1, 100))
    for rule in rules:
        t.add_rule(rule)
    return t


def width_cell(*rules):
    return Cell("top", width_tech(*rules))


def texts(records):
    return [str(w.message) for w in records]


def test_new_violation_warns_once_at_the_calling_line_and_again_for_an_equal_one_elsewhere():
    c = width_cell()
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        line = inspect.currentframe().f_lineno + 1
        c.add_shape(M1, Shape.rect(0, 0, 50, 1000))
    assert texts(rec) == [WIDTH_WARNING]
    assert rec[0].category is UserWarning
    assert (rec[0].filename, rec[0].lineno) == (__file__, line)

    # A second wire of the same width elsewhere has the same fingerprint: it
    # must still warn, once.
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        c.add_shape("metal1", Shape.rect(5000, 0, 5050, 1000))
    assert texts(rec) == [WIDTH_WARNING]

    # A wide wire next to them changes nothing that was there.
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        c.add_shape(M1, Shape.rect(10000, 0, 10200, 1000))
    assert texts(rec) == []


@pytest.mark.parametrize("auto_check, check, warns", [
    (True, None, True), (True, True, True), (True, False, False),
    (False, None, False), (False, True, True), (False, False, False),
])
def test_check_argument_overrides_auto_check(auto_check, check, warns):
    c = width_cell()
    c.auto_check = auto_check
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        c.add_shape(M1, Shape.rect(0, 0, 50, 1000), check=check)
    assert texts(rec) == ([WIDTH_WARNING] if warns else [])
    assert len(c.get_shapes_on_layer(M1)) == 1


def test_without_technology_nothing_is_checked_even_when_asked():
    c = Cell("top")
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        assert c.add_shape(M1, Shape.rect(0, 0, 50, 1000), check=True) is None
    assert rec == []
    assert len(c.get_shapes_on_layer(M1)) == 1


def added_warnings(cell, layer, shape):
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        cell.add_shape(layer, shape)
    return texts(rec)


def test_a_violation_that_changes_counts_as_new():
    c = width_cell()
    assert added_warnings(c, M1, Shape.rect(0, 0, 50, 1000)) == [WIDTH_WARNING]
    # Merged with the first, the region is now 80 wide: a different finding.
    assert added_warnings(c, M1, Shape.rect(40, 0, 80, 1000)) == [
        "DRC [width_m1] L1:0  actual=80  required=100  \u2014 measured width: 80 DBU"]


def test_two_equal_new_violations_both_warn():
    c = width_cell(DrcRule.min_spacing_intra("space_m1", M1, 120))
    assert added_warnings(c, M1, Shape.rect(0, 0, 200, 200)) == []
    assert added_warnings(c, M1, Shape.rect(500, 0, 700, 200)) == []
    # Centred between the two, 100 from each.
    gap = "DRC [space_m1] L1:0  actual=100  required=120  \u2014 spacing 100.00 DBU on layer metal1 (min 120)"
    assert added_warnings(c, M1, Shape.rect(300, 0, 400, 200)) == [gap, gap]


def test_second_layer_of_a_finding_is_named_in_the_warning():
    c = width_cell(DrcRule.min_spacing_inter("space_m1_v1", M1, V1, 50))
    assert added_warnings(c, M1, Shape.rect(0, 0, 200, 200)) == []
    assert added_warnings(c, V1, Shape.rect(220, 0, 300, 80)) == [
        "DRC [space_m1_v1] L1:0 \u2194 L3:0  actual=20  required=50  \u2014 spacing 20.00 DBU between layer metal1 "
        "and layer via1 (min 50)"]


def raise_from_display(*args):
    raise KeyError("display failed")


@pytest.mark.parametrize("stored_first", [False, True])
@pytest.mark.parametrize("setup, kind, text", [
    (lambda mp: warnings.simplefilter("error"), UserWarning, r"^DRC \[width_m1\] L1:0  actual=50"),
    (lambda mp: (warnings.simplefilter("always"), mp.setattr(warnings, "showwarning", raise_from_display)),
     KeyError, "display failed"),
])
def test_warning_turned_into_an_error_keeps_the_shape(monkeypatch, stored_first, setup, kind, text):
    c = width_cell()
    if stored_first:
        c.add_shape(M1, Shape.rect(5000, 0, 5200, 1000))
    before = len(c.get_shapes_on_layer(M1))
    with warnings.catch_warnings():
        setup(monkeypatch)
        with pytest.raises(kind, match=text):
            c.add_shape(M1, Shape.rect(0, 0, 50, 1000))
    assert len(c.get_shapes_on_layer(M1)) == before + 1
    assert [v.rule_name for v in run_drc(c, width_tech()).violations] == ["width_m1"]
    # The cell is not left borrowed, and the stored shape is known to later
    # checks: an equal finding elsewhere is one more, warned once.
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        c.add_shape(M1, Shape.rect(2000, 0, 2050, 1000))
    assert texts(rec) == [WIDTH_WARNING]
    assert len(c.get_shapes_on_layer(M1)) == before + 2


@pytest.mark.parametrize("stored_first", [False, True])
@pytest.mark.parametrize("bad", [
    Shape.polygon([Vertex(5, 5), Vertex(20, 20)]),
    Shape.path([Vertex(0, 200), Vertex(100, 200)], 30, EndStyle.Round),
])
def test_check_that_stops_adds_nothing(stored_first, bad):
    c = width_cell()
    if stored_first:
        c.add_shape(M1, Shape.rect(0, 0, 300, 300))
    before = len(c.get_shapes_on_layer(M1))
    with pytest.raises(BaseException) as e:
        c.add_shape(M1, bad)
    assert type(e.value).__name__ == "InternalStop"
    assert len(c.get_shapes_on_layer(M1)) == before
    c.add_shape(M1, Shape.rect(1000, 0, 1200, 300))
    assert len(c.get_shapes_on_layer(M1)) == before + 1
    assert run_drc(c, width_tech()).violations == []


def test_warn_is_looked_up_by_name_and_called_with_stack_level_one(monkeypatch):
    calls = []
    monkeypatch.setattr(warnings, "warn", lambda *args: calls.append(args))
    c = width_cell()
    c.add_shape(M1, Shape.rect(0, 0, 50, 1000))
    assert calls == [(WIDTH_WARNING, UserWarning, 1)]


@pytest.mark.parametrize("touch, message", [
    (lambda c: c.ensure_layer(V1), "Already borrowed"),
    (lambda c: c.get_layers(), "Already mutably borrowed"),
    (lambda c: run_drc(c, Technology()), "Already mutably borrowed"),
])
def test_warning_hook_that_touches_the_cell_meets_its_borrow(monkeypatch, touch, message):
    c = width_cell()
    monkeypatch.setattr(warnings, "warn", lambda *args: touch(c))
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        c.add_shape(M1, Shape.rect(0, 0, 50, 1000))
    assert len(c.get_shapes_on_layer(M1)) == 1


def test_enclosure_insertions_are_checked_one_after_the_other():
    c = width_cell(DrcRule.min_width("width_v1", V1, 20))
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        c.add_shape_with_enclosure("via1", Shape.rect(0, 0, 10, 10), "metal1", 2)
    assert texts(rec) == [
        "DRC [width_v1] L3:0  actual=10  required=20  \u2014 measured width: 10 DBU",
        "DRC [width_m1] L1:0  actual=14  required=100  \u2014 measured width: 14 DBU"]
    c.auto_check = False
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        c.add_shape_with_enclosure("via1", Shape.rect(500, 0, 510, 10), "metal1", 2)
    assert rec == []
    assert len(c.get_shapes_on_layer(V1)) == len(c.get_shapes_on_layer(M1)) == 2


def test_enclosure_stops_at_the_first_warning_raised_keeping_the_inner_shape():
    c = width_cell(DrcRule.min_width("width_v1", V1, 20))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="width_v1"):
            c.add_shape_with_enclosure("via1", Shape.rect(0, 0, 10, 10), "metal1", 2)
    assert len(c.get_shapes_on_layer(V1)) == 1
    assert c.get_shapes_on_layer(M1) == []


@pytest.mark.parametrize("fail, stored_first", [("warning", False), ("warning", True), ("stop", True)])
def test_enclosure_whose_outer_insertion_fails_keeps_the_inner_shape(fail, stored_first):
    # The via is clean; only the metal around it is too narrow (14 < 100), or
    # a Round path beside the new metal stops its check (and only its check:
    # the via's own check, on a layer the cell has, looks at vias alone).
    c = width_cell()
    if stored_first:
        c.add_shape_with_enclosure("via1", Shape.rect(5000, 0, 5200, 200), "metal1", 0)
    if fail == "stop":
        c.add_shape(M1, Shape.path([Vertex(13, 5), Vertex(60, 5)], 4, EndStyle.Round), check=False)
    before = {layer: len(c.get_shapes_on_layer(layer)) for layer in (V1, M1)}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(BaseException) as e:
            c.add_shape_with_enclosure("via1", Shape.rect(0, 0, 10, 10), "metal1", 2)
    after = {layer: len(c.get_shapes_on_layer(layer)) for layer in (V1, M1)}
    if fail == "warning":
        # The warning comes once the metal is stored: both shapes stay.
        assert type(e.value) is UserWarning and "width_m1" in str(e.value)
        assert after == {V1: before[V1] + 1, M1: before[M1] + 1}
        assert [v.rule_name for v in run_drc(c, width_tech()).violations] == ["width_m1"]
    else:
        # The metal's check stops before the metal is stored; the via stays.
        assert type(e.value).__name__ == "InternalStop"
        assert after == {V1: before[V1] + 1, M1: before[M1]}


def test_bare_via_warns_of_its_enclosure_and_the_metal_around_it_mends_that():
    c = width_cell(ENCLOSURE)
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        c.add_shape_with_enclosure("via1", Shape.rect(0, 0, 100, 100), "metal1", 5)
    assert texts(rec) == [
        "DRC [enc_m1_v1] L1:0 \u2194 L3:0  actual=10000  required=5  \u2014 inner layer via1 not enclosed by 5 DBU "
        "on outer layer metal1 (residual area 10000 DBU\u00b2)"]
    assert [v.rule_name for v in run_drc(c, width_tech(ENCLOSURE))] == []
