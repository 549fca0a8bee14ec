"""Argument matching, conversion messages, internal stops."""
import pytest

import _core
from _core import CellId, Instance, LayerId, Orientation, Vertex
from conftest import internal_stop_type


@pytest.mark.parametrize(
    "call, kind, message",
    [
        (lambda: Vertex(1), TypeError, "Vertex.__new__() missing 1 required positional argument: 'y'"),
        (lambda: Vertex(), TypeError, "Vertex.__new__() missing 2 required positional arguments: 'x' and 'y'"),
        (
            lambda: Instance(),
            TypeError,
            "Instance.__new__() missing 5 required positional arguments: "
            "'name', 'cell_id', 'x', 'y', and 'orientation'",
        ),
        (lambda: Vertex(1, 2, 3), TypeError, "Vertex.__new__() takes 2 positional arguments but 3 were given"),
        (
            lambda: LayerId(1, 2, 3),
            TypeError,
            "LayerId.__new__() takes from 1 to 2 positional arguments but 3 were given",
        ),
        (lambda: LayerId.drawing(1, 2), TypeError, "LayerId.drawing() takes 1 positional arguments but 2 were given"),
        (lambda: Vertex(1, z=2), TypeError, "Vertex.__new__() got an unexpected keyword argument 'z'"),
        (lambda: Vertex(1, x=2), TypeError, "Vertex.__new__() got multiple values for argument 'x'"),
        (lambda: LayerId(65536), OverflowError, "out of range integral type conversion attempted"),
        (lambda: LayerId(-1), OverflowError, "out of range integral type conversion attempted"),
        (lambda: Vertex(2**31, 0), OverflowError, "out of range integral type conversion attempted"),
        (lambda: LayerId(5, datatype=None), TypeError, "argument 'datatype': "),
        (lambda: LayerId("1"), TypeError, "argument 'layer': "),
        (
            lambda: Instance("a", 7, 0, 0, Orientation.R0),
            TypeError,
            "argument 'cell_id': 'int' object cannot be converted to 'CellId'",
        ),
        (
            lambda: Instance("a", CellId(7), 0, 0, 0),
            TypeError,
            "argument 'orientation': 'int' object cannot be converted to 'Orientation'",
        ),
        (lambda: Instance(5, CellId(7), 0, 0, Orientation.R0), TypeError, "argument 'name': 'int' object cannot"),
        (lambda: CellId(-1), OverflowError, None),
    ],
)
def test_argument_errors_have_python_style_messages(call, kind, message):
    with pytest.raises(kind) as info:
        call()
    assert type(info.value) is kind
    if message is not None:
        assert str(info.value).startswith(message)
        if kind is OverflowError:
            assert not str(info.value).startswith("argument")


def test_accepted_values_at_the_range_limits():
    v = Vertex(2**31 - 1, -(2**31))
    assert (v.x, v.y) == (2147483647, -2147483648)
    v = Vertex(1, y=2)
    assert (v.x, v.y) == (1, 2)
    v = Vertex(y=-4, x=3)
    assert (v.x, v.y) == (3, -4)
    for layer, datatype in [(0, 0), (65535, 65535)]:
        lid = LayerId(layer, datatype)
        assert (lid.layer, lid.datatype) == (layer, datatype)
    assert (LayerId(5).layer, LayerId(5).datatype) == (5, 0)
    d = LayerId.drawing(layer=5)
    assert (d.layer, d.datatype) == (5, 0)
    CellId(0)
    CellId(4294967295)


def test_integers_are_accepted_through_index():
    class Seven:
        def __index__(self):
            return 7

    assert Vertex(Seven(), 0).x == 7
    with pytest.raises(TypeError, match="^argument 'x': "):
        Vertex(1.5, 0)


def test_argument_error_keeps_the_cause_of_the_failed_conversion():
    class Bad:
        def __index__(self):
            try:
                raise KeyError("inner")
            except KeyError as e:
                raise TypeError("no index") from e

    with pytest.raises(TypeError) as info:
        Vertex(Bad(), 0)
    assert str(info.value) == "argument 'x': no index"
    assert isinstance(info.value.__cause__, KeyError)


def test_internal_stop_is_not_an_exception_and_later_calls_work():
    stop = internal_stop_type()
    assert issubclass(stop, BaseException)
    assert not issubclass(stop, Exception)
    assert stop.__bases__ == (BaseException,)
    caught_by_exception = False
    try:
        try:
            CellId(2**32)
        except Exception:
            caught_by_exception = True
    except BaseException as e:
        assert type(e) is stop
        assert "4294967296" in str(e)
    assert not caught_by_exception
    assert Vertex(1, 2).x == 1


def test_internal_stop_reports_on_standard_error(capfd):
    with pytest.raises(BaseException):
        CellId(2**40)
    err = capfd.readouterr().err
    assert "1099511627776" in err


def test_values_have_identity_semantics_and_no_repr_of_their_own():
    a, b = Vertex(1, 2), Vertex(1, 2)
    assert a != b and not (a == b)
    assert hash(a) != hash(b) or a is not b
    assert LayerId(1) not in [LayerId(1)]
    assert repr(a).startswith("<builtins.Vertex object at 0x")


def test_instance_fields_read_back():
    inst = Instance("", CellId(3), -5, 7, Orientation.MX90)
    assert inst.name == ""
    assert (inst.x, inst.y) == (-5, 7)
    assert Instance(name="u1", cell_id=CellId(1), x=0, y=0, orientation=Orientation.R0).name == "u1"
