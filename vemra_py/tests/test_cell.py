"""The Cell class: technology binding, rule shortcuts, layers, instances."""
import pytest

from _core import (CellId, Cell, DrcRule, EndStyle, FillStyle, Instance, LayerId, LayerStyle, Library,
                   Orientation, Shape, Technology, Vertex)

M1, M2, V1 = LayerId(1), LayerId(2), LayerId(3)


def tech_with_layers():
    t = Technology()
    t.add_layer_def(M1, "metal1", LayerStyle(0, 0, 255, True, FillStyle.Solid, "m"))
    return t


def test_new_cell_has_no_tech_checks_by_default_and_no_layers():
    c = Cell("top")
    assert c.has_tech is False and c.auto_check is True
    assert c.get_layers() == []
    assert c.detach_tech() is None


def test_bound_technology_is_a_copy():
    t = Technology()
    c = Cell("top", tech=t)
    assert c.has_tech
    t.add_rule(DrcRule.min_width("w", M1, 100))
    assert c.min_width(M1) is None
    c.attach_tech(t)
    assert c.min_width(M1) == 100
    c.detach_tech()
    assert not c.has_tech


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda c: c.min_width(M1), "cell.min_width requires an attached Technology"),
        (lambda c: c.min_spacing(M1, M1), "cell.min_spacing requires an attached Technology"),
        (lambda c: c.min_enclosure(M1, V1), "cell.min_enclosure requires an attached Technology"),
    ],
)
def test_rule_shortcuts_need_a_technology(call, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        call(Cell("c"))


def test_rule_shortcuts_take_the_largest_enabled_matching_rule():
    t = Technology()
    t.add_rule(DrcRule.min_width("w1", M1, 100))
    t.add_rule(DrcRule.min_width("w2", M1, 120))
    t.add_rule(DrcRule.min_width("w3", M1, 500))
    t.disable_rule("w3")
    t.add_rule(DrcRule.min_spacing_intra("s1", M1, 90))
    t.add_rule(DrcRule.min_spacing_inter("s12", M2, M1, 70))
    t.add_rule(DrcRule.min_enclosure("e", M2, V1, 30))
    c = Cell("c", t)
    assert c.min_width(M1) == 120
    assert c.min_width(M2) is None
    assert c.min_spacing(M1, M1) == 90
    assert c.min_spacing(M1, M2) == 70 and c.min_spacing(M2, M1) == 70
    assert c.min_spacing(M2, M2) is None
    assert c.min_enclosure(M2, V1) == 30
    assert c.min_enclosure(V1, M2) is None


def test_layer_names_resolve_through_the_bound_technology():
    c = Cell("c")
    with pytest.raises(ValueError) as info:
        c.add_shape("m1", Shape.rect(0, 0, 1, 1))
    assert str(info.value) == (
        'cannot resolve layer name "m1": attach a Technology first via cell.attach_tech(tech) '
        "or Cell(name, tech=tech)"
    )
    c.attach_tech(Technology())
    with pytest.raises(ValueError, match='^layer "m1" not found in the attached Technology$'):
        c.add_shape("m1", Shape.rect(0, 0, 1, 1))
    c.attach_tech(tech_with_layers())
    c.add_shape("metal1", Shape.rect(0, 0, 10, 10), check=False)
    with pytest.raises(ValueError):
        c.add_shape("METAL1", Shape.rect(0, 0, 1, 1))
    assert [(l.layer, l.datatype) for l in c.get_layers()] == [(1, 0)]


def test_layer_argument_of_the_wrong_kind_lists_both_alternatives():
    with pytest.raises(TypeError) as info:
        Cell("c").add_shape(5, Shape.rect(0, 0, 1, 1))
    assert str(info.value) == (
        "argument 'layer_id': failed to extract enum LayerArg ('Id | Name')\n"
        "- variant Id (Id): TypeError: failed to extract field LayerArg::Id.0, caused by "
        "TypeError: 'int' object cannot be converted to 'LayerId'\n"
        "- variant Name (Name): TypeError: failed to extract field LayerArg::Name.0, caused by "
        "TypeError: 'int' object cannot be converted to 'str'"
    )


def test_shapes_are_copied_in_and_out():
    c = Cell("c")
    c.add_shape(M1, Shape.rect(0, 0, 10, 10))
    c.add_shape(M1, Shape.path([Vertex(0, 0), Vertex(5, 0)], 2, EndStyle.Butt))
    shapes = c.get_shapes_on_layer(M1)
    assert [s.is_rectangle() for s in shapes] == [True, False]
    shapes.clear()
    assert len(c.get_shapes_on_layer(M1)) == 2
    assert c.get_shapes_on_layer(M2) == []


def test_ensure_layer_creates_one_empty_layer():
    c = Cell("c")
    c.ensure_layer(M2)
    c.ensure_layer(M2)
    assert [(l.layer, l.datatype) for l in c.get_layers()] == [(2, 0)]
    assert c.get_shapes_on_layer(M2) == []


def test_auto_check_property():
    c = Cell("c")
    c.auto_check = False
    assert c.auto_check is False
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del c.auto_check
    with pytest.raises(TypeError, match="^argument 'on': 'int' object cannot be converted"):
        c.auto_check = 1
    assert c.auto_check is False


def test_add_instance_accepts_a_library_or_a_wrapper(capfd):
    lib = Library("lib")
    child = lib.create_cell("child")
    c = Cell("top")
    c.add_instance(Instance("i0", child, 5, 5, Orientation.R0), lib)

    class Wrapper:
        def __init__(self, inner):
            self._inner = inner

    c.add_instance(Instance("i1", CellId(42), 0, 0, Orientation.R0), Wrapper(lib))
    assert "Warning: Instance refers to unknown CellId Id(42)" in capfd.readouterr().err
    with pytest.raises(AttributeError):
        c.add_instance(Instance("i2", child, 0, 0, Orientation.R0), object())
    with pytest.raises(TypeError, match="^'int' object cannot be converted to 'Library'$"):
        c.add_instance(Instance("i2", child, 0, 0, Orientation.R0), Wrapper(3))
