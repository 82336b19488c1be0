"""A small synthesiser for the product's sounds: oscillators, envelopes, an FM bell, a plucked
string, filtered noise and a few drums, all in numpy float arrays at a given rate. Random parts
take a seed, so every sound is the same on every run."""

import math
import wave

import numpy

TAU = 2 * math.pi


def note(name):
    """Frequency of a note name such as "A4", "C#5" or "Eb3"."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        semis, rest = semis + 1, rest[1:]
    elif rest[0] == "b":
        semis, rest = semis - 1, rest[1:]
    return 440.0 * 2 ** ((semis + 12 * (int(rest) - 4)) / 12.0)


def times(duration, rate):
    return numpy.arange(int(duration * rate)) / float(rate)


def envelope(n, rate, attack=0.005, decay=0.1, sustain=0.6, release=0.1):
    """ADSR over n samples; the release takes the last part."""
    t = numpy.arange(n) / float(rate)
    total = n / float(rate)
    env = numpy.ones(n) * sustain
    a = t < attack
    env[a] = t[a] / attack
    d = (t >= attack) & (t < attack + decay)
    env[d] = 1 - (1 - sustain) * (t[d] - attack) / decay
    r = t > total - release
    env[r] *= numpy.clip((total - t[r]) / release, 0, 1)
    return env


def exp_decay(n, rate, tau):
    return numpy.exp(-numpy.arange(n) / float(rate) / tau)


def sine(freq, duration, rate, phase=0.0):
    return numpy.sin(phase + TAU * freq * times(duration, rate))


def sweep(f0, f1, duration, rate, curve=1.0):
    t = times(duration, rate)
    k = (t / max(duration, 1e-9)) ** curve
    f = f0 * (f1 / f0) ** k
    return numpy.sin(TAU * numpy.cumsum(f) / rate)


def additive(freq, duration, rate, partials):
    """Sum of harmonics: partials is [(multiple, amplitude)]."""
    t = times(duration, rate)
    out = numpy.zeros(t.shape)
    for m, a in partials:
        if freq * m < rate / 2:
            out += a * numpy.sin(TAU * freq * m * t)
    return out


def triangle(freq, duration, rate):
    return additive(freq, duration, rate, [(k, (-1) ** ((k - 1) // 2) / (k * k))
                                           for k in range(1, 16, 2)]) * 8 / math.pi ** 2


def soft_saw(freq, duration, rate, harmonics=10):
    return additive(freq, duration, rate, [(k, 0.6 / k) for k in range(1, harmonics + 1)])


def bell(freq, duration, rate, index=2.5, ratio=3.5, tau=0.5):
    """FM bell: a modulator at ratio x freq whose depth decays with the note."""
    t = times(duration, rate)
    n = len(t)
    depth = index * exp_decay(n, rate, tau * 0.6)
    out = numpy.sin(TAU * freq * t + depth * numpy.sin(TAU * freq * ratio * t))
    return out * exp_decay(n, rate, tau) * envelope(n, rate, 0.002, 0.01, 1.0, 0.02)


def pluck(freq, duration, rate, seed):
    """Karplus-Strong string, a period at a time."""
    n = int(duration * rate)
    period = max(2, int(round(rate / freq)))
    block = numpy.random.default_rng(seed).uniform(-1, 1, period)
    blocks = []
    for _ in range(n // period + 1):
        blocks.append(block)
        block = 0.996 * 0.5 * (block + numpy.roll(block, -1))
    out = numpy.concatenate(blocks)[:n]
    return out * envelope(n, rate, 0.001, 0.05, 1.0, 0.05)


def _response(n, rate, cutoff, order):
    f = numpy.fft.rfftfreq(n, 1.0 / rate)
    return 1.0 / numpy.sqrt(1.0 + (f / cutoff) ** (2 * order))


def lowpass(x, rate, cutoff, order=2, circular=False):
    """Butterworth-shaped low-pass in the frequency domain; circular filtering (for loops) wraps
    the signal's end into its start, otherwise the signal is padded so nothing wraps."""
    n = len(x)
    size = n if circular else n + int(rate * 0.05)
    spectrum = numpy.fft.rfft(x, size) * _response(size, rate, cutoff, order)
    return numpy.fft.irfft(spectrum, size)[:n]


def highpass(x, rate, cutoff, order=2, circular=False):
    n = len(x)
    size = n if circular else n + int(rate * 0.05)
    spectrum = numpy.fft.rfft(x, size) * (1.0 - _response(size, rate, cutoff, order))
    return numpy.fft.irfft(spectrum, size)[:n]


def noise(duration, rate, seed):
    return numpy.random.default_rng(seed).uniform(-1, 1, int(duration * rate))


def kick(rate, duration=0.35):
    t = times(duration, rate)
    f = 45 + 110 * numpy.exp(-t / 0.04)
    body = numpy.sin(TAU * numpy.cumsum(f) / rate) * exp_decay(len(t), rate, 0.11)
    click = numpy.sin(TAU * 1500 * t) * numpy.exp(-t / 0.002) * 0.12
    return (body + click) * envelope(len(t), rate, 0.002, 0.01, 1.0, 0.03)


def snare(rate, seed, duration=0.25):
    t = times(duration, rate)
    n = highpass(noise(duration, rate, seed), rate, 1200) * exp_decay(len(t), rate, 0.06)
    tone = numpy.sin(TAU * 190 * t) * exp_decay(len(t), rate, 0.04) * 0.5
    return (n * 0.8 + tone) * envelope(len(t), rate, 0.001, 0.01, 1.0, 0.02)


def hat(rate, seed, duration=0.06, tau=0.015):
    n = highpass(noise(duration, rate, seed), rate, 6000)
    return n * exp_decay(len(n), rate, tau) * envelope(len(n), rate, 0.0005, 0.01, 1.0, 0.01)


def place(track, sound, start, gain=1.0, wrap=False):
    """Adds a sound into a track at sample start; with wrap, what runs past the end comes in
    again at the beginning, so that the track loops without a cut."""
    n = len(track)
    end = start + len(sound)
    if end <= n:
        track[start:end] += sound * gain
        return
    head = n - start
    track[start:] += sound[:head] * gain
    if wrap:
        rest = sound[head:]
        while len(rest):
            take = min(n, len(rest))
            track[:take] += rest[:take] * gain
            rest = rest[take:]


def fade(x, rate, fade_in=0.002, fade_out=0.01):
    n = len(x)
    out = x.copy()
    a = min(n, int(fade_in * rate))
    b = min(n, int(fade_out * rate))
    if a:
        out[:a] *= numpy.linspace(0, 1, a, endpoint=False)
    if b:
        out[n - b:] *= numpy.linspace(1, 0, b)
    return out


def normalise(x, peak=0.89):
    m = numpy.max(numpy.abs(x))
    return x if m == 0 else x * (peak / m)


def write_wav(path, samples, rate, channels=1):
    """16-bit PCM WAV; samples is (n,) or (n, channels) in -1..1."""
    data = numpy.clip(numpy.rint(numpy.asarray(samples) * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        rate, channels, n = w.getframerate(), w.getnchannels(), w.getnframes()
        data = numpy.frombuffer(w.readframes(n), "<i2").astype(numpy.float64) / 32768.0
    return data.reshape(-1, channels), rate
