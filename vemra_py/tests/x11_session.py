"""A virtual X display and the few libX11 calls needed to watch a window on
it from outside: find it by title, read its size, take its pixels and ask it
to close as a window manager would (WM_DELETE_WINDOW)."""
import ctypes
import os
import select
import subprocess
import time

_x11 = ctypes.CDLL("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                            ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                              ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                              ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
                              ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


class _XImage(ctypes.Structure):
    # The leading fields of XImage, as far as they are read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


# Windows come and go while they are watched: a request about one that has
# just been destroyed fails with BadWindow, and Xlib's default handler would
# end the whole process. Such a request simply finds nothing.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
_x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER.__class__]
_x11.XSetErrorHandler(_ERROR_HANDLER)

_CLIENT_MESSAGE = 33
_Z_PIXMAP = 2


class _ButtonEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("button", ctypes.c_uint), ("same_screen", ctypes.c_int), ("pad", ctypes.c_long * 12)]


_x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
_BUTTON_PRESS, _BUTTON_RELEASE = 4, 5
_BUTTON_PRESS_MASK, _BUTTON_RELEASE_MASK = 1 << 2, 1 << 3


class VirtualDisplay:
    """Xvfb at 24 bits per pixel on a free display number (-displayfd)."""

    def __init__(self, width=1600, height=1000, timeout=20.0):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        digits = b""
        deadline = time.monotonic() + timeout
        while not digits.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                self.close()
                raise RuntimeError("Xvfb did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                self.close()
                raise RuntimeError("Xvfb exited before reporting its display")
            digits += chunk
        os.close(read_end)
        self.name = f":{int(digits)}"
        self.display = _x11.XOpenDisplay(self.name.encode())
        if not self.display:
            self.close()
            raise RuntimeError(f"cannot open display {self.name}")

    def close(self):
        if getattr(self, "display", None):
            _x11.XCloseDisplay(self.display)
            self.display = None
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        n = ctypes.c_uint()
        if not _x11.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(n)):
            return []
        found = [children[i] for i in range(n.value)]
        if children:
            _x11.XFree(children)
        return found

    def find_window(self, title):
        """The first window (breadth first from the root) named `title`, or None."""
        queue = [_x11.XDefaultRootWindow(self.display)]
        while queue:
            w = queue.pop(0)
            name = ctypes.c_char_p()
            if _x11.XFetchName(self.display, w, ctypes.byref(name)) and name.value is not None:
                matched = name.value.decode("utf-8", "replace") == title
                _x11.XFree(name)
                if matched:
                    return w
            queue.extend(self._children(w))
        return None

    def size(self, window):
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not _x11.XGetGeometry(self.display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                 ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
            return None
        return w.value, h.value

    def screenshot(self, window):
        """Rows of (r, g, b) tuples of the window's pixels; None once the window is gone."""
        size = self.size(window)
        if size is None:
            return None
        width, height = size
        image = _x11.XGetImage(self.display, window, 0, 0, width, height, ~0 & 0xFFFFFFFF, _Z_PIXMAP)
        if not image:
            return None
        try:
            img = image.contents
            stride, step = img.bytes_per_line, img.bits_per_pixel // 8
            raw = ctypes.string_at(img.data, stride * img.height)
        finally:
            _x11.XDestroyImage(image)
        # 24-bit depth in 32-bit little-endian pixels: blue, green, red, unused.
        return [[(raw[y * stride + x * step + 2], raw[y * stride + x * step + 1], raw[y * stride + x * step])
                 for x in range(width)] for y in range(height)]

    def focus(self, window):
        """Gives `window` the keyboard focus; without a window manager nobody else does."""
        _x11.XSetInputFocus(self.display, window, 2, 0)  # RevertToParent, CurrentTime
        _x11.XSync(self.display, 0)

    def move_pointer(self, window, x, y):
        _x11.XWarpPointer(self.display, 0, window, 0, 0, 0, 0, x, y)
        _x11.XSync(self.display, 0)

    def scroll(self, window, x, y, up=True):
        """One wheel notch at window point (x, y): a press and release of button 4 (up) or 5."""
        for kind, mask in ((_BUTTON_PRESS, _BUTTON_PRESS_MASK), (_BUTTON_RELEASE, _BUTTON_RELEASE_MASK)):
            ev = _ButtonEvent()
            ev.type = kind
            ev.window = window
            ev.root = _x11.XDefaultRootWindow(self.display)
            ev.x, ev.y = x, y
            ev.button = 4 if up else 5
            ev.same_screen = 1
            _x11.XSendEvent(self.display, window, 1, mask, ctypes.byref(ev))
        _x11.XFlush(self.display)

    def button(self, window, x, y, down, button=1):
        """A press (down) or release of `button` at window point (x, y); the
        pointer itself is moved with move_pointer."""
        ev = _ButtonEvent()
        ev.type = _BUTTON_PRESS if down else _BUTTON_RELEASE
        ev.window = window
        ev.root = _x11.XDefaultRootWindow(self.display)
        ev.x, ev.y = x, y
        ev.button = button
        ev.state = 0 if down else (1 << (7 + button))  # Button1Mask and on, while held
        ev.same_screen = 1
        _x11.XSendEvent(self.display, window, 1, _BUTTON_PRESS_MASK if down else _BUTTON_RELEASE_MASK,
                        ctypes.byref(ev))
        _x11.XFlush(self.display)

    def request_close(self, window):
        """Sends WM_PROTOCOLS / WM_DELETE_WINDOW, as a window manager's close button does."""
        ev = _ClientMessage()
        ev.type = _CLIENT_MESSAGE
        ev.window = window
        ev.message_type = _x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        ev.format = 32
        ev.data[0] = _x11.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        ev.data[1] = 0  # CurrentTime
        _x11.XSendEvent(self.display, window, 0, 0, ctypes.byref(ev))
        _x11.XFlush(self.display)


def write_png(path, rows):
    """Writes (r, g, b) rows as an 8-bit RGB PNG."""
    import struct
    import zlib

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))
