"""KLayout side of the GDSII benchmark, on the libraries of gds_bench.cpp.

  klayout -b -r bench/klayout_gds.py -rd mode=write -rd dir=DIR -rd out=FILE.json [-rd flat=N,...]
  klayout -b -r bench/klayout_gds.py -rd mode=read -rd dir=DIR -rd out=FILE.json [-rd flat=N,...]

mode=write builds the flat libraries of N boxes (default 100000,1000000) and
the hierarchical library and times writing DIR/klayout_flat_N.gds and
DIR/klayout_hier.gds. mode=read times reading those and the files that
vemra_gds_bench wrote (DIR/vemra_flat_N.gds, DIR/vemra_hier.gds), so that
each file is read by both tools. Writes a list of {"name", "seconds",
"items"} records, named like the Google Benchmark runs they stand beside.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import klayout_common as kc  # noqa: E402

import pya  # noqa: E402

MODE = globals().get("mode", "write")
DIR = globals().get("dir", ".")
OUT = globals().get("out", "klayout_gds_%s.json" % MODE)
FLAT = [int(n) for n in globals().get("flat", "100000,1000000").split(",") if n]


def read_layout(path):
    # Returned so that freeing it happens outside the timed call.
    layout = pya.Layout()
    layout.read(path)
    return layout


def reps_for(elements):
    return 3 if elements >= 1000000 else 5


rows = []
if MODE == "write":
    kinds = [("flat_%d" % n, lambda n=n: kc.flat_layout(n)) for n in FLAT] + [("hier", kc.hierarchical_layout)]
    for kind, build in kinds:
        layout = build()
        path = os.path.join(DIR, "klayout_%s.gds" % kind)
        elements = kc.element_count(layout)
        seconds, _ = kc.median_seconds(lambda _: layout.write(path), reps_for(elements))
        rows.append({"name": "gds_write/%s" % kind, "seconds": seconds, "items": elements})
        print("write %s (%d elements): %.3f s" % (kind, elements, seconds), flush=True)
        layout = None
elif MODE == "read":
    kinds = ["flat_%d" % n for n in FLAT] + ["hier"]
    for name in [tool + kind for kind in kinds for tool in ("vemra_", "klayout_")]:
        path = os.path.join(DIR, name + ".gds")
        if not os.path.exists(path):
            print("no file %s" % path, flush=True)
            continue
        probe = pya.Layout()
        probe.read(path)
        elements = kc.element_count(probe)
        probe = None
        seconds, _ = kc.median_seconds(lambda _: read_layout(path), reps_for(elements))
        rows.append({"name": "gds_read/%s" % name, "seconds": seconds, "items": elements})
        print("read %s (%d elements): %.3f s" % (name, elements, seconds), flush=True)
else:
    raise SystemExit("mode must be write or read, not %r" % MODE)

kc.write_results(OUT, rows)
