"""KLayout side of the geometry benchmark: merge of the random boxes and of
the overlapping array, and sizing of the 10k-vertex comb, on the inputs of
geo_bench.cpp.

  klayout -b -r bench/klayout_geo.py -rd out=FILE.json [-rd sizes=10000,100000]

Writes a list of {"name", "seconds", "items", "area", "polygons"} records,
named like the Google Benchmark runs they stand beside.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import klayout_common as kc  # noqa: E402

import pya  # noqa: E402

OUT = globals().get("out", "klayout_geo.json")
SIZES = [int(s) for s in globals().get("sizes", "10000,100000,1000000").split(",") if s]
COMB_TEETH = 2499  # 10000 vertices


def region_of(boxes):
    r = pya.Region()
    r.insert(boxes)
    return r


rows = []
for kind, generate in (("union", kc.random_boxes), ("union_array", kc.array_boxes)):
    for n in SIZES:
        boxes = generate(n)
        reps = 3 if n >= 1000000 else 5
        seconds, merged = kc.median_seconds(lambda r: r.merged(), reps, lambda: region_of(boxes))
        rows.append({"name": "%s/%d" % (kind, n), "seconds": seconds, "items": n,
                     "area": merged.area(), "polygons": merged.count()})
        print("%s of %d boxes: %.3f s" % (kind, n, seconds), flush=True)

comb = pya.Polygon(kc.comb(COMB_TEETH))
for delta in (3, -3):
    seconds, sized = kc.median_seconds(lambda r: r.sized(delta), 5, lambda: pya.Region(comb))
    rows.append({"name": "offset/%d" % delta, "seconds": seconds, "items": comb.num_points(),
                 "area": sized.area(), "polygons": sized.count()})
    print("size comb by %d: %.3f s" % (delta, seconds), flush=True)

# Scaling rows: the same inputs at two sizes a decade apart.
for kind, generate, sizes in (("rail", kc.rail_boxes, (5000, 50000)),
                              ("holed_grid", kc.holed_grid_boxes, (3025, 32041)),
                              ("holed_grid_mixed", kc.holed_grid_mixed_boxes, (3025, 32041)),
                              ("octagon_grid", kc.octagon_grid, (3025, 32041)),
                              ("hexagon_grid", kc.hexagon_grid, (3025, 32041)),
                              ("crossing_stars", kc.crossing_stars, (1000, 10000))):
    for n in sizes:
        boxes = generate(n)
        seconds, merged = kc.median_seconds(lambda r: r.merged(), 5, lambda: region_of(boxes))
        rows.append({"name": "scale_%s/%d" % (kind, n), "seconds": seconds, "items": n,
                     "area": merged.area(), "polygons": merged.count()})
        print("merge of %s, %d shapes: %.3f s" % (kind, n, seconds), flush=True)

for n in (3025, 32041):
    grid, cuts = kc.holed_grid_boxes(n), region_of(kc.holed_grid_cuts(n))
    seconds, cpu, left = kc.timed(lambda r: r - cuts, 5, lambda: region_of(grid))
    rows.append({"name": "scale_holed_grid_difference/%d" % n, "seconds": seconds, "cpu_seconds": cpu, "items": n,
                 "area": left.area(), "polygons": left.count()})
    print("holed grid of %d boxes less its cuts: %.3f s (CPU %.3f s)" % (n, seconds, cpu), flush=True)

# Offsets by 3 as they grow: a comb (10k and 80k vertices) and a star traced
# over and over (200 and 2000 vertices).
for kind, make, sizes in (("comb_offset", lambda n: kc.comb((n - 4) // 4), (10000, 80000)),
                          ("star_offset", kc.repeated_star, (200, 2000))):
    for n in sizes:
        polygon = pya.Polygon(make(n))
        seconds, cpu, sized = kc.timed(lambda r: r.sized(3), 5, lambda: pya.Region(polygon))
        rows.append({"name": "scale_%s/%d" % (kind, n), "seconds": seconds, "cpu_seconds": cpu, "items": n,
                     "area": sized.area(), "polygons": sized.count()})
        print("size of %s, %d vertices, by 3: %.3f s (CPU %.3f s), area %d" % (kind, n, seconds, cpu, sized.area()),
              flush=True)

kc.write_results(OUT, rows)
