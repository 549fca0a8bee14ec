"""KLayout side of the legaliser benchmark: the merge of the quadtree blocks
of legalize_bench.cpp (squares of 8 DBU filling a disc, half squares on its
rim), the one step of legalisation that KLayout also does, and the real-style
layers of legalize_bench.cpp merged, snapped to their grid and merged again.

  klayout -b -r bench/klayout_legalize.py -rd dir=DIR -rd mode=prepare -rd photonics=FILE.gds.gz
  klayout -b -r bench/klayout_legalize.py -rd dir=DIR -rd out=FILE.json [-rd sizes=1000,10000,100000]

The first form flattens the two top cells of gdspy's photonics example
("Negative" and "Positive", arrays expanded) into one cell with their layer
0/0 and writes it as DIR/legalize_photonics.gds, which vemra_legalize_bench
reads; the second times the merges, also of the layers that
vemra_legalize_bench wrote to DIR (legalize_wires_N.gds, legalize_rects_N.gds).
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import klayout_common as kc  # noqa: E402

import pya  # noqa: E402

OUT = globals().get("out", "klayout_legalize.json")
DIR = globals().get("dir", ".")
MODE = globals().get("mode", "time")
SIZES = [int(s) for s in globals().get("sizes", "1000,10000,100000").split(",") if s]
STEP = 8


def disc_blocks(n):
    side = int(math.ceil(math.sqrt(n * 4.0 / math.pi)))
    r = side / 2.0
    s = STEP

    def inside(i, j):
        return (i - r) * (i - r) + (j - r) * (j - r) <= r * r

    out = []
    for i in range(side):
        for j in range(side):
            x, y = i * s, j * s
            corners = inside(i, j) + inside(i + 1, j) + inside(i, j + 1) + inside(i + 1, j + 1)
            if corners == 4:
                pts = [(x, y), (x + s, y), (x + s, y + s), (x, y + s)]
            elif corners == 3:
                left, below = i + 0.5 > r, j + 0.5 > r
                if left == below:
                    pts = [(x, y), (x + s, y), (x, y + s)] if left else [(x + s, y), (x + s, y + s), (x, y + s)]
                else:
                    pts = [(x + s, y + s), (x, y + s), (x, y)] if left else [(x, y), (x + s, y), (x + s, y + s)]
            else:
                continue
            out.append(pya.Polygon([pya.Point(px, py) for px, py in pts]))
    return out


if MODE == "prepare":
    source = pya.Layout()
    source.read(globals()["photonics"])
    flat = pya.Layout()
    flat.dbu = source.dbu
    cell = flat.create_cell("photonics")
    target = flat.layer(0, 0)
    layer = source.layer(0, 0)
    for top in ("Negative", "Positive"):
        it = source.cell(top).begin_shapes_rec(layer)
        while not it.at_end():
            cell.shapes(target).insert(it.shape(), it.trans())
            it.next()
    flat.write(os.path.join(DIR, "legalize_photonics.gds"))
    print("photonics layer 0/0: %d shapes" % cell.shapes(target).size(), flush=True)
    sys.exit(0)

rows = []
for n in SIZES:
    blocks = disc_blocks(n)

    def region():
        r = pya.Region()
        for p in blocks:
            r.insert(p)
        return r

    seconds, merged = kc.median_seconds(lambda r: r.merged(), 5, region)
    rows.append({"name": "merge_blocks/blocks:%d" % n, "seconds": seconds, "items": len(blocks),
                 "area": merged.area(), "polygons": merged.count()})
    print("merge of %d blocks: %.4f s, area %d" % (len(blocks), seconds, merged.area()), flush=True)

# The real-style layers: merged, snapped to the legaliser's grid, merged.
LAYERS = [("photonics", "legalize_photonics.gds", 5)]
for n in (1000, 10000):
    LAYERS.append(("offgrid_wires/%d" % n, "legalize_wires_%d.gds" % n, 10))
    LAYERS.append(("narrow_rectangles/%d" % n, "legalize_rects_%d.gds" % n, 1))
for name, file_name, grid in LAYERS:
    path = os.path.join(DIR, file_name)
    if not os.path.exists(path):
        continue
    ly = pya.Layout()
    ly.read(path)
    top = ly.top_cell()
    layer = ly.layer(0, 0)

    def region():
        return pya.Region(top.begin_shapes_rec(layer))

    shapes = region().count()
    seconds, cpu, merged = kc.timed(lambda r: r.merged().snapped(grid, grid).merged(), 5, region)
    rows.append({"name": "merge_snap_merge/%s" % name, "seconds": seconds, "cpu_seconds": cpu, "items": shapes,
                 "area": merged.area(), "polygons": merged.count()})
    print("merge, snap to %d, merge of %s (%d shapes): %.4f s (CPU %.4f s)" % (grid, name, shapes, seconds, cpu),
          flush=True)

kc.write_results(OUT, rows)
