"""LegalizeConfig, legalize_polygon and legalize_cell_layer."""
import pytest

from _core import (Cell, CellId, DrcRule, EndStyle, Instance, LayerId, LegalizeConfig, Library, Orientation, Shape, Technology,
                   Vertex, legalize_cell_layer, legalize_polygon, run_drc)

L1, L2 = LayerId(1), LayerId(2)


def xy(vertices):
    return [(v.x, v.y) for v in vertices]


def test_config_validation_texts():
    for step, grid in [(4, 1), (1, 1), (12, 3)]:
        c = LegalizeConfig(step, grid)
        assert (c.step_size, c.grid_size, c.min_width, c.outward, c.effective_step_size) == (step, grid, None, False,
                                                                                              step)
    cases = [((6, 2), "step_size must be grid_size * 2^n (grid_size=2), got 6 — nearest valid value is 4"),
             ((6, 4), "step_size must be grid_size * 2^n (grid_size=4), got 6 — nearest valid value is 4"),
             ((2, 4), "step_size must be grid_size * 2^n (grid_size=4), got 2 — nearest valid value is 4"),
             ((7, 3), "step_size must be grid_size * 2^n (grid_size=3), got 7 — nearest valid value is 6"),
             ((5, 0), "step_size must be grid_size * 2^n (grid_size=0), got 5 — nearest valid value is 0"),
             ((0, 0), "step_size must be grid_size * 2^n (grid_size=0), got 0 — nearest valid value is 0")]
    for args, text in cases:
        with pytest.raises(ValueError) as e:
            LegalizeConfig(*args)
        assert str(e.value) == text
    with pytest.raises(ValueError, match="^min_width must be greater than zero$"):
        LegalizeConfig(4, 1, min_width=0)
    with pytest.raises(ValueError, match="^step_size must"):
        LegalizeConfig(6, 4, min_width=0)  # the size rule is checked first
    with pytest.raises(ValueError, match="^min_explode_size must be grid_size \\* 2\\^n \\(grid_size=5\\), got 15 — "
                                         "nearest valid value is 10$"):
        LegalizeConfig(20, 5).with_min_explode_size(15)

    base = LegalizeConfig(4, 1, min_width=50, outward=True)
    other = base.with_step_size(8)
    assert (other.step_size, other.min_width, other.outward) == (8, 50, True)
    assert base.step_size == 4
    assert base.with_min_explode_size(2).step_size == 4


def test_config_from_technology_takes_the_first_enabled_rule_of_the_exact_layer(capfd):
    tech = Technology()
    tech.add_rule(DrcRule.min_width("off", L1, 40))
    tech.disable_rule("off")
    tech.add_rule(DrcRule.min_width("other_datatype", LayerId(1, 5), 20))
    tech.add_rule(DrcRule.min_width("on", L1, 100))
    tech.add_rule(DrcRule.min_width("later", L1, 30))
    capfd.readouterr()
    c = LegalizeConfig.from_technology(tech, L1)
    assert (c.grid_size, c.step_size, c.min_width) == (1, 64, 100)
    lines = [line for line in capfd.readouterr().err.splitlines() if line]
    assert lines == ["[legalize] warning: step_size=100 is not grid_size*2^n (grid_size=1), snapped to 64. Quadtree "
                     "subdivision requires sizes of the form grid_size*2^n so that repeated halving stays "
                     "grid-aligned."]
    none = LegalizeConfig.from_technology(tech, LayerId(7))
    assert (none.step_size, none.min_width) == (1, None)
    with pytest.raises(TypeError):
        LegalizeConfig.from_technology(tech, "metal1")


def test_legalize_polygon_results():
    tri = legalize_polygon([Vertex(0, 0), Vertex(16, 0), Vertex(0, 16)], LegalizeConfig(8, 1))
    assert len(tri) == 1
    assert set(xy(tri[0])) == {(0, 0), (16, 0), (0, 16)}
    assert legalize_polygon([Vertex(0, 0), Vertex(16, 0)], LegalizeConfig(8, 1)) is None
    # Too small to keep anything inward: absent, not an empty list.
    assert legalize_polygon([Vertex(0, 0), Vertex(8, 0), Vertex(0, 8)], LegalizeConfig(8, 1)) is None
    outward = legalize_polygon([Vertex(0, 0), Vertex(8, 0), Vertex(0, 8)], LegalizeConfig(8, 1, outward=True))
    assert set(xy(outward[0])) == {(0, 0), (8, 0), (0, 8)}
    with pytest.raises(TypeError, match="argument 'vertices'"):
        legalize_polygon("abc", LegalizeConfig(8, 1))


