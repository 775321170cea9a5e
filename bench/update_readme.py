#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Copies the largest-block rows of docs/performance.md's table "Ours against the
fastest peer" into README.md, between its performance-table markers, with the
ARMv7-A instruction counts of docs/arm.md (ours and the fewest peer's over
ours) beside each row when that file exists.

Usage: update_readme.py [PERFORMANCE.md README.md [ARM.md]]"""
import os
import sys

BEGIN = "<!-- performance table: written by scripts/run-bench.sh -->"
END = "<!-- end of performance table -->"
ARM_SECTION = "## ARMv7-A NEON"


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
    a = readme.index(BEGIN) + len(BEGIN)
    b = readme.index(END)
    readme = readme[:a] + "\n" + "\n".join(rows) + "\n" + readme[b:]
    open(readme_path, "w", encoding="utf-8").write(readme)
    return 0


if __name__ == "__main__":
    sys.exit(main(*(sys.argv[1:] or ["docs/performance.md", "README.md"])))
