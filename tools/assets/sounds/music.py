"""The gameplay loop: an original tune of 16 bars at 120 beats a minute (32 s) in A minor, for
bass, pad, plucked arpeggio, bell lead and drums. Every note's tail that runs past the end is
added again at the start and the filters are circular, so the loop has no seam."""

import numpy

import synth as s
from synth import note as N

RATE = 44100
BPM = 120
BEAT = 60.0 / BPM
BARS = 16
LENGTH = int(round(BARS * 4 * BEAT * RATE))

# One chord a bar: (root for the bass, chord tones for pad and arpeggio).
PROGRESSION = [
    ("A2", ["A3", "C4", "E4"]), ("F2", ["F3", "A3", "C4"]), ("C3", ["C4", "E4", "G4"]),
    ("G2", ["G3", "B3", "D4"]),
    ("A2", ["A3", "C4", "E4"]), ("F2", ["F3", "A3", "C4"]), ("C3", ["C4", "E4", "G4"]),
    ("E2", ["E3", "G#3", "B3"]),
    ("F2", ["F3", "A3", "C4"]), ("G2", ["G3", "B3", "D4"]), ("E2", ["E3", "G3", "B3"]),
    ("A2", ["A3", "C4", "E4"]),
    ("D3", ["D4", "F4", "A4"]), ("G2", ["G3", "B3", "D4"]), ("F2", ["F3", "A3", "C4"]),
    ("E2", ["E3", "G#3", "B3"]),
]

# The lead: (bar, beat, length in beats, note). Two phrases, an answer, and a turn back home.
MELODY = [
    (0, 0, 1, "E5"), (0, 1, 0.5, "D5"), (0, 1.5, 0.5, "C5"), (0, 2, 1.5, "E5"), (0, 3.5, 0.5, "A5"),
    (1, 0, 1, "A5"), (1, 1, 1, "G5"), (1, 2, 2, "F5"),
    (2, 0, 0.5, "E5"), (2, 0.5, 0.5, "G5"), (2, 1, 1, "C6"), (2, 2, 1, "G5"), (2, 3, 1, "E5"),
    (3, 0, 1.5, "D5"), (3, 1.5, 0.5, "B4"), (3, 2, 2, "G4"),
    (4, 0, 1, "E5"), (4, 1, 0.5, "D5"), (4, 1.5, 0.5, "C5"), (4, 2, 1.5, "E5"), (4, 3.5, 0.5, "B5"),
    (5, 0, 1, "C6"), (5, 1, 1, "A5"), (5, 2, 2, "F5"),
    (6, 0, 0.5, "G5"), (6, 0.5, 0.5, "E5"), (6, 1, 1, "C5"), (6, 2, 1, "D5"), (6, 3, 1, "E5"),
    (7, 0, 2, "B4"), (7, 2, 1, "G#4"), (7, 3, 1, "B4"),
    (8, 0, 1.5, "A4"), (8, 1.5, 0.5, "C5"), (8, 2, 1, "F5"), (8, 3, 1, "E5"),
    (9, 0, 1.5, "D5"), (9, 1.5, 0.5, "B4"), (9, 2, 2, "G5"),
    (10, 0, 1, "G5"), (10, 1, 1, "E5"), (10, 2, 1, "B4"), (10, 3, 1, "E5"),
    (11, 0, 3, "A5"), (11, 3, 0.5, "G5"), (11, 3.5, 0.5, "E5"),
    (12, 0, 1, "F5"), (12, 1, 0.5, "E5"), (12, 1.5, 0.5, "D5"), (12, 2, 2, "A5"),
    (13, 0, 1, "G5"), (13, 1, 0.5, "F5"), (13, 1.5, 0.5, "D5"), (13, 2, 2, "B4"),
    (14, 0, 1, "C5"), (14, 1, 1, "A4"), (14, 2, 1, "C5"), (14, 3, 1, "F5"),
    (15, 0, 2, "E5"), (15, 2, 1, "B4"), (15, 3, 1, "G#4"),
]


def at(bar, beat):
    return int(round((bar * 4 + beat) * BEAT * RATE))


