#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns the JSON output of mulo_res_bench_threads into the scaling table and
puts it into the performance page as its "Converters on several threads"
section (replacing that section when the page has one, else appending it).

Usage: scaling_report.py RESULTS.json PERFORMANCE.md

Benchmark names are threads/<level>/<in_rate>_<out_rate>/<channels>ch/<block>
followed by /real_time/threads:<T>. The figure is items_per_second (output
frames of all threads per second of wall time); with repetitions the best
repetition counts, as the other tables take the fastest one. The section is
printed as well.
"""

import json
import re
import sys

TITLE = "## Converters on several threads"
LEVELS = [("high", "HIGH"), ("medium", "MEDIUM"), ("default", "default")]
THREADS = [1, 2, 4, 8]
BAR = 0.9  # opt-in converters: T threads give at least this times T x one thread
NAME = re.compile(r"^threads/(\w+)/(\d+)_(\d+)/(\d+)ch/(\d+)/real_time/threads:(\d+)$")


def load(path):
    with open(path) as f:
        data = json.load(f)
    best = {}  # (level, in, out, ch, block) -> {threads: items per second}
    errors = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        m = NAME.match(b.get("run_name", b.get("name", "")))
        if not m:
            continue
        level, i, o, ch, block, t = m.groups()
        key = (level, int(i), int(o), int(ch), int(block))
        if b.get("error_occurred"):
            errors[key] = b.get("error_message", "error")
            continue
        rate = float(b.get("items_per_second", 0.0))
        per = best.setdefault(key, {})
        per[int(t)] = max(per.get(int(t), 0.0), rate)
    return data.get("context", {}), best, errors


def fmt_rate(v):
    return f"{v / 1e6:.0f} M"


def section(context, best, errors):
    lines = [TITLE, ""]
    lines.append(
        "T threads, each converting its own stream with its own converter in blocks of "
        "2048 input frames; output frames of all threads together per second of wall "
        "time, and in brackets that figure over T times the one-thread figure. "
        "Converters of ZIR_Resampler_CreateEx at MEDIUM and HIGH take no process-wide "
        f"mutex (bar: at least {BAR}x for T = 2, 4, 8); the default converters run one at "
        "a time on the process-wide mutex, as they always have.")
    machine = []
    if context.get("date"):
        machine.append(f"run {context['date']}")
    if context.get("num_cpus"):
        machine.append(f"{context['num_cpus']} CPUs")
    loads = context.get("load_avg")
    if loads:
        machine.append("load average " + ", ".join(f"{v:.2f}" for v in loads))
    if machine:
        lines.append("")
        lines.append("Machine: " + "; ".join(machine) + ". The best of the repetitions counts, "
                     "which is the least disturbed by other load on the machine.")
    lines.append("")
    header = ["converters"] + [f"{t} thread{'s' if t > 1 else ''}" for t in THREADS]
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "|".join("---" for _ in header) + "|")
    below = []
    for level, label in LEVELS:
        for key in sorted(k for k in set(best) | set(errors) if k[0] == level):
            _, i, o, ch, block = key
            name = f"{label} {i}→{o} {'mono' if ch == 1 else 'stereo' if ch == 2 else f'{ch} ch'}"
            if key in errors:
                lines.append(f"| {name} | skipped: {errors[key]} |" + " |" * (len(THREADS) - 1))
                continue
            per = best[key]
            one = per.get(1)
            cells = []
            for t in THREADS:
                v = per.get(t)
                if v is None:
                    cells.append("-")
                elif t == 1 or not one:
                    cells.append(fmt_rate(v))
                else:
                    s = v / (t * one)
                    cells.append(f"{fmt_rate(v)} ({s:.2f}×)")
                    if level != "default" and s < BAR:
                        below.append(f"{name} at {t} threads: {s:.2f}×")
            lines.append(f"| {name} | " + " | ".join(cells) + " |")
    lines.append("")
    if below:
        lines.append("Below the bar in this run: " + "; ".join(below) + ".")
    else:
        lines.append("Every MEDIUM and HIGH row meets the bar in this run.")
    lines.append("")
    return "\n".join(lines)


def splice(page, text):
    start = page.find(TITLE)
    if start < 0:
        return page.rstrip("\n") + "\n\n" + text
    nxt = page.find("\n## ", start + len(TITLE))
    rest = page[nxt + 1:] if nxt >= 0 else ""
    return page[:start] + text + ("\n" + rest if rest else "")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    context, best, errors = load(argv[1])
    if not best and not errors:
        print(f"no thread benchmarks in {argv[1]}", file=sys.stderr)
        return 1
    text = section(context, best, errors)
    try:
        with open(argv[2]) as f:
            page = f.read()
    except FileNotFoundError:
        page = "# Performance\n"
    with open(argv[2], "w") as f:
        f.write(splice(page, text))
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
