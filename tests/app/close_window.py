"""close_window.py PID NAME SECONDS: asks the program's window to close as a window manager's close
button does (a WM_DELETE_WINDOW client message), once the window named NAME has been up for
SECONDS, and again every half second until process PID has ended (at most 60 s). The program then
leaves through its own exit, which saves its settings; a test X server has no window manager to do
it. Xlib is reached through ctypes: no Python binding of it is installed here."""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import time


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33


def alive(pid):
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    # A child that has ended but not been waited for yet counts as ended.
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def windows(name):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name], capture_output=True,
                           text=True).stdout.split()
    return [int(w) for w in found]


def send_delete(x11, display, window):
    protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
    delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
    event = Event()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = protocols
    event.xclient.format = 32
    event.xclient.data[0] = delete
    x11.XSendEvent(display, ctypes.c_ulong(window), False, 0, ctypes.byref(event))
    x11.XFlush(display)


def main():
    pid, name, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return 2
    deadline = time.monotonic() + 60
    seen = None
    while alive(pid) and time.monotonic() < deadline:
        found = windows(name)
        if found and seen is None:
            seen = time.monotonic()
        if found and time.monotonic() - seen >= seconds:
            for window in found:
                send_delete(x11, display, window)
        time.sleep(0.5 if seen is not None and time.monotonic() - seen >= seconds else 0.1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
