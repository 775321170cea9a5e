# SPDX-License-Identifier: MIT
"""resample(aligned=True) gives exactly what zir-resample writes for a file."""

import numpy as np
import pytest

import mulo_res
from conftest import needs_tool, run_tool, signal

# (in, out, channels, quality, frames)
FILES = [
    (44100, 48000, 2, "default", 44100),
    (48000, 16000, 1, "default", 4801),
    (48000, 8000, 2, "default", 1237),  # decimator by 6, a length not a multiple of 6
    (8000, 48000, 1, "default", 1),
    (16000, 44100, 2, "default", 0),
    (8000, 11025, 1, "default", 999),
    (22050, 8000, 2, "default", 2205),
    (32000, 32000, 1, "default", 3000),
    (44100, 48000, 1, "medium", 12345),
    (48000, 44100, 2, "high", 9600),
    (96000, 16000, 4, "high", 5000),
    (11025, 192000, 1, "high", 777),
    (48000, 48000, 2, "high", 480),
]


@needs_tool
@pytest.mark.parametrize("in_rate,out_rate,channels,quality,frames", FILES)
def test_int16_equals_tool(tmp_path, in_rate, out_rate, channels, quality, frames):
    x = signal(frames, channels, seed=frames)
    ref = run_tool(tmp_path, x, in_rate, out_rate, quality)
    assert len(ref) == mulo_res.aligned_frames(frames, in_rate, out_rate)
    got = mulo_res.resample(x, in_rate, out_rate, quality)
    np.testing.assert_array_equal(got, ref)
    if channels == 1:
        # A one-dimensional signal gives a one-dimensional result of the same values.
        got1 = mulo_res.resample(x[:, 0], in_rate, out_rate, quality)
        assert got1.ndim == 1
        np.testing.assert_array_equal(got1, ref[:, 0])


@needs_tool
@pytest.mark.parametrize("dtype,subtype", [(np.float32, "FLOAT"), (np.float64, "DOUBLE")])
@pytest.mark.parametrize("in_rate,out_rate,channels,quality", [
    (44100, 48000, 2, "default"),
    (48000, 16000, 1, "high"),
])
def test_float_equals_tool(tmp_path, dtype, subtype, in_rate, out_rate, channels, quality):
    rng = np.random.default_rng(7)
    # Past full scale on both sides, halves of a step, NaN-free (files keep NaN poorly).
    x = (rng.uniform(-1.2, 1.2, size=(3001, channels))).astype(dtype)
    x[:8, 0] = np.array([1.0, -1.0, 0.5 / 32768, 1.5 / 32768, -0.5 / 32768, 32767.5 / 32768,
                         -32768.5 / 32768, -32768.6 / 32768], dtype=dtype)
    ref = run_tool(tmp_path, x, in_rate, out_rate, quality, subtype=subtype)
    got = mulo_res.resample(x, in_rate, out_rate, quality)
    assert got.dtype == dtype
    # The result is the converter's 16-bit output at full scale 1.0.
    np.testing.assert_array_equal(np.round(got.astype(np.float64) * 32768).astype(np.int16), ref)
    np.testing.assert_array_equal(got, (ref / 32768.0).astype(dtype))


def test_aligned_is_the_raw_stream_without_the_delay():
    # Without the tool: the aligned result is the raw stream of the input and
    # enough silence, from the rounded delay on, round(frames * out / in) long.
    x = signal(4410, 2, seed=11)
    for quality in mulo_res.QUALITIES:
        r = mulo_res.Resampler(44100, 48000, 2, quality)
        drop = round(r.info["delay_num"] / r.info["delay_den"])
        raw = np.concatenate([r.process(x), r.process(np.zeros((4410, 2), np.int16)), r.flush()])
        n = mulo_res.aligned_frames(4410, 44100, 48000)
        assert n == 4800
        np.testing.assert_array_equal(mulo_res.resample(x, 44100, 48000, quality), raw[drop : drop + n])


@pytest.mark.parametrize("frames,in_rate,out_rate,expected", [
    (0, 44100, 48000, 0),
    (1, 48000, 16000, 0),     # 1/3 rounds down
    (3, 48000, 32000, 2),
    (1, 16000, 48000, 3),
    (3, 48000, 8000, 1),      # exactly a half: rounded up
    (147, 44100, 48000, 160),
    (10**9, 8000, 192000, 24 * 10**9),
])
def test_aligned_length(frames, in_rate, out_rate, expected):
    assert mulo_res.aligned_frames(frames, in_rate, out_rate) == expected
