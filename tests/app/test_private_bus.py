"""The private bus and mock device services that the device tests (and later whole-program tests)
use, checked with the reference client dbus-send."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "dbus"))
from mock_device import PrivateBus  # noqa: E402


def send(bus, destination, path, method, *args):
    return subprocess.run(["dbus-send", "--system", "--print-reply", "--reply-timeout=3000",
                           "--dest=" + destination, path, method] + list(args),
                          env=bus.env(), capture_output=True, text=True)


class PrivateBusTest(unittest.TestCase):
    def test_answers_the_imei_and_records_calls(self):
        with tempfile.TemporaryDirectory() as folder, PrivateBus(folder, "--imei", "356938035643809") as bus:
            reply = send(bus, "com.nokia.phone.SIM", "/com/nokia/phone/SIM/security", "Phone.Sim.Security.get_imei")
            self.assertEqual(reply.returncode, 0, reply.stderr)
            self.assertIn('string "356938035643809"', reply.stdout)
            self.assertIn("int32 0", reply.stdout)
            send(bus, "com.nokia.osso_browser", "/com/nokia/osso_browser/request",
                 "com.nokia.osso_browser.load_url", "string:http://x\ty")
            self.assertEqual(bus.calls(), [
                ["com.nokia.phone.SIM", "/com/nokia/phone/SIM/security", "Phone.Sim.Security", "get_imei"],
                ["com.nokia.osso_browser", "/com/nokia/osso_browser/request", "com.nokia.osso_browser", "load_url",
                 "http://x\\ty"],
            ])

    def test_error_mode_and_no_services(self):
        with tempfile.TemporaryDirectory() as folder, PrivateBus(folder, "--imei-error") as bus:
            reply = send(bus, "com.nokia.phone.SIM", "/com/nokia/phone/SIM/security", "Phone.Sim.Security.get_imei")
            self.assertNotEqual(reply.returncode, 0)
            self.assertIn("Phone.Sim.Error.NoSim", reply.stderr)
        with tempfile.TemporaryDirectory() as folder, PrivateBus(folder, "--no-services") as bus:
            reply = send(bus, "com.nokia.mce", "/com/nokia/mce/request",
                         "com.nokia.mce.request.req_vibrator_pattern_activate", "string:PatternTouchscreen")
            self.assertIn("ServiceUnknown", reply.stderr)
            self.assertEqual(bus.calls(), [])

    def test_stopping_ends_the_daemon(self):
        with tempfile.TemporaryDirectory() as folder:
            with PrivateBus(folder) as bus:
                address = bus.address
            reply = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                                   capture_output=True, text=True)
            self.assertNotEqual(reply.returncode, 0)


if __name__ == "__main__":
    unittest.main()
