#!/usr/bin/env python3
"""Copies the largest-block rows of docs/performance.md's table "Ours against the
fastest peer" into README.md, between its performance-table markers."""
import sys

BEGIN = "<!-- performance table: written by scripts/run-bench.sh -->"
END = "<!-- end of performance table -->"


def main(perf_path: str, readme_path: str) -> int:
    perf = open(perf_path, encoding="utf-8").read()
    start = perf.index("| Conversion | Channels | Block |")
    table = perf[start:perf.index("\n\n", start)].splitlines()
    # Header, rule, and the rows of the largest block (2048, or 2046 where a
    # stereo decimator needs a multiple of its factor).
    rows = table[:2] + [r for r in table[2:] if "| 2048 |" in r or "| 2046 |" in r]
    readme = open(readme_path, encoding="utf-8").read()
    a = readme.index(BEGIN) + len(BEGIN)
    b = readme.index(END)
    readme = readme[:a] + "\n" + "\n".join(rows) + "\n" + readme[b:]
    open(readme_path, "w", encoding="utf-8").write(readme)
    return 0


if __name__ == "__main__":
    sys.exit(main(*(sys.argv[1:] or ["docs/performance.md", "README.md"])))
