# SPDX-License-Identifier: MIT
"""Sample types, array shapes and layouts, and splitting a stream into calls."""

import numpy as np
import pytest

import mulo_res
from conftest import signal, stream

S = 1 / 32768


@pytest.mark.parametrize("value,expected,clipped", [
    (0.0, 0, 0),
    (0.5 * S, 0, 0),          # halves go to the even neighbour
    (1.5 * S, 2, 0),
    (-2.5 * S, -2, 0),
    (32766.5 * S, 32766, 0),
    (32767.4 * S, 32767, 0),
    (32767.5 * S, 32767, 1),  # would round to 32768: clipped
    (1.0, 32767, 1),
    (7.0, 32767, 1),
    (-1.0, -32768, 0),
    (-32768.5 * S, -32768, 0),
    (-32768.6 * S, -32768, 1),
    (-np.inf, -32768, 1),
    (np.inf, 32767, 1),
    (np.nan, 0, 1),
])
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_float_to_int16(value, expected, clipped, dtype):
    x = np.array([value], dtype=dtype)
    if dtype == np.float32 and np.isfinite(value) and float(x[0]) != value:
        pytest.skip("value not representable in float32")
    got, count = mulo_res.float_to_int16(x)
    assert got.dtype == np.int16 and got.tolist() == [expected]
    assert count == clipped


def test_clipped_samples_are_counted_and_logged(log_records):
    r = mulo_res.Resampler(48000, 16000, 1, "default")
    r.process(np.array([1.0, -1.0, 2.0, np.nan, 0.25], dtype=np.float32))
    r.process(np.array([0.1, -3.0], dtype=np.float64))
    assert r.clipped == 4
    assert [rec.getMessage() for rec in log_records] == [
        "3 input samples beyond full scale were clipped",
        "1 input samples beyond full scale were clipped",
    ]


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_float_stream_is_the_int16_stream(dtype):
    x = signal(5000, 2, seed=5)
    r16 = mulo_res.Resampler(44100, 48000, 2, "default")
    rf = mulo_res.Resampler(44100, 48000, 2, "default")
    a = stream(r16, x, [1234])
    b = stream(rf, (x / 32768.0).astype(dtype), [1234])
    assert b.dtype == dtype and b.shape == a.shape
    np.testing.assert_array_equal(b, (a / 32768.0).astype(dtype))


def test_layouts_give_the_same_result():
    x = signal(3000, 2, seed=9)
    ref = mulo_res.resample(x, 48000, 44100, "medium")
    fortran = np.asfortranarray(x)
    strided = np.zeros((3000, 4), np.int16)
    strided[:, ::2] = x
    swapped = x.astype(">i2")
    for variant in (fortran, strided[:, ::2], swapped, x[::-1][::-1]):
        np.testing.assert_array_equal(mulo_res.resample(variant, 48000, 44100, "medium"), ref)
    # A mono column, every other frame of a longer signal.
    y = signal(6000, 1, seed=2)
    np.testing.assert_array_equal(
        mulo_res.resample(y[::2, 0], 16000, 48000, "default"),
        mulo_res.resample(np.ascontiguousarray(y[::2, 0]), 16000, 48000, "default"),
    )


def test_input_is_not_modified():
    x = signal(2000, 2, seed=1)
    before = x.copy()
    mulo_res.resample(x, 44100, 48000)
    r = mulo_res.Resampler(44100, 48000, 2)
    r.process(x)
    np.testing.assert_array_equal(x, before)


@pytest.mark.parametrize("shape,channels", [
    ((100,), 1),
    ((100, 1), 1),
    ((100, 2), 2),
    ((0,), 1),
    ((0, 2), 2),
])
def test_output_shape_follows_input(shape, channels):
    r = mulo_res.Resampler(16000, 32000, channels, "default")
    out = r.process(np.zeros(shape, np.int16))
    assert out.ndim == len(shape)
    assert out.shape[1:] == shape[1:]
    assert out.shape[0] == 2 * shape[0]


@pytest.mark.parametrize("bad", [
    np.zeros(10, np.int32),
    np.zeros(10, np.uint16),
    np.zeros(10, np.float16),
    np.zeros(10, np.int8),
    np.zeros(10, np.complex64),
    np.zeros(10, object),
    np.zeros(10, bool),
])
def test_other_dtypes_are_refused(bad):
    with pytest.raises(ValueError, match="int16, float32 or float64"):
        mulo_res.resample(bad, 48000, 16000)
    with pytest.raises(ValueError, match="int16, float32 or float64"):
        mulo_res.Resampler(48000, 16000, 1).process(bad)


@pytest.mark.parametrize("bad,channels,match", [
    (np.zeros((10, 2, 1), np.int16), 2, "3 dimensions"),
    (np.zeros((), np.int16), 1, "0 dimensions"),
    (np.zeros((10, 2), np.int16), 1, "has 2"),
    (np.zeros((10, 1), np.int16), 2, "has 1"),
    (np.zeros(10, np.int16), 2, "one-dimensional"),
    ([1, 2, 3], 1, "numpy array"),
    (b"\0\0", 1, "numpy array"),
])
def test_shapes_are_checked(bad, channels, match):
    r = mulo_res.Resampler(48000, 16000, channels, "default")
    with pytest.raises(ValueError, match=match):
        r.process(bad)


# Converters whose accepted block lengths differ: any, even (stereo polyphase),
# multiples of 6 (stereo decimator), the high-quality engine with 5 channels.
CHUNKED = [
    (48000, 8000, 2, "default"),
    (44100, 48000, 2, "default"),
    (11025, 8000, 1, "default"),
    (8000, 48000, 1, "default"),
    (44100, 16000, 5, "high"),
    (32000, 44100, 1, "medium"),
]


@pytest.mark.parametrize("in_rate,out_rate,channels,quality", CHUNKED)
def test_any_split_gives_the_same_stream(in_rate, out_rate, channels, quality):
    x = signal(12007, channels, seed=in_rate)
    whole = stream(mulo_res.Resampler(in_rate, out_rate, channels, quality), x, [len(x)])
    rng = np.random.default_rng(out_rate)
    splits = [
        [1],
        [5, 0, 2047, 2048, 2049],
        [4096 + 3],
        list(rng.integers(0, 700, size=40)),
    ]
    for sizes in splits:
        if sum(sizes) == 0:
            continue
        r = mulo_res.Resampler(in_rate, out_rate, channels, quality)
        np.testing.assert_array_equal(stream(r, x, sizes), whole, err_msg=f"calls of {sizes[:6]}")
    # Kept frames are what an incomplete block leaves.
    r = mulo_res.Resampler(in_rate, out_rate, channels, quality)
    g = r.info["granularity"]
    r.process(x[: g * 3 + g - 1] if g > 1 else x[:10])
    assert r.pending_frames == (g - 1 if g > 1 else 0)
