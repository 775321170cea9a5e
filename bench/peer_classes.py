# SPDX-License-Identifier: MIT
"""The quality classes of the opt-in converters and the peer settings that
belong to each, read by both the x86 report (report.py) and the ARM counts
(arm_counts.py), with the rows they are compared on and the bars.

A peer setting is in a class by its own design: HIGH takes settings built for
about 90 dB of stopband rejection or more, MEDIUM the ones around 70-80 dB.
The names are the benchmark implementation names (bench/impl_*.cpp); a peer
that a build lacks (zita-resampler on ARM) is simply absent from its counts.
"""

import os
import sys
from collections import OrderedDict

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from instructions import block_for  # noqa: E402

# Level -> (our nominal converter, our converter at +1000 ppm, class peers).
CLASSES = OrderedDict([
    ("HIGH", ("ours_high", "ours_high_adj",
              ["soxr_16bit", "soxr_hq", "speexdsp_q5", "speexdsp_q8", "src_sinc_fastest",
               "zita_h32"])),
    ("MEDIUM", ("ours_medium", "ours_medium_adj", ["speexdsp_q4", "soxr_lq"])),
])

# ZIR_Resampler_CreateEx levels of the two converters.
QUALITY = {"HIGH": 2, "MEDIUM": 1}

# Display names of the class peers.
CLASS_PEER_NAMES = OrderedDict([
    ("soxr_16bit", "soxr 16-bit"),
    ("soxr_hq", "soxr HQ"),
    ("soxr_lq", "soxr LQ"),
    ("speexdsp_q4", "speexdsp q4"),
    ("speexdsp_q5", "speexdsp q5"),
    ("speexdsp_q8", "speexdsp q8"),
    ("src_sinc_fastest", "libsamplerate SINC_FASTEST"),
    ("zita_h32", "zita-resampler h32"),
])

# The soxr settings, counted on ARMv7-A a second time with its NEON engine
# switched on through the environment (Debian's armhf build leaves it off).
SOXR_PEERS = ["soxr_16bit", "soxr_hq", "soxr_lq"]
ARMHF_SOXR_ENV = "SOXR_USE_SIMD32=1"
SIMD32_SUFFIX = "+simd32"

# The rows of the class comparison: int16 in and out, blocks of 2048 input
# frames (stereo integer decimators: the largest multiple of the factor), one
# thread, mono and stereo.
ROWS = [
    (16000, 48000),
    (48000, 16000),
    (96000, 48000),
    (44100, 16000),
    (44100, 48000),
    (48000, 44100),
    (8000, 48000),
    (48000, 8000),
]
BLOCK = 2048

# Bars: our converter at least this many times cheaper than the fewest-cost
# peer of its class, and the adjusted ratio at most this many times the cost
# of the nominal one.
CLASS_BAR = 2.0
ADJUSTED_BAR = 1.3
# Adjustment of the adjusted rows, in ppb (ZIR_Resampler_SetRatioAdjust).
ADJUST_PPB = 1000000


def display_name(impl):
    """Display name of a class peer, with the soxr NEON-engine setting marked."""
    if impl.endswith(SIMD32_SUFFIX):
        return CLASS_PEER_NAMES[impl[:-len(SIMD32_SUFFIX)]] + " (SOXR_USE_SIMD32=1)"
    return CLASS_PEER_NAMES[impl]


def fewest(figures, peers):
    """(cost, peer) of the fewest-cost peer among {peer: cost or None}, or None."""
    counted = [(figures[p], p) for p in peers if figures.get(p) is not None]
    return min(counted) if counted else None


def fmt_ratio(v):
    return "n/a" if v is None else f"{v:.2f}"


def row_cases():
    """(in_rate, out_rate, channels, block) of every row, mono then stereo."""
    return [(i, o, ch, block_for(i, o, ch, BLOCK)) for (i, o) in ROWS for ch in (1, 2)]


def class_peers(level, simd32=False):
    """The class peers of a level; with simd32, each soxr setting twice."""
    peers = list(CLASSES[level][2])
    if simd32:
        peers += [p + SIMD32_SUFFIX for p in peers if p in SOXR_PEERS]
    return peers


