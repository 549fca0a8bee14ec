"""read_gds_file, write_gds_file and load_tech_file."""
import pathlib

import pytest

from _core import (Cell, Design, DrcRule, EndStyle, FillStyle, Instance, LayerId, LayerStyle, Library,
                   Orientation, Shape, Technology, Vertex, load_tech_file, read_gds_file, write_gds_file)

M1 = LayerId(1)
SAMPLE_TF = pathlib.Path(__file__).resolve().parents[2] / "vemra_core" / "tests" / "io" / "data" / "sample.tf"


def small_design():
    lib = Library("demo_lib")
    child = Cell("child")
    child.add_shape(M1, Shape.rect(0, 0, 100, 50))
    child.add_shape(LayerId(2, 7), Shape.polygon([Vertex(0, 0), Vertex(40, 0), Vertex(0, 30)]))
    child.add_shape(LayerId(3), Shape.path([Vertex(0, 0), Vertex(200, 0)], 10, EndStyle.Square))
    child_id = lib.add_cell(child)
    top = Cell("top")
    top.add_instance(Instance("c0", child_id, 500, 0, Orientation.R90), lib)
    lib.add_cell(top)
    return Design(Technology(), lib)


def shapes_summary(cell, layer):
    out = []
    for s in cell.get_shapes_on_layer(layer):
        if s.is_rectangle():
            r = s.get_rectangle()
            out.append(("rect", r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y))
        elif s.is_polygon():
            out.append(("poly", tuple((v.x, v.y) for v in s.get_polygon().vertices)))
        else:
            p = s.get_path()
            out.append(("path", tuple((v.x, v.y) for v in p.vertices), p.width, int(p.endstyle)))
    return out


def test_written_design_reads_back_with_its_cells_and_scale(tmp_path):
    path = tmp_path / "demo.gds"
    write_gds_file(small_design(), str(path))
    lib, dbu_per_metre = read_gds_file(path=str(path))
    assert dbu_per_metre == 1000000000
    child = lib.get_cell_by_name("child")
    top = lib.get_cell_by_name("top")
    assert child is not None and top is not None
    assert len(child.get_shapes_on_layer(M1)) == 1
    assert len(child.get_shapes_on_layer(LayerId(2, 7))) == 1
    paths = shapes_summary(child, LayerId(3))
    assert paths == [("path", ((0, 0), (200, 0)), 10, 2)]


def test_a_finer_grid_than_the_scale_can_count_saturates(tmp_path):
    tech = Technology()
    tech.dbu_per_um = 10000
    lib = Library("fine")
    lib.create_cell("only")
    path = tmp_path / "fine.gds"
    write_gds_file(Design(tech, lib), str(path))
    _, dbu_per_metre = read_gds_file(str(path))
    assert dbu_per_metre == 4294967295


def test_writing_twice_gives_the_same_bytes_apart_from_dates(tmp_path):
    design = small_design()
    a, b = tmp_path / "a.gds", tmp_path / "b.gds"
    write_gds_file(design, str(a))
    write_gds_file(design, str(b))
    da, db = a.read_bytes(), b.read_bytes()
    assert len(da) == len(db)
    # Byte runs that differ may only be the BGNLIB/BGNSTR date fields.
    differing = [i for i in range(len(da)) if da[i] != db[i]]
    for i in differing:
        # Each date record is 4 header bytes + 24 bytes; find the header before i.
        window = da[max(0, i - 28):i]
        assert b"\x01\x02" in window or b"\x05\x02" in window


