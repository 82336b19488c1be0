#!/usr/bin/python3
"""A private D-Bus daemon with a mock of the handheld's device services, for tests.

    mock_device.py serve --dir DIR [--imei TEXT | --imei-error | --imei-delay SECONDS]
                         [--no-services]

starts dbus-daemon with bus.conf listening in DIR, owns "com.nokia.mce", "com.nokia.osso_browser"
and "com.nokia.phone.SIM" (unless --no-services), records every method call it receives in
DIR/calls.log and, once everything is up, writes the bus address to DIR/address (the file appears
whole). It answers get_imei with (TEXT, 0), with an error, or not before SECONDS have passed. It
stops, with the daemon, on SIGTERM, SIGINT or when the process that started it is gone.

calls.log holds one line per call: destination, path, interface, member and the arguments, joined
by tabs; a backslash, tab or line feed inside a value is written as \\\\, \\t or \\n.

Python tests use PrivateBus (below); C++ tests use tests/dbus/PrivateBus.h. Both run this file.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICES = ("com.nokia.mce", "com.nokia.osso_browser", "com.nokia.phone.SIM")


def escape(value):
    return str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def read_calls(folder):
    """The recorded calls as lists [destination, path, interface, member, args...]."""
    path = os.path.join(folder, "calls.log")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


class PrivateBus:
    """Context manager: the bus and mock of `serve` in a folder; .address, .env(), .calls()."""

    def __init__(self, folder, *options):
        self.folder = folder
        self.options = list(options)
        self.process = None
        self.address = None

    def __enter__(self):
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve",
                                         "--dir", self.folder] + self.options)
        self.address = wait_for_address(self.folder, self.process)
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = self.address
        return env

    def calls(self):
        return read_calls(self.folder)


def wait_for_address(folder, process, seconds=20):
    path = os.path.join(folder, "address")
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                return f.read().strip()
        if process.poll() is not None:
            raise RuntimeError("mock_device.py serve ended with status %d" % process.returncode)
        time.sleep(0.02)
    raise RuntimeError("no private bus after %d s" % seconds)


def serve(args):
    import dbus
    import dbus.lowlevel
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    folder = os.path.abspath(args.dir)
    log_path = os.path.join(folder, "calls.log")
    open(log_path, "w").close()
    daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile", "--print-address=1",
                               "--config-file=" + os.path.join(HERE, "bus.conf"),
                               "--address=unix:dir=" + folder],
                              stdout=subprocess.PIPE, stderr=open(os.path.join(folder, "daemon.log"), "w"),
                              text=True)
    address = daemon.stdout.readline().strip()
    if not address:
        daemon.wait()
        sys.exit("dbus-daemon did not start")

    loop = GLib.MainLoop()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    parent = os.getppid()

    def record(connection, message):
        if message.get_type() == 1:  # a method call
            fields = [message.get_destination(), message.get_path(), message.get_interface(),
                      message.get_member()] + [escape(a) for a in message.get_args_list()]
            with open(log_path, "a", encoding="utf-8") as f:
                f.write("\t".join("" if v is None else str(v) for v in fields) + "\n")
        # Every message goes on to the objects below.
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    class Vibrator(dbus.service.Object):
        @dbus.service.method("com.nokia.mce.request", in_signature="s", out_signature="")
        def req_vibrator_pattern_activate(self, pattern):
            pass

    class Browser(dbus.service.Object):
        @dbus.service.method("com.nokia.osso_browser", in_signature="s", out_signature="")
        def load_url(self, url):
            pass

    class Sim(dbus.service.Object):
        @dbus.service.method("Phone.Sim.Security", in_signature="", out_signature="si",
                             async_callbacks=("reply", "fail"))
        def get_imei(self, reply, fail):
            if args.imei_error:
                fail(dbus.exceptions.DBusException("no SIM", name="Phone.Sim.Error.NoSim"))
            elif args.imei_delay:
                GLib.timeout_add(int(args.imei_delay * 1000), lambda: reply(args.imei, 0) and False)
            else:
                reply(args.imei, 0)

    names = []
    if not args.no_services:
        bus.add_message_filter(record)
        Vibrator(bus, "/com/nokia/mce/request")
        Browser(bus, "/com/nokia/osso_browser/request")
        Sim(bus, "/com/nokia/phone/SIM/security")
        names = [dbus.service.BusName(name, bus, do_not_queue=True) for name in SERVICES]

    def stop(*unused):
        loop.quit()
        return False

    def watch_parent():
        if os.getppid() != parent:
            loop.quit()
        return True

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, stop)
    GLib.timeout_add(200, watch_parent)
    temp = os.path.join(folder, "address.tmp")
    with open(temp, "w", encoding="utf-8") as f:
        f.write(address + "\n")
    os.rename(temp, os.path.join(folder, "address"))
    try:
        loop.run()
    finally:
        del names
        daemon.terminate()
        daemon.wait(10)


def main():
    parser = argparse.ArgumentParser(description="private D-Bus with mock device services")
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("serve")
    p.add_argument("--dir", required=True)
    p.add_argument("--imei", default="")
    p.add_argument("--imei-error", action="store_true")
    p.add_argument("--imei-delay", type=float, default=0)
    p.add_argument("--no-services", action="store_true")
    serve(parser.parse_args())


if __name__ == "__main__":
    main()
