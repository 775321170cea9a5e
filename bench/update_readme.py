#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the summary section of docs/performance.md and the README's headline
rows from it.

The summary holds the largest-block rows of the table "Ours against the
fastest peer" with the ARMv7-A instruction counts of docs/arm.md (ours and the
fewest peer's over ours) beside each row when that file exists, and the class
ratios of the opt-in converters (fewest-cost class peer / ours, HIGH and
MEDIUM) of both files, x86-64, ARMv7-A and AArch64 side by side. The README
gets the rows of the conversions in HEADLINE, between its headline markers.

Usage: update_readme.py [PERFORMANCE.md README.md [ARM.md]]"""
import os
import sys

ARM_SECTION = "## ARMv7-A NEON"
CLASS_HEADING = "# Quality classes"
# Sections of docs/arm.md and the column titles they give the summary.
ARM_CLASS_SECTIONS = [("## ARMv7-A NEON", "ARMv7-A"), ("## AArch64 (A64 NEON)", "AArch64")]

# The summary section of docs/performance.md, placed before PERF_ANCHOR.
SUMMARY_BEGIN = "<!-- summary: written by bench/update_readme.py -->"
SUMMARY_END = "<!-- end of summary -->"
PERF_ANCHOR = "## Ours against the fastest peer"
PERF_BEGIN = "<!-- performance table: written by scripts/run-bench.sh -->"
PERF_END = "<!-- end of performance table -->"
CLASS_BEGIN = "<!-- class table: written by scripts/run-bench.sh and scripts/run-arm-counts.sh -->"
CLASS_END = "<!-- end of class table -->"

# The README's headline: the most common conversions, and its markers.
HEADLINE = ["16000 -> 48000", "48000 -> 16000", "44100 -> 48000", "48000 -> 44100"]
README_PERF_BEGIN = "<!-- performance headline: written by bench/update_readme.py -->"
README_PERF_END = "<!-- end of performance headline -->"
README_CLASS_BEGIN = "<!-- class headline: written by bench/update_readme.py -->"
README_CLASS_END = "<!-- end of class headline -->"


def class_summary(text):
    """{(conversion, level, channels): ratio text} of the first class-ratio
    table after the quality-class heading in text, or {}."""
    heading = text.find(CLASS_HEADING)
    if heading < 0:
        return {}
    start = text.find("| Conversion |", heading)
    lines = text[start:text.find("\n\n", start)].splitlines()
    header = [c.strip() for c in lines[0].strip("|").split("|")]
    ratios = {}
    for line in lines[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        for title, cell in zip(header[1:], cells[1:]):
            level, channels = title.split(" ")
            ratios[(cells[0], level, channels)] = cell
    return ratios


def class_table(perf, arm_text):
    """Markdown lines of the class table: per conversion, HIGH / MEDIUM
    ratios in each architecture's mono and stereo column."""
    columns = [("x86-64", class_summary(perf))]
    for section, title in ARM_CLASS_SECTIONS:
        at = arm_text.find(section)
        if at >= 0:
            end = arm_text.find("\n## ", at + len(section))
            columns.append((title, class_summary(arm_text[at:end if end >= 0 else None])))
    conversions = []
    for key in columns[0][1]:
        if key[0] not in conversions:
            conversions.append(key[0])
    header = ["Conversion: HIGH / MEDIUM"]
    header += [f"{t} {ch}" for t, _ in columns for ch in ("mono", "stereo")]
    rows = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    for conv in conversions:
        cells = [conv]
        for _, ratios in columns:
            for ch in ("mono", "stereo"):
                cells.append(f"{ratios.get((conv, 'HIGH', ch), 'n/a')} / "
                             f"{ratios.get((conv, 'MEDIUM', ch), 'n/a')}")
        rows.append("| " + " | ".join(cells) + " |")
    return rows


def replace_between(text, begin, end, rows):
    a = text.index(begin) + len(begin)
    b = text.index(end)
    return text[:a] + "\n" + "\n".join(rows) + "\n" + text[b:]


