#!/usr/bin/env python3
"""Runs each workload in Tandrel and its twins in turn, checks that all give the same result
line, and prints the medians of the paired ratios, of wall time and of peak memory.

With --instructions, prints instead the instructions one loop pass takes in each language
(callgrind): each script is run with its loop bound set to PASSES and to twice that, and the
difference is divided by PASSES, so start-up and the final output drop out; a workload without
a loop (start-up, the straight script) shows the instructions of its whole run.

    bench/compare.py [--runs N] [--tandrel PATH] [WORKLOAD ...]
    bench/compare.py --instructions [--passes N] [WORKLOAD ...]
"""
import argparse
import sys
import tempfile
from pathlib import Path

import generated
import harness

LONG_SCRIPT_LINES = 30000


def workload_sets(names, scratch):
    """Each workload's scripts, Tandrel's first: the files in workloads/ and the long script."""
    sets = {}
    for source in sorted(harness.WORKLOADS.glob("*.wccj")):
        twins = [source.with_suffix(ext) for ext in (".py", ".tcl", ".lua")]
        sets[source.stem] = [source] + [t for t in twins if t.exists()]
    sets["long_script"] = list(generated.long_script(scratch, LONG_SCRIPT_LINES))
    if names:
        unknown = set(names) - set(sets)
        if unknown:
            sys.exit(f"unknown workload(s): {', '.join(sorted(unknown))}; "
                     f"known: {', '.join(sets)}")
        sets = {name: sets[name] for name in names}
    return sets


def compare(name, paths, runs, tandrel):
    scripts = [harness.Script(p, tandrel) for p in paths]
    scripts = [s for s in scripts if s.available()]
    try:
        first = [s.run() for s in scripts]
        results = {s.language: r.result for s, r in zip(scripts, first)}
        if len(set(results.values())) != 1:
            raise SystemExit(f"{name}: the result lines differ: {results}")
        times = {s.language: [] for s in scripts}
        peaks = {s.language: [] for s in scripts}
        for _ in range(runs):
            for script in scripts:
                run = script.run()
                if run.result != first[0].result:
                    raise SystemExit(f"{name}: {script.language} gave '{run.result}'")
                times[script.language].append(run.seconds)
                peaks[script.language].append(run.peak_kib)
    finally:
        for script in scripts:
            script.remove()
    return first[0].result, times, peaks


def instructions_per_pass(paths, passes, tandrel, scratch):
    """Each language's instructions per loop pass of the workload `paths`."""
    per_pass = {}
    for path in paths:
        counts = []
        for size in (passes, 2 * passes):
            script = harness.Script(harness.with_passes(path, size, scratch), tandrel)
            if not script.available():
                break
            try:
                counts.append(script.instructions())
            finally:
                script.remove()
        if len(counts) == 2:
            per_pass[harness.LANGUAGES[path.suffix]] = (counts[1] - counts[0]) / passes
    return per_pass


def whole_run_instructions(paths, tandrel):
    """Each language's instructions of one whole run of the workload `paths`."""
    counts = {}
    for path in paths:
        script = harness.Script(path, tandrel)
        if script.available():
            try:
                counts[script.language] = script.instructions()
            finally:
                script.remove()
    return counts


def print_instructions(sets, passes, tandrel, scratch):
    print(f"{'workload':<21} {'tandrel':>13} {'python3':>13} {'tclsh':>13} {'lua':>13}  "
          f"{'/python3':>8} {'/tclsh':>7} {'/lua':>7}   (instructions per pass)")
    languages = ("python3", "tclsh", "lua")
    for name, paths in sets.items():
        if harness.PASSES.search(paths[0].read_bytes().decode("cp1252")):
            counts = instructions_per_pass(paths, passes, tandrel, scratch)
        else:
            # No loop (start-up, the straight script): the instructions of the whole run.
            counts = whole_run_instructions(paths, tandrel)
            name += " (run)"
        own = counts["tandrel"]
        figures = [f"{counts[lang]:>13,.0f}" if lang in counts else f"{'-':>13}"
                   for lang in languages]
        ratios = [f"{own / counts[lang]:.1f}" if counts.get(lang) else "-" for lang in languages]
        print(f"{name:<21} {own:>13,.0f} {' '.join(figures)}  {ratios[0]:>8} {ratios[1]:>7} "
              f"{ratios[2]:>7}", flush=True)


def paired_ratio(times, language):
    return harness.median([t / o for t, o in zip(times["tandrel"], times[language])])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="paired runs (default 5)")
    parser.add_argument("--tandrel", help="the tandrel executable (default build-rel/tandrel)")
    parser.add_argument("--instructions", action="store_true",
                        help="instructions per loop pass (callgrind) instead of wall times")
    parser.add_argument("--passes", type=int, default=10000,
                        help="loop passes of the smaller callgrind run (default 10000)")
    parser.add_argument("workloads", nargs="*")
    args = parser.parse_args()
    tandrel = harness.tandrel_path(args.tandrel)
    with tempfile.TemporaryDirectory() as scratch:
        sets = workload_sets(args.workloads, Path(scratch))
        if args.instructions:
            print_instructions(sets, args.passes, tandrel, Path(scratch))
            return
        print(f"{'workload':<15} {'result':<30} {'tandrel s':>9} {'MiB':>5}  "
              f"{'/python3':>8} {'/tclsh':>7} {'/lua':>7}   {'python3 MiB':>11} "
              f"{'tclsh MiB':>9} {'lua MiB':>7}")
        for name, paths in sets.items():
            result, times, peaks = compare(name, paths, args.runs, tandrel)
            ratios = [f"{paired_ratio(times, lang):.2f}" if lang in times else "-"
                      for lang in ("python3", "tclsh", "lua")]
            mib = {lang: f"{harness.median(p) / 1024:.1f}" for lang, p in peaks.items()}
            print(f"{name:<15} {result[:30]:<30} {harness.median(times['tandrel']):>9.3f} "
                  f"{mib['tandrel']:>5}  {ratios[0]:>8} {ratios[1]:>7} {ratios[2]:>7}   "
                  f"{mib.get('python3', '-'):>11} {mib.get('tclsh', '-'):>9} "
                  f"{mib.get('lua', '-'):>7}", flush=True)


if __name__ == "__main__":
    main()
