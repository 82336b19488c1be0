"""The sounds decode with tools of their own kind, and behave as the game uses them: the capture
sounds rise with the run's length, the music and the hurry-up ticks loop without a seam."""

import os
import subprocess
import tempfile
import unittest

import numpy

import tools_support as ts

import synth  # noqa: E402  (tools/assets/sounds)

MKSOUNDS = os.path.join(ts.TOOLS, "sounds", "mksounds")


def seam_step(x):
    """The largest sample step where the end joins the start, and the tune's own steps."""
    steps = numpy.abs(numpy.diff(x, axis=0)).max(axis=1)
    return numpy.abs(x[0] - x[-1]).max(), steps


class SoundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        for name in ("game", "match", "music", "intro"):
            ts.run(MKSOUNDS, name, os.path.join(cls.tmp.name, name))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.tmp.name, *parts)

    def decode_ogg(self, path):
        out = path + ".wav"
        subprocess.run(["oggdec", "--quiet", "-o", out, path], check=True)
        return synth.read_wav(out)

    def test_capture_sounds_rise_with_the_run(self):
        pitches = []
        for k in range(1, 10):
            x, rate = self.decode_ogg(self.path("game", "quarnel-remove-%d.ogg" % k))
            mono = x.mean(axis=1)[:int(rate * 0.1)]
            spectrum = numpy.abs(numpy.fft.rfft(mono * numpy.hanning(len(mono)), 1 << 15))
            freqs = numpy.fft.rfftfreq(1 << 15, 1.0 / rate)
            band = (freqs > 300) & (freqs < 2000)
            pitches.append(freqs[band][numpy.argmax(spectrum[band])])
        for k in range(8):
            with self.subTest(step=k + 1):
                self.assertGreater(pitches[k + 1], pitches[k] * 1.05)

    def test_every_ogg_decodes_with_sound_in_it(self):
        for folder in ("game", "match"):
            for name in sorted(os.listdir(self.path(folder))):
                if name.endswith(".ogg"):
                    with self.subTest(name=name):
                        x, rate = self.decode_ogg(self.path(folder, name))
                        self.assertEqual(rate, 22050)
                        self.assertGreater(numpy.abs(x).max(), 0.3)
                        self.assertLessEqual(numpy.abs(x).max(), 1.0)
                        self.assertLess(len(x) / float(rate), 3.0)

    def test_welcome_jingle_is_ima_adpcm_that_sox_reads(self):
        info = subprocess.run(["soxi", self.path("intro", "kl-welcome.wav")], capture_output=True,
                              text=True, check=True).stdout
        self.assertIn("IMA ADPCM", info)
        seconds = float(subprocess.run(["soxi", "-D", self.path("intro", "kl-welcome.wav")],
                                       capture_output=True, text=True, check=True).stdout)
        self.assertTrue(1.0 <= seconds <= 2.5, seconds)

    def test_music_loop_joins_without_a_step(self):
        out = self.path("music", "decoded.wav")
        subprocess.run(["lame", "--quiet", "--decode", self.path("music", "gameplayloop.mp3"), out],
                       check=True)
        x, rate = synth.read_wav(out)
        seconds = len(x) / float(rate)
        self.assertTrue(30.0 <= seconds <= 60.0, seconds)
        self.assertEqual(x.shape[1], 2)
        seam, steps = seam_step(x)
        self.assertLessEqual(seam, numpy.percentile(steps, 99.9))
        # The last and the first 10 ms, joined, have no step beyond the tune's own either.
        ten = int(rate * 0.01)
        joined = numpy.concatenate([x[-ten:], x[:ten]])
        self.assertLessEqual(numpy.abs(numpy.diff(joined, axis=0)).max(), steps.max())

    def test_seam_check_finds_a_cut(self):
        # The same measure flags a loop that ends mid-wave.
        t = numpy.arange(22050) / 22050.0
        cut = numpy.sin(2 * numpy.pi * 441.25 * t)[:, None] * 0.5
        seam, steps = seam_step(cut)
        self.assertGreater(seam, numpy.percentile(steps, 99.9))

    def test_hurry_up_ticks_loop_without_a_step(self):
        x, rate = self.decode_ogg(self.path("match", "hurry-up.ogg"))
        self.assertEqual(len(x), rate)  # exactly one second: the loop keeps its beat
        seam, steps = seam_step(x)
        self.assertLessEqual(seam, numpy.percentile(steps, 99.9))


if __name__ == "__main__":
    unittest.main()
