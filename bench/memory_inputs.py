"""The GDSII files of the memory rows, written byte by byte (no layout tool
builds them, so that both sides read the very same bytes), and the boxes
that both sides build from Python. Imported by memory_bench.py and, inside
KLayout, by klayout_memory.py.

- rects_N: one structure TOP with N 100 x 100 boxes on layer 1/0, 1000 to
  a row at a pitch of 200, each a closed 5-point BOUNDARY.
- empty_N: N structures S0, S1, ... without elements.
- comb_N: one structure TOP with N comb polygons of 8003 points each (8000
  teeth points (2i, (i % 2) * (1000 + j)), closed below at y = -100, and
  the closing point), one above the other, each of another height so that
  no two are the same outline moved; they turn clockwise, as written.
"""

import struct

FLAT_ROW = 1000
PITCH = 200
BOX_SIZE = 100
COMB_TEETH = 8000
COMB_PITCH = 4000


def box_at(i):
    """The lower-left corner of box i of rects_N and of the boxes built from Python."""
    return (i % FLAT_ROW) * PITCH, (i // FLAT_ROW) * PITCH


def comb_points(j):
    y0 = j * COMB_PITCH
    pts = [(2 * i, y0 + (i % 2) * (1000 + j)) for i in range(COMB_TEETH)]
    return pts + [(2 * (COMB_TEETH - 1), y0 - 100), (0, y0 - 100), (0, y0)]


def _rec(rtype, dtype, payload=b""):
    return struct.pack(">HBB", 4 + len(payload), rtype, dtype) + payload


def _real8(v):
    if v == 0:
        return b"\0" * 8
    e = 64
    while v < 1 / 16:
        v *= 16
        e -= 1
    while v >= 1:
        v /= 16
        e += 1
    return bytes([e]) + int(v * (1 << 56)).to_bytes(7, "big")


_DATE = struct.pack(">12h", 2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0)


def _begin_structure(name):
    b = name.encode()
    if len(b) % 2:
        b += b"\0"
    return _rec(0x05, 2, _DATE) + _rec(0x06, 6, b)


def _boundary(pts):
    xy = struct.pack(">%di" % (2 * len(pts)), *[c for p in pts for c in p])
    return _rec(0x08, 0) + _rec(0x0D, 2, b"\0\1") + _rec(0x0E, 2, b"\0\0") + _rec(0x10, 3, xy) + _rec(0x11, 0)


def write(kind, n, path):
    """Writes kind_n ("rects", "empty" or "comb") to path."""
    with open(path, "wb", buffering=1 << 22) as f:
        f.write(_rec(0x00, 2, struct.pack(">h", 600)) + _rec(0x01, 2, _DATE) + _rec(0x02, 6, b"LIB\0"))
        f.write(_rec(0x03, 5, _real8(0.001) + _real8(1e-9)))
        if kind == "rects":
            f.write(_begin_structure("TOP"))
            head = _rec(0x08, 0) + _rec(0x0D, 2, b"\0\1") + _rec(0x0E, 2, b"\0\0") + struct.pack(">HBB", 44, 0x10, 3)
            tail = _rec(0x11, 0)
            pack = struct.Struct(">10i").pack
            chunk = []
            for i in range(n):
                x, y = box_at(i)
                s = BOX_SIZE
                chunk.append(head + pack(x, y, x + s, y, x + s, y + s, x, y + s, x, y) + tail)
                if len(chunk) == 100000:
                    f.write(b"".join(chunk))
                    chunk = []
            f.write(b"".join(chunk) + _rec(0x07, 0))
        elif kind == "empty":
            for i in range(n):
                f.write(_begin_structure("S%d" % i) + _rec(0x07, 0))
        elif kind == "comb":
            f.write(_begin_structure("TOP"))
            for j in range(n):
                f.write(_boundary(comb_points(j)))
            f.write(_rec(0x07, 0))
        else:
            raise ValueError(kind)
        f.write(_rec(0x04, 0))
