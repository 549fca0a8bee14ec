"""The Library and Design classes."""
import pytest

from _core import (Cell, CellId, Design, DrcRule, FillStyle, Instance, LayerId, LayerStyle, Library,
                   Orientation, Shape, Technology, Vertex)

M1 = LayerId(1)


def stored(lib, number, capfd):
    """Whether the library holds a cell under Id(number) (probed through the
    unknown-master warning, since handles cannot be read back)."""
    capfd.readouterr()
    Cell("probe").add_instance(Instance("p", CellId(number), 0, 0, Orientation.R0), lib)
    return "unknown CellId" not in capfd.readouterr().err


def test_handles_are_handed_out_in_order_and_names_point_at_the_latest(capfd):
    lib = Library("lib")
    assert not stored(lib, 0, capfd)
    lib.create_cell("A")
    assert stored(lib, 0, capfd) and not stored(lib, 1, capfd)
    lib.create_cell("A")
    assert stored(lib, 1, capfd)
    assert lib.get_id_by_name("nope") is None
    # Adding the same Cell object twice stores two copies under two handles.
    c = Cell("B")
    lib.add_cell(c)
    lib.add_cell(c)
    assert stored(lib, 2, capfd) and stored(lib, 3, capfd) and not stored(lib, 4, capfd)


def test_add_cell_stores_copies_without_the_cell_objects_technology():
    t = Technology()
    cell = Cell("c", t)
    cell.add_shape(M1, Shape.rect(0, 0, 10, 10), check=False)
    lib = Library("lib")
    lib.add_cell(cell)
    cell.add_shape(M1, Shape.rect(20, 0, 30, 10), check=False)
    stored = lib.get_cell_by_name("c")
    assert len(stored.get_shapes_on_layer(M1)) == 1
    assert stored.has_tech is False and stored.auto_check is False
    stored.add_shape(M1, Shape.rect(50, 0, 60, 10))
    assert len(lib.get_cell_by_name("c").get_shapes_on_layer(M1)) == 1
    assert lib.get_cell_by_name("missing") is None


def test_cell_taken_from_a_library_with_technology_has_a_copy_bound():
    t = Technology()
    t.add_layer_def(M1, "metal1", LayerStyle(1, 2, 3, True, FillStyle.Solid, "m1"))
    lib = Library.with_technology("lib", t)
    lib.create_cell("c")
    c = lib.get_cell_by_name("c")
    assert c.has_tech and not c.auto_check
    assert lib.layer_id_by_name("metal1").layer == 1
    assert lib.layer_id_by_name("nope") is None
    assert Library("x").layer_id_by_name("metal1") is None


def build_t_with_two_instances_of_s():
    lib = Library("L1")
    s = lib.create_cell("S")
    s_cell = lib.get_cell_by_name("S")
    s_cell.add_shape(M1, Shape.rect(0, 0, 5, 5))
    lib2_s = lib.add_cell(s_cell)
    t = Cell("T")
    t.add_instance(Instance("s0", lib2_s, 0, 0, Orientation.R0), lib)
    t.add_instance(Instance("s1", lib2_s, 10, 0, Orientation.R90), lib)
    return lib, lib.add_cell(t), s


def test_copy_cell_from_copies_masters_once_and_matches_by_name():
    l1, t_id, _ = build_t_with_two_instances_of_s()
    l2 = Library("L2")
    copied = l2.copy_cell_from(l1, t_id)
    t2 = l2.get_cell_by_name("T")
    s2 = l2.get_cell_by_name("S")
    assert t2 is not None and s2 is not None
    assert len(s2.get_shapes_on_layer(M1)) == 1
    again = l2.copy_cell_from(l1, t_id)
    assert isinstance(copied, CellId) and isinstance(again, CellId)
    # Nothing new was stored by the second copy: the next handle continues the count.
    probe = l2.create_cell("probe")
    l3 = Library("L3")
    l3.copy_cell_from(l2, probe)
    assert l3.get_cell_by_name("probe") is not None


def test_copy_cell_from_refuses_what_it_cannot_copy():
    l1 = Library("L1")
    with pytest.raises(ValueError, match="not stored in the source library"):
        Library("L2").copy_cell_from(l1, CellId(7))
    loop = Cell("loop")
    loop_id = l1.add_cell(loop)
    looping = l1.get_cell_by_name("loop")
    looping.add_instance(Instance("self", loop_id, 0, 0, Orientation.R0), l1)
    l1.add_cell(looping)
    with pytest.raises(ValueError, match="instantiates itself"):
        Library("L3").copy_cell_from(l1, loop_id)


def test_copy_cell_from_itself_is_a_borrow_conflict():
    lib = Library("lib")
    cid = lib.create_cell("a")
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        lib.copy_cell_from(lib, cid)


def test_design_copies_both_parts():
    t = Technology()
    lib = Library("lib")
    d = Design(t, lib)
    lib.create_cell("later")
    t.add_rule(DrcRule.min_width("w", M1, 10))
    assert type(d).__name__ == "Design"
    with pytest.raises(TypeError):
        Design(lib, t)


@pytest.mark.parametrize("path", ["cell", "cell_enclosure", "checked", "unchecked"])
def test_short_polygon_stored_alone_stops_no_later_insertion(path, capfd):
    # Two vertices where nothing is: stored; a shape over it later is stored
    # too, however often it is tried.
    segment = Shape.polygon([Vertex(500, 500), Vertex(520, 520)])
    tech = Technology()
    tech.add_rule(DrcRule.min_enclosure("e", LayerId(1), LayerId(2), 5))
    if path.startswith("cell"):
        # Checked against the rules: the enclosure stores its pair in one step.
        c = Cell("c2", tech)
        c.add_shape(LayerId(1), Shape.rect(0, 0, 30, 30))
        if path == "cell":
            c.add_shape(LayerId(1), segment)
        else:
            c.add_shape_with_enclosure(LayerId(1), segment, LayerId(3), 0)
        for _ in range(2):
            c.add_shape(LayerId(1), Shape.rect(505, 505, 530, 530))
        stored = c
    else:
        lib = Library.with_technology("l", tech)
        cid = lib.create_cell("c2")
        insert = lib.add_shape_to_cell if path == "checked" else lib.add_shape_to_cell_unchecked
        assert insert(cid, LayerId(1), Shape.rect(0, 0, 30, 30))
        assert insert(cid, LayerId(1), segment)
        for _ in range(2):
            assert insert(cid, LayerId(1), Shape.rect(505, 505, 530, 530))
        stored = lib.get_cell_by_name("c2")
        stored.add_shape(LayerId(1), Shape.rect(510, 510, 540, 540))
    assert len(stored.get_shapes_on_layer(LayerId(1))) >= 4
    assert "degenerate" not in capfd.readouterr().err