def _table(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    return out + ["| " + " | ".join(r) + " |" for r in rows]


def _label(case):
    return f"{case[0]} -> {case[1]}", "mono" if case[2] == 1 else "stereo"


def class_ratios(cost, simd32=False):
    """{(level, in_rate, out_rate, channels): (peer / ours, peer, peer cost, ours)}.

    cost(impl, case) gives a cost (lower is better) or None."""
    ratios = {}
    for level, (ours_impl, _, _) in CLASSES.items():
        peers = class_peers(level, simd32)
        for case in row_cases():
            ours = cost(ours_impl, case)
            best = fewest({p: cost(p, case) for p in peers}, peers)
            ratio = best[0] / ours if best is not None and ours else None
            ratios[(level, case[0], case[1], case[2])] = (
                ratio, best[1] if best else None, best[0] if best else None, ours)
    return ratios


def summary_table(ratios):
    """Markdown rows: per row, the class ratio of each level, mono and stereo."""
    header = ["Conversion"] + [f"{level} {ch}" for level in CLASSES for ch in ("mono", "stereo")]
    rows = []
    for (i, o) in ROWS:
        rows.append([f"{i} -> {o}"] + [fmt_ratio(ratios[(level, i, o, ch)][0])
                                       for level in CLASSES for ch in (1, 2)])
    return _table(header, rows)


def class_sections(cost, unit, fmt, simd32=False, heading="##"):
    """Markdown of the class comparison: the ratio summary, each level's rows
    with the fewest-cost peer and the bar, the adjusted ratio against the
    nominal one, and every class peer's cost. fmt formats one cost."""
    ratios = class_ratios(cost, simd32)
    lines = [f"{heading} Quality classes", ""]
    lines.append(
        "Each opt-in converter against the fewest-cost peer setting of its quality class, by "
        "the peer's own design: HIGH (about 90 dB of stopband rejection or more) "
        + ", ".join(display_name(p) for p in CLASSES["HIGH"][2])
        + "; MEDIUM " + ", ".join(display_name(p) for p in CLASSES["MEDIUM"][2])
        + (". On this architecture soxr is counted twice, with its default setting and with "
           "SOXR_USE_SIMD32=1 in the environment (its NEON engine), and the leaner counts"
           if simd32 else "")
        + f". Int16 in and out, blocks of {BLOCK} input frames (stereo integer decimators: the "
        "largest multiple of the factor), one thread. A figure is the fewest-cost class peer's "
        f"{unit} divided by ours (above 1: ours costs less); the bar is {CLASS_BAR:.1f}.")
    lines.append("")
    lines += summary_table(ratios)
    lines.append("")
    missing = set()
    for level, (ours_impl, _, _) in CLASSES.items():
        lines.append(f"{heading}# {level} against its class")
        lines.append("")
        rows = []
        for case in row_cases():
            ratio, peer, peer_cost, ours = ratios[(level, case[0], case[1], case[2])]
            met = "n/a" if ratio is None else ("yes" if ratio >= CLASS_BAR else "no")
            rows.append(list(_label(case)) + [
                fmt(ours), display_name(peer) if peer else "n/a", fmt(peer_cost),
                fmt_ratio(ratio), f"{CLASS_BAR:.1f}", met])
        lines += _table(["Conversion", "Channels", f"{level} {unit}", "Fewest-cost class peer",
                         f"Its {unit}", "Peer / ours", "Bar", "Met"], rows)
        lines.append("")
    lines.append(f"{heading}# Adjusted ratio against nominal")
    lines.append("")
    lines.append(f"The same converters with ZIR_Resampler_SetRatioAdjust(+{ADJUST_PPB} ppb, "
                 f"+1000 ppm): their {unit} divided by the nominal one's. Bar: at most "
                 f"{ADJUSTED_BAR:.1f}.")
    lines.append("")
    rows = []
    for case in row_cases():
        row = list(_label(case))
        met = True
        seen = False
        for level, (nominal_impl, adjusted_impl, _) in CLASSES.items():
            a, b = cost(nominal_impl, case), cost(adjusted_impl, case)
            ratio = b / a if a and b is not None else None
            row += [fmt(a), fmt(b), fmt_ratio(ratio)]
            if ratio is not None:
                seen = True
                met = met and ratio <= ADJUSTED_BAR
        row.append(("yes" if met else "no") if seen else "n/a")
        rows.append(row)
    header = ["Conversion", "Channels"]
    for level in CLASSES:
        header += [f"{level} {unit}", f"{level} +1000 ppm", f"{level} adjusted / nominal"]
    lines += _table(header + ["Met"], rows)
    lines.append("")
    lines.append(f"{heading}# Every class peer, {unit}")
    lines.append("")
    peers = []
    for level in CLASSES:
        peers += [p for p in class_peers(level, simd32) if p not in peers]
    present = [p for p in peers if any(cost(p, c) is not None for c in row_cases())]
    missing = [p for p in peers if p not in present]
    rows = [list(_label(c)) + [fmt(cost(p, c)) for p in present] for c in row_cases()]
    lines += _table(["Conversion", "Channels"] + [display_name(p) for p in present], rows)
    lines.append("")
    if missing:
        lines.append("Not in this build: " + ", ".join(display_name(p) for p in missing) + ".")
        lines.append("")
    return lines