@pytest.mark.parametrize(
    "call, prefix",
    [
        (lambda d: read_gds_file(str(d / "missing.gds")), "GDS read failed: Failed to load GDS file: "),
        (lambda d: load_tech_file("foo_missing.tf"), "tech file read failed: foo_missing.tf"),
        (lambda d: write_gds_file(small_design(), str(d / "no_such_dir" / "x.gds")),
         "GDS write failed: Failed to save GDS file: "),
        (lambda d: read_gds_file(str(d)), "GDS read failed: Failed to load GDS file: "),
    ],
)
def test_file_failures_are_oserrors_with_the_core_text(tmp_path, call, prefix):
    with pytest.raises(OSError) as info:
        call(tmp_path)
    assert type(info.value) is OSError
    assert str(info.value).startswith(prefix)
    assert info.value.errno is None


@pytest.mark.parametrize(
    "cell_name, shape, message",
    [
        ("top", Shape.path([], 10, EndStyle.Butt),
         "GDS conversion error: Shape 0 on layer 1/0 of cell 'top' is a path without points"),
        ("top", Shape.path([Vertex(0, 0), Vertex(9, 0)], -2**31, EndStyle.Butt),
         "GDS conversion error: Shape 0 on layer 1/0 of cell 'top' is a path of width -2147483648, whose absolute "
         "value GDSII cannot hold"),
        ("", Shape.rect(0, 0, 5, 5), "GDS conversion error: A cell has an empty name, which a GDSII structure cannot carry"),
    ],
)
def test_what_gdsii_cannot_carry_is_refused_before_the_file_is_made(tmp_path, cell_name, shape, message):
    lib = Library("bad")
    cell = Cell(cell_name)
    cell.add_shape(M1, shape)
    lib.add_cell(cell)
    path = tmp_path / "bad.gds"
    with pytest.raises(OSError) as info:
        write_gds_file(Design(Technology(), lib), str(path))
    assert str(info.value) == message
    assert not path.exists()


def test_garbage_and_truncated_gds_files_are_read_errors(tmp_path):
    good = tmp_path / "good.gds"
    write_gds_file(small_design(), str(good))
    data = good.read_bytes()
    for name, content in [("garbage.gds", b"not a gds file at all"), ("cut.gds", data[: len(data) // 2])]:
        p = tmp_path / name
        p.write_bytes(content)
        with pytest.raises(OSError, match="^GDS read failed: Failed to load GDS file: "):
            read_gds_file(str(p))


def test_paths_must_be_str(tmp_path):
    with pytest.raises(TypeError, match="^argument 'path': 'PosixPath' object cannot be converted"):
        read_gds_file(tmp_path / "x.gds")
    with pytest.raises(TypeError, match="^argument 'path': "):
        load_tech_file(b"x.tf")
    with pytest.raises(TypeError, match="^argument 'design': "):
        write_gds_file(Library("x"), str(tmp_path / "x.gds"))
    assert not (tmp_path / "x.gds").exists()


def test_tech_file_is_named_after_its_stem(tmp_path):
    target = tmp_path / "demo.tf"
    target.write_text(SAMPLE_TF.read_text())
    tech = load_tech_file(str(target))
    assert tech.name == "demo"
    assert tech.dbu_per_um == 1000


def test_tech_file_errors_carry_line_and_entry_texts(tmp_path):
    bad_syntax = tmp_path / "bad.tf"
    bad_syntax.write_text("layerDefinitions(\n  techLayers(\n    ( METAL1 31 M1 \n")
    with pytest.raises(OSError, match=r"^tech file parse error at line \d+: "):
        load_tech_file(str(bad_syntax))
    not_utf8 = tmp_path / "latin1.tf"
    not_utf8.write_bytes(b"; caf\xe9\n")
    with pytest.raises(OSError, match="^tech file read failed: "):
        load_tech_file(str(not_utf8))


def test_function_signatures():
    assert read_gds_file.__text_signature__ == "(path)"
    assert write_gds_file.__text_signature__ == "(design, path)"
    assert load_tech_file.__text_signature__ == "(path)"
    assert read_gds_file.__doc__ is None
    assert load_tech_file.__doc__.startswith(
        "Load a Cadence Virtuoso `.tf` technology file and return a `Technology` object."
    )
