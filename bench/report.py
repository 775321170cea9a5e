#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns the JSON output of mulo_res_bench into the Markdown performance table.

Usage: report.py RESULTS.json OUTPUT.md

Benchmark names are <impl>/<in_rate>_<out_rate>/<channels>ch/<block>. The
figure of a benchmark is its ns_per_frame counter (ns of CPU time per output
frame): with repetitions the fastest one (the "min" statistic the binary adds,
else the smallest repetition), else the single value.
The table is written to OUTPUT.md and printed.
"""

import json
import os
import sys
from collections import OrderedDict

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_classes import CLASS_PEER_NAMES, class_sections  # noqa: E402

OURS = "ours"
LIMIT = "limit_avx2"
# The high-quality converters (ZIR_Resampler_CreateEx) and their targets:
# HIGH against soxr HQ and speexdsp q4, MEDIUM against HIGH, blocks of 2048.
HQ_HIGH = "ours_high"
HQ_MEDIUM = "ours_medium"
# The same converters with their ratio moved by +1000 ppm (SetRatioAdjust).
HQ_HIGH_ADJ = "ours_high_adj"
HQ_MEDIUM_ADJ = "ours_medium_adj"
HQ_PAIRS = [(48000, 16000), (48000, 44100), (44100, 48000), (44100, 16000), (16000, 48000),
            (96000, 48000)]
HQ_TARGETS = {"soxr_hq": 2.0, "speexdsp_q4": 4.0, HQ_HIGH: 1.5}
# Left out of the tables of the default converters.
NOT_DEFAULT = (LIMIT, HQ_HIGH, HQ_MEDIUM, HQ_HIGH_ADJ, HQ_MEDIUM_ADJ)

# Column order and display names of the peers.
PEERS = OrderedDict([
    ("speexdsp_q2", "speexdsp q2"),
    ("speexdsp_q4", "speexdsp q4"),
    ("src_sinc_fastest", "libsamplerate SINC_FASTEST"),
    ("src_linear", "libsamplerate LINEAR"),
    ("soxr_qq", "soxr QQ"),
    ("soxr_hq", "soxr HQ"),
    ("swr_default", "libswresample"),
    ("zita_h16", "zita-resampler h16"),
])
# Peer settings timed only for the quality-class comparison (bench/peer_classes.py).
CLASS_ONLY = [p for p in CLASS_PEER_NAMES if p not in PEERS]

# Which of our converters serves each pair, and the speed-up over the fastest
# peer that it is meant to reach.
ENGINES = {
    (8000, 16000): "integer-ratio 1:2",
    (16000, 8000): "integer-ratio 2:1",
    (8000, 48000): "integer-ratio 1:6",
    (48000, 8000): "integer-ratio 6:1",
    (16000, 48000): "polyphase, 16 taps",
    (8000, 12000): "polyphase, 16 taps",
    (44100, 48000): "polyphase, 16 taps",
    (11025, 16000): "polyphase, 8 taps (external table)",
    (48000, 44100): "linear",
    (48000, 16000): "linear",
    (44100, 16000): "linear",
    (96000, 48000): "not served (rate 96000)",
}
TARGETS = {"integer-ratio": 5.0, "polyphase": 2.5, "linear": 1.3}
# On x86 a mono integer-ratio converter is held to more: one channel leaves
# no excuse of de-interleaving.
X86_MONO_TARGETS = {"integer-ratio": 6.0}
LIMIT_TARGET = 1.25  # ours within this factor of the limit kernel


def target_for(engine):
    for prefix, value in TARGETS.items():
        if engine.startswith(prefix):
            return value
    return None


def x86_target_for(engine, channels):
    if channels == 1:
        for prefix, value in X86_MONO_TARGETS.items():
            if engine.startswith(prefix):
                return value
    return target_for(engine)


def parse_name(run_name):
    impl, pair, ch, block = run_name.split("/")
    in_rate, out_rate = (int(x) for x in pair.split("_"))
    return impl, (in_rate, out_rate, int(ch.rstrip("ch")), int(block))


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    values = {}   # (impl, case) -> list of per-repetition figures
    minima = {}   # (impl, case) -> "min" statistic reported by the binary
    errors = {}   # (impl, case) -> message
    reps = {}     # (impl, case) -> repetitions
    for b in data["benchmarks"]:
        key = parse_name(b.get("run_name", b["name"]))
        if b.get("error_occurred"):
            errors.setdefault(key, b.get("error_message", "skipped"))
            continue
        if "ns_per_frame" not in b:
            continue
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "min":
                minima[key] = b["ns_per_frame"]
            reps[key] = b.get("repetitions", 1)
        else:
            values.setdefault(key, []).append(b["ns_per_frame"])
            reps[key] = b.get("repetitions", 1)
    figures = {k: min(v) for k, v in values.items()}
    figures.update(minima)
    context = dict(data.get("context", {}))
    context["repetitions"] = max(reps.values()) if reps else 1
    return context, figures, errors


def fmt_ns(v):
    return f"{v:.2f}" if v is not None else "-"


def fmt_x(v):
    return f"{v:.2f}x" if v is not None else "-"


def case_label(case):
    in_rate, out_rate, ch, block = case
    return f"{in_rate} -> {out_rate}", ("mono" if ch == 1 else "stereo"), str(block)


def table(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    out += ["| " + " | ".join(r) + " |" for r in rows]
    return out


def build(context, figures, errors):
    cases = sorted({case for (impl, case) in list(figures) + list(errors)
                    if impl not in NOT_DEFAULT and impl not in CLASS_ONLY},
                   key=lambda c: (list(ENGINES).index((c[0], c[1])) if (c[0], c[1]) in ENGINES else 99,
                                  c[2], -c[3]))
    peers = [p for p in PEERS if any((p, c) in figures or (p, c) in errors for c in cases)]
    lines = ["# Performance", ""]
    lines.append("Generated by `scripts/run-bench.sh` (do not edit by hand). "
                 f"Figures are ns of CPU time per output frame (lower is better), the fastest of "
                 f"{context['repetitions']} repetitions in one run, the repetitions of all "
                 "benchmarks shuffled together (the fastest is the least disturbed by other load "
                 "on the machine); every converter gets the same 16-bit signal in the "
                 "same blocks through its own streaming interface. Speed-up = peer ns / our ns.")
    lines.append("")
    ctx = []
    if "date" in context:
        ctx.append(f"run {context['date']}")
    if "num_cpus" in context:
        ctx.append(f"{context['num_cpus']} CPUs at {context.get('mhz_per_cpu', '?')} MHz")
    if "load_avg" in context:
        ctx.append("load average " + ", ".join(f"{x:.2f}" for x in context["load_avg"]))
    if "cpu_avx2" in context:
        ctx.append(f"AVX2: {context['cpu_avx2']}")
    if "libmulo_RES_ext.so" in context:
        ctx.append(f"libmulo_RES_ext.so: {context['libmulo_RES_ext.so']}")
    lines.append("Machine: " + "; ".join(ctx) + ".")
    if context.get("peers"):
        lines.append("")
        lines.append(f"Peers: {context['peers']}. libsamplerate and zita-resampler use their float "
                     "interfaces with the int16 <-> float conversions inside the timed call; the "
                     "others take int16 directly. soxr runs with one thread.")
    lines.append("")

    # Summary: ours against the fastest peer, with the target of the engine.
    lines.append("## Ours against the fastest peer")
    lines.append("")
    lines.append("Speed-up is the fastest peer's ns/frame divided by ours. Target is the speed-up "
                 "over the fastest peer set for the engine that serves the pair ("
                 + ", ".join(f"{name} {value:.1f}x" for name, value in TARGETS.items())
                 + "; mono " + ", ".join(f"{name} {value:.1f}x"
                                         for name, value in X86_MONO_TARGETS.items())
                 + "); Met says whether the measured speed-up reaches it.")
    lines.append("")
    rows = []
    for case in cases:
        pair, chs, block = case_label(case)
        engine = ENGINES.get((case[0], case[1]), "?")
        ours = figures.get((OURS, case))
        peer_figs = [(figures[(p, case)], p) for p in peers if (p, case) in figures]
        fastest = min(peer_figs) if peer_figs else None
        target = x86_target_for(engine, case[2])
        if ours is not None and fastest is not None:
            speedup = fastest[0] / ours
            met = "yes" if target is not None and speedup >= target else "no"
        else:
            speedup = None
            met = "-"
        rows.append([pair, chs, block, engine,
                     fmt_ns(ours) if ours is not None else "skipped",
                     PEERS[fastest[1]] if fastest else "-",
                     fmt_ns(fastest[0]) if fastest else "-",
                     fmt_x(speedup), fmt_x(target) if target else "-", met])
    lines += table(["Conversion", "Channels", "Block", "Our converter", "Ours ns/frame",
                    "Fastest peer", "Its ns/frame", "Speed-up", "Target", "Met"], rows)
    lines.append("")

    # The limit kernel.
    limit_rows = []
    for case in sorted({c for (impl, c) in list(figures) + list(errors) if impl == LIMIT},
                       key=lambda c: -c[3]):
        pair, chs, block = case_label(case)
        ours = figures.get((OURS, case))
        lim = figures.get((LIMIT, case))
        ratio = ours / lim if ours is not None and lim is not None else None
        met = ("yes" if ratio <= LIMIT_TARGET else "no") if ratio is not None else "-"
        limit_rows.append([pair, chs, block, fmt_ns(ours) if ours is not None else "skipped",
                           fmt_ns(lim) if lim is not None else "skipped: " + errors.get((LIMIT, case), ""),
                           fmt_x(ratio), f"<= {LIMIT_TARGET:.2f}x", met])
    if limit_rows:
        lines.append("## Ours against the limit kernel")
        lines.append("")
        lines.append("The limit is a hand-written AVX2 interpolate-by-2 with 32 taps per output "
                     "(two 256-bit multiply-adds per output frame, no horizontal sums), run as a "
                     "streaming converter (block copied behind its history); it is checked against "
                     "its plain C++ form before it is timed.")
        lines.append("")
        lines.append(f"Target: ours at most {LIMIT_TARGET:.2f}x the limit kernel's time; Met says "
                     "whether the measured ratio stays within it.")
        lines.append("")
        lines += table(["Conversion", "Channels", "Block", "Ours ns/frame", "Limit ns/frame",
                        "Ours / limit", "Target", "Met"], limit_rows)
        lines.append("")

    # The high-quality converters against their targets.
    hq_rows = []
    for (in_rate, out_rate) in HQ_PAIRS:
        for ch in (1, 2):
            # The benchmark gives stereo integer decimations whole periods.
            block = 2048
            if ch == 2 and in_rate > out_rate and in_rate % out_rate == 0:
                block = 2048 // (in_rate // out_rate) * (in_rate // out_rate)
            case = (in_rate, out_rate, ch, block)
            high = figures.get((HQ_HIGH, case))
            med = figures.get((HQ_MEDIUM, case))
            if high is None and med is None:
                continue
            row = list(case_label(case))
            row += [fmt_ns(v) if v is not None else "-" for v in
                    (high, med, figures.get(("soxr_hq", case)), figures.get(("speexdsp_q4", case)))]
            met = True
            for ref, base, target in (("soxr_hq", high, 2.0), ("speexdsp_q4", high, 4.0),
                                      (HQ_HIGH, med, 1.5)):
                v = figures.get((ref, case))
                if v is None or base is None:
                    row.append("-")
                    continue
                row.append(fmt_x(v / base))
                met = met and v / base >= target
            row.append("yes" if met else "no")
            hq_rows.append(row)
    if hq_rows:
        lines.append("## High-quality converters")
        lines.append("")
        lines.append("ZIR_Resampler_CreateEx at ZIR_QUALITY_HIGH and ZIR_QUALITY_MEDIUM. Targets: "
                     "HIGH at least 2x faster than soxr HQ and 4x faster than speexdsp q4, "
                     "MEDIUM at least 1.5x faster than HIGH (stereo 48000 -> 16000: blocks of 2046, as for "
                     "every converter of that row).")
        lines.append("")
        lines += table(["Conversion", "Channels", "Block", "HIGH ns/frame", "MEDIUM ns/frame",
                        "soxr HQ ns/frame", "speexdsp q4 ns/frame", "soxr HQ / HIGH",
                        "speexdsp q4 / HIGH", "HIGH / MEDIUM", "Met"], hq_rows)
        lines.append("")

    # The opt-in converters against the peers of their quality class, and
    # their adjusted ratio against the nominal one.
    lines += class_sections(lambda impl, case: figures.get((impl, case)), "ns/frame",
                            lambda v: fmt_ns(v) if v is not None else "n/a")

    # Speed-up over every peer.
    lines.append("## Speed-up over each peer")
    lines.append("")
    rows = []
    for case in cases:
        ours = figures.get((OURS, case))
        row = list(case_label(case))
        for p in peers:
            v = figures.get((p, case))
            row.append(fmt_x(v / ours) if v is not None and ours is not None else "-")
        rows.append(row)
    lines += table(["Conversion", "Channels", "Block"] + [PEERS[p] for p in peers], rows)
    lines.append("")

    # Raw figures.
    lines.append("## ns per output frame")
    lines.append("")
    rows = []
    for case in cases:
        row = list(case_label(case))
        for impl in [OURS] + peers:
            v = figures.get((impl, case))
            row.append(fmt_ns(v) if v is not None else ("skipped" if (impl, case) in errors else "-"))
        rows.append(row)
    lines += table(["Conversion", "Channels", "Block", "Ours"] + [PEERS[p] for p in peers], rows)
    lines.append("")

    # Why anything was skipped.
    if errors:
        lines.append("## Skipped")
        lines.append("")
        grouped = OrderedDict()  # (impl, message) -> pair -> skipped cases
        for (impl, c), msg in sorted(errors.items()):
            grouped.setdefault((impl, msg), OrderedDict()).setdefault((c[0], c[1]), []).append(c)
        for (impl, msg), pairs in grouped.items():
            parts = []
            for (in_rate, out_rate), cs in pairs.items():
                every = {(c[2], c[3]) for c in cases if (c[0], c[1]) == (in_rate, out_rate)}
                if impl != LIMIT and every <= {(c[2], c[3]) for c in cs}:
                    parts.append(f"{in_rate} -> {out_rate}")
                else:
                    parts += [f"{in_rate} -> {out_rate} {case_label(c)[1]} {c[3]}" for c in cs]
            name = "ours" if impl == OURS else PEERS.get(impl, CLASS_PEER_NAMES.get(impl, impl))
            lines.append(f"- {name}: {', '.join(parts)}: {msg}")
        lines.append("")
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 1
    context, figures, errors = load(argv[1])
    if not figures and not errors:
        sys.stderr.write("no benchmark results in " + argv[1] + "\n")
        return 1
    text = build(context, figures, errors)
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
