"""LayerStyle going into a technology, and the read-only layer snapshots
LayerDef, ViaLayer and ElectricalParameter coming out of one."""
import pytest

import _core
from _core import FillStyle, LayerId, LayerStyle, Technology

TECH_FILE = """\
layerDefinitions(
  techLayers(
    ( metal1 50 M1 )
    ( via1   51 V1 )
    ( metal2 52 M2 )
    ( poly   68 )
  )
)
layerRules(
  viaLayers(
    ( metal1 via1 metal2 )
  )
)
electricalRules(
  characterizationRules(
    ( contactRes "via1" 1.0 )
    ( sheetRes "metal1" 0.125 )
    ( sheetRes "metal1" 2.5 )
    ( Rsh "metal1" 7.0 )
    ( capacitance "metal1" 0.3 )
  )
)
"""


@pytest.fixture
def red():
    return LayerStyle(255, 0, 0, True, FillStyle.Solid, "red")


@pytest.fixture
def file_tech(tmp_path):
    if not hasattr(_core, "load_tech_file"):
        pytest.skip("load_tech_file is not built yet; vias and electrical data come only from files")
    path = tmp_path / "demo.tf"
    path.write_text(TECH_FILE)
    return _core.load_tech_file(str(path))


def test_layer_style_accepts_byte_channels_by_position_or_keyword(red):
    LayerStyle(0, 128, 255, False, FillStyle.Vertical, "")
    LayerStyle(name="n", fill=FillStyle.NoFill, visible=True, b=1, g=2, r=3)
    # No readable fields, no representation of its own.
    assert not hasattr(red, "name") and not hasattr(red, "r")
    assert repr(red).startswith("<builtins.LayerStyle object at 0x")
    assert LayerStyle.__text_signature__ == "(r, g, b, visible, fill, name)"
    assert not LayerStyle.__doc__


@pytest.mark.parametrize(
    "kwargs, kind, message",
    [
        ({"r": 256}, OverflowError, "out of range integral type conversion attempted"),
        ({"r": -1}, OverflowError, "out of range integral type conversion attempted"),
        ({"b": 2**70}, OverflowError, None),
        ({"g": "0"}, TypeError, "argument 'g': "),
        ({"visible": 1}, TypeError, "argument 'visible': 'int' object cannot be converted to "),
        ({"fill": 0}, TypeError, "argument 'fill': 'int' object cannot be converted to 'FillStyle'"),
        ({"name": None}, TypeError, "argument 'name': 'NoneType' object cannot be converted to "),
    ],
)
def test_layer_style_refuses_bad_arguments_naming_them(kwargs, kind, message):
    args = {"r": 1, "g": 2, "b": 3, "visible": True, "fill": FillStyle.Solid, "name": "s", **kwargs}
    with pytest.raises(kind) as info:
        LayerStyle(**args)
    assert type(info.value) is kind
    if message is not None:
        assert str(info.value).startswith(message)
    if kind is OverflowError:
        assert not str(info.value).startswith("argument")


def test_layer_style_missing_arguments_are_listed():
    with pytest.raises(TypeError) as info:
        LayerStyle(1, 2, 3, True)
    assert str(info.value) == "LayerStyle.__new__() missing 2 required positional arguments: 'fill' and 'name'"


def test_one_style_object_serves_several_layers_and_technologies(red):
    a, b = Technology(), Technology()
    a.add_layer_def(LayerId(1), "m1", red)
    a.add_layer_def(LayerId(2), "m2", red)
    b.add_layer_def(LayerId(1), "x", red)
    assert [d.name for d in a.layers] == ["m1", "m2"]
    assert [d.name for d in b.layers] == ["x"]


def test_layer_without_abbreviation_gives_empty_abbrev_in_every_form(red):
    t = Technology()
    t.add_layer_def(LayerId(7, 3), "poly", red)
    (d,) = t.layers
    assert (d.layer, d.datatype, d.name, d.abbrev) == (7, 3, "poly", "")
    assert str(d) == "poly (7:3, abbrev=)"
    assert repr(d) == 'LayerDef(layer=7, datatype=3, name="poly", abbrev="")'
    assert repr(d).endswith('"")')


