# SPDX-License-Identifier: MIT
"""Every refusal: its exception type and the library's own text for it."""

import re

import numpy as np
import pytest

import mulo_res

# The library's texts of the codes these tests reach.
RATE = "rate not served at this quality"
RATIO = "rate pair's reduced ratio needs too large a filter table"
CHANNELS = "channel count not supported"
QUALITY = "quality not ZIR_QUALITY_DEFAULT, _MEDIUM or _HIGH"
RANGE = "argument outside its range"
NOT_ADJUSTABLE = "converter has no adjustable ratio (only MEDIUM and HIGH have one)"
SAMPLES = "frame count outside 0..2048, or odd on two channels"
CLOSED = "no converter (NULL handle or empty state)"


@pytest.mark.parametrize("in_rate,out_rate,channels,quality,text", [
    (7999, 16000, 1, "default", RATE),
    (48000, 64000, 1, "default", RATE),   # 64000 Hz is an input rate only
    (96000, 48000, 1, "default", RATE),
    (0, 16000, 1, "default", RATE),
    (-8000, 16000, 1, "default", RATE),
    (48000, 16000, 3, "default", CHANNELS),
    (48000, 16000, 0, "default", CHANNELS),
    (7999, 48000, 1, "high", RATE),
    (48000, 192001, 2, "medium", RATE),
    (8000, 8001, 1, "high", RATIO),
    (44100, 48000, 9, "high", CHANNELS),
    (44100, 48000, 0, "medium", CHANNELS),
    (44100, 48000, -1, "medium", CHANNELS),
])
def test_refused_converters(in_rate, out_rate, channels, quality, text):
    with pytest.raises(ValueError) as e:
        mulo_res.Resampler(in_rate, out_rate, channels, quality)
    assert str(e.value).endswith(": " + text)
    assert f"{in_rate} -> {out_rate} Hz" in str(e.value)
    # The whole-signal call refuses alike (its channels come from the shape).
    if channels >= 0:
        with pytest.raises(ValueError, match=re.escape(text)):
            mulo_res.resample(np.zeros((4, channels), np.int16), in_rate, out_rate, quality)


@pytest.mark.parametrize("quality", ["HIGH", "best", "", "2", "low"])
def test_unknown_quality(quality):
    with pytest.raises(ValueError, match=f"unknown quality '{quality}'.*" + re.escape(QUALITY)):
        mulo_res.Resampler(48000, 16000, 1, quality)
    with pytest.raises(ValueError, match="unknown quality"):
        mulo_res.resample(np.zeros(4, np.int16), 48000, 16000, quality)


def test_arguments_outside_int32_are_type_errors():
    with pytest.raises(TypeError):
        mulo_res.Resampler(2**31, 16000, 1)
    with pytest.raises(TypeError):
        mulo_res.Resampler(48000, 16000, 1, quality=2)


def test_ratio_adjustment():
    r = mulo_res.Resampler(44100, 48000, 1, "high")
    limit = mulo_res.RATIO_ADJUST_MAX_PPB
    r.set_ratio_adjust(limit)
    r.set_ratio_adjust(-limit)
    assert r.info["adjust_ppb"] == -limit
    for ppb in (limit + 1, -limit - 1):
        with pytest.raises(ValueError, match=re.escape(RANGE)):
            r.set_ratio_adjust(ppb)
    assert r.info["adjust_ppb"] == -limit  # a refusal changes nothing
    r.reset()
    assert r.info["adjust_ppb"] == 0
    with pytest.raises(mulo_res.Error, match=re.escape(NOT_ADJUSTABLE)) as e:
        mulo_res.Resampler(44100, 48000, 1, "default").set_ratio_adjust(1000)
    assert e.value.code == -0x7FFFFFEB  # RES_ERR_NOT_ADJUSTABLE
    assert isinstance(e.value, RuntimeError)
    assert str(e.value).endswith(mulo_res.strerror(e.value.code))


def test_ratio_adjustment_moves_the_stream():
    x = np.zeros((48000, 1), np.int16)
    r = mulo_res.Resampler(48000, 48000, 1, "medium")
    r.set_ratio_adjust(1_000_000)  # +0.1 %
    assert r.info["ratio_num"] * 1000 == r.info["ratio_den"] * 1001
    n = len(r.process(x))
    assert 48000 * 1.001 - 60 <= n <= 48000 * 1.001 + 60


@pytest.mark.parametrize("in_rate,out_rate,channels,quality,frames", [
    (48000, 16000, 1, "default", 2049),
    (44100, 48000, 2, "default", 3),
    (44100, 48000, 1, "high", 5000),
    (44100, 48000, 1, "high", -1),
])
def test_bound_refusals(in_rate, out_rate, channels, quality, frames):
    r = mulo_res.Resampler(in_rate, out_rate, channels, quality)
    with pytest.raises(ValueError, match=re.escape(SAMPLES)):
        r.max_output_frames(frames)
    assert r.max_output_frames(2) >= 2 * out_rate // in_rate


def test_closed_converter():
    with mulo_res.Resampler(48000, 16000, 2, "default") as r:
        assert not r.closed
        r.process(np.zeros((7, 2), np.int16))
    assert r.closed
    for call in (lambda: r.process(np.zeros((6, 2), np.int16)), r.flush, r.reset,
                 lambda: r.info, lambda: r.delay, lambda: r.set_ratio_adjust(0)):
        with pytest.raises(ValueError, match=re.escape("closed: " + CLOSED)):
            call()
    r.close()  # closing again is harmless


def test_strerror():
    assert mulo_res.strerror(0) == "no error"
    assert mulo_res.strerror(17) == "no error"
    assert mulo_res.strerror(-1) == "unknown error"
    assert mulo_res.strerror(-0x7FFFFFFD) == SAMPLES  # RES_ERR_INVALID_SAMPLES
