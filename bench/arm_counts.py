#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Instructions per output frame on ARM, counted under qemu user-mode emulation.

Usage: arm_counts.py OUTPUT.md PLUGIN ARCH=BUILD_DIR [ARCH=BUILD_DIR ...]
  ARCH: armhf or aarch64; BUILD_DIR: a cross build with -DMULO_RES_BUILD_BENCH=ON
  (its bench/emulator.txt names the emulator command the toolchain file sets).
  PLUGIN: the instruction-count plugin (bench/qemu_insn_count.c built for the host).

For every pair and channel count, runs this library's converters (the
callgrind driver: kernel form chosen automatically, and forced to scalar) and
each peer of the benchmark (the count driver) once with BLOCKS blocks of 2048
frames and once with none, both after the same two warm-up blocks, and divides
the difference of the executed guest instructions by the output frames of the
counted blocks. Then the quality-class rows (bench/peer_classes.py): our
opt-in converters at the nominal and at the adjusted ratio beside the peer
settings of their class, on ARMv7-A soxr also with SOXR_USE_SIMD32=1. Runs
JOBS emulator processes at once (default: the CPUs up to 6). Writes the
tables to OUTPUT.md and prints them.
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

# The pair list and the peers' names come from the x86 reports' scripts; no
# bytecode cache is left beside them.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from instructions import PAIRS, block_for, na_notes  # noqa: E402
from report import PEERS, target_for  # noqa: E402
from peer_classes import (ADJUST_PPB, ARMHF_SOXR_ENV, CLASSES, QUALITY, SIMD32_SUFFIX,  # noqa: E402
                          class_peers, class_sections, row_cases)

BLOCK = 2048
BLOCKS = 24
OURS_FORMS = ["auto", "scalar"]
# The x86 instruction counts (scripts/run-callgrind.sh), for the AVX2 column.
AVX2_REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs",
                           "instructions.md")
ARCH_TITLES = {"armhf": "ARMv7-A NEON", "aarch64": "AArch64 (A64 NEON)"}


def jobs():
    """Emulator processes at once: JOBS from the environment, else the CPUs up
    to 6 (the machine may be shared)."""
    return int(os.environ.get("JOBS", min(os.cpu_count() or 2, 6)))


def emulator(build):
    with open(os.path.join(build, "bench", "emulator.txt"), encoding="utf-8") as f:
        return f.read().strip().split(";")


def count(emu, plugin, build, argv, env=()):
    """Executed guest instructions and stdout of one run, or (None, reason).
    env: NAME=VALUE settings for the guest's environment."""
    with tempfile.TemporaryDirectory() as tmp:
        out_file = os.path.join(tmp, "count")
        # The 11025 -> 16000 row needs libmulo_RES_ext.so of the same build.
        ext = os.path.join(build, "ext")
        cmd = ([emu[0], "-plugin", f"{plugin},out={out_file}", "-E", f"LD_LIBRARY_PATH={ext}"]
               + [a for e in env for a in ("-E", e)] + emu[1:] + argv)
        run = subprocess.run(cmd, capture_output=True, text=True, check=False)
        if run.returncode == 2:
            lines = run.stderr.strip().splitlines()
            return None, (lines[-1] if lines else "not available")
        if run.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed ({run.returncode}):\n{run.stderr}")
        with open(out_file, encoding="utf-8") as f:
            m = re.match(r"insns (\d+)", f.read())
        if m is None:
            raise RuntimeError(f"no count from {' '.join(cmd)}")
        return int(m.group(1)), run.stdout


def per_frame(emu, plugin, build, argv_for, env=()):
    """Instructions per output frame of the counted blocks, or (None, reason)."""
    base, info = count(emu, plugin, build, argv_for(0), env)
    if base is None:
        return None, info
    total, stdout = count(emu, plugin, build, argv_for(BLOCKS), env)
    m = re.search(r"out_frames=(\d+)(?: form=(\w+))?", stdout)
    frames = int(m.group(1))
    if frames == 0:
        raise RuntimeError(f"no output frames from {argv_for(BLOCKS)}")
    return (total - base) / frames, m.group(2)


