"""Shape insertion into a Cell: enclosed shapes, and checked insertion with warnings."""
import pytest

from _core import Cell, EndStyle, FillStyle, LayerId, LayerStyle, Shape, Technology, Vertex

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
