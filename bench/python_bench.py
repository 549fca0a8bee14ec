"""Our side of the benchmarks run through the Python module, on the files
that klayout_python.py wrote into WORKDIR (run that first).

  python3 bench/python_bench.py WORKDIR OUT.json [rects=N,...] [tiles=T,...] [adds=N,...]

- py_read/real_T: read_gds_file of WORKDIR/real_T.gds.
- py_write/rects_N: Design(tech, lib) of the library read from
  WORKDIR/rects_N.gds, then write_gds_file of it: what a script pays to
  write a design it has built.
- py_get_cell/rects_N: Library.get_cell_by_name of its one cell.
- py_add_shape/N: Cell.add_shape of N separate boxes, one call each.

Writes a list of {"name", "seconds", "cpu_seconds", "items"} records like
the KLayout side's: medians of wall and process CPU time.
"""

import json
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import timed  # noqa: E402

from _core import Cell, Design, LayerId, Shape, Technology, read_gds_file, write_gds_file  # noqa: E402

FLAT_ROW = 1000  # as klayout_common.flat_layout and add_boxes lay boxes out
BOX_SIZE = 100


def element_count(lib, names):
    n = 0
    for name in names:
        cell = lib.get_cell_by_name(name)
        for layer in cell.get_layers():
            n += len(cell.get_shapes_on_layer(layer))
    return n


def add_boxes(n):
    cell = Cell("c")
    layer = LayerId(1)
    for i in range(n):
        x = (i % FLAT_ROW) * 200
        y = (i // FLAT_ROW) * 200
        cell.add_shape(layer, Shape.rect(x, y, x + BOX_SIZE, y + BOX_SIZE))
    return cell


def main():
    work, out = sys.argv[1], sys.argv[2]
    opts = dict(a.split("=", 1) for a in sys.argv[3:])
    sizes = {k: [int(n) for n in opts.get(k, d).split(",") if n]
             for k, d in (("rects", "100000,1000000"), ("tiles", "10,100"), ("adds", "2000,20000"))}
    rows = []

    def record(name, wall, cpu, items):
        rows.append({"name": name, "seconds": wall, "cpu_seconds": cpu, "items": items})
        print("%s (%d items): %.4f s wall, %.4f s CPU" % (name, items, wall, cpu), flush=True)

    for tiles in sizes["tiles"]:
        path = os.path.join(work, "real_%d.gds" % tiles)
        wall, cpu, (lib, _) = timed(lambda _: read_gds_file(path), 5)
        record("py_read/real_%d" % tiles, wall, cpu, element_count(lib, ["TOP"]))
        lib = None

    for n in sizes["rects"]:
        lib, _ = read_gds_file(os.path.join(work, "rects_%d.gds" % n))
        path = os.path.join(work, "vemra_rects_%d.gds" % n)
        tech = Technology()
        wall, cpu, _ = timed(lambda _: write_gds_file(Design(tech, lib), path), 3)
        record("py_write/rects_%d" % n, wall, cpu, n)
        wall, cpu, cell = timed(lambda _: lib.get_cell_by_name("TOP"), 101)
        record("py_get_cell/rects_%d" % n, wall, cpu, element_count(lib, ["TOP"]))
        cell = lib = None

    for n in sizes["adds"]:
        wall, cpu, cell = timed(lambda _: add_boxes(n), 3)
        record("py_add_shape/%d" % n, wall, cpu, len(cell.get_shapes_on_layer(LayerId(1))))

    with open(out, "w") as f:
        json.dump(rows, f, indent=1)


if __name__ == "__main__":
    main()