def submit_arch(pool, build, plugin, arch):
    """The emulator command and the futures of every count of one architecture:
    ({key: future} of the converters' table, {key: future} of the class rows)."""
    emu = emulator(build)
    ours = os.path.join(build, "bench", "mulo_res_callgrind_driver")
    peers = os.path.join(build, "bench", "mulo_res_count_driver")
    jobs = {}
    for in_rate, out_rate, _, quality in PAIRS:
        for ch in (1, 2):
            b = block_for(in_rate, out_rate, ch, BLOCK) if quality == 0 else BLOCK
            rates = [str(in_rate), str(out_rate), str(ch), str(b)]
            for form in OURS_FORMS:
                jobs[(in_rate, out_rate, ch, "ours", form, quality)] = pool.submit(
                    per_frame, emu, plugin, build,
                    lambda n, r=rates, f=form, q=quality: [ours] + r + [str(n), f, str(q)])
            for impl in PEERS:
                if (in_rate, out_rate, ch, impl, None, None) not in jobs:
                    jobs[(in_rate, out_rate, ch, impl, None, None)] = pool.submit(
                        per_frame, emu, plugin, build,
                        lambda n, r=rates, i=impl: [peers, i] + r + [str(n)])
    return emu, jobs, submit_classes(pool, build, plugin, arch)


def submit_classes(pool, build, plugin, arch):
    """{(impl, case): future of (count or None, info)} of the quality-class rows: our
    opt-in converters at the nominal and the adjusted ratio, and the class
    peers (on ARMv7-A each soxr setting also with its NEON engine on)."""
    emu = emulator(build)
    ours = os.path.join(build, "bench", "mulo_res_callgrind_driver")
    peers = os.path.join(build, "bench", "mulo_res_count_driver")
    simd32 = arch == "armhf"
    jobs = {}
    for case in row_cases():
        rates = [str(x) for x in case]
        for level, (nominal, adjusted, _) in CLASSES.items():
            for impl, ppb in ((nominal, 0), (adjusted, ADJUST_PPB)):
                jobs[(impl, case)] = pool.submit(
                    per_frame, emu, plugin, build,
                    lambda n, r=rates, q=QUALITY[level], p=ppb:
                        [ours] + r + [str(n), "auto", str(q), str(p)])
            for impl in class_peers(level, simd32):
                if (impl, case) in jobs:
                    continue
                name = impl[:-len(SIMD32_SUFFIX)] if impl.endswith(SIMD32_SUFFIX) else impl
                env = (ARMHF_SOXR_ENV,) if impl.endswith(SIMD32_SUFFIX) else ()
                jobs[(impl, case)] = pool.submit(
                    per_frame, emu, plugin, build,
                    lambda n, r=rates, i=name: [peers, i] + r + [str(n)], env)
    return jobs


def avx2_counts(path):
    """{(conversion, channels): AVX2 count} from the x86 report, or {}."""
    if not os.path.exists(path):
        return {}
    lines = [l for l in open(path, encoding="utf-8").read().splitlines() if l.startswith("| ")]
    if not lines:
        return {}
    header = [c.strip() for c in lines[0].strip("|").split("|")]
    if "AVX2, 2048" not in header:
        return {}
    col = header.index("AVX2, 2048")
    counts = {}
    for line in lines[1:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        try:
            counts[(cells[0], cells[1], cells[2])] = float(cells[col])
        except ValueError:
            pass
    return counts


def fmt(v):
    return "n/a" if v is None else f"{v:.1f}"


def arch_section(arch, emu, results, avx2):
    lines = [f"## {ARCH_TITLES.get(arch, arch)}", ""]
    auto_forms = sorted({r[1] for k, r in results.items()
                         if k[3] == "ours" and k[4] == "auto" and r[0] is not None})
    lines.append(f"Emulator: `{' '.join(emu)}`. Our kernel form chosen automatically: "
                 + (", ".join(auto_forms) if auto_forms else "none measured") + ".")
    lines.append("")
    header = ["Conversion", "Channels", "Our converter", "Ours", "Ours, scalar form",
              "Fewest peer", "Its count", "Peer / ours", "Bar", "Met", "Ours / AVX2 form"]
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "|".join("---" for _ in header) + "|")
    present = [p for p in PEERS if any(results[k][0] is not None for k in results if k[3] == p)]
    for in_rate, out_rate, engine, quality in PAIRS:
        for ch in (1, 2):
            ours = results[(in_rate, out_rate, ch, "ours", "auto", quality)][0]
            scalar = results[(in_rate, out_rate, ch, "ours", "scalar", quality)][0]
            counted = [(results[(in_rate, out_rate, ch, p, None, None)][0], p) for p in present]
            counted = [c for c in counted if c[0] is not None]
            best = min(counted) if counted else None
            bar = target_for(engine)
            row = [f"{in_rate} -> {out_rate}", "mono" if ch == 1 else "stereo", engine,
                   fmt(ours), fmt(scalar)]
            if best is None or ours is None:
                row += ["n/a", "n/a", "n/a", f"{bar:.2f}x" if bar else "", ""]
            else:
                ratio = best[0] / ours
                row += [PEERS[best[1]], fmt(best[0]), f"{ratio:.2f}x",
                        f"{bar:.2f}x" if bar else "",
                        ("yes" if ratio >= bar else "no") if bar else ""]
            x86 = avx2.get((f"{in_rate} -> {out_rate}", "mono" if ch == 1 else "stereo", engine))
            row.append(f"{ours / x86:.2f}x" if ours is not None and x86 else "n/a")
            lines.append("| " + " | ".join(row) + " |")
    lines.append("")
    lines.append("Every peer:")
    lines.append("")
    header = ["Conversion", "Channels", "Our converter", "Ours"] + [PEERS[p] for p in present]
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "|".join("---" for _ in header) + "|")
    reasons = {}
    for in_rate, out_rate, engine, quality in PAIRS:
        for ch in (1, 2):
            row = [f"{in_rate} -> {out_rate}", "mono" if ch == 1 else "stereo", engine]
            for impl, form, q in [("ours", "auto", quality)] + [(p, None, None) for p in present]:
                value, info = results[(in_rate, out_rate, ch, impl, form, q)]
                row.append(fmt(value))
                if value is None:
                    reasons.setdefault(info, set()).add(f"{in_rate} -> {out_rate}")
            lines.append("| " + " | ".join(row) + " |")
    lines.append("")
    return lines + na_notes({reason: sorted(pairs) for reason, pairs in reasons.items()})


