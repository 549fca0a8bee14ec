"""The viewer in a real window on a virtual display (Xvfb, Mesa's software
renderer), on generated designs. Not a test: it reports times.

  python3 bench/viewer_bench.py [levels=12,15,18] [rects=100000,1000000] [chain=10,11,12] [shots=DIR]

With shots=DIR, a screenshot of every case is written there as a PNG.

- first_frame/binary_L: the time from calling launch_viewer to the first
  painted frame, on a binary hierarchy of L levels (2^L - 1 shapes when
  flattened): each level a 200 x 200 rectangle and two instances of the
  level below, placed 200 DBU apart, alternately side by side and one above
  the other; an intra-layer spacing rule of 120, so that neighbouring halos
  overlap and unite.
- first_frame/chain_L: the same hierarchy with both instances in one row,
  100 DBU apart: every halo of the layer joins one long chain.
- frame/rects_N: wall time of one frame with N solid rectangles on the
  canvas at the initial view: 10^5 of 15 x 15 DBU (1.5 px), or 10^6 of
  5 x 5 DBU (0.5 px, under a pixel). Measured from outside as the time from
  a pointer move to the repainted pointer read-out, the median of 15: at
  least one frame, and less than two.

Run after a build: PYTHONPATH=build/python python3 bench/viewer_bench.py
"""
import ctypes
import os
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "vemra_py", "tests"))
import x11_session  # noqa: E402
from x11_session import VirtualDisplay  # noqa: E402

TITLE = "GDS Layout Viewer (via Python)"

# Builds the design named by argv[1], then reports the monotonic clock (the
# same clock in every process) just before launch_viewer.
CHILD = r"""
import sys, time
from _core import (Cell, Design, DrcRule, FillStyle, Instance, LayerId, LayerStyle, Library, Orientation, Shape,
                   Technology, launch_viewer)
kind, n = sys.argv[1], int(sys.argv[2])
tech = Technology()
m1 = LayerId(1)
tech.add_layer_def(m1, "m1", LayerStyle(230, 60, 60, True, FillStyle.Solid, "m1"))
lib = Library.with_technology("bench", tech)
if kind in ("binary", "chain"):
    tech.add_rule(DrcRule.min_spacing_intra("m1.space", m1, 120))
    lib = Library.with_technology("bench", tech)
    prev, w, h = None, 200, 200
    for k in range(n):
        c = Cell(f"L{k}", tech)
        c.auto_check = False
        c.add_shape(m1, Shape.rect(0, 0, 200, 200), check=False)
        if prev is not None:
            if kind == "chain":
                c.add_instance(Instance("a", prev, 300, 0, Orientation.R0), lib)
                c.add_instance(Instance("b", prev, 300 + w + 100, 0, Orientation.R0), lib)
                w = 2 * w + 400
            elif k % 2 == 0:
                c.add_instance(Instance("a", prev, 0, 400, Orientation.R0), lib)
                c.add_instance(Instance("b", prev, w + 200, 400, Orientation.R0), lib)
                w, h = 2 * w + 200, h + 400
            else:
                c.add_instance(Instance("a", prev, 400, 0, Orientation.R0), lib)
                c.add_instance(Instance("b", prev, 400, h + 200, Orientation.R0), lib)
                w, h = w + 400, 2 * h + 200
        prev = lib.add_cell(c)
else:
    side = int(round(n ** 0.5))
    pitch, size = (19, 15) if n <= 100000 else (6, 5)
    x0, y0 = -1900, 2900 - side * pitch
    top = Cell("rects", tech)
    top.auto_check = False
    for i in range(side):
        for j in range(side):
            x, y = x0 + i * pitch, y0 + j * pitch
            top.add_shape(m1, Shape.rect(x, y, x + size, y + size), check=False)
    lib.add_cell(top)
design = Design(tech, lib)
print("T0", repr(time.monotonic()), flush=True)
launch_viewer(design)
"""

