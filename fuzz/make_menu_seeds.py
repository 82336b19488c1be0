#!/usr/bin/python3
"""Writes the seeds of the menu_dispatch fuzz target from a development server's log (the
journeys keep one beside the build: journey-gamedata-devserver.log) and from the server's own
encoder: each seed is a sequence of messages, a 16-bit big-endian length before each.

  make_menu_seeds.py LOG CORPUS_DIR

Seeds: the log's lobby answers in order but the chunks, the download alone (cut at 60000
octets), and the own page's answers (recent results, achievements,
tournament scores for every part of the menu that asks, both image-and-link keys)."""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "devserver"))
import catalogue  # noqa: E402
from catalogue import TO_CLIENT  # noqa: E402


def framed(messages):
    return b"".join(struct.pack(">H", len(m)) + m for m in messages if len(m) < 65536)


def logged(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            e = json.loads(line)
            if e.get("direction") != "out" or e.get("link") != "lobby" or "hex" not in e:
                continue
            try:
                out.append((e["type"], bytes.fromhex(e["hex"])))
            except ValueError:  # a message the log shortened
                continue
    return out


def own_page():
    png = open(os.path.join(HERE, "..", "tools", "devserver", "pictures", "tournament.png"), "rb").read()
    results = [{0: 28, 1: r, 2: 10 * i, 3: 0, 4: "P%d" % i, 5: (2026, 12, 1, 18, 30, 0)}
               for i, r in enumerate((-1, 0, 1, 1, 0, -1))]
    messages = [catalogue.encode(TO_CLIENT, 75, {0: results}),
                catalogue.encode(TO_CLIENT, 11, {0: 0, 1: 5, 2: 2, 3: [{0: 1, 1: 5, 2: "First win", 3: "", 4: "",
                                                                       5: ""}] * 2, 4: 0})]
    for flags in (1, 2, 4, 8, 0x20):
        messages.append(catalogue.encode(TO_CLIENT, 16, {0: ["Weekly", "Monthly", "Cup"],
                                                         1: [{0: 1000, 1: [5, 6, 7]}, {0: 1001, 1: [1]}],
                                                         2: flags}))
    for key in ("moregames", "tournaments", "other"):
        messages.append(catalogue.encode(TO_CLIENT, 52, {0: key, 1: png, 2: "http://127.0.0.1/x", 3: "Label",
                                                         4: ""}))
    return messages


def main():
    log, corpus = sys.argv[1], sys.argv[2]
    os.makedirs(corpus, exist_ok=True)
    answers = logged(log)
    seeds = {
        "journey": framed(m for t, m in answers if t != 89),
        "download": framed(m for t, m in answers if t in (87, 89))[:60000],
        "own_page": framed(own_page()),
    }
    for name, data in seeds.items():
        with open(os.path.join(corpus, "seed_" + name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
