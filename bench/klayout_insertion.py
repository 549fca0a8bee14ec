"""KLayout side of the checked-insertion benchmark (insertion_bench.cpp): the same
insertion sequences and rules (widths 100 on layer 1 and 80 on layer 2,
spacing 120 on layer 1 and 60 between layers 1 and 2, layer 1 enclosing
layer 3 by 20).

  klayout -b -r bench/klayout_insertion.py -rd out=FILE.json [-rd each=1000] [-rd once=1000,10000,100000]

each=N: the layout of N insertions built one insertion at a time with the
whole check run after every insertion, which is what checking at insertion
costs without an incremental checker. It grows with the square of N, so it
runs at the small sizes only.
once=N: the same N insertions, then the whole check once: the least that
checking the finished layout costs, for the sizes that `each` cannot reach.
Writes a list of {"name", "seconds", "cpu_seconds", "items", "violations"}
records (medians), named like the Google Benchmark runs they stand beside.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import klayout_common as kc  # noqa: E402

import pya  # noqa: E402

OUT = globals().get("out", "klayout_insertion.json")
EACH = [int(n) for n in globals().get("each", "1000").split(",") if n]
ONCE = [int(n) for n in globals().get("once", "1000,10000,100000").split(",") if n]


def check(layers):
    """Edge pairs (or polygons, for unenclosed vias) of every rule."""
    m1, m2, via = layers[1], layers[2], layers[3]
    found = 0
    found += m1.width_check(100).count()
    found += m2.width_check(80).count()
    found += m1.space_check(120).count()
    found += m1.separation_check(m2, 60).count()
    found += m1.enclosing_check(via, 20).count()
    found += (via - m1).count()  # vias not covered at all
    return found


def build(insertions, check_each):
    layers = {1: pya.Region(), 2: pya.Region(), 3: pya.Region()}
    found = 0
    for layer, box in insertions:
        layers[layer].insert(box)
        if check_each:
            found = check(layers)
    return found if check_each else check(layers)


rows = []
for name, sizes, check_each, repetitions in (("check_each", EACH, True, 1), ("check_once", ONCE, False, 3)):
    for n in sizes:
        insertions = kc.random_insertions(n)
        seconds, cpu, found = kc.timed(lambda _: build(insertions, check_each), repetitions)
        rows.append({"name": "%s/%d" % (name, n), "seconds": seconds, "cpu_seconds": cpu, "items": n,
                     "violations": found})
        print("%s, %d insertions: %.3f s (CPU %.3f s)" % (name, n, seconds, cpu), flush=True)

kc.write_results(OUT, rows)
