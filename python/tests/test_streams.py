# SPDX-License-Identifier: MIT
"""Every engine kind gives the library's own stream bit for bit.

The reference is zir-resample --raw: the C interface's stream for the input,
blocks of a given length, the last one padded with silence. The tool finds
libmulo_RES_ext.so through its run path; the tests run with the same library
on LD_LIBRARY_PATH, so both make the same converters.
"""

import re
import subprocess

import numpy as np
import pytest

import mulo_res
from conftest import needs_tool, run_tool, signal, stream, tool_path

# (in, out, channels, quality, engine kind the pair must land on, tool block)
ENGINES = [
    (48000, 48000, 2, "default", "copy", 480),
    (16000, 32000, 1, "default", "integer-ratio", 160),
    (8000, 48000, 2, "default", "integer-ratio", 80),
    (48000, 8000, 2, "default", "integer-ratio", 474),  # stereo decimator: multiples of 6
    (32000, 8000, 1, "default", "integer-ratio", 320),
    (44100, 48000, 1, "default", "polyphase", 441),
    (12000, 16000, 2, "default", "polyphase", 120),
    (8000, 11025, 1, "default", "polyphase", 80),  # a row of libmulo_RES_ext.so
    (11025, 8000, 1, "default", "linear", 110),
    (22050, 8000, 2, "default", "linear", 220),
    (44100, 48000, 2, "medium", "high-quality", 441),
    (96000, 44100, 3, "high", "high-quality", 960),
    (8000, 192000, 1, "high", "high-quality", 80),
]


@needs_tool
@pytest.mark.parametrize("in_rate,out_rate,channels,quality,kind,block", ENGINES)
def test_stream_equals_c_stream(tmp_path, in_rate, out_rate, channels, quality, kind, block):
    x = signal(3 * in_rate // 10 + 7, channels, seed=in_rate + out_rate)
    r = mulo_res.Resampler(in_rate, out_rate, channels, quality)
    assert r.info["engine_kind"] == kind
    ref = run_tool(tmp_path, x, in_rate, out_rate, quality, ["--raw", "-b", str(block)])
    # Python calls of lengths unrelated to the tool's blocks.
    got = stream(r, x, [1000, 3, 2049, 0, 517])
    assert got.dtype == np.int16 and got.shape[1] == channels
    np.testing.assert_array_equal(got, ref)
    # The whole-signal call gives the same stream.
    np.testing.assert_array_equal(mulo_res.resample(x, in_rate, out_rate, quality, aligned=False), ref)


@pytest.mark.parametrize("in_rate,out_rate,channels,quality,kind,block", ENGINES)
def test_reset_gives_a_fresh_stream(in_rate, out_rate, channels, quality, kind, block):
    x = signal(in_rate // 20 + 5, channels, seed=3)
    r = mulo_res.Resampler(in_rate, out_rate, channels, quality)
    first = stream(r, x, [777])
    r.process(signal(999, channels, seed=4)[:-1])  # leaves history and kept frames behind
    r.reset()
    assert r.pending_frames == 0
    np.testing.assert_array_equal(stream(r, x, [777]), first)


@needs_tool
@pytest.mark.parametrize("in_rate,out_rate,channels,quality,ppm", [
    (44100, 48000, 2, "medium", "1234.567"),
    (48000, 44100, 1, "high", "-250"),
    (16000, 16000, 1, "high", "10000"),
])
def test_adjusted_stream_equals_c_stream(tmp_path, in_rate, out_rate, channels, quality, ppm):
    x = signal(in_rate // 2, channels, seed=8)
    ref = run_tool(tmp_path, x, in_rate, out_rate, quality,
                   ["--raw", "-b", str(in_rate // 100), "--adjust-ppm", ppm])
    r = mulo_res.Resampler(in_rate, out_rate, channels, quality)
    r.set_ratio_adjust(round(float(ppm) * 1000))
    np.testing.assert_array_equal(stream(r, x, [1, 2048, 999]), ref)


@needs_tool
@pytest.mark.parametrize("in_rate,out_rate,channels,quality,kind,block", ENGINES)
def test_info_agrees_with_the_tool(tmp_path, in_rate, out_rate, channels, quality, kind, block):
    import soundfile

    src = tmp_path / "in.wav"
    soundfile.write(src, np.zeros((10, channels), np.int16), in_rate, subtype="PCM_16")
    text = subprocess.run([tool_path(), "--info", "--quality", quality, "-r", str(out_rate),
                           str(src)], check=True, capture_output=True, text=True).stdout
    said = dict(re.findall(r"^(\S+):\s+(.*)$", text, re.M))
    info = mulo_res.Resampler(in_rate, out_rate, channels, quality).info
    assert said["L/M"] == f"{info['up']}/{info['down']}"
    assert said["taps"] == info["filter"]
    delay = mulo_res.Resampler(in_rate, out_rate, channels, quality).delay
    assert said["delay"] == f"{delay:.4f} output frames"
    assert delay == info["delay"] == info["delay_num"] / info["delay_den"]
    g = info["granularity"]
    assert said["block"].endswith("any length" if g == 1 else f"a multiple of {g}")
    assert info["in_rate"] == in_rate and info["out_rate"] == out_rate
    assert info["channels"] == channels and info["bytes"] > 0
