"""Side-by-side table of the vemra benchmarks and the same work in KLayout.

  python3 bench/report.py WORKDIR

WORKDIR holds geo.json, gds.json and drc.json (Google Benchmark JSON output
of vemra_geo_bench, vemra_gds_bench and vemra_drc_bench; geo_2.json, ... and
drc_2.json, ... from further runs of the scaling rows and of vemra_drc_bench,
of which the median is taken) and
klayout_geo.json, klayout_gds_write.json, klayout_gds_read.json and
klayout_drc.json (from klayout_*.py), instructions_drc.json,
instructions_scale.json and instructions_write_N.json (from
count_instructions.py: the rule checks, the rows at two sizes, the flat
writes), and the same pairs for checked
insertion, placement and the legaliser (insertion.json, placement.json,
legalize.json, legalize_square_N.txt, legalize_trapezoid_N.txt; for the
legaliser its block merge and the merge, snap and merge of its real-style
layers have KLayout runs), and python.json beside
klayout_python.json for the work driven from Python. Rule checks are listed with both
tools' finding counts (ours are violations, KLayout's edge pairs: the two
count differently) and, below the table, how our times grow per decade.
Exits 1 when a vemra run failed, or when both tools ran an operation but
their results disagree (union and offset areas, element counts of files
read, legal counts of placement queries), since the timings would then not be comparable.
"""

import glob
import json
import math
import os
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def vemra_runs(path):
    """name without the /min_time:... and /real_time parts -> run record,
    seconds added."""
    data = load(path)
    runs = {}
    for b in (data or {}).get("benchmarks", []):
        # Of repeated runs only the median is kept, as on the KLayout side.
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        name = "/".join(p for p in name.split("/")
                        if p != "real_time" and not p.startswith(("min_time:", "repeats:", "iterations:")))
        if b.get("error_occurred"):
            runs[name] = {"error": b.get("error_message", "error")}
            continue
        b = dict(b)
        b["seconds"] = b["real_time"] * TIME_UNITS[b["time_unit"]]
        b["cpu_seconds"] = b["cpu_time"] * TIME_UNITS[b["time_unit"]]
        runs[name] = b
    return runs


