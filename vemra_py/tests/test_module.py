"""Import behaviour, registration and class metadata of the _core module."""
import importlib
import sys

import pytest

import _core
from conftest import internal_stop_type

FUNCTIONS_SO_FAR = ["launch_viewer", "check_min_width_morphological", "check_min_width_cell", "read_gds_file",
                    "write_gds_file", "load_tech_file", "run_drc", "legalize_polygon", "legalize_cell_layer",
                    "rebuild_interaction_cache", "is_legal_placement", "max_legal_translation"]
CLASSES_SO_FAR = [
    "Vertex", "LayerId", "CellId", "Orientation", "EndStyle", "FillStyle", "LayerStyle", "Technology",
    "Library", "Cell", "Rectangle", "Polygon", "Path", "Shape", "Instance", "Gap", "Design",
    "SourceContext", "DrcViolation", "DrcReport", "DrcResult",
    "LayerDef", "ViaLayer", "ElectricalParameter", "DrcRule", "RuleList", "LegalizeConfig",
]


def test_reimport_returns_the_identical_module_object():
    first = sys.modules["_core"]
    assert importlib.import_module("_core") is first
    del sys.modules["_core"]
    again = importlib.import_module("_core")
    assert again is first


def test_module_metadata_and_constant():
    assert _core.__doc__ == ""
    assert _core.I32_MAX == 2147483647
    assert type(_core.I32_MAX) is int


def test_registered_attributes_follow_the_registration_order():
    names = [n for n in vars(_core) if not n.startswith("__")]
    assert names == [*FUNCTIONS_SO_FAR, "I32_MAX", *CLASSES_SO_FAR]
    # The internal-stop class is deliberately not a module attribute.
    assert internal_stop_type().__name__ not in names


@pytest.mark.parametrize("name", CLASSES_SO_FAR)
def test_classes_are_builtins_final_and_closed(name):
    cls = getattr(_core, name)
    assert cls.__module__ == "builtins"
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    # The class itself is frozen: no member can be replaced, removed or added.
    members = [m for m in vars(cls) if not m.startswith("__")] or ["__doc__"]
    for member in members:
        before = vars(cls)[member]
        with pytest.raises(TypeError):
            setattr(cls, member, None)
        with pytest.raises(TypeError):
            delattr(cls, member)
        assert vars(cls)[member] is before
    with pytest.raises(TypeError):
        cls.extra = 1


def test_text_signatures_and_docstrings():
    assert _core.Vertex.__text_signature__ == "(x, y)"
    assert _core.Vertex.__doc__ == "Represents a 2D point with integer coordinates."
    assert _core.LayerId.__text_signature__ == "(layer, datatype=0)"
    assert not _core.LayerId.__doc__
    assert _core.CellId.__text_signature__ == "(id)"
    assert _core.Instance.__text_signature__ == "(name, cell_id, x, y, orientation)"
    assert _core.LayerId.drawing.__text_signature__ == "(layer)"
    assert "drawing" in _core.LayerId.drawing.__doc__


def test_unknown_attributes_cannot_be_set():
    v = _core.Vertex(1, 2)
    with pytest.raises(AttributeError):
        v.z = 3
    with pytest.raises(AttributeError):
        v.x = 5
    assert v.x == 1


@pytest.mark.parametrize("name", ["Orientation", "EndStyle", "FillStyle", "Rectangle", "Path", "Shape"])
def test_classes_without_constructor_refuse_to_be_called(name):
    with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
        getattr(_core, name)()
