"""Shape, Rectangle, Polygon and Path from Python."""
import pytest

from _core import EndStyle, Path, Polygon, Rectangle, Shape, Vertex


def pts(vertices):
    return [(v.x, v.y) for v in vertices]


def rect_of(shape):
    r = shape.get_rectangle()
    return (r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y)


def test_rectangle_keeps_corners_as_given():
    s = Shape.rect(10, 20, 0, 5)
    assert rect_of(s) == (10, 20, 0, 5)
    assert rect_of(Shape.rectangle(Vertex(1, 2), p2=Vertex(3, 4))) == (1, 2, 3, 4)


@pytest.mark.parametrize(
    "corners, amount, expected",
    [
        ((0, 0, 10, 10), -4, [(4, 4, 6, 6)]),
        ((0, 0, 10, 10), -5, []),
        ((0, 0, 10, 10), 0, [(0, 0, 10, 10)]),
        ((0, 0, 10, 10), 3, [(-3, -3, 13, 13)]),
        ((10, 0, 0, 10), 0, []),
        ((10, 0, 0, 10), 6, [(4, -6, 6, 16)]),
    ],
)
def test_rectangle_offset_moves_the_stored_corners(corners, amount, expected):
    result = Shape.rect(*corners).offset(amount)
    assert all(s.is_rectangle() for s in result)
    assert [rect_of(s) for s in result] == expected


def test_paths_and_short_polygons_offset_to_nothing():
    path = Shape.path([Vertex(0, 0), Vertex(10, 0)], 4, EndStyle.Butt)
    for amount in (-3, 0, 5):
        assert path.offset(amount) == []
    empty = Shape.polygon([])
    assert empty.is_polygon() and empty.get_polygon().vertices == []
    assert empty.offset(0) == [] and empty.offset(3) == []
    assert Shape.polygon([Vertex(0, 0), Vertex(5, 5)]).offset(2) == []


def test_polygon_offset_by_zero_returns_its_outline_and_grows_outward():
    tri = Shape.polygon([Vertex(0, 0), Vertex(10, 0), Vertex(0, 10)])
    same = tri.offset(0)
    assert len(same) == 1 and pts(same[0].get_polygon().vertices) == [(0, 0), (10, 0), (0, 10)]
    square = Shape.polygon([Vertex(0, 0), Vertex(10, 0), Vertex(10, 10), Vertex(0, 10)])
    grown = square.offset(2)
    assert len(grown) == 1
    assert sorted(pts(grown[0].get_polygon().vertices)) == [(-2, -2), (-2, 12), (12, -2), (12, 12)]
    shrunk = square.offset(-6)
    assert shrunk == []


def signed_area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def test_right_triangle_grows_with_sharp_mitred_corners():
    tri = Shape.polygon([Vertex(0, 0), Vertex(10, 0), Vertex(0, 10)])
    (grown,) = tri.offset(1)
    assert sorted(pts(grown.get_polygon().vertices)) == [(-1, -1), (-1, 13), (13, -1)]


L_SHAPE = [(0, 0), (20, 0), (20, 10), (10, 10), (10, 20), (0, 20)]


@pytest.mark.parametrize(
    "amount, expected",
    [
        (2, [(-2, -2), (22, -2), (22, 12), (12, 12), (12, 22), (-2, 22)]),
        (-3, [(3, 3), (17, 3), (17, 7), (7, 7), (7, 17), (3, 17)]),
    ],
)
def test_l_shape_offsets_keep_six_corners(amount, expected):
    (result,) = Shape.polygon([Vertex(x, y) for x, y in L_SHAPE]).offset(amount)
    got = pts(result.get_polygon().vertices)
    assert sorted(got) == sorted(expected)
    assert signed_area(got) > 0


def test_c_shape_grown_until_its_mouth_closes_gets_a_hole():
    # A square ring with a 2-wide gap in its right side; growing by 2 closes the gap.
    c_shape = [(0, 0), (30, 0), (30, 14), (26, 14), (26, 4), (4, 4), (4, 26), (26, 26), (26, 16),
               (30, 16), (30, 30), (0, 30)]
    result = Shape.polygon([Vertex(x, y) for x, y in c_shape]).offset(2)
    assert len(result) == 2
    outer, hole = (pts(s.get_polygon().vertices) for s in result)
    assert signed_area(outer) > 0 and signed_area(hole) < 0
    assert sorted(outer) == [(-2, -2), (-2, 32), (32, -2), (32, 32)]
    assert sorted(hole) == [(6, 6), (6, 24), (24, 6), (24, 24)]


def test_view_accessors_never_convert_between_variants():
    rect = Shape.rect(0, 0, 1, 1)
    assert rect.is_rectangle() and not rect.is_polygon() and not rect.is_path()
    assert rect.get_polygon() is None and rect.get_path() is None
    square = Shape.polygon([Vertex(0, 0), Vertex(1, 0), Vertex(1, 1), Vertex(0, 1)])
    assert square.get_rectangle() is None and square.get_path() is None
    path = Shape.path([Vertex(0, 0), Vertex(10, 0)], 4, EndStyle.Square).get_path()
    assert path.width == 4
    assert path.endstyle == EndStyle.Square and path.endstyle is not EndStyle.Square
    assert pts(path.vertices) == [(0, 0), (10, 0)]


def test_accessors_return_fresh_copies():
    poly = Polygon.rect(3, 2)
    assert pts(poly.vertices) == [(0, 0), (3, 0), (3, 2), (0, 2)]
    first, second = poly.vertices, poly.vertices
    assert first is not second
    first.clear()
    assert len(poly.vertices) == 4
    r = Shape.rect(0, 0, 1, 1).get_rectangle()
    assert r.lower_left is not r.lower_left
    assert pts(Polygon((Vertex(1, 1), Vertex(2, 2))).vertices) == [(1, 1), (2, 2)]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Shape.polygon("abc"), "argument 'points': "),
        (
            lambda: Shape.polygon([(0, 0), (1, 0), (0, 1)]),
            "argument 'points': 'tuple' object cannot be converted to 'Vertex'",
        ),
        (lambda: Shape.polygon(5), "argument 'points': 'int' object cannot be converted to 'Sequence'"),
        (
            lambda: Shape.path([Vertex(0, 0)], 1, 0),
            "argument 'end_style': 'int' object cannot be converted to 'EndStyle'",
        ),
        (lambda: Shape.is_path(Shape.rect(0, 0, 1, 1), 1), "Shape.is_path() takes 0 positional arguments"),
        (lambda: Rectangle(), "No constructor defined for Rectangle"),
        (lambda: Path(), "No constructor defined for Path"),
    ],
)
def test_refused_arguments(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value).startswith(message)


def test_concave_polygon_that_cannot_be_triangulated_is_still_built(capfd):
    # Folds back on itself: concave by the turn test, but no ear can be cut.
    p = Polygon([Vertex(3, 3), Vertex(0, 3), Vertex(1, 3), Vertex(3, 1), Vertex(2, 2)])
    assert len(p.vertices) == 5
    assert "triangulation failed" in capfd.readouterr().err


def test_signatures():
    assert Polygon.__text_signature__ == "(vertices)"
    assert Shape.rect.__text_signature__ == "(x1, y1, x2, y2)"
    assert Shape.offset.__text_signature__ == "($self, amount)"
    assert Shape.rect.__doc__.startswith("Convenience constructor: rectangle from corner coordinates")
    assert Polygon.rect.__doc__.startswith("CCW axis-aligned rectangle of width `w` and height `h`, with the\n")
