"""Paths and small helpers shared by the asset tool tests."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(HERE, "..", ".."))
BINARY = os.environ.get("KOLVAR_BINARY_DIR", os.path.join(SOURCE, "build"))
TOOLS = os.path.join(SOURCE, "tools", "assets")
PYTHON = "/usr/bin/python3"

sys.path.insert(0, os.path.join(TOOLS, "images"))
sys.path.insert(0, os.path.join(TOOLS, "sounds"))


def run(*args, ok=True):
    result = subprocess.run([PYTHON] + [str(a) for a in args], capture_output=True)
    if ok and result.returncode != 0:
        raise AssertionError("%s failed: %s" % (args[0], result.stderr.decode("utf-8", "replace")))
    return result


def tree_bytes(folder):
    """{relative path: bytes} of every file below a folder."""
    out = {}
    for base, _, names in os.walk(folder):
        for name in names:
            full = os.path.join(base, name)
            with open(full, "rb") as f:
                out[os.path.relpath(full, folder)] = f.read()
    return out
