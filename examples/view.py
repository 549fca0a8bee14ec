"""Opens the viewer on the quickstart design and returns when its window is
closed.

After a build:
    PYTHONPATH=build/python python3 examples/view.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from _core import Design, launch_viewer  # noqa: E402
from quickstart import build_design  # noqa: E402


def main():
    tech, lib, _ = build_design()
    launch_viewer(Design(tech, lib))


if __name__ == "__main__":
    main()
