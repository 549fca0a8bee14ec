"""Inputs for the KLayout side of the benchmarks, built from the same formulas
as bench/bench_data.hpp and bench_data.cpp, and the timing helper.

Imported by klayout_geo.py and klayout_gds.py, which run inside KLayout
(`klayout -b -r SCRIPT -rd key=value`), where `pya` is available.
"""

import json
import math

import pya

from timing import timed  # noqa: E402  (also for the scripts that import this one)

SEED = 12345
BOX_SIZE = 100
_MASK = (1 << 64) - 1


class Lcg:
    """64-bit linear congruential generator; see bench_data.hpp."""

    def __init__(self, seed):
        self.state = seed

    def below(self, bound):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & _MASK
        return (self.state >> 33) % bound


def random_boxes(n):
    """n 100 x 100 boxes with lower-left corners in a square of side floor(150 sqrt n)."""
    side = math.isqrt(22500 * n)
    rng = Lcg(SEED)
    out = []
    for _ in range(n):
        x = rng.below(side)
        y = rng.below(side)
        out.append(pya.Box(x, y, x + BOX_SIZE, y + BOX_SIZE))
    return out


ARRAY_PITCH = 80


def array_boxes(n):
    """n 100 x 100 boxes in floor(sqrt n) columns at a pitch of 80 (overlapping)."""
    columns = math.isqrt(n)
    out = []
    for i in range(n):
        x = (i % columns) * ARRAY_PITCH
        y = (i // columns) * ARRAY_PITCH
        out.append(pya.Box(x, y, x + BOX_SIZE, y + BOX_SIZE))
    return out


def rail_boxes(n):
    """n boxes of 10 x 20 abutting in one row (the rail of geo_bench.cpp)."""
    return [pya.Box(10 * i, 0, 10 * i + 10, 20) for i in range(n)]


def kept_cells(n):
    """The cells (i, j) of a side x side grid, side = round(sqrt n), isolated inner cells left out."""
    side = round(math.sqrt(n))
    return [(i, j) for i in range(side) for j in range(side)
            if not (0 < i < side - 1 and 0 < j < side - 1 and (i * 7 + j * 13) % 11 == 0)]


def holed_grid_boxes(n):
    """Abutting 10 x 10 boxes on the kept cells."""
    return [pya.Box(i * 10, j * 10, i * 10 + 10, j * 10 + 10) for i, j in kept_cells(n)]


def holed_grid_mixed_boxes(n):
    """The holed grid and one more box filling its left-out cell (1, 2); in
    geo_bench.cpp that box turns clockwise (KLayout's boxes have no
    orientation: the region is the same)."""
    return holed_grid_boxes(n) + [pya.Box(10, 20, 20, 30)]


def holed_grid_cuts(n):
    """What geo_bench.cpp takes from the holed grid: a 4 x 4 box in every thirteenth
    cell and a rail across the bottom row."""
    side = round(math.sqrt(n))
    return [pya.Box(0, 2, side * 10, 6)] + [pya.Box(i * 10 + 3, j * 10 + 3, i * 10 + 7, j * 10 + 7)
                                          for i, j in kept_cells(n) if (i * 3 + j * 5) % 13 == 0]


def shape_grid(n, shape):
    """shape (points around the cell's centre) on each kept cell at a pitch of 20."""
    return [pya.Polygon([pya.Point(i * 20 + a, j * 20 + b) for a, b in shape]) for i, j in kept_cells(n)]


def octagon_grid(n):
    """Overlapping octagons 24 wide (geo_bench.cpp)."""
    return shape_grid(n, [(-5, -12), (5, -12), (12, -5), (12, 5), (5, 12), (-5, 12), (-12, 5), (-12, -5)])


def hexagon_grid(n):
    """Hexagons 24 wide and 20 high (geo_bench.cpp)."""
    return shape_grid(n, [(-6, -10), (6, -10), (12, 0), (6, 10), (-6, 10), (-12, 0)])


def crossing_stars(n):
    """Five-point stars crossing themselves, points moved by up to 2 at random (geo_bench.cpp)."""
    rng = Lcg(SEED)
    out = []
    for i, j in kept_cells(n):
        points = []
        for a, b in ((0, 14), (-8, -11), (13, 4), (-13, 4), (8, -11)):
            dx = rng.below(5) - 2
            dy = rng.below(5) - 2
            points.append(pya.Point(i * 20 + a + dx, j * 20 + b + dy))
        out.append(pya.Polygon(points))
    return out


def comb(teeth):
    """The rectilinear comb of bench_data.hpp as a list of pya.Point."""
    rng = Lcg(SEED)
    width = 20 * teeth
    pts = [(0, 0), (width, 0), (width, 100)]
    for i in range(teeth - 1, -1, -1):
        x = 20 * i + 5
        h = 200 + rng.below(800)
        pts += [(x + 10, 100), (x + 10, h), (x, h), (x, 100)]
    pts.append((0, 100))
    return [pya.Point(x, y) for x, y in pts]


def repeated_star(n):
    """A five-point star traced over and over in n points (geo_bench.cpp)."""

    def lround(v):  # std::lround: halves away from zero
        return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))

    pts = []
    for k in range(n):
        a = math.pi * (k % 10) / 5.0
        r = 1000.0 if k % 2 == 0 else 400.0
        pts.append(pya.Point(lround(r * math.cos(a)), lround(r * math.sin(a))))
    return pts


