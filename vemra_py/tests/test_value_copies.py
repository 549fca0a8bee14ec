"""Every value that crosses into or out of a library or a design is a copy of
its own: a change on either side after the crossing never shows on the other,
however the two share storage underneath."""
import pytest

from _core import Cell, Design, DrcRule, Library, LayerId, Shape, Technology, read_gds_file, write_gds_file

M1 = LayerId(1)
M2 = LayerId(2)
M3 = LayerId(3)


def picture(cell):
    """Every layer's shapes, by (layer, datatype), as plain tuples."""
    out = {}
    for layer in cell.get_layers():
        boxes = []
        for s in cell.get_shapes_on_layer(layer):
            if s.is_rectangle():
                r = s.get_rectangle()
                boxes.append((r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y))
            else:  # a file gives rectangles back as four-point polygons
                v = s.get_polygon().vertices
                boxes.append((min(p.x for p in v), min(p.y for p in v), max(p.x for p in v), max(p.y for p in v)))
        out[(layer.layer, layer.datatype)] = boxes
    return out


def rules():
    t = Technology()
    t.add_rule(DrcRule.min_spacing_inter("s12", M1, M2, 20))
    t.add_rule(DrcRule.min_spacing_intra("s1", M1, 10))
    return t


def filled_library():
    """A library with its technology and a cell with shapes on two layers,
    inserted with region upkeep."""
    lib = Library.with_technology("lib", rules())
    top = lib.create_cell("top")
    assert lib.add_shape_to_cell(top, M1, Shape.rect(0, 0, 100, 100))
    assert lib.add_shape_to_cell(top, M1, Shape.rect(150, 0, 200, 50))
    assert lib.add_shape_to_cell(top, M2, Shape.rect(300, 0, 310, 10))
    return lib, top


# Ways to change a cell object, and a cell stored under a handle.
CELL_CHANGES = [
    pytest.param(lambda c: c.add_shape(M1, Shape.rect(0, 200, 5, 205), check=False), id="unchecked"),
    pytest.param(lambda c: c.add_shape(M2, Shape.rect(500, 0, 510, 10), check=True), id="checked"),
    pytest.param(lambda c: c.add_shape(M3, Shape.rect(0, 0, 1, 1), check=False), id="new-layer"),
    pytest.param(lambda c: c.ensure_layer(LayerId(9, 9)), id="empty-layer"),
]
STORED_CHANGES = [
    pytest.param(lambda lib, cid: lib.add_shape_to_cell(cid, M2, Shape.rect(400, 0, 410, 10)), id="checked"),
    pytest.param(lambda lib, cid: lib.add_shape_to_cell_unchecked(cid, M1, Shape.rect(0, 0, 110, 10)),
                 id="unchecked"),
    pytest.param(lambda lib, cid: lib.add_shape_to_cell_unchecked(cid, M3, Shape.rect(0, 0, 1, 1)), id="new-layer"),
    pytest.param(lambda lib, cid: lib.rebuild_cache_for_cell(cid) or True, id="rebuild"),
]


@pytest.mark.parametrize("change", CELL_CHANGES)
def test_a_cell_taken_out_of_a_library_changes_alone(change):
    lib, _ = filled_library()
    taken = lib.get_cell_by_name("top")
    before = picture(taken)
    change(taken)
    assert picture(taken) != before
    assert picture(lib.get_cell_by_name("top")) == before


@pytest.mark.parametrize("change", STORED_CHANGES)
def test_a_library_changes_alone_after_a_cell_is_taken_out(change):
    lib, top = filled_library()
    taken = lib.get_cell_by_name("top")
    before = picture(taken)
    assert change(lib, top)
    assert picture(taken) == before


@pytest.mark.parametrize("change", CELL_CHANGES)
def test_a_cell_object_changes_alone_after_it_is_stored(change):
    lib, _ = filled_library()
    cell = lib.get_cell_by_name("top")
    stored = lib.add_cell(cell)
    before = picture(cell)
    change(cell)
    assert picture(lib.get_cell_by_name("top")) == before
    # The handle add_cell returned holds the stored copy too.
    assert lib.add_shape_to_cell_unchecked(stored, M1, Shape.rect(0, 900, 1, 901))
    assert picture(lib.get_cell_by_name("top"))[(1, 0)][-1] == (0, 900, 1, 901)


@pytest.mark.parametrize("change", STORED_CHANGES)
def test_a_stored_cell_changes_alone_after_it_is_stored(change):
    lib, _ = filled_library()
    cell = lib.get_cell_by_name("top")
    stored = lib.add_cell(cell)
    before = picture(cell)
    assert change(lib, stored)
    assert picture(cell) == before


@pytest.mark.parametrize("change", STORED_CHANGES)
def test_a_design_and_what_it_writes_keep_the_library_as_it_was(change, tmp_path):
    lib, top = filled_library()
    before = picture(lib.get_cell_by_name("top"))
    design = Design(rules(), lib)
    assert change(lib, top)
    write_gds_file(design, str(tmp_path / "d.gds"))
    back, _ = read_gds_file(str(tmp_path / "d.gds"))
    assert picture(back.get_cell_by_name("top")) == before
    # Writing left the design as it was: a second write reads back the same.
    write_gds_file(design, str(tmp_path / "again.gds"))
    again, _ = read_gds_file(str(tmp_path / "again.gds"))
    assert picture(again.get_cell_by_name("top")) == before


def test_cells_read_from_a_file_are_values_of_their_own(tmp_path):
    lib, _ = filled_library()
    write_gds_file(Design(rules(), lib), str(tmp_path / "d.gds"))
    back, _ = read_gds_file(str(tmp_path / "d.gds"))
    before = picture(back.get_cell_by_name("top"))
    first = back.get_cell_by_name("top")
    second = back.get_cell_by_name("top")
    first.add_shape(M1, Shape.rect(0, 500, 10, 510), check=False)
    assert picture(second) == before
    assert picture(back.get_cell_by_name("top")) == before
    assert len(picture(first)[(1, 0)]) == len(before[(1, 0)]) + 1