def median_runs(work, stem):
    """The runs of a program that ran several times in processes of its own
    (STEM.json, STEM_2.json, ...), since a large input's time swings from
    process to process with where its memory lands; each time is the median
    over the processes that ran it, as KLayout's are medians of repeated runs."""
    paths = [os.path.join(work, "%s.json" % stem)]
    k = 2
    while os.path.exists(os.path.join(work, "%s_%d.json" % (stem, k))):
        paths.append(os.path.join(work, "%s_%d.json" % (stem, k)))
        k += 1
    each = [vemra_runs(p) for p in paths]
    runs = {}
    for name, first in each[0].items():
        records = [r[name] for r in each if name in r]
        if "error" in first or any("error" in r for r in records):
            runs[name] = first
            continue
        b = dict(first)
        for key in ("seconds", "cpu_seconds", "real_time", "cpu_time"):
            values = sorted(r[key] for r in records)
            b[key] = values[len(values) // 2] if len(values) % 2 else (values[len(values) // 2 - 1] + values[len(values) // 2]) / 2
        runs[name] = b
    return runs


def drc_runs(work):
    """The rule-check runs, medians over vemra_drc_bench's processes."""
    return median_runs(work, "drc")


def klayout_runs(*paths):
    runs = {}
    for path in paths:
        for r in load(path) or []:
            runs[r["name"]] = r
    return runs


def short(n):
    n = int(n)
    if n >= 1000000 and n % 1000000 == 0:
        return "%dM" % (n // 1000000)
    if n >= 1000 and n % 1000 == 0:
        return "%dk" % (n // 1000)
    return str(n)


def fmt_time(s):
    if s is None:
        return "-"
    if s >= 1.0:
        return "%.3f s" % s
    return "%.1f ms" % (s * 1e3) if s >= 1e-3 else "%.2f us" % (s * 1e6)


def per_million(seconds, items):
    return fmt_time(seconds * 1e6 / items) if seconds is not None and items else "-"


def rows_for(work):
    vemra = {**vemra_runs(os.path.join(work, "geo.json")), **vemra_runs(os.path.join(work, "gds.json")),
             **drc_runs(work), **vemra_runs(os.path.join(work, "insertion.json")),
             **vemra_runs(os.path.join(work, "placement.json")), **vemra_runs(os.path.join(work, "legalize.json"))}
    kl = klayout_runs(*(os.path.join(work, f) for f in
                        ("klayout_geo.json", "klayout_gds_write.json", "klayout_gds_read.json",
                         "klayout_drc.json", "klayout_insertion.json", "klayout_placement.json",
                         "klayout_legalize.json")))

    # (label, vemra run, KLayout run, what must agree, items; None: the
    # element count the runs report)
    pairs = []
    for kind, label in (("int", "union, integer"), ("f64", "union, float")):
        for n in (10000, 100000, 1000000):
            pairs.append(("%s, %s boxes" % (label, short(n)), "BM_union_%s/%d" % (kind, n), "union/%d" % n,
                          "area", n))
    for n in (10000, 100000, 1000000):
        pairs.append(("union, integer, array of %s boxes" % short(n), "BM_union_int_array/%d" % n,
                      "union_array/%d" % n, "area", n))
    pairs.append(("boundary compaction, 10k boxes", "BM_boundary_compact/10000", "union/10000", "area", 10000))
    for d in (3, -3):
        for fn in ("offset_f64", "offset_shape"):
            pairs.append(("%s %+d, 10k-vertex comb" % (fn, d), "BM_%s/%d" % (fn, d), "offset/%d" % d, "area", 10000))
    flat = sorted({int(k.split("_")[-1]) for k in list(vemra) + list(kl) if "flat_" in k})
    for n in flat:
        pairs.append(("GDS write, flat %s boxes" % short(n), "BM_gds_write/flat_%d" % n, "gds_write/flat_%d" % n,
                      None, None))
    pairs.append(("GDS write, hierarchical", "BM_gds_write/hier", "gds_write/hier", None, None))
    for kind in ["flat_%d" % n for n in flat] + ["hier"]:
        for tool in ("vemra", "klayout"):
            what = "flat %s boxes" % short(kind[5:]) if kind.startswith("flat") else "hierarchical"
            pairs.append(("GDS read, %s, %s file" % (what, "KLayout's" if tool == "klayout" else "our"),
                          "BM_gds_read/%s_%s" % (tool, kind), "gds_read/%s_%s" % (tool, kind), "elements", None))

    for vname in sorted(k for k in vemra if k.startswith("BM_drc_")):
        check, layout, n = vname[len("BM_drc_"):].split("/")
        counterpart = DRC_COUNTERPARTS.get(check)
        pairs.append(("%s, %s, %s shapes" % (check, layout, short(n)), vname,
                      "drc_%s/%s/%s" % (counterpart, layout, n) if counterpart else None, "findings", None))
    # Placement (see klayout_placement.py for what each KLayout row does):
    # insertion decided shape by shape against one bulk insertion and one
    # spacing check; legality queries against a box-tree query of the same
    # halos, whose legal counts must agree. Query rows are one query each.
    for n in PLACEMENT_SIZES:
        pairs.append(("checked insertion under spacing, %s squares" % short(n), "BM_insert_spacing/%d" % n,
                      "insert/%d" % n, None, n))
    for n in PLACEMENT_SIZES:
        pairs.append(("checked insertion under enclosure, %s squares + %s vias" % (short(n), short(n)),
                      "BM_insert_enclosure/%d" % n, "insert_enclosure/%d" % n, None, 2 * n))
    for n in PLACEMENT_SIZES:
        pairs.append(("is_legal_placement, one query, %s halos" % short(n), "BM_is_legal_placement/%d" % n,
                      "legal/%d" % n, "legal_of_1000", 1))
    for n in PLACEMENT_SIZES:
        pairs.append(("max_legal_translation, one query, %s halos" % short(n), "BM_max_legal_translation/%d" % n,
                      None, None, 1))

    for n in (1000, 10000, 100000):
        pairs.append(("legaliser block merge, %s blocks" % short(n), "BM_merge_blocks/blocks:%d" % n,
                      "merge_blocks/blocks:%d" % n, "area", None))

    rows = []
    mismatches = []  # labels of failed or disagreeing runs
    for label, vname, kname, check, items in pairs:
        v = vemra.get(vname)
        k = kl.get(kname)
        if v is None and k is None:
            continue
        vs = v.get("seconds") if v else None
        ks = k.get("seconds") if k else None
        if items is None:
            items = (v or {}).get("elements") or (k or {}).get("items") or 0
        note = ""
        if v and "error" in v:
            note = v["error"]
            mismatches.append(label)
        elif v is None:
            note = "not run (see VEMRA_BENCH_READ_FLAT)" if vname.startswith("BM_gds_read") else "not run"
        if check == "findings":
            # Different units (violations vs edge pairs): shown, not compared.
            note = note or "findings %s vs %s" % (round((v or {}).get("findings", 0)),
                                                   (k or {}).get("findings", "-"))
            if k and "space_check" not in kname:
                space = kl.get(kname.replace("isolated_check", "space_check"))
                if space and space is not k:
                    note += " (space_check %s)" % fmt_time(space["seconds"])
            items = (v or {}).get("shapes") or items
        elif vs is not None and ks is not None and check:
            vv = v.get(check)
            kv = k[check] if check in k else k.get("area" if check == "area" else "items")
            if vv is not None and kv is not None and round(vv) != round(kv):
                note = "%s differs: %s vs %s" % (check, round(vv), round(kv))
                mismatches.append(label)
        ratio = vs / ks if vs is not None and ks else None
        rows.append([label, short(items) if items else "-", fmt_time(vs), fmt_time(ks),
                     "%.2f" % ratio if ratio is not None else "-", per_million(vs, items),
                     per_million(ks, items), note])
    return rows, mismatches


PLACEMENT_SIZES = (10000, 100000)

# (label, vemra run, KLayout run or None, target growth per decade or None)
PLACEMENT_GROWTH = [
    ("checked insertion under spacing", "BM_insert_spacing", "insert", 15.0),
    ("checked insertion under enclosure", "BM_insert_enclosure", "insert_enclosure", None),
    ("is_legal_placement, one query", "BM_is_legal_placement", "legal", 2.0),
    ("max_legal_translation, one query", "BM_max_legal_translation", None, None),
]


def placement_growth_lines(work):
    """Placement times at 1e5 over 1e4, ours and KLayout's."""
    vemra = vemra_runs(os.path.join(work, "placement.json"))
    kl = klayout_runs(os.path.join(work, "klayout_placement.json"))
    lines = []
    for label, vname, kname, target in PLACEMENT_GROWTH:
        v = [vemra.get("%s/%d" % (vname, n), {}).get("seconds") for n in PLACEMENT_SIZES]
        k = [kl.get("%s/%d" % (kname, n), {}).get("seconds") if kname else None for n in PLACEMENT_SIZES]
        if not (v[0] and v[1]):
            continue
        line = "  %-36s vemra %6.1fx" % (label, v[1] / v[0])
        line += "   KLayout %6.1fx" % (k[1] / k[0]) if k[0] and k[1] else "   KLayout      -"
        if target:
            line += "   (target at most %gx)" % target
        lines.append(line)
    return lines


def insertion_rows(work):
    """Checked insertion per size: CPU times and their growth per decade, then
    the whole check before and after each insertion at 1k."""
    vemra = vemra_runs(os.path.join(work, "insertion.json"))
    kl = klayout_runs(os.path.join(work, "klayout_insertion.json"))

    def cpu(runs, name):
        return runs.get(name, {}).get("cpu_seconds")

    def growth(small, large):
        return "%.1fx" % (large / small) if small and large else "-"

    rows = []
    for n in (1000, 10000, 100000):
        v, once = cpu(vemra, "BM_checked_insertion/%d" % n), cpu(kl, "check_once/%d" % n)
        if v is None and once is None:
            continue
        v_before = cpu(vemra, "BM_checked_insertion/%d" % (n // 10))
        rows.append(["%s insertions" % short(n), fmt_time(v), growth(v_before, v),
                     fmt_time(cpu(kl, "check_each/%d" % n)), fmt_time(once),
                     growth(cpu(kl, "check_once/%d" % (n // 10)), once)])
    whole = cpu(vemra, "BM_checked_insertion_whole/1000")
    if whole is not None:
        rows.append(["1k, whole check before and after each", fmt_time(whole), "-",
                     fmt_time(cpu(kl, "check_each/1000")), "-", "-"])
    return rows


# Our check -> the KLayout check it stands beside.
DRC_COUNTERPARTS = {"spacing": "isolated_check", "width": "width_check", "cross": "separation_check",
                    "enclosure": "enclosing_check"}


def growth_lines(work):
    """Time at 1e5 shapes over time at 1e4, per rule check and layout."""
    runs = drc_runs(work)
    lines = []
    for name in sorted(runs):
        if not name.startswith("BM_drc_") or not name.endswith("/100000"):
            continue
        small = runs.get(name[:-len("100000")] + "10000")
        big = runs[name]
        if small and "seconds" in small and "seconds" in big:
            lines.append("  %-40s %6.1fx" % (name[len("BM_drc_"):-len("/100000")], big["seconds"] / small["seconds"]))
    return lines


# (label, vemra run, KLayout run or None, small size, large size)
SCALING = [
    ("union of a rail of abutting boxes", "BM_scale_rail_union", "scale_rail", 5000, 50000),
    ("union of a box grid with holes", "BM_scale_holed_grid_union", "scale_holed_grid", 3025, 32041),
    ("the same, one box turning clockwise", "BM_scale_holed_grid_mixed_union", "scale_holed_grid_mixed", 3025, 32041),
    ("difference: the grid less boxes in its cells", "BM_scale_holed_grid_difference", "scale_holed_grid_difference",
     3025, 32041),
    ("union of overlapping octagons, many holes", "BM_scale_octagon_grid_union", "scale_octagon_grid", 3025, 32041),
    ("the same with hexagons (edges off 45 degrees)", "BM_scale_hexagon_grid_union", "scale_hexagon_grid", 3025, 32041),
    ("union of stars crossing themselves, snap-rounded", "BM_scale_crossing_stars_union", "scale_crossing_stars",
     1000, 10000),
    ("offset by 3 of a comb (vertices)", "BM_scale_comb_offset", "scale_comb_offset", 10000, 80000),
    ("offset by 3 of a star traced over and over", "BM_scale_star_offset", "scale_star_offset", 200, 2000),
    ("compaction, rail boxes in scrambled order", "BM_scale_compact_random_order", None, 10000, 100000),
    ("add_shape + compaction, one call each", "BM_scale_add_shape", None, 2000, 20000),
    ("convex distance of two regular n-gons", "BM_scale_convex_distance", None, 800, 8000),
    ("concave polygon of a digitised circle", "BM_scale_circle_polygon", None, 10000, 100000),
]


def per_decade(small, large, a, b):
    """Growth from a at size small to b at size large, per decade of size
    (for sizes that are not exactly ten apart)."""
    return (b / a) ** (1.0 / math.log10(large / small))


def instructions(work, stem):
    """Instructions per iteration by row name, from every
    STEM*.json that count_instructions.py wrote."""
    out = {}
    for path in sorted(glob.glob(os.path.join(work, stem + "*.json"))):
        for r in load(path) or []:
            out[r["name"]] = r["instructions"]
    return out


def scaling_rows(work):
    """Each input at two sizes a decade apart: times and growth per decade,
    and the growth of the instructions executed."""
    vemra = median_runs(work, "geo")
    kl = klayout_runs(os.path.join(work, "klayout_geo.json"))
    counted = instructions(work, "instructions_scale")
    rows = []
    for label, vname, kname, small, large in SCALING:
        v = [vemra.get("%s/%d" % (vname, n), {}).get("seconds") for n in (small, large)]
        k = [kl.get("%s/%d" % (kname, n), {}).get("seconds") if kname else None for n in (small, large)]
        i = [counted.get("%s/%d" % (vname, n)) for n in (small, large)]

        def growth(pair):
            if not (pair[0] and pair[1]):
                return "-"
            return "%.1fx" % per_decade(small, large, pair[0], pair[1])

        if not any(v + k):
            continue  # not run
        rows.append([label, "%s / %s" % (short(small), short(large)), fmt_time(v[0]), fmt_time(v[1]), growth(v),
                     growth(i), fmt_time(k[0]), fmt_time(k[1]), growth(k)])
    return rows


def write_work_line(work):
    """The instructions of vemra_gds_bench's writes of the flat box files
    (the C++ side of the write from Python), with their growth."""
    counted = instructions(work, "instructions_write")
    sizes = sorted(int(name.rsplit("_", 1)[1]) for name in counted if name.startswith("BM_gds_write/flat_"))
    if len(sizes) < 2:
        return []
    a, b = sizes[-2], sizes[-1]
    ia, ib = counted["BM_gds_write/flat_%d" % a], counted["BM_gds_write/flat_%d" % b]
    return ["the write itself, in C++ (vemra_gds_bench, the same boxes): %.3g / %.3g instructions at %s / %s,"
            % (ia, ib, short(a), short(b)), "growth %.1fx per decade (callgrind)" % per_decade(a, b, ia, ib)]


# Work driven from Python (python_bench.py beside klayout_python.py):
# (label, run name pattern, sizes option, target[, KLayout's run name pattern
# where it differs])
PYTHON_ROWS = [
    ("GDS read, real-style library", "py_read/real_%d", "tiles",
     "no slower than KLayout, growth at most 12x"),
    # Our reader unites each layer's overlapping shapes as it reads; KLayout's
    # does not, so its read is also shown followed by that merge.
    ("GDS read, against KLayout's read + merge", "py_read/real_%d", "tiles",
     "the same work on both sides", "py_read_merge/real_%d"),
    ("Design(tech, lib) + write_gds_file, flat boxes", "py_write/rects_%d", "rects",
     "at most half KLayout's write"),
    ("Library.get_cell_by_name, one large cell", "py_get_cell/rects_%d", "rects", "a copy costs O(1)"),
    ("Cell.add_shape, separate boxes, one call each", "py_add_shape/%d", "adds", "20k under 1 s, growth at most 12x"),
]


def python_rows(work):
    """The Python-driven runs at their two sizes, in CPU time (wall time in
    brackets), with the growth per decade and the ratio at the larger size.
    Reads whose element counts differ from KLayout's are returned."""
    ours = klayout_runs(os.path.join(work, "python.json"))
    kl = klayout_runs(os.path.join(work, "klayout_python.json"))
    rows = []
    failed = []
    for label, pattern, _, target, *theirs in PYTHON_ROWS:
        kl_pattern = theirs[0] if theirs else pattern
        prefix = pattern.split("%")[0]
        sizes = sorted({int(n[len(prefix):]) for n in list(ours) + list(kl) if n.startswith(prefix)})
        if not sizes:
            continue
        v = [ours.get(pattern % n) for n in sizes]
        k = [kl.get(kl_pattern % n) for n in sizes]

        def cell(r):
            if not r:
                return "-"
            return "%s (%s)" % (fmt_time(r["cpu_seconds"]), fmt_time(r["seconds"]))

        def growth(pair):
            if len(pair) < 2 or not pair[0] or not pair[-1] or not pair[0]["cpu_seconds"]:
                return "-"
            return "%.1fx" % (pair[-1]["cpu_seconds"] / pair[0]["cpu_seconds"])

        note = target
        if prefix == "py_read/" and not theirs:
            for n, a, b in zip(sizes, v, k):
                if a and b and a["items"] != b["items"]:
                    note = "elements differ at %s: %d vs %d" % (short(n), a["items"], b["items"])
                    failed.append("%s %s" % (label, short(n)))
        ratio = "-"
        if v[-1] and k[-1] and k[-1]["cpu_seconds"]:
            ratio = "%.2f" % (v[-1]["cpu_seconds"] / k[-1]["cpu_seconds"])
        rows.append([label, " / ".join(short(n) for n in sizes), " / ".join(cell(r) for r in v), growth(v),
                     " / ".join(cell(r) for r in k), growth(k), ratio, note])
    return rows, failed


def legalize_rows(work):
    """The legaliser runs in CPU time (steadier on a shared machine), with
    the growth of each series: per halving of the step against the polygon
    (R/step x4 is two halvings) or per decade of blocks. Failed runs (a
    result area that differs from the recorded one) are named in the note
    and returned."""
    vemra = vemra_runs(os.path.join(work, "legalize.json"))
    kl = klayout_runs(os.path.join(work, "klayout_legalize.json"))
    rows = []
    failed = []

    def series(label, names, kl_names, per, same_area=True):
        previous = None
        for (size, name), kname in zip(names, kl_names):
            v = vemra.get(name)
            k = kl.get(kname) if kname else None
            t = v["cpu_time"] * TIME_UNITS[v["time_unit"]] if v and "cpu_time" in v else None
            note = ""
            if v is None:
                note = "not run"
            elif "error" in v:
                note = v["error"]
                failed.append("%s, %s" % (label, size))
            elif k and same_area and round(v.get("area", 0)) != round(k.get("area", 0)):
                note = "area differs: %s vs %s" % (round(v.get("area", 0)), round(k.get("area", 0)))
                failed.append("%s, %s" % (label, size))
            elif k and not same_area and t and k.get("cpu_seconds"):
                note = "%.3gx KLayout" % (t / k["cpu_seconds"])
            growth = "-"
            if per and t and previous:
                growth = "%.2fx per %s" % ((t / previous) ** 0.5 if per == "halving" else t / previous, per)
            kt = k.get("cpu_seconds", k["seconds"]) if k else None
            rows.append(["%s, %s" % (label, size), fmt_time(t), fmt_time(kt) if k else "-", growth, note])
            previous = t

    for outward, label in ((0, "64-gon inward"), (1, "64-gon outward")):
        series(label, [("R/step %d" % r, "BM_legalize_ngon/r_over_step:%d/outward:%d" % (r, outward))
                       for r in (16, 64, 256, 1024)], [None] * 4, "halving")
    series("4096-vertex star at R/step 256", [("inward", "BM_legalize_star/outward:0"),
                                              ("outward", "BM_legalize_star/outward:1")], [None] * 2, None)
    series("spike repair, min_width 100", [("one polygon", "BM_legalize_spike_min_width")], [None], None)
    series("block merge", [("%s blocks" % short(n), "BM_merge_blocks/blocks:%d" % n) for n in (1000, 10000, 100000)],
           ["merge_blocks/blocks:%d" % n for n in (1000, 10000, 100000)], "decade")
    series("cell layer of rectangles", [("10k", "BM_legalize_cell_layer/10000")], [None], None)
    # Real-style layers; KLayout merges, snaps to the grid and merges the same layer.
    series("gdspy photonics layer 0/0, step 320 grid 5 width 450", [("584 shapes", "BM_legalize_photonics")],
           ["merge_snap_merge/photonics"], None, same_area=False)
    for row, label in (("offgrid_wires", "wires 130 wide 5 DBU off grid 10, step 10 width 120"),
                       ("narrow_rectangles", "rectangles of 60/100/300, step 32 grid 1 width 50")):
        series(label, [("%s shapes" % short(n), "BM_legalize_%s/%d" % (row, n)) for n in (1000, 10000)],
               ["merge_snap_merge/%s/%d" % (row, n) for n in (1000, 10000)], "decade", same_area=False)
    return rows, failed


def work_rows(work):
    """Instructions per iteration of each rule check (count_instructions.py)
    at its two largest sizes, with the growth per decade of size."""
    series = {}
    for r in load(os.path.join(work, "instructions_drc.json")) or []:
        parts = r["name"].split("/")
        at = max(i for i, p in enumerate(parts) if p.isdigit())
        series.setdefault("/".join(parts[:at] + parts[at + 1:]), []).append((int(parts[at]), r["instructions"]))
    rows = []
    for key, points in series.items():
        points = sorted(points)[-2:]
        if len(points) < 2 or not points[0][1]:
            continue
        (a, ia), (b, ib) = points
        rows.append([key, "%s / %s" % (short(a), short(b)), "%.3g" % ia, "%.3g" % ib,
                     "%.2fx" % per_decade(a, b, ia, ib)])
    return rows


def memory_rows(work):
    """The memory rows of memory_bench.py: per row and side, the bytes held
    per item and the read's peak beyond what it holds, per byte of file."""
    path = os.path.join(work, "memory.json")
    if not os.path.exists(path):
        return []
    by_row = {}
    for r in load(path):
        by_row.setdefault(r["name"], {})[r["side"]] = r
    rows = []
    for name, sides in by_row.items():
        v, k = sides.get("vemra"), sides.get("KLayout")
        if not v or not k:
            continue
        held_v, held_k = v["after"] - v["before"], k["after"] - k["before"]

        def beyond(r, held):
            if not r["file_bytes"]:
                return "-"
            return "%.2fx" % ((r["peak"] - r["before"] - held) / r["file_bytes"])

        rows.append([name, short(v["items"]), "%.1f MB" % (v["file_bytes"] / 1e6) if v["file_bytes"] else "-",
                     "%.1f MB" % (held_v / 1e6), "%.1f MB" % (held_k / 1e6),
                     "%.2f" % (held_v / held_k) if held_k > 0 else "-",
                     "%.0f" % (held_v / v["items"]), "%.0f" % (held_k / k["items"]),
                     "%.1f MB" % ((v["peak"] - v["before"]) / 1e6), "%.1f MB" % ((k["peak"] - k["before"]) / 1e6),
                     beyond(v, held_v), beyond(k, held_k)])
    return rows


# Width on regions that are not rectilinear (width_bench.cpp beside
# klayout_width.py): (label, input, sizes).
WIDTH_INPUTS = [
    ("octagon chain (octagons)", "octagon_chain", (300, 3000, 30000)),
    ("45-degree staircase paths", "staircase", (10000, 100000)),
    ("off-grid hexagons", "hexagons", (10000, 100000)),
    ("64-gon circles", "circles", (10000, 100000)),
    ("comb polygon (vertices), width 10", "comb", (16000, 160000)),
    ("self-crossing star (vertices)", "star", (200, 2000)),
]


def width_rows(work):
    """The width rows: check_min_width, and for one polygon also run_drc
    and check_min_width_poly (the morphological check), each with its
    growth per decade, beside KLayout's width_check; the work counted by
    callgrind where it ran."""
    vemra = vemra_runs(os.path.join(work, "width.json"))
    kl = klayout_runs(os.path.join(work, "klayout_width.json"))
    counted = instructions(work, "instructions_width")
    rows = []
    for label, name, sizes in WIDTH_INPUTS:
        for what in ("check", "run_drc", "polygon"):
            previous = {}
            for n in sizes:
                v = vemra.get("BM_width_%s/%s/%d" % (what, name, n))
                if v is None:
                    continue
                k = kl.get("width_check/%s/%d" % (name, n))
                i = counted.get("BM_width_%s/%s/%d" % (what, name, n))
                vs = v.get("cpu_seconds")
                ks = (k.get("cpu_seconds") or k.get("seconds")) if k else None
                skipped = k.get("skipped") if k else None

                def growth(key, value):
                    before = previous.get(key)
                    return "%.1fx" % (value / before) if value and before else "-"

                note = ""
                if what == "polygon":
                    drc = vemra.get("BM_width_run_drc/%s/%d" % (name, n), {}).get("cpu_seconds")
                    note = "%.2fx run_drc" % (vs / drc) if vs and drc else ""
                elif "error" in v:
                    note = v["error"]
                elif skipped:
                    note = "KLayout " + skipped
                rows.append(["%s, %s" % (label, what), short(n), fmt_time(vs), growth("v", vs),
                             "%.3g" % i if i else "-", growth("i", i), fmt_time(ks) if what != "polygon" else "-",
                             growth("k", ks) if what != "polygon" else "-",
                             "%.2f" % (vs / ks) if vs and ks and what != "polygon" else "-",
                             "%s findings%s" % (round(v.get("findings", 0)),
                                                ", KLayout %s edge pairs" % k["findings"]
                                                if k and "findings" in k and what != "polygon" else "")
                             + ("; " + note if note else "")])
                previous = {"v": vs, "i": i, "k": ks}
    return rows


def print_table(head, rows, left):
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]

    def line(row):
        return "  ".join(str(c).ljust(w) if i in left else str(c).rjust(w)
                         for i, (c, w) in enumerate(zip(row, widths))).rstrip()

    print(line(head))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


def print_block(title, lines):
    """A blank line, the title and the lines; nothing when there are no lines."""
    if lines:
        print()
        print(title)
        print("\n".join(lines))


def main():
    work = sys.argv[1] if len(sys.argv) > 1 else "."
    rows, mismatches = rows_for(work)
    head = ["operation", "items", "vemra", "KLayout", "vemra/KLayout", "vemra per 1M", "KLayout per 1M", "note"]
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]

    def line(row):
        # Labels and notes left-aligned, numbers right-aligned.
        return "  ".join(str(c).ljust(w) if i in (0, 7) else str(c).rjust(w)
                         for i, (c, w) in enumerate(zip(row, widths))).rstrip()

    print(line(head))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))
    print()
    print("items: boxes, polygon vertices or file elements (shapes + instances). vemra/KLayout")
    print("above 1: vemra is slower. Times: vemra the mean of Google Benchmark's iterations,")
    print("KLayout the median of 3-5 runs, vemra reads the median of 5, vemra rule checks the median over three")
    print("processes (at 100k shapes each the median of 3 single runs); inputs are built outside the timings.")
    print_block("rule checks, vemra time at 100k shapes over 10k:", growth_lines(work))
    for name in ("long_wire", "long_wire_slanted"):
        wire = os.path.join(work, name + ".txt")
        if not os.path.exists(wire):
            continue
        with open(wire) as f:
            print("rule checks, " + f.read().strip() + " (target under 200 MB)")
        k = klayout_runs(os.path.join(work, "klayout_drc.json")).get("drc_width_check/%s/1" % name)
        if k:
            print("  KLayout width_check of the same wire: %s, %d edge pairs" % (fmt_time(k["seconds"]), k["findings"]))
    insertion = insertion_rows(work)
    if insertion:
        print()
        print_table(["checked insertion (CPU)", "vemra", "growth", "KLayout check each", "KLayout check once",
                     "growth"], insertion, (0,))
        print("vemra checks every insertion against what it can affect (median of 5 repetitions; target:")
        print("1k to 10k at most 15x, 10k under 10 s). KLayout has no such check: it runs its whole check")
        print("after every insertion (1k only: it grows with the square) or once on the finished layout")
        print("(median of 3). Warnings and edge pairs count differently and are not compared.")
    memory = memory_rows(work)
    if memory:
        print()
        print_table(["memory", "items", "file", "vemra held", "KLayout held", "vemra/KLayout", "vemra B/item",
                     "KLayout B/item", "vemra peak", "KLayout peak", "vemra beyond/file", "KLayout beyond/file"],
                    memory, (0,))
        print("held: resident memory with the layout held, less before the work (each row a process of its")
        print("own); items: boxes, structures or polygon points. peak: the process's peak less before;")
        print("beyond/file: the read's peak beyond what it holds, per byte of file. Targets: at most 100 B per")
        print("box, 1 KB per empty structure, a read's peak at most 4x its file beyond what it holds.")
    print_block("placement, time at 100k shapes over 10k:", placement_growth_lines(work))
    scaling = scaling_rows(work)
    if scaling:
        print()
        print_table(["scaling", "sizes", "vemra small", "vemra large", "growth", "instructions", "KLayout small",
                     "KLayout large", "growth"], scaling, (0,))
    print()
    print("growth: time at the larger size over time at the smaller, per decade of size (linear: 10x).")
    print("vemra's times here are medians over three processes, each the mean of its iterations.")
    print("instructions: the growth of the instructions that the operation executes (callgrind), which")
    print("does not swing with the machine; time grows faster where the larger input leaves the caches.")
    legal, legal_failed = legalize_rows(work)
    if any(r[1] != "-" for r in legal):
        print()
        print_table(["legaliser (CPU time)", "vemra", "KLayout merge", "growth", "note"], legal, (0, 4))
        print()
        print("growth: per halving of the step against the polygon (R/step grows 4x, two halvings, per")
        print("row), per decade of blocks or shapes. KLayout: the block merge, and for the real-style layers")
        print("a merge, snap to the grid and merge of the same layer (targets: photonics under 2 s, 10k")
        print("shapes under 5 s and within 10x of KLayout, growth at most 12x per decade).")
        for shape in ("square", "trapezoid"):
            for side in (100000, 1000000, 10000000):
                alone = os.path.join(work, "legalize_%s_%d.txt" % (shape, side))
                if os.path.exists(alone):
                    with open(alone) as f:
                        print("legaliser, " + f.read().strip() + " (target under 1 GB at 1e7)")
    mismatches += legal_failed
    python, python_failed = python_rows(work)
    if python:
        print()
        print_table(["from Python (CPU time, wall in brackets)", "sizes", "vemra", "growth", "KLayout", "growth",
                     "vemra/KLayout", "target / note"], python, (0, 7))
        print()
        print("growth: CPU time at the larger size over the smaller; vemra/KLayout: CPU time at the larger.")
        print("The real-style library is the shapes of gdspy's and magic's example libraries, side by side,")
        print("repeated in a row. Medians of 3-5 runs (101 for the cell lookup).")
        print_block("write from Python:", ["  " + l for l in write_work_line(work)])
    mismatches += python_failed
    width = width_rows(work)
    if width:
        print()
        print_table(["width, not rectilinear (CPU)", "size", "vemra", "growth", "instructions", "growth", "KLayout",
                     "growth", "vemra/KLayout", "findings"], width, (0, 9))
        print()
        print("growth: per decade of size (octagons, shapes or vertices), of the time and of the instructions")
        print("counted by callgrind. check: check_min_width; run_drc: the whole run with the width rule;")
        print("polygon: check_min_width_poly of the one polygon (what check_min_width_morphological runs).")
        print("Targets: growth at most 12x per decade, at most 1.5x KLayout's width_check; the polygon")
        print("test at most 12x per decade and 2x run_drc. Medians of 3 runs.")
    work_done = work_rows(work)
    if work_done:
        print()
        print_table(["rule checks: instructions per iteration (callgrind)", "sizes", "small", "large", "growth"], work_done, (0,))
        print()
        print("growth: per decade of shapes. Instruction counts do not swing with the machine's load as")
        print("times do; times grow faster than these where the larger input no longer fits the caches.")
    load = os.path.join(work, "load.txt")
    if os.path.exists(load):
        with open(load) as f:
            print("load at the start and the end: " + " | ".join(l.split("load average:")[-1].strip()
                                                                for l in f if "load average" in l))
    if mismatches:
        print("failed, or results differ from KLayout's: " + ", ".join(mismatches))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