_x11 = x11_session._x11


def region(display, window, x, y, w, h):
    """The raw pixels of a small part of the window (None once it is gone)."""
    image = _x11.XGetImage(display.display, window, x, y, w, h, ~0 & 0xFFFFFFFF, x11_session._Z_PIXMAP)
    if not image:
        return None
    try:
        img = image.contents
        return ctypes.string_at(img.data, img.bytes_per_line * img.height)
    finally:
        _x11.XDestroyImage(image)


def start(display, kind, n):
    env = dict(os.environ, DISPLAY=display.name, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.Popen([sys.executable, "-c", CHILD, kind, str(n)], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    line = child.stdout.readline()
    if not line.startswith("T0 "):
        child.kill()
        raise SystemExit(f"{kind} {n}: the design was not built")
    return child, float(line.split()[1])


def wait_window(display, timeout=600.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        w = display.find_window(TITLE)
        if w is not None:
            return w
        time.sleep(0.002)
    raise SystemExit("the viewer window did not appear")


def shoot(display, window, shots, name):
    if shots:
        time.sleep(0.5)
        x11_session.write_png(os.path.join(shots, name + ".png"), display.screenshot(window))


def first_frame(display, kind, levels, shots=None, timeout=900.0):
    child, t0 = start(display, kind, levels)
    try:
        window = wait_window(display)
        # The left panel's background is dark grey, never black, once drawn.
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            px = region(display, window, 100, 790, 1, 1)
            if px is not None and any(px[:3]):
                t = time.monotonic() - t0
                shoot(display, window, shots, f"{kind}_{levels}")
                return t
            time.sleep(0.002)
        return float("nan")
    finally:
        close(display, child)


def frame_time(display, n, shots=None, trials=15):
    child, _ = start(display, "rects", n)
    try:
        window = wait_window(display)
        while not any((region(display, window, 100, 790, 1, 1) or b"\0\0\0")[:3]):
            time.sleep(0.01)
        display.focus(window)
        # The pointer read-out, bottom left of the canvas.
        box = (210, 570, 160, 55)
        times = []
        for k in range(trials + 2):
            display.move_pointer(window, 450 + 7 * k, 200 + 5 * (k % 3))
            time.sleep(0.5 if k == 0 else 0.3)
            before = region(display, window, *box)
            display.move_pointer(window, 470 + 7 * k, 230 + 3 * (k % 5))
            moved = time.monotonic()
            while region(display, window, *box) == before and time.monotonic() - moved < 60:
                time.sleep(0.0005)
            if k >= 2:  # the first repaints warm up
                times.append(time.monotonic() - moved)
        shoot(display, window, shots, f"rects_{n}")
        return statistics.median(times)
    finally:
        close(display, child)


def close(display, child):
    window = display.find_window(TITLE)
    if window is not None:
        display.request_close(window)
    try:
        child.wait(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()


def main():
    opts = dict(a.split("=", 1) for a in sys.argv[1:])
    levels = [int(v) for v in opts.get("levels", "12,15,18").split(",") if v]
    chain = [int(v) for v in opts.get("chain", "10,11,12").split(",") if v]
    rects = [int(v) for v in opts.get("rects", "100000,1000000").split(",") if v]
    shots = opts.get("shots")
    if shots:
        os.makedirs(shots, exist_ok=True)
    display = VirtualDisplay()
    try:
        for kind, sizes in (("binary", levels), ("chain", chain)):
            for L in sizes:
                t = first_frame(display, kind, L, shots)
                print(f"first_frame/{kind}_{L} ({2 ** L - 1} shapes): {t:.3f} s", flush=True)
        for n in rects:
            t = frame_time(display, n, shots)
            print(f"frame/rects_{n} ({n} rectangles): {1000 * t:.1f} ms", flush=True)
    finally:
        display.close()


if __name__ == "__main__":
    main()
