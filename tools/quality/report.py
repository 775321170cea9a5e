#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes docs/quality.md and its plots from the quality driver's output.

  report.py --data DIR --docs DOCS [--check CSV] [--cli-check CSV] [--block-data DIR]
            [--readme README.md]

DIR is the driver's --out directory of the run over every pair; --check is the
file re-measure of check_wav.py compare, --cli-check the same for files
converted by the command-line tool, --block-data a run of this library with
blocks that are not a multiple of the decimation factor. --readme rewrites the
rows of README_PAIRS of the headline table (which docs/quality.md holds in
full) between the quality-table markers of that file.
"""
import argparse
import csv
import json
import math
import os
import shutil
import subprocess

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

CONVERTERS = ["ours", "medium", "high", "src_fastest", "src_linear", "speex_q2", "speex_q4", "soxr_qq", "soxr_hq"]
HEADLINE_PAIRS = [(8000, 16000), (16000, 8000), (8000, 48000), (48000, 8000), (8000, 12000),
                  (8000, 11025), (16000, 48000), (44100, 48000), (48000, 44100), (48000, 16000)]
# The README's rows of the headline table: the most common conversions.
README_PAIRS = [(16000, 48000), (48000, 16000), (44100, 48000), (48000, 44100)]
# This library's opt-in levels (ZIR_Resampler_CreateEx).
LEVELS = ["medium", "high"]
PLOT_PAIRS = [(8000, 16000), (48000, 8000), (44100, 48000), (16000, 48000), (48000, 44100),
              (8000, 11025)]
STYLE = {
    "ours": dict(color="black", lw=2.0, zorder=10),
    "medium": dict(color="tab:purple", lw=1.5, ls="-.", zorder=9),
    "high": dict(color="tab:brown", lw=1.8, zorder=9),
    "src_fastest": dict(color="tab:blue", lw=1.0),
    "src_linear": dict(color="tab:cyan", lw=1.0, ls="--"),
    "speex_q2": dict(color="tab:orange", lw=1.0, ls="--"),
    "speex_q4": dict(color="tab:red", lw=1.0),
    "soxr_qq": dict(color="tab:olive", lw=1.0, ls="--"),
    "soxr_hq": dict(color="tab:green", lw=1.0),
}

# How the public interface serves each pair (the routing its header and README
# describe): equal rates copy, the rule pairs go to the integer-ratio engine,
# rising pairs with a built-in table to the polyphase engine with 16 taps,
# rising pairs with a table from libmulo_RES_ext.so to 8 taps when that library
# is found, and everything else to the linear-interpolation converter.
RULE_PAIRS = {(8000, 16000), (8000, 32000), (8000, 48000), (11025, 22050), (11025, 44100),
              (12000, 24000), (12000, 48000), (16000, 32000), (22050, 44100), (24000, 48000),
              (16000, 8000), (22050, 11025), (24000, 12000), (32000, 8000), (32000, 16000),
              (44100, 11025), (44100, 22050), (48000, 8000), (48000, 12000), (48000, 24000)}
GOOD_PAIRS = {(8000, 12000), (8000, 24000), (11025, 44100), (12000, 16000), (12000, 32000),
              (16000, 24000), (16000, 48000), (24000, 32000), (32000, 44100), (32000, 48000),
              (44100, 48000)} - RULE_PAIRS
MID_PAIRS = {(8000, 11025), (16000, 22050), (8000, 22050), (16000, 44100), (8000, 44100),
             (11025, 12000), (22050, 24000), (11025, 16000), (22050, 32000), (11025, 24000),
             (22050, 48000), (11025, 32000), (11025, 48000), (12000, 22050), (24000, 44100),
             (12000, 44100)}


def route(pair, ext_found):
    if pair[0] == pair[1]:
        return "copy"
    if pair in RULE_PAIRS:
        return "integer ratio"
    if pair in GOOD_PAIRS:
        return "polyphase, 16 taps"
    if pair in MID_PAIRS and ext_found:
        return "polyphase, 8 taps (ext)"
    return "linear"


def read_csv(path):
    with open(path) as f:
        return list(csv.DictReader(f))


def fnum(v):
    return None if v in ("", None) else float(v)


def fmt(v, digits=1, cap=None):
    v = fnum(v) if isinstance(v, str) or v is None else v
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return "—"
    if cap is not None and v >= cap:
        return f"≥{cap:.0f}"
    text = f"{v:.{digits}f}"
    # No "-0.0": a value that rounds to zero is shown as zero.
    return text[1:] if text.startswith("-") and float(text) == 0 else text


def pair_name(p):
    return f"{p[0]} → {p[1]}"


def library_commit():
    """Last commit that changed the library's sources, marked when they have local edits."""
    try:
        def git(*args):
            return subprocess.run(["git", *args], capture_output=True, text=True,
                                  check=True).stdout.strip()
        commit = git("log", "-1", "--format=%h", "--", "src", "include", "CMakeLists.txt")
        dirty = git("status", "--porcelain", "--", "src", "include")
        return commit + (" with local changes" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


class Data:
    def __init__(self, d):
        with open(os.path.join(d, "summary.json")) as f:
            self.meta = json.load(f)
        self.rows = {}
        for r in read_csv(os.path.join(d, "summary.csv")):
            self.rows[(int(r["in_rate"]), int(r["out_rate"]), r["converter"])] = r
        self.pairs = []
        for (i, o, _c) in self.rows:
            if (i, o) not in self.pairs:
                self.pairs.append((i, o))
        self.curves = {}
        for r in read_csv(os.path.join(d, "curves.csv")):
            key = (int(r["in_rate"]), int(r["out_rate"]), r["converter"])
            self.curves.setdefault(key, ([], []))
            self.curves[key][0].append(float(r["hz"]))
            self.curves[key][1].append(float(r["db"]))
        self.inputs = {int(r["in_rate"]): r["thdn_db"] for r in read_csv(os.path.join(d, "inputs.csv"))}
        self.ext = bool(self.meta.get("ext_library_found"))

    def label(self, conv):
        return self.meta["converters"][conv]


def row_cells(data, pair, conv, with_route=False):
    r = data.rows[(pair[0], pair[1], conv)]
    lead = [pair_name(pair)] if with_route else []
    name = data.label(conv)
    if with_route and conv == "ours":
        name += f" ({route(pair, data.ext)})"
    if r["status"] != "ok":
        return lead + [name] + [r["status"]] + [""] * 6
    lat = fnum(r["latency_frames"])
    ms = "—" if lat is None else f"{fmt(lat, 1)} / {fmt(1000 * lat / pair[1], 2)}"
    f3 = fnum(r["f3db_hz"])
    f3s = "—" if f3 is None else f"{f3:.0f} ({100 * fnum(r['f3db_rel']):.1f} %)"
    return lead + [name, fmt(r["ripple_db"], 3), f3s, fmt(r["image_rej_db"], 1, 150),
                   fmt(r["alias_rej_db"], 1, 150), fmt(r["thdn_db"], 1), ms, fmt(r["gain_1k_db"], 3)]


HEAD = ["Converter", "Ripple (dB)", "−3 dB at Hz (% of lower Nyquist)", "Image rej. (dB)",
        "Alias rej. (dB)", "THD+N (dB)", "Latency (frames / ms)", "Gain at 1 kHz (dB)"]


def md_table(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(out)


def plot_pair(data, pair, path):
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(9, 8.5), height_ratios=[3, 2])
    lower = min(pair)
    xmax = max(pair) / 2
    missing = []
    for conv in CONVERTERS:
        key = (pair[0], pair[1], conv)
        if data.rows[key]["status"] != "ok" or key not in data.curves:
            missing.append(data.label(conv))
            continue
        x, y = data.curves[key]
        kx = [v / 1000 for v in x]
        top.plot(kx, y, label=data.label(conv), **STYLE[conv])
        bottom.plot(kx, y, **STYLE[conv])
    for ax in (top, bottom):
        ax.axvline(0.4 * lower / 1000, color="grey", ls=":", lw=1)
        ax.axvline(0.6 * lower / 1000, color="grey", ls=":", lw=1)
        ax.axvline(0.5 * lower / 1000, color="grey", ls="-", lw=0.5)
        ax.grid(True, alpha=0.3)
        ax.set_xlabel("frequency (kHz)")
        ax.set_ylabel("level re input (dB)")
    top.set_xlim(0, xmax / 1000)
    top.set_ylim(-155, 5)
    bottom.set_xlim(0, 0.6 * lower / 1000)
    bottom.set_ylim(-6, 1)
    title = f"{pair_name(pair)} Hz: response to -3 dBFS tones (images and aliases at their source frequency)"
    if missing:
        title += "\nnot available: " + ", ".join(missing)
    top.set_title(title, fontsize=10)
    bottom.set_title("passband detail (dotted: 0.4 and 0.6 × lower rate; solid: lower Nyquist)",
                     fontsize=9)
    fig.tight_layout(rect=(0, 0.07, 1, 1))
    fig.legend(*top.get_legend_handles_labels(), loc="lower center", ncol=4, fontsize=8,
               frameon=False)
    fig.savefig(path, dpi=90)
    plt.close(fig)


def ours_by_route(data):
    groups = {}
    for pair in data.pairs:
        r = data.rows[(pair[0], pair[1], "ours")]
        groups.setdefault(route(pair, data.ext), []).append((pair, r))
    names = ["copy", "integer ratio", "polyphase, 16 taps", "polyphase, 8 taps (ext)", "linear"]
    # The opt-in levels serve every pair from one engine: one row each, over
    # the pairs with different rates (equal rates are copies).
    for conv in LEVELS:
        name = f"{data.label(conv)} (CreateEx), every pair but equal rates"
        groups[name] = [(p, data.rows[(p[0], p[1], conv)]) for p in data.pairs if p[0] != p[1]]
        names.append(name)
    if "ideal" in data.meta["converters"]:
        name = data.label("ideal")
        groups[name] = [(p, data.rows[(p[0], p[1], "ideal")]) for p in data.pairs if p[0] != p[1]]
        names.append(name)
    out = []
    for name in names:
        items = groups.get(name, [])
        if not items:
            continue
        ok = [r for _p, r in items if r["status"] == "ok"]

        def rng(key, digits, cap=None):
            vals = [fnum(r[key]) for r in ok if fnum(r[key]) is not None]
            if not vals:
                return "—"
            lo, hi = fmt(min(vals), digits, cap), fmt(max(vals), digits, cap)
            return lo if lo == hi else f"{lo} … {hi}"

        out.append([name, f"{len(ok)} of {len(items)}", rng("ripple_db", 2),
                    rng("stopband_rej_db", 1, 150), rng("thdn_db", 1), rng("latency_frames", 1)])
    return out


def headline_table(data, pairs=HEADLINE_PAIRS):
    head = ["Pair", "mulo_RES route"] + [data.label(c) for c in CONVERTERS]
    rows = []
    for pair in pairs:
        if pair not in data.pairs:
            continue
        cells = [pair_name(pair), route(pair, data.ext)]
        for c in CONVERTERS:
            r = data.rows[(pair[0], pair[1], c)]
            if r["status"] != "ok":
                cells.append(r["status"])
            else:
                cells.append(f"{fmt(r['stopband_rej_db'], 1, 150)} / {fmt(r['thdn_db'], 1)}")
        rows.append(cells)
    return md_table(head, rows)


README_BEGIN = "<!-- quality-table begin -->"
README_END = "<!-- quality-table end -->"


def write_readme_table(path, data):
    """Replaces the lines between the README's quality-table markers with the
    headline table's rows of README_PAIRS."""
    with open(path) as f:
        text = f.read()
    start = text.find(README_BEGIN)
    end = text.find(README_END)
    if start < 0 or end < start:
        raise SystemExit(f"{path}: no {README_BEGIN} ... {README_END} markers")
    start += len(README_BEGIN)
    with open(path, "w") as f:
        f.write(text[:start] + "\n" + headline_table(data, README_PAIRS) + "\n" + text[end:])


def floor_check(data):
    """The measurement's floor, from two known-perfect paths: the equal-rate
    pairs (copies on every route of this library) and the ideal converter."""
    copies = [p for p in data.pairs if p[0] == p[1]]
    convs = ["ours"] + LEVELS
    thd, same = [], True
    for p in copies:
        for c in convs:
            r = data.rows[(p[0], p[1], c)]
            if r["status"] == "ok" and fnum(r["thdn_db"]) is not None:
                thd.append(fnum(r["thdn_db"]))
                own = fnum(data.inputs.get(p[0]))
                same = same and own is not None and abs(fnum(r["thdn_db"]) - own) <= 0.01
    text = []
    if thd:
        text.append(
            f"Floor of the measurement, from two paths known to be perfect. On the {len(copies)} "
            f"equal-rate pairs every route of this library "
            f"({', '.join(data.label(c) for c in convs)}) copies its input: THD+N "
            f"{fmt(min(thd), 1)} … {fmt(max(thd), 1)} dB, "
            f"{'the same as' if same else 'NOT the same as'} the test files themselves (within "
            f"0.01 dB; listed [below](#how-each-number-is-measured)).")
    ideal = [p for p in data.pairs if ("ideal" in data.meta["converters"]
                                       and data.rows[(p[0], p[1], "ideal")]["status"] == "ok")]
    floors = [(p, fnum(data.rows[(p[0], p[1], "ideal")]["stopband_rej_db"])) for p in ideal]
    floors = [(p, v) for p, v in floors if v is not None]
    if floors:
        lo = min(floors, key=lambda pv: pv[1])
        text.append(
            f"The ideal converter (the exact band-limited conversion of the same 16-bit test "
            f"tones, rounded to 16 bits) reads {fmt(lo[1], 1, 150)} … "
            f"{fmt(max(v for _p, v in floors), 1, 150)} dB of stopband rejection (lowest on "
            f"{pair_name(lo[0])}): the rounding of a periodic tone to 16 bits makes lines of "
            f"its own, so a converter's figure at or near this floor on a pair says more about the "
            f"test signal than about the converter.")
        for conv in LEVELS:
            near = [p for p, v in floors
                    if fnum(data.rows[(p[0], p[1], conv)]["stopband_rej_db"]) is not None
                    and fnum(data.rows[(p[0], p[1], conv)]["stopband_rej_db"]) >= v - 1.0]
            text.append(f"{data.label(conv)} is within 1 dB of that floor on {len(near)} of the "
                        f"{len(floors)} pairs with a stopband.")
    return " ".join(text) if text else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--docs", required=True)
    ap.add_argument("--check")
    ap.add_argument("--cli-check")
    ap.add_argument("--block-data")
    ap.add_argument("--readme")
    a = ap.parse_args()
    data = Data(a.data)
    img_dir = os.path.join(a.docs, "quality")
    os.makedirs(img_dir, exist_ok=True)
    for name in ("summary.csv", "summary.json"):
        shutil.copy(os.path.join(a.data, name), os.path.join(img_dir, name))

    peers = data.meta["peers"]
    available = sum(1 for p in data.pairs if data.rows[(p[0], p[1], "ours")]["status"] == "ok")
    md = []
    md.append("# Quality report: mulo_RES against other converters\n")
    md.append(
        f"Measured on this library's sources as of commit `{library_commit()}`, through its public interface "
        f"(`ZIR_Resampler_*`, mono, blocks of {data.meta['settings']['block_frames']} frames), and "
        f"the same measures for libsamplerate {peers['libsamplerate']}, speexdsp "
        f"{peers['speexdsp']} and soxr {peers['soxr']} as the distribution packages them. "
        f"{available} of the {len(data.pairs)} accepted rate pairs are available from this library "
        f"in this build; the others are shown as \"not available\" and nothing is reported for them. "
        f"The external coefficient library libmulo_RES_ext.so was "
        f"{'found' if data.ext else 'not found'} by the loader.\n")
    md.append("Regenerate everything (numbers, tables, plots) with `scripts/run-quality.sh`. "
              "The numbers are in [quality/summary.csv](quality/summary.csv) and "
              "[quality/summary.json](quality/summary.json); every measure is defined "
              "[below](#how-each-number-is-measured).\n")

    md.append("## This library by route\n")
    md.append("Ranges over the pairs each route serves (stopband rejection is the smaller of "
              "image and alias rejection).\n")
    md.append(md_table(["Route", "Pairs measured", "Ripple (dB)", "Stopband rej. (dB)",
                        "THD+N (dB)", "Latency (frames)"], ours_by_route(data)) + "\n")
    fc = floor_check(data)
    if fc is not None:
        md.append(fc + "\n")
    md.append("The linear-interpolation converter writes its 16-bit results as multiples of 4 "
              "(14 significant bits), which keeps its THD+N above about -85 dB even where it "
              "makes no images. On falling pairs it has no anti-alias filter: alias rejection "
              "is about 0 … 1 dB, and on the integer falls by 2, 3, 4 and 8 it picks input "
              "frames (as the peers' linear and quick settings do).\n")

    md.append("## Headline table\n")
    md.append("Stopband rejection (dB, the smaller of image and alias rejection) / THD+N (dB) "
              "of the 1 kHz, -1 dBFS tone, on a representative set of pairs. Details per pair "
              "follow.\n")
    md.append(headline_table(data) + "\n")

    md.append("## Headline pairs in detail\n")
    for pair in HEADLINE_PAIRS:
        if pair not in data.pairs:
            continue
        md.append(f"### {pair_name(pair)} Hz — this library: {route(pair, data.ext)}\n")
        md.append(md_table(HEAD, [row_cells(data, pair, c) for c in CONVERTERS]) + "\n")

    md.append("## Frequency responses\n")
    md.append("Each curve is the level of the output line that a -3 dBFS input tone makes at "
              "its own frequency (up to the lower Nyquist frequency: the response; above it on "
              "a falling pair: the alias the tone folds to) and, on rising pairs, of its images "
              "k·fi ± f, drawn at the image frequency. An ideal converter follows 0 dB up to the "
              "lower Nyquist frequency and the bottom of the plot beyond it.\n")
    for pair in PLOT_PAIRS:
        if pair not in data.pairs:
            continue
        name = f"response_{pair[0]}_{pair[1]}.png"
        plot_pair(data, pair, os.path.join(img_dir, name))
        md.append(f"![{pair_name(pair)}](quality/{name})\n")

    md.append(DEFINITIONS.format(inputs=", ".join(
        f"{r} Hz {fmt(v, 1)} dB" for r, v in sorted(data.inputs.items()))))

    md.append("## Agreement with converted files\n")
    if a.check and os.path.exists(a.check):
        rows = read_csv(a.check)
        bad = [r for r in rows if r["agree"] != "yes"]
        worst = max((abs(float(r["driver"]) - float(r["file"])) for r in rows), default=0)
        pairs = sorted({(int(r["in_rate"]), int(r["out_rate"])) for r in rows})
        md.append(
            f"For {', '.join(pair_name(p) for p in pairs)}, the driver also wrote the test inputs "
            f"and every converter's output as 16-bit WAV files (`mulo_res_quality --wav DIR`), and "
            f"`tools/quality/check_wav.py`, a separate implementation in numpy, measured the files: "
            f"gain and THD+N of the 1 kHz file, delay of the pulse file, and the tone line and "
            f"loudest image or alias line of one sweep tone. {len(rows)} numbers compared, "
            f"{len(bad)} outside the tolerance (0.01 dB for levels of the tone, 0.1 dB for THD+N "
            f"and spur lines, 0.01 frames for the delay); the largest difference is {worst:.3f} "
            f"(the CSV's rounding). The withheld part of the latency is not visible in a file, "
            f"which holds the stream without its timing.\n")
    else:
        md.append("No file re-measure was run.\n")
    if a.cli_check and os.path.exists(a.cli_check):
        rows = read_csv(a.cli_check)
        md.append("Files converted by the command-line tool `zir-resample` (blocks of 480 "
                  "frames), measured the same way:\n")
        md.append(md_table(["Pair", "Measure", "Report", "File", "Agree"],
                           [[f"{r['in_rate']} → {r['out_rate']}", r["measure"], r["driver"],
                             r["file"], r["agree"]] for r in rows]) + "\n")

    if a.readme:
        write_readme_table(a.readme, data)

    if a.block_data and os.path.exists(os.path.join(a.block_data, "summary.csv")):
        block = Data(a.block_data)
        rows = []
        for pair in block.pairs:
            r = block.rows[(pair[0], pair[1], "ours")]
            base = data.rows[(pair[0], pair[1], "ours")]
            if r["status"] != "ok" or base["status"] != "ok":
                continue
            rows.append([pair_name(pair), fmt(base["thdn_db"], 1), fmt(r["thdn_db"], 1),
                         fmt(base["gain_1k_db"], 3), fmt(r["gain_1k_db"], 3),
                         fmt(base["ripple_db"], 2), fmt(r["ripple_db"], 2)])
        md.append("## Block length on falling integer ratios\n")
        md.append(
            f"The integer-ratio engine's mono decimators by D keep one output grid over the "
            f"stream, so a block whose length is not a multiple of D loses nothing. With blocks "
            f"of {block.meta['settings']['block_frames']} frames (10 ms at 44.1 kHz, a multiple "
            f"of none of 2, 4, 6) the same measures give:\n")
        nb, nk = data.meta["settings"]["block_frames"], block.meta["settings"]["block_frames"]
        md.append(md_table(["Pair", f"THD+N (dB), {nb}", f"THD+N (dB), {nk}",
                            f"Gain at 1 kHz (dB), {nb}", f"Gain at 1 kHz (dB), {nk}",
                            f"Ripple (dB), {nb}", f"Ripple (dB), {nk}"], rows) + "\n")
        md.append("Stereo decimators by D accept only blocks whose length is a multiple of D "
                  "(the report uses 480).\n")

    md.append("## Full table\n")
    md.append("Every accepted pair, this library's route in brackets.\n")
    full = []
    for pair in data.pairs:
        for c in CONVERTERS:
            full.append(row_cells(data, pair, c, with_route=True))
    md.append(md_table(["Pair"] + HEAD, full) + "\n")

    with open(os.path.join(a.docs, "quality.md"), "w") as f:
        f.write("\n".join(md))


DEFINITIONS = """## How each number is measured

**Converters.** This library: `ZIR_Resampler_Create(fi, fo, 1)`, then
`ZIR_Resampler_Process` on each block into a buffer of
`ZIR_Resampler_GetMaxOutputNum` frames; a pair that create refuses is "not
available". mulo_RES MEDIUM and HIGH: the same, with the converter made by
`ZIR_Resampler_CreateEx(fi, fo, 1, ZIR_QUALITY_MEDIUM or ZIR_QUALITY_HIGH, &err)`
(the opt-in high-quality engine; the measures and edges here are the report's
own, 0.4 and 0.6 × the lower rate, for both levels — the section "MEDIUM and
HIGH" at the end measures each level against its own edges). The ideal
converter, the floor of the measures: it waits for the first period of the
test tone (4·fi/25 frames, 0.16 s), takes its exact spectrum below
the lower Nyquist frequency, evaluates it at the output rate and rounds to 16
bits, delivering floor(input frames × fo/fi) frames with no delay; it is
shown only in the route table and the floor note (the pulses do not repeat,
so it has no latency figure). libsamplerate: `src_new` with SRC_SINC_FASTEST or SRC_LINEAR and
`src_process` with the ratio fo/fi and end_of_input 0. speexdsp:
`speex_resampler_init` with quality 2 or 4 (its default) and
`speex_resampler_process_float`; its start-up zeros are not skipped, as a
plain streaming user gets them. soxr: `soxr_create` with float samples and
`soxr_quality_spec(SOXR_QQ)` or `(SOXR_HQ)` (its default), `soxr_process`
with the default run-time settings. Every converter is fed the whole test
signal in blocks of the same length (480 frames unless a table says otherwise)
and everything it returns is kept; nothing is flushed at the end.

All signals are mono 16-bit, full scale 32768. Every converter gets the same
16-bit input in blocks of the same length and its output is taken as 16-bit
samples: this library's directly, the peers' (which work on floats; input
divided by 32768) multiplied by 32768, rounded to nearest and clipped, as a
file writer would. fi and fo are the input and output rates, the *lower rate* is
min(fi, fo) and the *lower Nyquist frequency* half of it.

**Test tones.** x[n] = round(A sin(2π f n / fi)), with f = (m + 1/4) × 25 Hz
(the phase is reduced exactly, so the signal is periodic). Every supported rate
is a multiple of 25 Hz, so every line a converter can make from the tone — the
tone itself and its images k·fi ± f, folded about fo — lies at an odd multiple
of 6.25 Hz and at least 12.5 Hz from any other. Sweep tones are at -3 dBFS:
about 160 spread over 0 … fi/2 and about 96 more between 0.35 and 0.65 × the
lower rate. The THD+N tone is 1006.25 Hz at -1 dBFS (a 1 kHz tone off the grid
of the rates, so that the 16-bit rounding of the test file is noise-like rather
than a few phase-dependent harmonics).

**Analysis.** Each tone runs through a fresh converter for 0.3 s + 1.28 s of
output (plus 0.25 s of extra input). The first 0.3 s of output are discarded;
the next N = 32·fo/25 frames (1.28 s, eight periods of the output) get a
periodic 7-term Blackman-Harris window and an FFT, so bins are 0.78125 Hz apart
and every line sits on a bin. The amplitude of a line is taken from the energy
of its bin and the 6 bins on each side (2·sqrt(E / (N·Σw²)), which is exact for
a line on its bin and tolerant of a slight drift). Levels are in dB relative to
the input amplitude, never below -150 dB (a line with no energy at all reads
-150, shown as ≥150 dB of rejection).

**Response, ripple and -3 dB frequency.** The response at f is the level of the
output line at f. *Ripple* is the largest minus the smallest response over the
sweep tones from 20 Hz to 0.4 × the lower rate (80 % of the lower Nyquist
frequency), so a converter whose band ends early shows its roll-off here. The
*-3 dB frequency* is the first frequency above the tone nearest 1 kHz at which
the response curve (the tones' own lines, then on rising pairs their images at
the image frequency) falls 3 dB below the response there, interpolated
linearly in dB between neighbouring points; the percentage is of the lower
Nyquist frequency.

**Image and alias rejection.** The stopband is everything from 0.6 × the lower
rate up (the mirror of the passband about the lower Nyquist frequency). For a
sweep tone f, its spur lines are all lines fold(±f + k·gcd(fi, fo)) except the
tone's own line when f is below fo/2. *Image rejection* is minus the loudest spur
line over the passband tones (20 Hz … 0.4 × lower rate): every other line such a
tone makes comes from an input image at 0.6 × the lower rate or higher. *Alias
rejection* is minus the loudest line (its own fold included) over the tones from
0.6 × the lower rate to fi/2; only falling pairs with fi > 1.2·fo have such
tones. A dash means the pair has no such line at all (equal rates; images of
an integer fall that land on the tone itself). Tones between 0.4 and 0.6 × the
lower rate, the transition band, count for neither. With 16-bit input and
output, the rounding noise that falls on one line reads about -120 dB re the
tone, and the loudest of the several hundred lines some pairs have about
-110 dB: rejections from about 110 dB up say "at the measurement floor" rather
than describe the converter.

**THD+N.** 10 log10 of the energy of all bins from 20 Hz to fo/2, except the
tone's 13 bins, over the energy of those 13 bins, for the 1006.25 Hz, -1 dBFS
tone. It includes images, aliases, harmonics and the rounding noise of both the
test file and the output. The test files themselves measure ({inputs}).
*Gain at 1 kHz* is the tone's level re the input amplitude.

**Latency (output frames).** The sum of two parts, measured on a signal of four
Gaussian pulses (σ = 8 / lower rate seconds, so nothing above 0.4 × the lower
rate is touched; peak -3 dBFS) centred at input frames (p + 1)·fi/4 + p/4,
p = 0 … 3. *Delay*: for each pulse, the first moment Σ (j − jc)·y[j] / Σ y[j]
of the output frames j within 0.1 s of jc = centre × fo/fi, averaged over the
four pulses — the group delay at low frequencies, the position of output
frame j being j / fo seconds. *Withheld*: after every block (from 0.1 s on),
the output frames owed, (input frames so far) × fo/fi − (output frames so far),
averaged — what a converter keeps back before it delivers (soxr HQ, for
example, delivers time-aligned output but in large pieces). Latency = delay +
withheld; milliseconds are frames / fo.

"""


if __name__ == "__main__":
    main()
