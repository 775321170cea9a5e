#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Copies the largest-block rows of docs/performance.md's table "Ours against the
fastest peer" into README.md, between its performance-table markers, with the
ARMv7-A instruction counts of docs/arm.md (ours and the fewest peer's over
ours) beside each row when that file exists; and the class ratios of the
opt-in converters (fewest-cost class peer / ours, HIGH and MEDIUM) of both
files, x86-64, ARMv7-A and AArch64 side by side, between its class-table
markers.

Usage: update_readme.py [PERFORMANCE.md README.md [ARM.md]]"""
import os
import sys

BEGIN = "<!-- performance table: written by scripts/run-bench.sh -->"
END = "<!-- end of performance table -->"
ARM_SECTION = "## ARMv7-A NEON"
CLASS_BEGIN = "<!-- class table: written by scripts/run-bench.sh and scripts/run-arm-counts.sh -->"
CLASS_END = "<!-- end of class table -->"
CLASS_HEADING = "# Quality classes"
# Sections of docs/arm.md and the column titles they give the README.
ARM_CLASS_SECTIONS = [("## ARMv7-A NEON", "ARMv7-A"), ("## AArch64 (A64 NEON)", "AArch64")]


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
    """Markdown lines of README's class table: per conversion, HIGH / MEDIUM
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


def replace_between(readme, begin, end, rows):
    a = readme.index(begin) + len(begin)
    b = readme.index(end)
    return readme[:a] + "\n" + "\n".join(rows) + "\n" + readme[b:]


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


def main(perf_path: str, readme_path: str, arm_path: str = "docs/arm.md") -> int:
    perf = open(perf_path, encoding="utf-8").read()
    start = perf.index("| Conversion | Channels | Block |")
    table = perf[start:perf.index("\n\n", start)].splitlines()
    # Header, rule, and the rows of the largest block (2048, or 2046 where a
    # stereo decimator needs a multiple of its factor).
    rows = table[:2] + [r for r in table[2:] if "| 2048 |" in r or "| 2046 |" in r]
    arm = arm_rows(arm_path)
    if arm:
        rows[0] += " ARMv7-A ours, instructions/frame | ARMv7-A fewest peer / ours |"
        rows[1] += "---|---|"
        for i in range(2, len(rows)):
            cells = [c.strip() for c in rows[i].strip("|").split("|")]
            ours, ratio = arm.get((cells[0], cells[1], cells[3]), ("n/a", "n/a"))
            rows[i] += f" {ours} | {ratio} |"
    readme = open(readme_path, encoding="utf-8").read()
    readme = replace_between(readme, BEGIN, END, rows)
    arm_text = open(arm_path, encoding="utf-8").read() if os.path.exists(arm_path) else ""
    if CLASS_HEADING in perf:
        readme = replace_between(readme, CLASS_BEGIN, CLASS_END, class_table(perf, arm_text))
    open(readme_path, "w", encoding="utf-8").write(readme)
    return 0


if __name__ == "__main__":
    sys.exit(main(*(sys.argv[1:] or ["docs/performance.md", "README.md"])))