def render():
    left = numpy.zeros(LENGTH)
    right = numpy.zeros(LENGTH)

    def both(sound, start, gain=1.0, pan=0.0):
        s.place(left, sound, start, gain * (1 - max(0.0, pan)), wrap=True)
        s.place(right, sound, start, gain * (1 + min(0.0, pan)), wrap=True)

    # Bass: root and octave in eighths, a triangle with a sine below it.
    bass = numpy.zeros(LENGTH)
    for bar, (root, _) in enumerate(PROGRESSION):
        f = N(root)
        for k in range(8):
            freq = f * (2 if k in (3, 6) else 1)
            d = BEAT * 0.5
            tone = s.triangle(freq, d, RATE) * 0.7 + s.sine(freq / 2, d, RATE) * 0.5
            tone *= s.envelope(len(tone), RATE, 0.004, 0.08, 0.55, 0.04)
            s.place(bass, tone, at(bar, k * 0.5), 1.0 if k % 2 == 0 else 0.75, wrap=True)
    bass = s.lowpass(bass, RATE, 900, circular=True)
    both(bass, 0, 0.42)

    # Pad: the chord held through the bar, soft saws filtered dark.
    pad = numpy.zeros(LENGTH)
    for bar, (_, chord) in enumerate(PROGRESSION):
        d = BEAT * 4 + 0.4
        for name in chord:
            for detune in (0.997, 1.003):
                tone = s.soft_saw(N(name) * detune, d, RATE, 8)
                tone *= s.envelope(len(tone), RATE, 0.25, 0.4, 0.8, 0.5)
                s.place(pad, tone, at(bar, 0), 1.0, wrap=True)
    pad = s.lowpass(pad, RATE, 1300, circular=True)
    both(pad, 0, 0.05)

    # Arpeggio: plucked chord tones in sixteenths, swinging between the speakers.
    order = [0, 1, 2, 1, 2, 0, 2, 1]
    for bar, (_, chord) in enumerate(PROGRESSION):
        for k in range(16):
            name = chord[order[k % 8]]
            freq = N(name) * (2 if k >= 8 else 1)
            tone = s.pluck(freq, BEAT * 0.9, RATE, seed=bar * 16 + k)
            both(tone, at(bar, k * 0.25), 0.13 * (1.0 if k % 4 == 0 else 0.7), pan=0.35 if k % 2 else -0.35)

    # Lead: an FM bell with a little echo.
    lead = numpy.zeros(LENGTH)
    for bar, beat, length, name in MELODY:
        d = length * BEAT + 0.6
        tone = s.bell(N(name), d, RATE, index=1.3, ratio=2.0, tau=0.25 + 0.2 * length)
        tone += s.sine(N(name), d, RATE) * s.envelope(int(d * RATE), RATE, 0.01, 0.1, 0.4, 0.3) * 0.4
        s.place(lead, tone, at(bar, beat), 1.0, wrap=True)
    echo = numpy.roll(lead, at(0, 0.75))
    both(lead, 0, 0.2, pan=0.1)
    both(echo, 0, 0.07, pan=-0.4)

    # Drums: kick on one and three, snare on two and four, hats in eighths.
    k_sound, sn = s.kick(RATE), s.snare(RATE, 77)
    for bar in range(BARS):
        for beat in range(4):
            if beat in (0, 2):
                both(k_sound, at(bar, beat), 0.5)
            else:
                both(sn, at(bar, beat), 0.22)
            for half in (0, 0.5):
                h = s.hat(RATE, seed=bar * 8 + beat * 2 + int(half * 2), tau=0.02 if half else 0.012)
                both(h, at(bar, beat + half), 0.09 if half else 0.06, pan=0.25)
        if bar % 4 == 3:
            both(k_sound, at(bar, 3.5), 0.3)

    mix = numpy.stack([left, right], 1)
    # Gentle limiting keeps the peaks round; tanh is smooth, so the loop stays seamless.
    mix = numpy.tanh(mix * 1.1) / numpy.tanh(1.1)
    return s.normalise(mix, 0.85), RATE