def qemu_version(emu):
    run = subprocess.run([emu[0], "--version"], capture_output=True, text=True, check=False)
    return run.stdout.splitlines()[0].strip() if run.stdout else emu[0]


def main(argv):
    if len(argv) < 4 or any("=" not in a for a in argv[3:]):
        sys.stderr.write(__doc__)
        return 1
    output, plugin = argv[1], os.path.abspath(argv[2])
    archs = [a.split("=", 1) for a in argv[3:]]
    sections = []
    versions = []
    avx2 = avx2_counts(AVX2_REPORT)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs()) as pool:
        # Every count of every architecture is queued first, so that the pool
        # stays busy to the end.
        submitted = [(arch,) + submit_arch(pool, build, plugin, arch) for arch, build in archs]
        for arch, emu, result_jobs, class_jobs in submitted:
            results = {k: f.result() for k, f in result_jobs.items()}
            classes = {k: f.result() for k, f in class_jobs.items()}
            versions.append(qemu_version(emu))
            sections += arch_section(arch, emu, results, avx2)
            sections += class_sections(
                lambda impl, case, c=classes: c[(impl, case)][0] if (impl, case) in c else None,
                "instructions/frame", fmt, simd32=arch == "armhf", heading="###")
    lines = ["# Instructions per output frame on ARM", ""]
    lines.append(
        "Generated by `scripts/run-arm-counts.sh` (do not edit by hand) with "
        + "; ".join(sorted(set(versions))) + ". These are executed instructions, not cycles: "
        "there is no ARM hardware in this measurement, and times under an emulator say nothing "
        "about speed on the target, but the count of guest instructions a conversion executes "
        "does not depend on the host or its load, so it is the ARM figure of record. Counted by "
        "a TCG plugin (bench/qemu_insn_count.c) over the whole program: a run converting "
        f"{BLOCKS} blocks of {BLOCK} frames (stereo decimators: the largest multiple of their "
        "factor) minus a run converting none, both after the same two warm-up blocks, divided "
        "by the output frames of the counted blocks. Ours goes through `ZIR_Resampler_Process` "
        "(mutex included); the peers are Debian's builds for the same architecture, installed "
        "through multiarch, at the settings of the x86 benchmark (bench/impl_*.cpp); soxr "
        "seeds its int16 dither from the clock, so its counts move by a few instructions from "
        "run to run.")
    lines.append("")
    lines.append(
        "\"Ours\" is the kernel form a converter takes on the emulated CPU; \"scalar form\" "
        "forces the plain form (through the library's internal test hook). Peer / ours is the "
        "fewest count of a peer divided by ours; the bar is the target factor (integer ratio 5, "
        "polyphase 2.5, linear 1.3). Ours / AVX2 form divides ours by the count of the AVX2 form "
        "on x86 (docs/instructions.md, counted by callgrind; regenerate that report first); it is "
        "meant to stay within 2.5x. On AArch64 that first table is where the default "
        "converters meet the same bars as on ARMv7-A.")
    lines.append("")
    lines.append(
        "Each architecture's section ends with the quality classes (bench/peer_classes.py): the "
        "MEDIUM and HIGH converters against the fewest-cost peer setting of their class, the "
        "cost of the adjusted ratio (+1000 ppm) against the nominal one, and every class peer's "
        "count.")
    lines.append("")
    text = "\n".join(lines + sections)
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
