#!/usr/bin/env python3
"""Runs generated workloads at doubling sizes and prints the time per unit of size, which
stays level where the growth is linear, the exponent of the growth from the size before
(log2 of the ratio of the times: 1.0 is linear, 2.0 quadratic) and the minor page faults of
the run. With --instructions the figures are callgrind's instruction counts instead of
times, which a busy machine does not disturb.

    bench/scaling.py [--runs N] [--tandrel PATH] [--python] [--instructions] [SERIES ...]
"""
import argparse
import math
import tempfile
from pathlib import Path

import generated
import harness

# Each series: its generator, the sizes and what one unit of size is. The sizes stay inside
# the language's 16-bit limits (texts and line lists below 32,767, as many variables).
SERIES = [
    ("counter", generated.counter, [250000, 500000, 1000000, 2000000], "pass"),
    ("text_building", generated.text_building, [3750, 7500, 15000, 30000], "character"),
    ("text_reading", generated.text_reading, [4000, 8000, 16000, 32000], "character"),
    ("text_copy", generated.text_copy, [2500, 5000, 10000, 20000], "pass"),
    ("variables", generated.variables, [1250, 2500, 5000, 10000], "variable"),
    ("long_script", generated.long_script, [3750, 7500, 15000, 30000], "line"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="runs per size (default 3)")
    parser.add_argument("--tandrel", help="the tandrel executable (default build-rel/tandrel)")
    parser.add_argument("--python", action="store_true", help="time the python3 twins too")
    parser.add_argument("--instructions", action="store_true",
                        help="count instructions (callgrind, one run per size) instead of times")
    parser.add_argument("series", nargs="*", help="only these series (default all)")
    args = parser.parse_args()
    tandrel = harness.tandrel_path(args.tandrel)
    unknown = set(args.series) - {name for name, *_ in SERIES}
    if unknown:
        parser.error(f"unknown series: {', '.join(sorted(unknown))}")
    figure = "instructions" if args.instructions else "tandrel s"
    per_unit = "per unit" if args.instructions else "us/unit"
    print(f"{'series':<14} {'size':>8} {figure:>14} {per_unit:>9} {'exponent':>8}"
          + ("" if args.instructions else f" {'faults':>8}")
          + (f" {'python3 s':>10}" if args.python and not args.instructions else ""))
    for name, generate, sizes, unit in SERIES:
        if args.series and name not in args.series:
            continue
        before = None
        for size in sizes:
            with tempfile.TemporaryDirectory() as scratch:
                source, twin = generate(Path(scratch), size)
                scripts = [harness.Script(source, tandrel)]
                if args.python and not args.instructions:
                    scripts.append(harness.Script(twin))
                medians, faults = [], None
                for script in scripts:
                    if args.instructions:
                        medians.append(script.instructions())
                    else:
                        runs = [script.run() for _ in range(args.runs)]
                        medians.append(harness.median([r.seconds for r in runs]))
                        if faults is None:
                            faults = harness.median([r.minor_faults for r in runs])
                    script.remove()
            exponent = (f"{math.log2(medians[0] / before):>8.2f}" if before and medians[0] > 0
                        else f"{'':>8}")
            before = medians[0]
            if args.instructions:
                line = (f"{name:<14} {size:>8} {medians[0]:>14,} {medians[0] / size:>9,.0f}"
                        f" {exponent}")
            else:
                line = (f"{name:<14} {size:>8} {medians[0]:>14.3f} "
                        f"{medians[0] / size * 1e6:>9.2f} {exponent} {faults:>8.0f}")
            if args.python and not args.instructions:
                line += f" {medians[1]:>10.3f}"
            print(line, f"({unit})", flush=True)


if __name__ == "__main__":
    main()
