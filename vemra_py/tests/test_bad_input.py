"""Careless or hostile input: orderly errors with the whole text, no file touched by a cut-short path,
and objects that stay usable after a refused call."""
import pytest

from conftest import internal_stop_type
from _core import (Cell, CellId, Design, Instance, LayerId, Library, Orientation, Shape, Technology, Vertex,
                   load_tech_file,
                   read_gds_file, write_gds_file)


def test_messages_keep_text_after_an_embedded_nul():
    with pytest.raises(ValueError) as e:
        Technology().enable_rule("a\x00b")
    assert str(e.value) == "unknown DRC rule: 'a\x00b'"


@pytest.mark.parametrize("call", [
    lambda p: write_gds_file(Design(Technology(), Library("L")), p),
    lambda p: read_gds_file(p),
    lambda p: load_tech_file(p),
])
def test_paths_with_an_embedded_nul_are_refused_before_any_file_is_touched(tmp_path, call):
    cut = tmp_path / "x.gds"
    cut.write_bytes(b"")  # what the cut-short path would name
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(str(cut) + "\x00.txt")
    assert cut.read_bytes() == b""


def test_copy_cell_from_names_the_argument_it_refuses():
    with pytest.raises(TypeError, match=r"^argument 'other': 'NoneType' object cannot be converted to 'Library'$"):
        Library("L").copy_cell_from(None, CellId(0))


def test_a_degenerate_polygon_that_stops_leaves_the_cell_usable():
    cell = Cell("c")
    cell.add_shape(LayerId(1), Shape.rect(0, 0, 30, 30))
    with pytest.raises(internal_stop_type()):
        cell.add_shape(LayerId(1), Shape.polygon([Vertex(5, 5), Vertex(20, 20)]))
    assert len(cell.get_shapes_on_layer(LayerId(1))) == 1
    cell.add_shape(LayerId(1), Shape.rect(30, 0, 40, 30))  # no stop: the bad polygon is gone
    assert len(cell.get_shapes_on_layer(LayerId(1))) == 2


def test_writing_with_a_zero_scale_says_so(tmp_path):
    tech = Technology()
    tech.dbu_per_um = 0
    with pytest.raises(OSError, match="dbu_per_um is 0"):
        write_gds_file(Design(tech, Library("L")), str(tmp_path / "z.gds"))
    assert not (tmp_path / "z.gds").exists()


def test_gzip_compressed_files_are_named_as_such(tmp_path):
    import gzip
    p = tmp_path / "lib.gds.gz"
    p.write_bytes(gzip.compress(b"\x00\x06\x00\x02\x02\x58"))
    with pytest.raises(OSError, match="gzip-compressed"):
        read_gds_file(str(p))


def deep_chain(depth):
    """A library whose cells c0 .. c{depth-1} each place the next one."""
    lib = Library("deep")
    below = None
    for k in reversed(range(depth)):
        c = Cell(f"c{k}")
        c.add_shape(LayerId(1), Shape.rect(0, 0, 1, 1))
        if below is not None:
            c.add_instance(Instance(f"i{k}", below, 1, 0, Orientation.R0), lib)
        below = lib.add_cell(c)
    return lib, below


def test_deep_hierarchies_copy_and_round_trip_even_on_a_small_thread_stack(tmp_path):
    import threading
    lib, top = deep_chain(100_000)
    path = str(tmp_path / "deep.gds")
    outcome = {}

    def work():
        try:
            copy = Library("copy")
            copied = copy.copy_cell_from(lib, top)
            write_gds_file(Design(Technology(), lib), path)
            read, _ = read_gds_file(path)
            again = Library("again").copy_cell_from(read, read.get_id_by_name("c0"))
            outcome["result"] = (copy.get_cell_by_name("c0") is not None, copied, again)
        except BaseException as e:  # noqa: B036 - reported to the main thread
            outcome["error"] = e

    old = threading.stack_size(256 * 1024)
    try:
        t = threading.Thread(target=work)
        t.start()
        t.join()
    finally:
        threading.stack_size(old)
    assert "error" not in outcome, outcome.get("error")
    found, copied, again = outcome["result"]
    assert found
    assert copied is not None and again is not None
