"""launch_viewer in a real window on a virtual display, driven from outside.

The call holds the interpreter lock until the window closes, so the viewer
runs in a child process; this process finds its window, checks it, takes a
screenshot and closes it the way a window manager would."""
import os
import subprocess
import sys
import time

import pytest

import _core

TITLE = "GDS Layout Viewer (via Python)"

# A red solid rectangle right of and above the world origin, a blue one
# below-left; with the initial view (0.1 px per DBU, origin at window
# (400, 300)) both lie on the canvas, which starts at x = 200.
CHILD = r"""
import _core
from _core import Cell, Design, FillStyle, LayerId, LayerStyle, Library, Shape, Technology
tech = Technology()
tech.add_layer_def(LayerId(1), "red", LayerStyle(255, 0, 0, True, FillStyle.Solid, "red"))
tech.add_layer_def(LayerId(2), "blue", LayerStyle(0, 0, 255, True, FillStyle.Solid, "blue"))
lib = Library.with_technology("lib", tech)
top = Cell("top", tech)
top.add_shape(LayerId(1), Shape.rect(0, 0, 2000, 1500), check=False)
top.add_shape(LayerId(2), Shape.rect(-1500, -1000, -100, -100), check=False)
lib.add_cell(top)
design = Design(tech, lib)
result = _core.launch_viewer(design=design)
# A second window in the same process starts from nothing again.
again = _core.launch_viewer(design)
# The design object is still whole: it writes out with its one cell.
import sys, os
path = os.path.join(sys.argv[1], "after.gds")
_core.write_gds_file(design, path)
back, _ = _core.read_gds_file(path)
print("RESULT", repr(result), repr(again), back.get_cell_by_name("top") is not None, flush=True)
"""


def wait_for(what, probe, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def drag_with_pointer(display, window, start, end, steps=8):
    """A left-button drag: press at `start`, move in steps, release at `end`."""
    display.focus(window)
    display.move_pointer(window, *start)
    time.sleep(0.3)
    display.button(window, *start, down=True)
    time.sleep(0.3)
    for k in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * k // steps
        y = start[1] + (end[1] - start[1]) * k // steps
        display.move_pointer(window, x, y)
        time.sleep(0.15)
    display.button(window, *end, down=False)
    time.sleep(0.3)


def share_of(rows, box, test):
    if rows is None:
        return 0.0
    x0, y0, x1, y1 = box
    pixels = [rows[y][x] for y in range(y0, y1) for x in range(x0, x1)]
    return sum(1 for p in pixels if test(p)) / len(pixels)


def reddish(p):
    r, g, b = p
    return r > 80 and r > 3 * g and r > 3 * b


def bluish(p):
    r, g, b = p
    return b > 80 and b > 3 * r and b > 3 * g


def test_viewer_window_shows_the_design_closes_on_request_and_opens_again(tmp_path):
    # The watching runs in a process of its own: Xlib ends a process whose
    # display connection breaks, and that must fail this test, not end the
    # whole test run.
    here = os.path.dirname(os.path.abspath(__file__))
    code = ("import sys; sys.path.insert(0, sys.argv[1]); import test_viewer_window as t; "
            "t.watch_viewer_windows(sys.argv[2])")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([sys.executable, "-c", code, here, str(tmp_path)], env=env, capture_output=True, text=True,
                         timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr


def watch_viewer_windows(tmp_dir):
    """Starts a virtual display and the viewer on it, and checks the windows from outside."""
    import pathlib
    from x11_session import VirtualDisplay
    display = VirtualDisplay()
    try:
        check_viewer_windows(display, pathlib.Path(tmp_dir))
    finally:
        display.close()


def check_viewer_windows(display, tmp_path):
    err_path = tmp_path / "stderr.txt"
    env = dict(os.environ, DISPLAY=display.name, PYTHONPATH=os.pathsep.join(sys.path))
    with open(err_path, "w") as err:
        child = subprocess.Popen([sys.executable, "-c", CHILD, str(tmp_path)], env=env, stdout=subprocess.PIPE, stderr=err,
                                 text=True)
    try:
        window = wait_for("the viewer window", lambda: display.find_window(TITLE))
        assert display.size(window) == (1200, 800)

        # Poll until the first frames have drawn the shapes.
        red_box = (450, 180, 560, 280)    # inside world (0,0)-(2000,1500)
        blue_box = (270, 315, 370, 390)   # inside world (-1500,-1000)-(-100,-100)
        def drawn():
            rows = display.screenshot(window)
            return share_of(rows, red_box, reddish) > 0.8 and share_of(rows, blue_box, bluish) > 0.8

        wait_for("the layer colours on the canvas", drawn)
        rows = display.screenshot(window)
        # Left of the canvas is the cell panel, not layer colour.
        assert share_of(rows, (20, 400, 180, 500), reddish) < 0.05

        # Dragging the left panel's edge from x = 200 to 520 widens the panel
        # over the left part of the red rectangle; the view stays where it is.
        covered = (455, 190, 510, 270)
        drag_with_pointer(display, window, (200, 400), (520, 400))
        wait_for("the wider left panel", lambda: share_of(display.screenshot(window), covered, reddish) < 0.05)
        assert share_of(display.screenshot(window), (530, 190, 555, 270), reddish) > 0.8
        display.request_close(window)

        # The second window may reuse the first one's id: wait for the
        # second viewer to be ready instead.
        wait_for("the second viewer", lambda: err_path.read_text().count("LayoutViewer ready") == 2)
        second = wait_for("the second window", lambda: display.find_window(TITLE))
        assert display.size(second) == (1200, 800)
        wait_for("the second window's canvas", lambda: share_of(display.screenshot(second), red_box, reddish) > 0.8)
        display.request_close(second)
        out, _ = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err_path.read_text()
    assert "RESULT None None True" in out

    lines = [l for l in err_path.read_text().splitlines() if l.startswith("[viewer] ")]
    end = lines.index("[viewer] run_native returned")
    runs = [lines[:end + 1], lines[end + 1:]]
    for run in runs:
        assert run[:5] == [
            "[viewer] launch_viewer: building native options",
            "[viewer] launch_viewer: calling run_native",
            "[viewer] app_creator: building LayoutViewer",
            "[viewer] LayoutViewer::new: start (1 cells)",
            '[viewer] set_selected_cell: "top"',
        ]
        ready = run.index("[viewer] app_creator: LayoutViewer ready")
        assert all(l.startswith("[viewer] set_selected_cell: ") for l in run[4:ready])
        assert run[ready + 1:] == ["[viewer] run_native returned"]


def test_without_a_display_the_window_layer_error_is_raised(monkeypatch, capfd):
    monkeypatch.delenv("DISPLAY", raising=False)
    monkeypatch.delenv("WAYLAND_DISPLAY", raising=False)
    design = _core.Design(_core.Technology(), _core.Library("lib"))
    with pytest.raises(RuntimeError, match="^X11: The DISPLAY environment variable is missing$"):
        _core.launch_viewer(design)
    lines = [l for l in capfd.readouterr().err.splitlines() if l.startswith("[viewer] ")]
    assert lines == ["[viewer] launch_viewer: building native options",
                     "[viewer] launch_viewer: calling run_native",
                     "[viewer] run_native returned"]


def test_a_wrong_argument_is_refused_before_anything_is_printed(capfd):
    with pytest.raises(TypeError, match="argument 'design'"):
        _core.launch_viewer(_core.Library("lib"))
    with pytest.raises(TypeError):
        _core.launch_viewer()
    assert "[viewer]" not in capfd.readouterr().err
    assert _core.launch_viewer.__text_signature__ == "(design)"
