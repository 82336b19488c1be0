#!/usr/bin/python3
"""A re-computation of the scene animators' formulas in single precision, independent of the C++.

  animator_model.py RUMBLE_ANGLE

prints one line per update of every scenario at deltas of 1/60 s and 1/25 s:
  NAME DENOMINATOR STEP VALUE... DONE
where DONE is 1 from the update in which the animator is done (or its element removed). Every
float operation is rounded to single precision as the C++ does it (no fused multiply-add).
"""

import math
import struct
import sys


def f(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def trunc(x):
    return int(x)


EXTRA = 3  # updates printed after the end


def frame(t, first=0, last=19, fps=25.0):
    pos, rows, done = f(first), [], 0
    frame_shown = first
    while sum(r[-1] for r in rows) <= EXTRA:
        if not done:
            pos = f(pos + f(t * f(fps)))
            if trunc(pos) > last:
                pos, done = f(last), 1
            frame_shown = trunc(pos)
        rows.append([frame_shown, done])
    return rows


def twist(t, speed=5.0, w=60, h=40):
    counted, waited, progress, angle = 0, f(0), f(0), f(-90)
    rot, size, done, rows = f(-180), (0, 0), 0, []
    speed = f(speed)
    while True:
        if not done:
            if counted < 2:
                counted += 1
            elif not waited > 0:
                waited = f(waited + t)
            else:
                progress = f(progress + f(t * speed))
                angle = f(angle + f(f(speed * 90) * t))
                if progress >= 1:
                    progress, angle, done = f(1), f(0), 1
                rot = angle
                size = (trunc(f(w * progress)), trunc(f(h * progress)))
        rows.append([size[0], size[1], rot, done])
        if done and sum(r[-1] for r in rows) > EXTRA:
            return rows


def combo(t, d=0.7, w=100, h=50):
    d = f(d)
    elapsed, scale, done, rows = f(0), f(0), 0, []
    q = f(d / f(5))
    while True:
        elapsed = f(elapsed + t)
        if elapsed <= q:
            scale = f(elapsed / q)
        elif elapsed <= f(d + q):
            scale = f(1)
        elif elapsed <= f(d + f(2 * q)):
            scale = f(1 - f(f(elapsed - f(d + q)) / q))
        else:
            done = 1
        rows.append([trunc(f(w * scale)), trunc(f(h * scale)), done])
        if done:
            return rows


def screw(t, speed=6.0, w=60, h=60, frames=8):
    speed = f(speed)
    scale, spin, done, rows = f(1), f(0), 0, []
    vanish_pos, vanish = None, -1  # -1: no effect yet, -2: the effect has gone
    size = (w, h)
    while vanish != -2:
        if not done:
            scale = f(scale - f(t * speed))
            spin = f(spin + f(f(speed * 360) * t))
            if scale < 0:
                scale, done = f(0), 1
                # The effect joins the end of the parent's children, which are still being
                # updated: it takes its first update in this same pass.
                vanish_pos = f(0)
            size = (trunc(f(w * scale)), trunc(f(h * scale)))
        if vanish_pos is not None:
            vanish_pos = f(vanish_pos + f(30 * t))
            vanish = trunc(vanish_pos) if trunc(vanish_pos) <= frames - 1 else -2
        rows.append([size[0], size[1], spin, vanish, done])
    return rows


def splurt(t, vx=100.0, vy=-300.0, g=1200.0, spin=90.0, scale=1.0, rate=-0.66, x=200, y=300,
           w=40, h=40):
    vx, vy, g, spin, scale, rate = map(f, (vx, vy, g, spin, scale, rate))
    px, py, rot, done, rows = f(x), f(y), f(0), 0, []
    while True:
        scale = f(scale + f(t * rate))
        old = vy
        vy = f(old + f(t * g))
        if scale < 0:
            scale, done = f(0), 1
        px = f(px + f(vx * t))
        py = f(py + f(old * t))
        rot = f(rot + f(spin * t))
        rows.append([trunc(px), trunc(py), rot, trunc(f(w * scale)), trunc(f(h * scale)), done])
        if done:
            return rows


def slot(t, fx=10.0, fy=400.0, tx=265, ty=88, speed=900.0):
    fx, fy, speed = f(fx), f(fy), f(speed)
    dx, dy = f(tx - fx), f(ty - fy)
    dist = f(math.sqrt(f(f(dx * dx) + f(dy * dy))))
    base = f(speed / dist)
    rate = f(f(0.35) * base)
    progress, done, rows = f(0), 0, []
    while True:
        rate = f(rate + f(f(t * base) * 5))
        if rate > f(2 * base):
            rate = f(2 * base)
        progress = f(progress + f(t * rate))
        if progress > 1:
            progress, done = f(1), 1
        rows.append([trunc(f(fx + f(dx * progress))), trunc(f(fy + f(dy * progress))), done])
        if done:
            return rows


def fadeout(t, rate=2.0, delay=0.1):
    rate, delay = f(rate), f(delay)
    counted, waited, alpha, done, rows = 0, f(0), f(1), 0, []
    while True:
        if counted < 2:
            counted += 1
        elif not waited > delay:
            waited = f(waited + t)
        else:
            alpha = f(alpha - f(t * rate))
            if alpha < 0:
                alpha, done = f(0), 1
        rows.append([alpha, done])
        if done:
            return rows


def rumble(t, angle, duration=0.5, x=100, y=200, w=60, h=60):
    """The shake, then the screw queued behind it (which starts the update after)."""
    duration, angle = f(duration), f(angle)
    elapsed, px, py, rows = f(0), x, y, []
    while True:
        elapsed = f(elapsed + t)
        if f(duration - elapsed) < f(0.2):
            angle = f(angle + (f(-45 * t) if angle < 0 else f(45 * t)))
            px = trunc(f(x + f(3 * f(math.sin(angle)))))
            py = trunc(f(y + f(3 * f(math.cos(angle)))))
        ended = elapsed >= duration
        rows.append([px, py, w, h, 0])
        if ended:
            break
    for size_w, size_h, _spin, _vanish, done in screw(t, 6.0, w, h):
        rows.append([px, py, size_w, size_h, done])
        if done:
            return rows


def main():
    angle = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
    scenarios = [
        ("frame", frame), ("twist", twist), ("combo", combo), ("screw", screw),
        ("splurt", splurt), ("slot", slot), ("fadeout", fadeout),
        ("rumble", lambda t: rumble(t, angle)),
    ]
    for denominator in (60, 25):
        t = f(1.0 / denominator)
        for name, run in scenarios:
            for step, row in enumerate(run(t), 1):
                print(name, denominator, step, " ".join(repr(v) for v in row))


if __name__ == "__main__":
    main()
