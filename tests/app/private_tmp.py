"""The private /tmp of the whole-program tests: in the test's own mount namespace a tmpfs over
/tmp, so that the program's lock file and scratch files never meet the machine's. A source or
build tree that lies under /tmp would vanish behind it; such trees are bound back at their own
paths, so a checkout there runs its tests as one anywhere else does.

A scenario script starts with SHELL and calls `private_tmp` where it would mount the tmpfs;
its environment carries KEEP_TREES=keep_trees(...). A test already in a namespace of its own
calls mount()."""

import os
import subprocess

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# private_tmp: the tmpfs on /tmp, then each folder of $KEEP_TREES (one a line) bound back from
# the /tmp it hides, reached through a handle opened before the mount. mount is told not to
# resolve that handle's path itself (--no-canonicalize): resolved, it would name the new, empty
# folder in place of the hidden one.
SHELL = r'''
private_tmp() {
  exec 9</tmp || return 1
  mount -t tmpfs tmpfs /tmp || return 1
  old_ifs=$IFS
  IFS='
'
  for tree in ${KEEP_TREES:-}; do
    mkdir -p "$tree" && mount --no-canonicalize --bind "/proc/self/fd/9${tree#/tmp}" "$tree" || {
      IFS=$old_ifs
      exec 9<&-
      return 1
    }
  done
  IFS=$old_ifs
  exec 9<&-
}
'''


def _under_tmp(path):
    path = os.path.realpath(path)
    return path if path.startswith("/tmp/") else None


def keep_trees(*paths):
    """KEEP_TREES for the source tree and the given folders (the build tree, an output folder):
    those under /tmp, outermost only, one a line; empty when none lies there."""
    found = sorted({p for p in map(_under_tmp, (SOURCE,) + paths) if p})
    kept = []
    for path in found:
        if not any(path == k or path.startswith(k + "/") for k in kept):
            kept.append(path)
    return "\n".join(kept)


def mount(*paths):
    """In this process's own mount namespace: the tmpfs on /tmp with the trees kept; the status
    of the shell that mounted it (0 when it did)."""
    env = dict(os.environ, KEEP_TREES=keep_trees(*paths))
    return subprocess.run(["sh", "-c", SHELL + "private_tmp"], env=env).returncode
