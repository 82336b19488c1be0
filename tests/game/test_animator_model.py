"""The animator model's tables against the timings the game is designed to: its figures are what
the C++ animators are compared with, so they are checked here against plain arithmetic."""

import unittest

import animator_model as m


def done_step(rows):
    return next(i for i, row in enumerate(rows, 1) if row[-1])


class AnimatorTimings(unittest.TestCase):
    def test_frames_0_to_19_at_25_fps_end_after_about_0_8_s(self):
        for denominator in (25, 60):
            t = m.f(1.0 / denominator)
            rows = m.frame(t)
            step = done_step(rows)
            self.assertAlmostEqual(step / denominator, 0.8, delta=1.0 / denominator)
            shown = [row[0] for row in rows[:step]]
            self.assertEqual(shown[-1], 19)
            self.assertEqual(shown, sorted(shown))
        rows = m.frame(m.f(1 / 25))
        self.assertEqual(done_step(rows), 20)
        self.assertEqual([r[0] for r in rows[:20]], list(range(1, 20)) + [19])

    def test_twist_shows_nothing_for_three_updates_then_turns_in_over_0_2_s(self):
        for denominator in (25, 60):
            rows = m.twist(m.f(1.0 / denominator))
            self.assertEqual([r[:2] for r in rows[:3]], [[0, 0]] * 3)
            self.assertGreater(rows[3][0], 0)
            self.assertAlmostEqual(rows[3][2], -90 + 450 / denominator, places=3)
            grow = done_step(rows) - 3
            self.assertAlmostEqual(grow / denominator, 0.2, delta=1.0 / denominator)
            self.assertEqual(rows[done_step(rows) - 1][:3], [60, 40, 0.0])

    def test_combo_of_0_7_is_removed_after_0_98_s(self):
        for denominator in (25, 60):
            rows = m.combo(m.f(1.0 / denominator))
            step = done_step(rows)
            self.assertGreater(step / denominator, 0.98 - 1e-6)
            self.assertLessEqual((step - 1) / denominator, 0.98 + 1e-6)
            full = [i for i, r in enumerate(rows, 1) if r[:2] == [100, 50]]
            self.assertAlmostEqual(full[0] / denominator, 0.14, delta=1.0 / denominator)
            self.assertAlmostEqual(full[-1] / denominator, 0.84, delta=1.0 / denominator)

    def test_screw_of_6_takes_one_sixth_of_a_second_then_the_vanish_plays_0_27_s(self):
        rows = m.screw(m.f(1 / 60))
        step = done_step(rows)
        self.assertEqual(step, 10)
        self.assertAlmostEqual(rows[0][2], 2160 / 60, places=3)
        self.assertEqual(rows[step - 1][:2], [0, 0])
        gone = next(i for i, r in enumerate(rows, 1) if r[3] == -2)
        self.assertAlmostEqual((gone - step + 1) / 60, 8 / 30, delta=1 / 60)
        self.assertEqual(sorted({r[3] for r in rows if r[3] >= 0}), list(range(8)))

    def test_splurt_shrinking_at_0_66_goes_after_about_1_5_s(self):
        for denominator in (25, 60):
            rows = m.splurt(m.f(1.0 / denominator))
            self.assertAlmostEqual(done_step(rows) / denominator, 1 / 0.66, delta=1.0 / denominator)
            # Ballistic: up first, then down under gravity.
            ys = [r[1] for r in rows]
            self.assertLess(min(ys), 300)
            self.assertGreater(ys[-1], 300)

    def test_slot_accelerates_into_its_cell(self):
        rows = m.slot(m.f(1 / 60))
        self.assertEqual(rows[-1][:2], [265, 88])
        steps = [abs(b[1] - a[1]) for a, b in zip(rows, rows[1:-1])]
        self.assertEqual(steps, sorted(steps))

    def test_rumble_hands_over_to_the_screw_in_the_next_update(self):
        rows = m.rumble(m.f(1 / 60), 1.0)
        still = [r for r in rows if r[2] == 60]
        self.assertAlmostEqual(len(still) / 60, 0.5, delta=1 / 60)
        shaking = [r for r in still[-12:]]
        for x, y, _w, _h, _d in shaking:
            self.assertLessEqual(abs(x - 100), 3)
            self.assertLessEqual(abs(y - 200), 3)
        self.assertEqual(rows[-1][2:], [0, 0, 1])


if __name__ == "__main__":
    unittest.main()
