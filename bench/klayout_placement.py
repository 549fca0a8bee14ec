"""KLayout side of the placement benchmark (placement_bench.cpp), on the same
inputs. KLayout has no checked insertion or legality query of its own, so
each row stands beside ours doing the nearest work it offers:

- insert/N: the N squares of the spacing run (the spaced array plus the
  random tenth) inserted into a Region one by one, then one space_check of
  the same spacing (50) over all of them. It refuses nothing: our run
  decides every square as it arrives and keeps only the legal ones.
- insert_enclosure/N: the metal squares and their vias inserted into two
  Regions, then one enclosing_check of 10 and one space_check of 50.
- legal/N: per footprint, a box-tree query (Shapes.each_overlapping) of the
  footprint against the N stored halos (the metal squares grown by the
  spacing), legal when nothing overlaps it: the same answer as our
  is_legal_placement, whose count of legal footprints per 1000 is compared.
  Time per query, the median of 5 rounds of the 1000 footprints.

  klayout -b -r bench/klayout_placement.py -rd out=FILE.json [-rd sizes=10000,100000]
"""

import math
import os
import sys
import time
import statistics

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import klayout_common as kc  # noqa: E402

import pya  # noqa: E402

OUT = globals().get("out", "klayout_placement.json")
SIZES = [int(n) for n in globals().get("sizes", "10000,100000").split(",") if n]
SPACING = 50
PITCH = 250
ENCLOSURE = 10


def spaced_array(n):
    columns = max(math.isqrt(n), 1)
    out = []
    for i in range(n):
        x = (i % columns) * PITCH
        y = (i // columns) * PITCH
        out.append((x, y, x + kc.BOX_SIZE, y + kc.BOX_SIZE))
    return out


def placement_boxes(n):
    out = spaced_array(n - n // 10)
    side = max(math.isqrt(n - n // 10), 1) * PITCH
    rng = kc.Lcg(kc.SEED)
    for _ in range(n // 10):
        x = rng.below(side)
        y = rng.below(side)
        out.append((x, y, x + kc.BOX_SIZE, y + kc.BOX_SIZE))
    return out


def query_boxes(n):
    side = max(math.isqrt(n), 1) * PITCH
    rng = kc.Lcg(kc.SEED + 1)
    out = []
    for _ in range(1000):
        x = rng.below(side)
        y = rng.below(side)
        out.append((x, y, x + 40, y + 40))
    return out


rows = []
for n in SIZES:
    boxes = [pya.Box(*b) for b in placement_boxes(n)]

    def insert_and_check(_):
        region = pya.Region()
        for b in boxes:
            region.insert(b)
        return region.space_check(SPACING).count()

    seconds, found = kc.median_seconds(insert_and_check, 1)
    rows.append({"name": "insert/%d" % n, "seconds": seconds, "items": n, "findings": found})
    print("insert %d squares, one space_check: %.3f s (%d edge pairs)" % (n, seconds, found), flush=True)

for n in SIZES:
    metal = [pya.Box(*b) for b in spaced_array(n)]
    vias = [pya.Box(b.left + 40, b.bottom + 40, b.right - 40, b.top - 40) for b in metal]

    def insert_enclosure(_):
        m, v = pya.Region(), pya.Region()
        for a, b in zip(metal, vias):
            m.insert(a)
            v.insert(b)
        return m.enclosing_check(v, ENCLOSURE).count() + m.space_check(SPACING).count()

    seconds, found = kc.median_seconds(insert_enclosure, 1)
    rows.append({"name": "insert_enclosure/%d" % n, "seconds": seconds, "items": 2 * n, "findings": found})
    print("insert %d metal squares and vias, one enclosing_check: %.3f s" % (n, seconds), flush=True)

for n in SIZES:
    layout = pya.Layout()
    top = layout.create_cell("TOP")
    halos = top.shapes(layout.layer(1, 0))
    for x0, y0, x1, y1 in spaced_array(n):
        halos.insert(pya.Box(x0 - SPACING, y0 - SPACING, x1 + SPACING, y1 + SPACING))
    queries = [pya.Box(*q) for q in query_boxes(n)]
    # The first query sorts the tree: done before timing, as ours is built
    # before its queries.
    for _ in halos.each_overlapping(queries[0]):
        break

    def legal_round(_):
        legal = 0
        for q in queries:
            hit = False
            for _s in halos.each_overlapping(q):
                hit = True
                break
            legal += not hit
        return legal

    times = []
    legal = 0
    for _ in range(5):
        start = time.perf_counter()
        legal = legal_round(None)
        times.append((time.perf_counter() - start) / len(queries))
    seconds = statistics.median(times)
    rows.append({"name": "legal/%d" % n, "seconds": seconds, "items": n, "legal_of_1000": legal})
    print("box-tree legality query against %d halos: %.2f us (%d of 1000 legal)" % (n, seconds * 1e6, legal),
          flush=True)

kc.write_results(OUT, rows)