def test_legalize_cell_layer_returns_a_new_cell():
    tech = Technology()
    lib = Library("lib")
    sub = lib.add_cell(Cell("sub"))
    cell = Cell("c", tech)
    cell.auto_check = False
    ring = [Vertex(0, 0), Vertex(64, 0), Vertex(64, 64), Vertex(0, 64)]
    cell.add_shape(L1, Shape.rect(0, 0, 16, 8))
    cell.add_shape(L1, Shape.path([Vertex(100, 0), Vertex(132, 0), Vertex(132, 32)], 8, EndStyle.Butt))
    cell.add_shape(L2, Shape.polygon(ring))
    cell.add_instance(Instance("i", sub, 0, 0, Orientation.R0), lib)

    out = legalize_cell_layer(cell, L1, tech, LegalizeConfig(8, 1))
    assert out.has_tech and out.auto_check is False
    boxes = []
    for s in out.get_shapes_on_layer(L1):
        vs = xy(s.get_polygon().vertices)
        boxes.append((min(x for x, _ in vs), min(y for _, y in vs), max(x for x, _ in vs), max(y for _, y in vs)))
    assert sorted(boxes) == [(0, 0, 16, 8), (100, -4, 132, 4), (128, 0, 136, 32)]
    assert len(out.get_shapes_on_layer(L2)) == 1  # other layers are copied
    assert len(cell.get_shapes_on_layer(L1)) == 2  # the input is unchanged

    with pytest.raises(ValueError, match='^layer "zz" not found in the technology$'):
        legalize_cell_layer(cell, "zz", tech)
    # A layer the cell does not hold: the other layers come back, no error.
    assert len(legalize_cell_layer(cell, LayerId(9), tech, LegalizeConfig(8, 1)).get_shapes_on_layer(L2)) == 1


def shoelace(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def test_a_ring_keeps_its_hole_empty():
    # A frame drawn as one outline with a zero-width cut to its hole, as GDSII files draw rings.
    frame = [(0, 0), (64, 0), (64, 64), (0, 64), (0, 16), (16, 16), (16, 48), (48, 48), (48, 16), (0, 16)]
    cell = Cell("c")
    cell.add_shape(L1, Shape.polygon([Vertex(x, y) for x, y in frame]))
    out = legalize_cell_layer(cell, L1, Technology(), LegalizeConfig(8, 1))
    shapes = out.get_shapes_on_layer(L1)
    assert len(shapes) == 1
    assert abs(shoelace(xy(shapes[0].get_polygon().vertices))) == 64 * 64 - 32 * 32
    # legalize_polygon returns the outer contour and its hole apart.
    contours = legalize_polygon([Vertex(x, y) for x, y in frame], LegalizeConfig(8, 1))
    assert sorted(shoelace(xy(c)) for c in contours) == [-32 * 32, 64 * 64]


METAL = [(4105, 2115), (4105, 2645), (5005, 2645), (5005, 3035), (4605, 3035), (4605, 3165), (5135, 3165),
         (5135, 2115), (4805, 2115), (4805, 2385), (5005, 2385), (5005, 2515), (4235, 2515), (4235, 2115)]
SPIKE = [(0, 0), (400, 0), (400, 180), (1000, 180), (1000, 220), (400, 220), (400, 400), (0, 400)]


@pytest.mark.parametrize("points, config, grid, width", [
    # A dart whose notch kept two triangles of one leaf meeting at its centre, half a grid step off.
    ([(534, 63), (402, -120), (611, -79), (459, -69)], LegalizeConfig(5, 5), 5, None),
    # A metal polygon whose repair left a point on the half grid.
    (METAL, LegalizeConfig(80, 10, 130), 10, 130),
    # A spike whose repair left an 8 x 32 stub.
    (SPIKE, LegalizeConfig(8, 1, min_width=100).with_min_explode_size(8), 1, 100),
])
def test_legalised_layer_is_on_the_grid_at_45_degrees_and_passes_its_width_rule(points, config, grid, width):
    cell = Cell("top")
    cell.add_shape(L1, Shape.polygon([Vertex(x, y) for x, y in points]))
    out = legalize_cell_layer(cell, L1, Technology(), config)
    shapes = out.get_shapes_on_layer(L1)
    assert shapes
    for shape in shapes:
        ring = xy(shape.get_polygon().vertices)
        for (x, y), (u, v) in zip(ring, ring[1:] + ring[:1]):
            assert x % grid == 0 and y % grid == 0, (x, y)
            assert x == u or y == v or abs(x - u) == abs(y - v), ((x, y), (u, v))
    if width:
        tech = Technology()
        tech.add_rule(DrcRule.min_width("width", L1, width))
        assert run_drc(out, tech).violations == []
