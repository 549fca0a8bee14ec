"""KLayout's side of one memory row (see memory_bench.py), run in a process
of its own:

  klayout -b -r bench/klayout_memory.py -rd what=read -rd arg=FILE.gds
  klayout -b -r bench/klayout_memory.py -rd what=build -rd arg=N

Prints {"before", "after", "peak"} in bytes, as memory_bench.py does.
"""

import json
import os
import sys

import pya

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import memory_inputs  # noqa: E402


def status(key):
    """VmRSS or VmHWM from /proc/self/status, in bytes (as memory_bench.py)."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no %s in /proc/self/status" % key)


what = globals()["what"]
arg = globals()["arg"]
before = status("VmRSS")
layout = pya.Layout()
if what == "read":
    layout.read(arg)
else:
    top = layout.create_cell("TOP")
    shapes = top.shapes(layout.layer(1, 0))
    s = memory_inputs.BOX_SIZE
    for i in range(int(arg)):
        x, y = memory_inputs.box_at(i)
        shapes.insert(pya.Box(x, y, x + s, y + s))
after = status("VmRSS")
print(json.dumps({"before": before, "after": after, "peak": status("VmHWM")}))
