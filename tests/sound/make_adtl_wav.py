#!/usr/bin/python3
"""Writes a 16-bit mono PCM WAVE file with a "cue " chunk and a "LIST"/"adtl" chunk of "labl" and
"note" entries before its samples, padded the way RIFF pads odd chunks, and the frames Python's own
wave module reads back from it.

  make_adtl_wav.py OUT.wav FRAMES.raw [--unterminated-label]
"""

import math
import struct
import sys
import wave


def chunk(cid, body):
    data = cid + struct.pack("<I", len(body)) + body
    return data + (b"\0" if len(body) % 2 else b"")


def main():
    out, frames_out = sys.argv[1], sys.argv[2]
    unterminated = "--unterminated-label" in sys.argv[3:]
    rate = 8000
    samples = [int(12000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(4000)]
    pcm = struct.pack("<%dh" % len(samples), *samples)

    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    cues = struct.pack("<I", 2)
    for ident, position in ((1, 0), (2, 2000)):
        cues += struct.pack("<II4sIII", ident, position, b"data", 0, 0, position)
    label_text = b"x" * 1024 if unterminated else b"intro\0"
    entries = chunk(b"labl", struct.pack("<I", 1) + label_text)
    entries += chunk(b"note", struct.pack("<I", 2) + b"a note\0")
    entries += chunk(b"labl", struct.pack("<I", 2) + b"mid\0")
    body = chunk(b"fmt ", fmt) + chunk(b"cue ", cues) + chunk(b"LIST", b"adtl" + entries)
    body += chunk(b"data", pcm)
    with open(out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body)

    if not unterminated:
        with wave.open(out, "rb") as w:
            frames = w.readframes(w.getnframes())
        with open(frames_out, "wb") as f:
            f.write(frames)


if __name__ == "__main__":
    main()
