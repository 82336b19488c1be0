"""The scripted peer of the match tests: peer packets built with struct, and a runner of the turn
logic's driver (tests/app/peer) that feeds it a script and collects what it sent and did.

    packet(sequence, sender, type, subtype, count, payload=b"") -> bytes
    Driver().run(["players 101 101 202", "init 1", ("in", packet(...)), "next 0"]) -> Run
"""

import os
import struct
import subprocess

HEADER = struct.Struct("<iiBBh")

PLAIN, PLAIN_ACKED, MOVE, MOVE_ACKED, TURN, TURN_ACKED, ACK, ACK_REQUEST = range(8)
TURN_START, TURN_END, TIME_OUT = range(3)


def packet(sequence, sender, kind, subtype, count, payload=b""):
    return HEADER.pack(sequence, sender, kind, subtype, count) + payload


def driver_path():
    binary = os.environ.get("KOLVAR_BINARY_DIR", "")
    return os.path.join(binary, "tests", "app", "kivo_peer_driver")


class Run:
    def __init__(self, lines):
        self.lines = lines
        self.sent = [bytes.fromhex(line[4:]) for line in lines if line.startswith("out ")]
        self.log = [line for line in lines if not line.startswith("out ")]


class Driver:
    def __init__(self, path=None):
        self.path = path or driver_path()

    def run(self, script):
        text = []
        for step in script:
            if isinstance(step, tuple):
                command, data = step
                text.append("%s %s" % (command, data.hex()))
            else:
                text.append(step)
        done = subprocess.run([self.path], input="\n".join(text) + "\n", capture_output=True, text=True,
                              timeout=30)
        if done.returncode != 0:
            raise RuntimeError("driver failed (%d): %s %s" % (done.returncode, done.stdout, done.stderr))
        return Run(done.stdout.splitlines())
