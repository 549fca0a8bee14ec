"""KLayout side of the benchmarks that python_bench.py runs through our
Python module; it also writes the files both sides work on.

  klayout -b -r bench/klayout_python.py -rd dir=DIR -rd out=FILE.json [-rd rects=N,...] [-rd tiles=T,...]
      [-rd adds=N,...] [-rd sources=PATH;PATH...]

- Real-style libraries: the shapes of the example libraries in `sources`
  (gdspy's and magic's; many concave polygons of a hundred vertices and
  more), flattened and laid side by side as one tile, repeated T times in a
  row in one flat cell TOP; written to DIR/real_T.gds and read back, timed.
  Also read and then merged layer by layer: our reader unites the
  overlapping shapes of every layer as it reads, KLayout's does not.
- Flat libraries of N boxes (the same as klayout_common.flat_layout): the
  write is timed and the file is kept as DIR/rects_N.gds for our side.
- Adding N separate boxes to a cell one call each.
- Looking up the cell TOP of the largest flat library by name.

Writes a list of {"name", "seconds", "cpu_seconds", "items"} records: medians
of wall and process CPU time.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import klayout_common as kc  # noqa: E402

import pya  # noqa: E402

DIR = globals().get("dir", ".")
OUT = globals().get("out", "klayout_python.json")
RECTS = [int(n) for n in globals().get("rects", "100000,1000000").split(",") if n]
TILES = [int(n) for n in globals().get("tiles", "10,100").split(",") if n]
ADDS = [int(n) for n in globals().get("adds", "2000,20000").split(",") if n]
SOURCES = [p for p in globals().get("sources", "").split(";") if p]


def tile_shapes(paths):
    """(layer, datatype, shape) of every polygon, box and path of the top
    cells of the libraries, flattened, each top cell to the right of the
    one before; and the width of the whole."""
    out = []
    x = 0
    for path in paths:
        source = pya.Layout()
        source.read(path)
        for top in source.top_cells():
            box = top.bbox()
            if box.empty():
                continue
            shift = pya.ICplxTrans(pya.Trans(x - box.left, -box.bottom))
            for li in source.layer_indexes():
                info = source.get_info(li)
                it = top.begin_shapes_rec(li)
                while not it.at_end():
                    s = it.shape()
                    t = shift * it.trans()
                    if s.is_box():
                        out.append((info.layer, info.datatype, s.box.transformed(t)))
                    elif s.is_polygon():
                        out.append((info.layer, info.datatype, s.polygon.transformed(t)))
                    elif s.is_path():
                        out.append((info.layer, info.datatype, s.path.transformed(t)))
                    it.next()
            x += box.width() + 1000
    return out, x


def real_style_layout(shapes, width, tiles):
    layout = pya.Layout()
    layout.dbu = 0.001
    top = layout.create_cell("TOP")
    layers = {}
    for k in range(tiles):
        t = pya.Trans(k * width, 0)
        for layer, datatype, shape in shapes:
            li = layers.get((layer, datatype))
            if li is None:
                li = layers[(layer, datatype)] = layout.layer(layer, datatype)
            top.shapes(li).insert(shape.transformed(t))
    return layout


def read_layout(path):
    layout = pya.Layout()
    layout.read(path)
    return layout


def read_and_merge(path):
    """The file read, then the shapes of every layer of every cell united,
    as our reader leaves them."""
    layout = read_layout(path)
    merged = 0
    for cell in layout.each_cell():
        for li in layout.layer_indexes():
            region = pya.Region(cell.shapes(li))
            merged += region.merged().count()
    return merged


def add_boxes(n):
    layout = pya.Layout()
    cell = layout.create_cell("c")
    shapes = cell.shapes(layout.layer(1, 0))
    for i in range(n):
        x = (i % kc.FLAT_ROW) * 200
        y = (i // kc.FLAT_ROW) * 200
        shapes.insert(pya.Box(x, y, x + kc.BOX_SIZE, y + kc.BOX_SIZE))
    return layout


rows = []


def record(name, wall, cpu, items):
    rows.append({"name": name, "seconds": wall, "cpu_seconds": cpu, "items": items})
    print("%s (%d items): %.4f s wall, %.4f s CPU" % (name, items, wall, cpu), flush=True)


shapes, width = tile_shapes(SOURCES)
for tiles in TILES:
    path = os.path.join(DIR, "real_%d.gds" % tiles)
    layout = real_style_layout(shapes, width, tiles)
    layout.write(path)
    items = kc.element_count(layout)
    layout = None
    wall, cpu, _ = kc.timed(lambda _: read_layout(path), 5)
    record("py_read/real_%d" % tiles, wall, cpu, items)
    wall, cpu, merged = kc.timed(lambda _: read_and_merge(path), 3 if tiles < 100 else 1)
    record("py_read_merge/real_%d" % tiles, wall, cpu, merged)

largest = None
for n in RECTS:
    layout = kc.flat_layout(n)
    layout.write(os.path.join(DIR, "rects_%d.gds" % n))
    out = os.path.join(DIR, "klayout_rects_%d.gds" % n)
    wall, cpu, _ = kc.timed(lambda _: layout.write(out), 3)
    record("py_write/rects_%d" % n, wall, cpu, n)
    wall, cpu, _ = kc.timed(lambda _: layout.cell("TOP"), 101)
    record("py_get_cell/rects_%d" % n, wall, cpu, n)
    layout = None

for n in ADDS:
    wall, cpu, _ = kc.timed(lambda _: add_boxes(n), 3)
    record("py_add_shape/%d" % n, wall, cpu, n)

kc.write_results(OUT, rows)
