"""KLayout side of the width benchmark, on the layouts that
vemra_width_bench wrote as DIR/width_<layout>_<n>.gds.

  klayout -b -r bench/klayout_width.py -rd dir=DIR -rd out=FILE.json

For each file found, width_check of layer 1/0 at the layout's width (10 on
the comb, 50 elsewhere), single-threaded on a flat region, timed from
reading the layer's shapes into a region to the finished edge pairs; the
median of 3 runs. Writes a list of {"name", "seconds", "cpu_seconds", "items", "findings"}
records named width_check/<layout>/<n> (findings are edge pairs); a
record of an input skipped (below) holds "skipped", the reason, instead.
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
# Inputs KLayout is not run on beyond a size: its width_check on the star of
# 2000 vertices grew past 20 GB and was killed for want of memory.
LARGEST = {"star": 200}
SKIPPED = "not run: KLayout's width_check needs over 20 GB here"

rows = []
for path in sorted(glob.glob(os.path.join(DIR, "width_*.gds"))):
    m = re.match(r"width_(.+)_(\d+)\.gds$", os.path.basename(path))
    if not m:
        continue
    name, n = m.group(1), int(m.group(2))
    width = WIDTHS.get(name, 50)
    if n > LARGEST.get(name, n):
        rows.append({"name": "width_check/%s/%d" % (name, n), "skipped": SKIPPED, "items": n})
        print("width_check %s %d: %s" % (name, n, SKIPPED), flush=True)
        continue
    layout = pya.Layout()
    layout.read(path)
    layer = layout.layer(1, 0)

    def work(_):
        return pya.Region(layout.top_cell().begin_shapes_rec(layer)).width_check(width)

    seconds, cpu, pairs = kc.timed(work, 3)
    rows.append({"name": "width_check/%s/%d" % (name, n), "seconds": seconds, "cpu_seconds": cpu, "items": n,
                 "findings": pairs.count()})
    print("width_check %s %d: %.3f s (CPU %.3f s), %d edge pairs" % (name, n, seconds, cpu, pairs.count()),
          flush=True)

kc.write_results(OUT, rows)
