"""Memory rows: what a layout costs in memory, each row in a process of its
own beside KLayout doing the same in one of its own.

  python3 bench/memory_bench.py WORKDIR OUT.json [rects=N] [empty=N] [combs=N] [built=N]

Writes WORKDIR/rects_N.gds, empty_N.gds and comb_N.gds (memory_inputs.py),
then for each row runs `memory_bench.py --row ...` (vemra, through the
Python module) and `klayout -b -r klayout_memory.py ...` and records, per
side: the resident memory before the work (after the module is loaded),
after it with the layout still held, and the process's peak.

- read/rects_N, read/empty_N, read/comb_N: read_gds_file of the file.
- build/rects_N: N boxes added from Python one call each (Cell.add_shape;
  KLayout: Shapes.insert of a Box).

Writes a list of {"name", "side", "items", "file_bytes", "before", "after",
"peak"} records (bytes); report.py prints them as a table.
"""

import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import memory_inputs  # noqa: E402


def status(key):
    """A size from /proc/self/status in bytes: VmRSS (resident now) or VmHWM
    (the peak since exec; getrusage's peak may count the image the process
    was forked from)."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no %s in /proc/self/status" % key)


def run_row(what, arg):
    """One row in this process: prints {"before", "after", "peak"}."""
    import _core
    before = status("VmRSS")
    if what == "read":
        held = _core.read_gds_file(arg)
    else:
        n = int(arg)
        held = _core.Cell("TOP")
        layer = _core.LayerId(1)
        rect = _core.Shape.rect
        add = held.add_shape
        s = memory_inputs.BOX_SIZE
        for i in range(n):
            x, y = memory_inputs.box_at(i)
            add(layer, rect(x, y, x + s, y + s))
    after = status("VmRSS")
    print(json.dumps({"before": before, "after": after, "peak": status("VmHWM")}))
    del held


def measured(cmd):
    out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    if sys.argv[1] == "--row":
        run_row(sys.argv[2], sys.argv[3])
        return
    work, out = sys.argv[1], sys.argv[2]
    opts = dict(a.split("=", 1) for a in sys.argv[3:])
    rects = int(opts.get("rects", "10000000"))
    empty = int(opts.get("empty", "200000"))
    combs = int(opts.get("combs", "2000"))
    built = int(opts.get("built", str(rects)))
    rows = []
    jobs = []
    for kind, n in (("rects", rects), ("empty", empty), ("comb", combs)):
        if n <= 0:
            continue
        path = os.path.join(work, "memory_%s_%d.gds" % (kind, n))
        print("writing %s" % path, flush=True)
        memory_inputs.write(kind, n, path)
        items = n if kind != "comb" else n * (memory_inputs.COMB_TEETH + 3)
        jobs.append(("read/%s_%d" % (kind, n), "read", path, items, os.path.getsize(path)))
    if built > 0:
        jobs.append(("build/rects_%d" % built, "build", str(built), built, 0))
    for name, what, arg, items, size in jobs:
        # One at a time: the largest rows need several GB each.
        for side, cmd in (("vemra", [sys.executable, os.path.abspath(__file__), "--row", what, arg]),
                          ("KLayout", ["klayout", "-b", "-r", os.path.join(HERE, "klayout_memory.py"),
                                       "-rd", "what=" + what, "-rd", "arg=" + arg])):
            m = measured(cmd)
            m.update(name=name, side=side, items=items, file_bytes=size)
            rows.append(m)
            print("%s %s: held %.1f MB, peak %.1f MB" % (name, side, (m["after"] - m["before"]) / 1e6,
                                                         (m["peak"] - m["before"]) / 1e6), flush=True)
    with open(out, "w") as f:
        json.dump(rows, f, indent=1)


if __name__ == "__main__":
    main()