@pytest.mark.parametrize(
    "name, shown",
    [
        ('a"b\\c\td\x00e\u200b', 'name="a\\"b\\\\c\\td\\0e\\u{200b}"'),
        ("cr\rlf\n", 'name="cr\\rlf\\n"'),
        ("bell\x07", 'name="bell\\u{7}"'),
        ("métal µ1", 'name="métal µ1"'),
    ],
)
def test_layer_def_repr_quotes_the_name_while_str_keeps_it_plain(red, name, shown):
    t = Technology()
    t.add_layer_def(LayerId(1), name, red)
    (d,) = t.layers
    assert repr(d) == f'LayerDef(layer=1, datatype=0, {shown}, abbrev="")'
    assert str(d) == f"{name} (1:0, abbrev=)"
    assert d.name == name


def test_layer_def_is_a_read_only_snapshot(red):
    t = Technology()
    t.add_layer_def(LayerId(1), "old", red)
    (d,) = t.layers
    t.add_layer_def(LayerId(1), "new", red)
    assert d.name == "old"
    for attr in ("layer", "datatype", "name", "abbrev"):
        with pytest.raises(AttributeError):
            setattr(d, attr, getattr(d, attr))
    with pytest.raises(AttributeError):
        d.extra = 1
    assert t.layers[0] is not t.layers[0]


@pytest.mark.parametrize("name", ["LayerDef", "ViaLayer", "ElectricalParameter"])
def test_snapshot_classes_have_no_constructor_and_no_docstring(name):
    cls = getattr(_core, name)
    with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
        cls()
    assert cls.__doc__ is None


def test_layer_from_a_file_carries_its_abbreviation(file_tech):
    by_layer = {d.layer: d for d in file_tech.layers}
    m1 = by_layer[50]
    assert str(m1) == "metal1 (50:0, abbrev=M1)"
    assert repr(m1) == 'LayerDef(layer=50, datatype=0, name="metal1", abbrev="M1")'
    # A tuple without an abbreviation takes its name as the abbreviation.
    assert by_layer[68].abbrev == "poly"
    assert file_tech.layer_abbrev(LayerId(50)) == "M1"
    assert file_tech.layer_abbrev(LayerId(50, 1)) is None


def test_via_layer_carries_the_three_layer_numbers(file_tech):
    (v,) = file_tech.via_layers
    assert (v.bottom, v.cut, v.top) == (50, 51, 52)
    assert repr(v) == "ViaLayer(bottom=50, cut=51, top=52)"
    assert str(v) == repr(v)
    with pytest.raises(AttributeError):
        v.cut = 1


def test_electrical_parameters_keep_kind_layer_and_value(file_tech):
    params = file_tech.electrical_parameters
    got = sorted((p.layer, p.kind, p.value) for p in params)
    # Rsh is a sheet resistance like sheetRes; a capacitance is left out
    # rather than misread as a resistance.
    assert got == [(50, "SheetResistance", 0.125), (50, "SheetResistance", 2.5), (50, "SheetResistance", 7.0),
                   (51, "ContactResistance", 1.0)]
    # The parameters of one layer stay together, in stored order.
    assert [p.value for p in params if p.layer == 50] == [0.125, 2.5, 7.0]
    contact = next(p for p in params if p.layer == 51)
    assert repr(contact) == "ElectricalParameter(ContactResistance, layer=51, value=1)"
    assert str(contact) == repr(contact)
    sheet = next(p for p in params if p.value == 0.125)
    assert repr(sheet) == "ElectricalParameter(SheetResistance, layer=50, value=0.125)"
    assert type(contact.value) is float
    with pytest.raises(AttributeError):
        contact.value = 2.0
