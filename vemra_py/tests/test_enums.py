"""Orientation and EndStyle enumeration values."""
import pytest

from _core import EndStyle, FillStyle, Orientation

ORIENTATIONS = ["R0", "R90", "R180", "R270", "MX", "MX90", "MX180", "MX270"]
END_STYLES = ["Butt", "Round", "Square"]
FILL_STYLES = ["Solid", "NoFill", "Diagonal", "DiagonalBack", "Horizontal", "Vertical"]


@pytest.mark.parametrize(
    "cls, names",
    [(Orientation, ORIENTATIONS), (EndStyle, END_STYLES), (FillStyle, FILL_STYLES)],
    ids=["Orientation", "EndStyle", "FillStyle"],
)
def test_values_have_their_text_and_int(cls, names):
    for i, name in enumerate(names):
        value = getattr(cls, name)
        assert value is getattr(cls, name)
        assert repr(value) == f"{cls.__name__}.{name}"
        assert str(value) == f"{cls.__name__}.{name}"
        assert f"{value}" == f"{cls.__name__}.{name}"
        assert int(value) == i
        assert type(value) is cls


def test_equality_against_values_ints_and_bools():
    assert Orientation.MX90 == Orientation.MX90
    assert Orientation.MX90 == 5 and 5 == Orientation.MX90
    assert not (Orientation.MX90 != 5)
    assert Orientation.MX90 != Orientation.MX
    assert EndStyle.Round == True  # noqa: E712 - a bool is an int
    assert EndStyle.Round != 1.0
    assert (EndStyle.Butt == 2**70) is False
    assert (EndStyle.Butt != 2**70) is True
    assert EndStyle.Butt != Orientation.R0 and not (EndStyle.Butt == Orientation.R0)
    assert EndStyle.Butt != FillStyle.Solid and not (EndStyle.Butt == FillStyle.Solid)
    assert (Orientation.R0 == "R0") is False


def test_ordering_hashing_and_indexing_are_refused():
    with pytest.raises(TypeError):
        Orientation.R0 < Orientation.R90
    with pytest.raises(TypeError):
        sorted([Orientation.R90, Orientation.R0])
    with pytest.raises(TypeError):
        hash(FillStyle.Solid)
    with pytest.raises(TypeError):
        {EndStyle.Butt}
    with pytest.raises(TypeError):
        [1, 2][EndStyle.Round]
    assert int(EndStyle.Round) == 1


@pytest.mark.parametrize(
    "cls, names",
    [(Orientation, ORIENTATIONS), (EndStyle, END_STYLES), (FillStyle, FILL_STYLES)],
    ids=["Orientation", "EndStyle", "FillStyle"],
)
def test_values_cannot_be_rebound_deleted_or_added(cls, names):
    for i, name in enumerate(names):
        before = getattr(cls, name)
        with pytest.raises(TypeError):
            setattr(cls, name, 5)
        with pytest.raises(TypeError):
            delattr(cls, name)
        assert getattr(cls, name) is before and int(before) == i
    with pytest.raises(TypeError):
        cls.Extra = getattr(cls, names[0])
    assert not hasattr(cls, "Extra")
