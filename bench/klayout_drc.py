"""KLayout side of the rule-check benchmark, on the layouts that
vemra_drc_bench wrote as DIR/drc_<layout>_<n>.gds.

  klayout -b -r bench/klayout_drc.py -rd dir=DIR -rd out=FILE.json [-rd sizes=1000,10000,100000]

Also the long wire of `vemra_drc_bench --long_wire` (drc_long_wire.gds) when
it is there. For each layout the checks that stand beside ours, single-threaded (flat
regions), each timed from reading the layer's shapes into a region to the
finished edge pairs:
  spacing within metal1 (50)       space_check and isolated_check
  spacing metal1 to metal2 (40)    separation_check
  metal1 enclosing via1 by 20      enclosing_check
  metal1 width (50)                width_check
Writes a list of {"name", "seconds", "items", "findings"} records, named like
the Google Benchmark runs they stand beside (findings are edge pairs).
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import klayout_common as kc  # noqa: E402

import pya  # noqa: E402

DIR = globals().get("dir", ".")
OUT = globals().get("out", "klayout_drc.json")
SIZES = [int(s) for s in globals().get("sizes", "1000,10000,100000").split(",") if s]

WIDTH = 50
SPACING = 50
CROSS = 40
ENCLOSURE = 20

# layout -> the checks run on it (as in drc_bench.cpp). On the mesh only
# isolated_check: space_check also measures across every hole of the one
# big polygon (notches), which takes it seconds at 1000 shapes and hours at
# 100000.
LAYOUTS = [
    ("array_legal", ["spacing", "width"]),
    ("array_tight", ["spacing", "width"]),
    ("bricks", ["spacing", "width"]),
    ("combs", ["spacing", "width"]),
    ("mesh", ["isolated", "width"]),
    ("lshapes", ["spacing", "width"]),
    ("mesh_narrow", ["width"]),
    ("wires", ["spacing", "width"]),
    ("cross", ["cross"]),
    ("vias", ["enclosure"]),
]


def region(layout, layer):
    return pya.Region(layout.top_cell().begin_shapes_rec(layout.layer(layer, 0)))


def checks_for(layout, check):
    """(row name suffix, timed function) pairs."""
    if check == "spacing":
        return [("space_check", lambda: region(layout, 1).space_check(SPACING)),
                ("isolated_check", lambda: region(layout, 1).isolated_check(SPACING))]
    if check == "isolated":
        return [("isolated_check", lambda: region(layout, 1).isolated_check(SPACING))]
    if check == "width":
        return [("width_check", lambda: region(layout, 1).width_check(WIDTH))]
    if check == "cross":
        return [("separation_check", lambda: region(layout, 1).separation_check(region(layout, 2), CROSS))]
    return [("enclosing_check", lambda: region(layout, 1).enclosing_check(region(layout, 3), ENCLOSURE))]


rows = []
for name, checks in LAYOUTS:
    for n in SIZES:
        path = os.path.join(DIR, "drc_%s_%d.gds" % (name, n))
        if not os.path.exists(path):
            continue
        layout = pya.Layout()
        layout.read(path)
        shapes = sum(layout.top_cell().shapes(li).size() for li in layout.layer_indexes())
        for check in checks:
            for kind, work in checks_for(layout, check):
                seconds, pairs = kc.median_seconds(lambda _: work(), 3 if n >= 100000 else 5)
                rows.append({"name": "drc_%s/%s/%d" % (kind, name, n), "seconds": seconds, "items": shapes,
                             "findings": pairs.count()})
                print("%s %s %d: %.3f s, %d edge pairs" % (kind, name, n, seconds, pairs.count()), flush=True)

# The long wires that vemra_drc_bench --long_wire wrote, when it did.
for wire in ("long_wire", "long_wire_slanted"):
    path = os.path.join(DIR, "drc_%s.gds" % wire)
    if not os.path.exists(path):
        continue
    layout = pya.Layout()
    layout.read(path)
    seconds, pairs = kc.median_seconds(lambda _: region(layout, 1).width_check(WIDTH), 3)
    rows.append({"name": "drc_width_check/%s/1" % wire, "seconds": seconds, "items": 1, "findings": pairs.count()})
    print("width_check %s: %.3f s, %d edge pairs" % (wire, seconds, pairs.count()), flush=True)

kc.write_results(OUT, rows)
