"""KLayout side of the width benchmark, on the layouts that
vemra_width_bench wrote as DIR/width_<layout>_<n>.gds.

  klayout -b -r bench/klayout_width.py -rd dir=DIR -rd out=FILE.json

For each file found, width_check of layer 1/0 at the layout's width (10 on
the comb, 50 elsewhere), single-threaded on a flat region, timed from
reading the layer's shapes into a region to the finished edge pairs; the
median of 3 runs. Writes a list of {"name", "seconds", "items", "findings"}
records named width_check/<layout>/<n> (findings are edge pairs).
"""

import glob
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import klayout_common as kc  # noqa: E402

import pya  # noqa: E402

DIR = globals().get("dir", ".")
OUT = globals().get("out", "klayout_width.json")

WIDTHS = {"comb": 10}

rows = []
for path in sorted(glob.glob(os.path.join(DIR, "width_*.gds"))):
    m = re.match(r"width_(.+)_(\d+)\.gds$", os.path.basename(path))
    if not m:
        continue
    name, n = m.group(1), int(m.group(2))
    width = WIDTHS.get(name, 50)
    layout = pya.Layout()
    layout.read(path)
    layer = layout.layer(1, 0)

    def work(_):
        return pya.Region(layout.top_cell().begin_shapes_rec(layer)).width_check(width)

    seconds, pairs = kc.median_seconds(work, 3)
    rows.append({"name": "width_check/%s/%d" % (name, n), "seconds": seconds, "items": n,
                 "findings": pairs.count()})
    print("width_check %s %d: %.3f s, %d edge pairs" % (name, n, seconds, pairs.count()), flush=True)

kc.write_results(OUT, rows)
