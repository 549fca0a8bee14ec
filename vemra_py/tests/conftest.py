import pytest

import _core


@pytest.fixture
def core():
    return _core


def internal_stop_type():
    """The internal-stop exception class (not a module attribute)."""
    try:
        _core.CellId(2**32)
    except Exception:  # pragma: no cover - must not happen
        raise AssertionError("internal stop was caught as an Exception")
    except BaseException as e:  # noqa: B036
        return type(e)
    raise AssertionError("CellId(2**32) did not stop")
