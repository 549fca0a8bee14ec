"""A walk through what vemra can do from Python.

Run it with scripts/demo, or after a build with
    PYTHONPATH=build/python python3 examples/quickstart.py
"""
import _core
from _core import CellId, Instance, LayerId, Orientation, Vertex


def main():
    print(f"_core module: {len(_core.__dict__)} names, I32_MAX = {_core.I32_MAX}")

    # Points and layers are plain values in database units (DBU).
    origin = Vertex(0, 0)
    corner = Vertex(2000, 500)
    metal1 = LayerId(68, 20)
    print(f"box from ({origin.x}, {origin.y}) to ({corner.x}, {corner.y}) on layer {metal1.layer}/{metal1.datatype}")

    # An instance places a cell by handle, offset and one of eight orientations.
    inv = Instance("inv_0", CellId(1), 1000, 0, Orientation.MX90)
    print(f"instance {inv.name!r} at ({inv.x}, {inv.y}), orientations: "
          + ", ".join(repr(getattr(Orientation, n)) for n in ("R0", "R90", "MX", "MX90")))


if __name__ == "__main__":
    main()