def arm_rows(arm_path):
    """{(conversion, channels, our converter): (ours, peer / ours)} of the ARMv7-A table."""
    if not os.path.exists(arm_path):
        return {}
    text = open(arm_path, encoding="utf-8").read()
    if ARM_SECTION not in text:
        return {}
    section = text[text.index(ARM_SECTION):]
    start = section.index("| Conversion |")
    lines = section[start:section.index("\n\n", start)].splitlines()
    header = [c.strip() for c in lines[0].strip("|").split("|")]
    ours, ratio = header.index("Ours"), header.index("Peer / ours")
    rows = {}
    for line in lines[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        rows[(cells[0], cells[1], cells[2])] = (cells[ours], cells[ratio])
    return rows


def without_summary(perf):
    """perf with its summary section (if any) cut out."""
    a = perf.find(SUMMARY_BEGIN)
    if a < 0:
        return perf
    b = perf.index(SUMMARY_END, a) + len(SUMMARY_END)
    return perf[:a] + perf[b:].lstrip("\n")


def performance_rows(perf, arm):
    """Markdown lines of the largest-block rows of "Ours against the fastest
    peer", with the ARMv7-A columns when arm has rows."""
    start = perf.index("| Conversion | Channels | Block |")
    table = perf[start:perf.index("\n\n", start)].splitlines()
    # Header, rule, and the rows of the largest block (2048, or 2046 where a
    # stereo decimator needs a multiple of its factor).
    rows = table[:2] + [r for r in table[2:] if "| 2048 |" in r or "| 2046 |" in r]
    if arm:
        rows[0] += " ARMv7-A ours, instructions/frame | ARMv7-A fewest peer / ours |"
        rows[1] += "---|---|"
        for i in range(2, len(rows)):
            cells = [c.strip() for c in rows[i].strip("|").split("|")]
            ours, ratio = arm.get((cells[0], cells[1], cells[3]), ("n/a", "n/a"))
            rows[i] += f" {ours} | {ratio} |"
    return rows


def summary_section(perf_rows, class_rows, with_arm):
    """The summary section of docs/performance.md, markers included."""
    lines = [SUMMARY_BEGIN, "## Summary", ""]
    text = ("The rows of the next section at the largest block (2048 frames; 2046 where a stereo "
            "decimator needs a multiple of its factor)")
    if with_arm:
        text += (", with the ARMv7-A instruction counts of [arm.md](arm.md) beside them (ours, and "
                 "the fewest count of a peer divided by ours)")
    text += (". *Speed-up* is the fastest peer's time divided by ours. *Target* is the speed-up "
             "over the fastest peer this project sets for the engine that serves the pair "
             "(`TARGETS` in `bench/report.py`), and *Met* says whether the measured speed-up "
             "reaches it; a \"no\" is a shortfall still open, not a failed build.")
    lines += [text, "", PERF_BEGIN] + perf_rows + [PERF_END, ""]
    if class_rows:
        text = ("The opt-in converters against the peers of their own quality class "
                "(`bench/peer_classes.py`; the classes and their peers are listed under \"Quality "
                "classes\" below), int16 in and out, blocks of 2048 frames, one thread. Each cell "
                "is the fewest-cost class peer's cost divided by ours, HIGH / MEDIUM (x86-64: ns "
                "per frame")
        if with_arm:
            text += "; ARM: instructions per frame, from [arm.md](arm.md)"
        text += "); the project's bar is 2."
        lines += [text, "", CLASS_BEGIN] + class_rows + [CLASS_END, ""]
    lines.append(SUMMARY_END)
    return "\n".join(lines) + "\n"


def splice_summary(perf, section):
    """perf with section in place of its old summary, or before PERF_ANCHOR
    (at the end when the page lacks that heading)."""
    a = perf.find(SUMMARY_BEGIN)
    if a >= 0:
        b = perf.index(SUMMARY_END, a) + len(SUMMARY_END)
        return perf[:a] + section.rstrip("\n") + perf[b:]
    at = perf.find(PERF_ANCHOR)
    if at < 0:
        return perf.rstrip("\n") + "\n\n" + section
    return perf[:at] + section + "\n" + perf[at:]


def headline(rows, conversion_cell=0):
    """Header, rule and the rows of rows whose conversion is in HEADLINE, in
    HEADLINE's order."""
    body = [(r.strip("|").split("|")[conversion_cell].strip(), r) for r in rows[2:]]
    return rows[:2] + [r for conv in HEADLINE for c, r in body if c == conv]


def main(perf_path: str, readme_path: str, arm_path: str = "docs/arm.md") -> int:
    page = open(perf_path, encoding="utf-8").read()
    perf = without_summary(page)
    arm = arm_rows(arm_path)
    perf_rows = performance_rows(perf, arm)
    arm_text = open(arm_path, encoding="utf-8").read() if os.path.exists(arm_path) else ""
    class_rows = class_table(perf, arm_text) if CLASS_HEADING in perf else []
    page = splice_summary(page, summary_section(perf_rows, class_rows, bool(arm)))
    open(perf_path, "w", encoding="utf-8").write(page)

    readme = open(readme_path, encoding="utf-8").read()
    readme = replace_between(readme, README_PERF_BEGIN, README_PERF_END, headline(perf_rows))
    if class_rows:
        readme = replace_between(readme, README_CLASS_BEGIN, README_CLASS_END,
                                 headline(class_rows))
    open(readme_path, "w", encoding="utf-8").write(readme)
    return 0


if __name__ == "__main__":
    sys.exit(main(*(sys.argv[1:] or ["docs/performance.md", "README.md"])))
