#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The scorer against beats whose right answer is known by construction: if it lied, every
# table it prints would.
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score  # noqa: E402

TRUTH = np.arange(0.25, 40.0, 0.5)  # 120 BPM


class Scores(unittest.TestCase):
    def test_trackers_of_known_shape(self):
        rng = np.random.default_rng(7)
        late = TRUTH[TRUTH >= 3.0] + 0.010
        cases = [
            # name, detected, F, CMLt, AMLt, lock, median error ms, lag ms
            ("exact", TRUTH, 1.0, 1.0, 1.0, 0.25, 0.0, 0.0),
            ("10 ms late from 3 s", late, 1.0, 1.0, 1.0, 3.25, 10.0, 10.0),
            # Twice the tempo hits every beat, but is no lock: a step per detection would
            # run the scene twice as fast.
            ("double tempo", np.sort(np.r_[TRUTH, TRUTH + 0.25]), 2 / 3, 0.0, 1.0, None, None, None),
            ("off-beat", TRUTH + 0.25, 0.0, 0.0, 1.0, None, None, None),
            ("jitter 20 ms", TRUTH + rng.uniform(-0.02, 0.02, len(TRUTH)), 1.0, 1.0, 1.0, 0.25, None, None),
            ("nothing", np.array([]), 0.0, 0.0, 0.0, None, None, None),
        ]
        for name, detected, f, cmlt, amlt, lock, median, lag in cases:
            with self.subTest(name):
                s = score.score(TRUTH, detected)
                self.assertAlmostEqual(s["f"], f, delta=0.03)  # the ends cost a beat
                self.assertAlmostEqual(s["cmlt"], cmlt, delta=0.03)
                self.assertAlmostEqual(s["amlt"], amlt, delta=0.03)
                self.assertEqual(s["lock"] is None, lock is None)
                if lock is not None:
                    self.assertAlmostEqual(s["lock"], lock, places=6)
                if median is not None:
                    self.assertAlmostEqual(s["err_median_ms"], median, places=3)
                    self.assertAlmostEqual(s["lag_ms"], lag, places=3)

    def test_follow_counts_from_the_change_and_leaves_the_search_out_of_the_error(self):
        # Right until 20 s, off by a third of a beat until 26.25 s, then right again.
        detected = np.where((TRUTH >= 20) & (TRUTH < 26.25), TRUTH + 0.17, TRUTH)
        s = score.score(TRUTH, detected, {"changes": [20.0]})
        self.assertAlmostEqual(s["follow"][0], 6.25, places=6)
        self.assertAlmostEqual(s["err_p95_ms"], 0.0, places=6)
        never = score.score(TRUTH, np.where(TRUTH >= 20, TRUTH + 0.17, TRUTH), {"changes": [20.0]})
        self.assertIsNone(never["follow"][0])

    def test_expectations_fail_on_a_missing_figure_or_none(self):
        figs = ["figure: beat.click.tool.f 0.95", "figure: beat.click.tool.lock_s none"]
        self.assertTrue(score.expectation_met("click.tool.f>=0.8", figs))
        self.assertFalse(score.expectation_met("click.tool.f>=0.96", figs))
        self.assertFalse(score.expectation_met("click.tool.lock_s<=8", figs))
        self.assertFalse(score.expectation_met("click.other.f>=0.1", figs))


if __name__ == "__main__":
    unittest.main()
