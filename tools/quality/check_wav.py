#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Re-measures converted 16-bit WAV files, independently of the C++ driver.

  check_wav.py measure FILE.wav [FILE.wav ...]
      THD+N and level of the 1006.25 Hz, -1 dBFS test tone in each file.
  check_wav.py delay IN_RATE FILE.wav
      Delay (output frames) of the four test pulses in a converted pulse file.
  check_wav.py compare WAV_DIR SUMMARY_CSV OUT_CSV
      For every tone1k_<in>_<out>_<converter>.wav, pulses_..._<converter>.wav and
      sweep_..._<converter>_q<quanta>.wav in WAV_DIR: the file's numbers next to
      the driver's (SUMMARY_CSV and tones.csv beside it), written to OUT_CSV;
      exits 1 when any pair of numbers disagrees by more than the tolerance.
  check_wav.py compare-cli DIR SUMMARY_CSV OUT_CSV
      The same for the 1 kHz files in DIR only (files converted by another
      program, named tone1k_<in>_<out>_<converter>.wav): gain and THD+N.

The definitions are those of docs/quality.md: analysis of 32*fo/25 frames
starting 0.3 s into the output, periodic 7-term Blackman-Harris window,
THD+N over 20 Hz .. fo/2 without the +-6 bins of the tone; the delay is the
first moment of each output pulse about its ideal position; a sweep tone's
lines are fold(+-f + k*gcd(fi, fo)) and the tone's own line is the wanted one
when it lies below fo/2.
"""
import csv
import glob
import os
import sys
import wave

import numpy as np

TONE_HZ = 1006.25
TONE_DBFS = -1.0
PULSE_DBFS = -3.0
SKIP_SECONDS = 0.3
HALF_WIDTH = 6
BH7 = [0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
       0.01081174209837, 0.00077658482522, 0.00001388721735]
FLOOR_DB = -150.0
TOLERANCE = {"gain_1k_db": 0.01, "thdn_db": 0.1, "delay_frames": 0.01,
             "main_db": 0.01, "spur_db": 0.1}


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            raise SystemExit(f"{path}: not a mono 16-bit WAV")
        rate = w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float)
    return rate, data


def window(n):
    k = np.arange(n)
    return sum(((-1) ** i) * a * np.cos(2 * np.pi * i * k / n) for i, a in enumerate(BH7))


def measure_tone(rate, y):
    n = 32 * rate // 25
    skip = int(SKIP_SECONDS * rate)
    if len(y) < skip + n:
        raise ValueError(f"only {len(y)} frames")
    w = window(n)
    p = np.abs(np.fft.rfft(w * y[skip:skip + n])) ** 2
    bin_hz = rate / n
    centre = int(round(TONE_HZ / bin_hz))
    k = np.arange(len(p))
    band = (k >= np.ceil(20.0 / bin_hz)) & (k < n // 2)
    fund_bins = band & (np.abs(k - centre) <= HALF_WIDTH)
    fund = p[fund_bins].sum()
    rest = p[band & ~fund_bins].sum()
    amp = 2 * np.sqrt(fund / (n * np.sum(w * w)))
    ref = 32768 * 10 ** (TONE_DBFS / 20)
    return 20 * np.log10(amp / ref), 10 * np.log10(rest / fund)


def line_level(p, n, w, line_q, ref):
    """Level (dB re ref) of the line at line_q quanta of 6.25 Hz (8 bins each)."""
    c = 8 * line_q
    e = p[max(0, c - HALF_WIDTH):c + HALF_WIDTH + 1].sum()
    amp = 2 * np.sqrt(e / (n * np.sum(w * w)))
    return FLOOR_DB if amp <= 0 else max(FLOOR_DB, 20 * np.log10(amp / ref))


def measure_sweep(in_rate, out_rate, tone_q, y):
    """(level of the tone's own line, loudest other line) in dB re the input."""
    n = 32 * out_rate // 25
    skip = int(SKIP_SECONDS * out_rate)
    w = window(n)
    p = np.abs(np.fft.rfft(w * y[skip:skip + n])) ** 2
    out_q = 4 * out_rate // 25
    g_q = 4 * np.gcd(in_rate, out_rate) // 25

    def fold(q):
        r = q % out_q
        return out_q - r if 2 * r > out_q else r

    lines = {fold(s * tone_q + j * g_q) for j in range(out_q // g_q) for s in (1, -1)}
    main = fold(tone_q)
    if 2 * tone_q < out_q:
        lines.discard(main)
    ref = 32768 * 10 ** (PULSE_DBFS / 20)
    spur = max(line_level(p, n, w, q, ref) for q in lines) if lines else None
    return line_level(p, n, w, main, ref), spur


def measure_delay(in_rate, out_rate, y):
    ratio = out_rate / in_rate
    half = 0.1 * out_rate
    delays = []
    for p in range(4):
        c = (p + 1) * in_rate / 4 + p / 4
        jc = c * ratio
        lo = max(0, int(jc - half))
        hi = int(jc + half)
        j = np.arange(lo, hi + 1)
        seg = y[lo:hi + 1]
        delays.append(np.sum((j - jc) * seg) / np.sum(seg))
    return float(np.mean(delays))


def compare(wav_dir, summary_csv, out_csv, tone_only=False):
    with open(summary_csv) as f:
        rows = {(r["in_rate"], r["out_rate"], r["converter"]): r for r in csv.DictReader(f)}
    with open(os.path.join(os.path.dirname(summary_csv), "tones.csv")) as f:
        tones = {(r["in_rate"], r["out_rate"], r["converter"], r["tone_hz"]): r
                 for r in csv.DictReader(f)}
    results = []
    bad = 0

    def check(in_rate, out_rate, conv, key, mine, theirs):
        nonlocal bad
        ok = abs(mine - theirs) <= TOLERANCE[key] + 1e-9
        bad += not ok
        results.append([in_rate, out_rate, conv, key, f"{theirs:.3f}", f"{mine:.3f}",
                        "yes" if ok else "NO"])

    for path in sorted(glob.glob(os.path.join(wav_dir, "tone1k_*_*_*.wav"))):
        name = os.path.basename(path)[len("tone1k_"):-len(".wav")]
        in_rate, out_rate, conv = name.split("_", 2)
        row = rows.get((in_rate, out_rate, conv))
        if row is None or row["status"] != "ok":
            continue
        rate, y = read_wav(path)
        gain, thdn = measure_tone(rate, y)
        if tone_only:
            check(in_rate, out_rate, conv, "gain_1k_db", gain, float(row["gain_1k_db"]))
            check(in_rate, out_rate, conv, "thdn_db", thdn, float(row["thdn_db"]))
            continue
        _, py = read_wav(os.path.join(wav_dir, f"pulses_{in_rate}_{out_rate}_{conv}.wav"))
        delay = measure_delay(int(in_rate), int(out_rate), py)
        for key, mine in (("gain_1k_db", gain), ("thdn_db", thdn), ("delay_frames", delay)):
            check(in_rate, out_rate, conv, key, mine, float(row[key]))
        for sweep in glob.glob(os.path.join(wav_dir, f"sweep_{in_rate}_{out_rate}_{conv}_q*.wav")):
            tone_q = int(sweep.rsplit("_q", 1)[1][:-len(".wav")])
            _, sy = read_wav(sweep)
            main_db, spur_db = measure_sweep(int(in_rate), int(out_rate), tone_q, sy)
            t = tones[(in_rate, out_rate, conv, f"{tone_q * 6.25:.2f}")]
            check(in_rate, out_rate, conv, "main_db", main_db, float(t["main_db"]))
            if spur_db is not None:
                check(in_rate, out_rate, conv, "spur_db", spur_db, float(t["spur_db"]))
    with open(out_csv, "w", newline="") as f:
        wr = csv.writer(f)
        wr.writerow(["in_rate", "out_rate", "converter", "measure", "driver", "file", "agree"])
        wr.writerows(results)
    print(f"{len(results)} numbers re-measured from files, {bad} disagree")
    return 1 if bad or not results else 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "measure":
        for path in argv[1:]:
            rate, y = read_wav(path)
            gain, thdn = measure_tone(rate, y)
            print(f"{path}: {rate} Hz, level at 1 kHz {gain:+.3f} dB re -1 dBFS, THD+N {thdn:.2f} dB")
        return 0
    if len(argv) == 3 and argv[0] == "delay":
        rate, y = read_wav(argv[2])
        print(f"{argv[2]}: delay {measure_delay(int(argv[1]), rate, y):.3f} output frames")
        return 0
    if len(argv) == 4 and argv[0] in ("compare", "compare-cli"):
        return compare(argv[1], argv[2], argv[3], tone_only=argv[0] == "compare-cli")
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
