# SPDX-License-Identifier: MIT
"""Shared helpers: test signals and the command-line tool as the reference."""

import os
import subprocess

import numpy as np
import pytest

import mulo_res


def signal(frames, channels, seed=1, level=0.9):
    """Deterministic sines plus noise, some samples driven into full scale."""
    rng = np.random.default_rng(seed)
    t = np.arange(frames)[:, None]
    freqs = rng.uniform(0.001, 0.45, size=(1, channels))
    x = level * np.sin(2 * np.pi * freqs * t) + 0.1 * rng.standard_normal((frames, channels))
    pcm = np.clip(np.round(x * 32768), -32768, 32767).astype(np.int16)
    if frames > 10:
        pcm[frames // 3] = 32767
        pcm[frames // 3 + 1] = -32768
    return pcm


def tool_path():
    path = os.environ.get("MULO_RES_TOOL")
    return path if path and os.access(path, os.X_OK) else None


needs_tool = pytest.mark.skipif(
    tool_path() is None, reason="zir-resample is not built (MULO_RES_TOOL unset): needs libsndfile"
)


def run_tool(tmp_path, data, in_rate, out_rate, quality, extra=(), subtype="PCM_16", name="in"):
    """Writes data to a WAV file, converts it with the tool, returns its 16-bit output."""
    import soundfile

    src = tmp_path / f"{name}.wav"
    dst = tmp_path / f"{name}.out.wav"
    soundfile.write(src, data, in_rate, subtype=subtype)
    cmd = [tool_path(), "-q", "--quality", quality, "-r", str(out_rate), *extra, str(src), str(dst)]
    subprocess.run(cmd, check=True, capture_output=True)
    out, rate = soundfile.read(dst, dtype="int16", always_2d=True)
    assert rate == out_rate
    return out


@pytest.fixture
def log_records():
    """Records of the logger mulo_res while the test runs."""
    import logging

    records = []

    class Keep(logging.Handler):
        def emit(self, record):
            records.append(record)

    logger = logging.getLogger("mulo_res")
    handler = Keep(level=logging.DEBUG)
    logger.addHandler(handler)
    try:
        yield records
    finally:
        logger.removeHandler(handler)


def stream(resampler, x, sizes):
    """x through resampler in calls of the given sizes (cycled), then flush."""
    parts = []
    at = 0
    i = 0
    while at < len(x):
        n = sizes[i % len(sizes)]
        parts.append(resampler.process(x[at : at + n]))
        at += n
        i += 1
    parts.append(resampler.flush())
    return np.concatenate(parts)


assert mulo_res.library_path()  # the module imports and runs on a library