def random_insertions(n):
    """n (layer, box) insertions; see random_insertions in bench_data.hpp."""
    side = math.isqrt(250000 * n)
    rng = Lcg(SEED)
    out = []
    for _ in range(n):
        x = rng.below(side)
        y = rng.below(side)
        if rng.below(10) < 2:
            out.append((3, pya.Box(x, y, x + 50, y + 50)))
            continue
        layer = 2 if rng.below(3) == 0 else 1
        w = 40 + rng.below(160)
        h = 40 + rng.below(400)
        if rng.below(2) == 1:
            w, h = h, w
        out.append((layer, pya.Box(x, y, x + w, y + h)))
    return out


FLAT_ROW = 1000
LEAF_CELLS = 100
LEAF_SHAPES = 100
INSTANCES = 10000


def element_count(layout):
    """Shapes and instances in every cell of the layout."""
    n = 0
    for cell in layout.each_cell():
        n += cell.child_instances()
        for li in layout.layer_indexes():
            n += cell.shapes(li).size()
    return n


def flat_layout(n):
    """Library "BENCH": cell TOP with n boxes on 1/0 in rows of 1000 at pitch 200."""
    layout = pya.Layout()
    layout.dbu = 0.001
    top = layout.create_cell("TOP")
    shapes = top.shapes(layout.layer(1, 0))
    for i in range(n):
        x = (i % FLAT_ROW) * 200
        y = (i // FLAT_ROW) * 200
        shapes.insert(pya.Box(x, y, x + BOX_SIZE, y + BOX_SIZE))
    return layout


def hierarchical_layout():
    """100 leaf cells of 100 boxes on 1/0..4/0 and TOP with 10000 instances in
    the eight orientations; see bench_data.cpp."""
    layout = pya.Layout()
    layout.dbu = 0.001
    layers = [layout.layer(1 + k, 0) for k in range(4)]
    leaves = []
    for j in range(LEAF_CELLS):
        leaf = layout.create_cell("LEAF_%d" % j)
        grow = (j % 7) * 10
        for k in range(LEAF_SHAPES):
            x = (k % 10) * 450
            y = (k // 10) * 450
            leaf.shapes(layers[k % 4]).insert(pya.Box(x, y, x + BOX_SIZE + grow, y + BOX_SIZE))
        leaves.append(leaf.cell_index())
    top = layout.create_cell("TOP")
    for i in range(INSTANCES):
        o = i % 8
        # Orientation o: rotation o % 4 quarter turns, mirrored in x first when o >= 4.
        trans = pya.Trans(o % 4, o >= 4, (i % 100) * 5000, (i // 100) * 5000)
        top.insert(pya.CellInstArray(leaves[i % LEAF_CELLS], trans))
    return layout


def median_seconds(work, repetitions, setup=None):
    """Median wall time of work(setup()) over the repetitions; the setup is not
    timed. Returns (seconds, last result)."""
    seconds, _, result = timed(work, repetitions, setup)
    return seconds, result


def write_results(path, rows):
    with open(path, "w") as f:
        json.dump(rows, f, indent=1)
