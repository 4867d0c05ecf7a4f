#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Detected beats scored against the true ones, as the beat-tracking field scores them.

    score.py TRUTH.beats DETECTED [--meta NAME.json] [--label LABEL]
        one stimulus: a markdown row and figure lines
    score.py --table DIR [--tools T1,T2,...] [--json OUT] [--expect STIM.TOOL.KEY>=VALUE ...]
        every NAME.beats in DIR against each NAME.TOOL.txt beside it: the whole table;
        each --expect (KEY as in the figure lines, >= or <=) that fails prints a FAIL
        line and makes the exit status 1

F-measure at +-70 ms, CMLt and AMLt from mir_eval.beat with the first 5 s left out
(mir_eval.beat.trim_beats). Beside them, what an operator feels:
  lock    seconds from the music's start to the first run of LOCK_RUN true beats that
          each have exactly one detected beat within +-70 ms and no detection between
          them (a tracker at twice the tempo matches every beat but is not locked);
  follow  seconds from each change (a tempo jump, the end of a break) to the next lock;
  error   detected minus true beat, for the nearest detection of every true beat after
          lock (leaving out the spans between a change and the lock after it): median
          and p95 of its size, and the median with its sign (the lag).
"""
import glob
import json
import os
import sys

import numpy as np
import mir_eval

WINDOW = 0.07
LOCK_RUN = 4
SKIP = 5.0


def load(path):
    with open(path) as f:
        values = []
        for line in f:
            parts = line.split()
            if parts:
                try:
                    values.append(float(parts[0]))
                except ValueError:
                    pass  # a header or a report that is not a beat
    return np.array(sorted(values))


def lock_after(truth, detected, start):
    """The first true beat at or after `start` that begins a locked run, or None."""
    candidates = truth[truth >= start - 1e-9]
    for k in range(len(candidates) - LOCK_RUN + 1):
        run = candidates[k:k + LOCK_RUN]
        inside = detected[(detected >= run[0] - WINDOW) & (detected <= run[-1] + WINDOW)]
        if len(inside) != LOCK_RUN:
            continue
        if np.all(np.abs(inside - run) <= WINDOW):
            return float(run[0])
    return None


def score(truth, detected, meta=None):
    meta = meta or {}
    ref = mir_eval.beat.trim_beats(truth, SKIP)
    est = mir_eval.beat.trim_beats(detected, SKIP)
    if len(est) == 0:
        f = cmlt = amlt = 0.0
    else:
        f = mir_eval.beat.f_measure(ref, est, f_measure_threshold=WINDOW)
        _, cmlt, _, amlt = mir_eval.beat.continuity(ref, est)
    lock = lock_after(truth, detected, 0.0)
    changes = meta.get("changes", [])
    follows = []
    excluded = []
    for c in changes:
        relock = lock_after(truth, detected, c)
        follows.append(None if relock is None else relock - c)
        excluded.append((c, relock if relock is not None else np.inf))
    errors = []
    if lock is not None and len(detected):
        for t in truth[truth >= lock]:
            if any(s <= t < e for s, e in excluded):
                continue
            nearest = detected[np.argmin(np.abs(detected - t))]
            errors.append(nearest - t)
    errors = np.array(errors)
    size = np.abs(errors)
    return {
        "f": f, "cmlt": cmlt, "amlt": amlt, "lock": lock,
        "follow": follows,
        "err_median_ms": float(np.median(size) * 1000) if len(size) else None,
        "err_p95_ms": float(np.percentile(size, 95) * 1000) if len(size) else None,
        "lag_ms": float(np.median(errors) * 1000) if len(errors) else None,
        "detected": int(len(detected)), "truth": int(len(truth)),
    }


def fmt(value, digits):
    if value is None:
        return "-"
    if value == np.inf:
        return "never"
    return "%.*f" % (digits, value)


HEADER = ("| stimulus | tool | F | CMLt | AMLt | lock s | follow s | err med ms | err p95 ms | lag ms |\n"
          "|---|---|---|---|---|---|---|---|---|---|")


def row(stimulus, tool, s):
    follow = ", ".join(fmt(v, 1) if v is not None else "never" for v in s["follow"]) or "-"
    return "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
        stimulus, tool, fmt(s["f"], 3), fmt(s["cmlt"], 3), fmt(s["amlt"], 3),
        fmt(s["lock"], 1) if s["lock"] is not None else "never", follow,
        fmt(s["err_median_ms"], 1), fmt(s["err_p95_ms"], 1), fmt(s["lag_ms"], 1))


def figures(stimulus, tool, s):
    """One "figure: NAME VALUE" line per number; "none" where there is none (never locked)."""
    lines = []
    names = [("f", "f"), ("cmlt", "cmlt"), ("amlt", "amlt"), ("lock", "lock_s"),
             ("err_median_ms", "err_median_ms"), ("err_p95_ms", "err_p95_ms"), ("lag_ms", "lag_ms")]
    for key, name in names:
        value = s[key]
        lines.append("figure: beat.%s.%s.%s %s" % (stimulus, tool, name,
                                                   "none" if value is None else "%.4g" % value))
    for i, v in enumerate(s["follow"]):
        lines.append("figure: beat.%s.%s.follow%d_s %s" % (stimulus, tool, i + 1,
                                                          "none" if v is None else "%.4g" % v))
    return lines


def expectation_met(expectation, figs):
    """STIM.TOOL.KEY>=VALUE or <=VALUE against the figure lines; a missing figure or
    "none" (never locked, no output) fails."""
    op = ">=" if ">=" in expectation else "<="
    name, _, limit = expectation.partition(op)
    for line in figs:
        parts = line.split()
        if len(parts) == 3 and parts[1] == "beat." + name:
            if parts[2] == "none":
                return False
            value = float(parts[2])
            return value >= float(limit) if op == ">=" else value <= float(limit)
    return False


def table(directory, tools):
    results = {}
    out = [HEADER]
    figs = []
    for truth_path in sorted(glob.glob(os.path.join(directory, "*.beats"))):
        name = os.path.basename(truth_path)[:-len(".beats")]
        meta_path = os.path.join(directory, name + ".json")
        meta = json.load(open(meta_path)) if os.path.exists(meta_path) else {}
        truth = load(truth_path)
        found = tools or sorted(os.path.basename(p)[len(name) + 1:-len(".txt")]
                                for p in glob.glob(os.path.join(directory, name + ".*.txt")))
        for tool in found:
            path = os.path.join(directory, "%s.%s.txt" % (name, tool))
            if not os.path.exists(path):
                out.append("| %s | %s | (no output) |||||||" % (name, tool))
                continue
            s = score(truth, load(path), meta)
            results.setdefault(name, {})[tool] = s
            out.append(row(name, tool, s))
            figs += figures(name, tool, s)
    return out, figs, results


def main(argv):
    args = argv[1:]
    opts = {}
    positional = []
    while args:
        a = args.pop(0)
        if a == "--expect" and args:
            opts.setdefault("expect", []).append(args.pop(0))
        elif a in ("--meta", "--label", "--table", "--tools", "--json"):
            if not args:
                print("score.py: %s needs a value" % a, file=sys.stderr)
                return 2
            opts[a] = args.pop(0)
        else:
            positional.append(a)
    if "--table" in opts:
        tools = [t for t in opts.get("--tools", "").split(",") if t]
        lines, figs, results = table(opts["--table"], tools)
        print("\n".join(lines + [""] + figs))
        if "--json" in opts:
            with open(opts["--json"], "w") as f:
                json.dump(results, f, indent=1)
        failed = [e for e in opts.get("expect", []) if not expectation_met(e, figs)]
        for e in failed:
            print("FAIL: expected %s" % e)
        return 1 if failed else 0
    if len(positional) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    meta = json.load(open(opts["--meta"])) if "--meta" in opts else {}
    s = score(load(positional[0]), load(positional[1]), meta)
    label = opts.get("--label", os.path.basename(positional[1]))
    stimulus, _, tool = label.partition("/")
    print(HEADER)
    print(row(stimulus, tool or "-", s))
    print("\n".join(figures(stimulus, tool or "detected", s)))
    if "--json" in opts:
        with open(opts["--json"], "w") as f:
            json.dump(s, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
