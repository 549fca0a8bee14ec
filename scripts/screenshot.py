"""Takes the README's picture of the viewer: examples/view.py in a window on a
virtual display, zoomed in with the wheel, saved as a PNG; then closes it."""
import os
import subprocess
import sys
import time

from x11_session import VirtualDisplay, write_png

TITLE = "GDS Layout Viewer (via Python)"


def main(out_path):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    display = VirtualDisplay()
    child = None
    try:
        env = dict(os.environ, DISPLAY=display.name, PYTHONPATH=os.pathsep.join(sys.path))
        child = subprocess.Popen([sys.executable, os.path.join(root, "examples", "view.py")], env=env,
                                 stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        window = None
        while window is None and time.monotonic() < deadline:
            window = display.find_window(TITLE)
            time.sleep(0.1)
        if window is None:
            raise SystemExit("the viewer window did not appear")
        time.sleep(1.0)
        # Zoom in about the middle of the design (world (550, 290) at the
        # initial view of 0.1 px per DBU and the origin at (400, 300)).
        display.focus(window)
        display.move_pointer(window, 455, 271)
        time.sleep(0.3)
        for _ in range(28):
            display.scroll(window, 455, 271, up=True)
            time.sleep(0.05)
        time.sleep(1.0)
        write_png(out_path, display.screenshot(window))
        display.request_close(window)
        child.wait(timeout=60)
    finally:
        if child is not None and child.poll() is None:
            child.kill()
            child.wait()
        display.close()
    print(f"wrote {out_path}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/viewer.png")
