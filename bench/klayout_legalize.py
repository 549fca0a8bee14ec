"""KLayout side of the legaliser benchmark: the merge of the quadtree blocks
of legalize_bench.cpp (squares of 8 DBU filling a disc, half squares on its
rim), the one step of legalisation that KLayout also does.

  klayout -b -r bench/klayout_legalize.py -rd out=FILE.json [-rd sizes=1000,10000,100000]
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import klayout_common as kc  # noqa: E402

import pya  # noqa: E402

OUT = globals().get("out", "klayout_legalize.json")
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

kc.write_results(OUT, rows)
