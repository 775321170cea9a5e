# SPDX-License-Identifier: MIT
"""No memory kept over many converters; threads each with their own converter."""

import ctypes
import sys
import threading
import time
import tracemalloc

import numpy as np
import pytest

import mulo_res
from conftest import signal, stream

# One of each engine kind; the high-quality one is the slowest to make.
KINDS = [
    (48000, 48000, 2, "default"),
    (48000, 16000, 2, "default"),
    (44100, 48000, 1, "default"),
    (11025, 8000, 2, "default"),
    (44100, 48000, 2, "medium"),
]


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]


def heap_in_use():
    """Bytes the C heap has handed out (glibc's mallinfo2), or None elsewhere."""
    libc = ctypes.CDLL(None)
    if not hasattr(libc, "mallinfo2"):
        return None
    libc.mallinfo2.restype = _MallInfo2
    m = libc.mallinfo2()
    return m.uordblks + m.hblkhd


def churn(count, block):
    for i in range(count):
        kind = KINDS[i % 4] if i % 100 else KINDS[4]
        r = mulo_res.Resampler(*kind)
        info = r.info
        assert info["bytes"] == bytes_of[kind]
        out = r.process(block[:, : kind[2]])
        r.flush()
        if i % 7 == 0:
            r.close()
        del r, out


bytes_of = {}


@pytest.fixture
def lines_dropped():
    """The library's lines are logged and dropped, not kept by pytest's capture."""
    import logging

    logger = logging.getLogger("mulo_res")
    handler = logging.NullHandler()
    logger.addHandler(handler)
    logger.propagate = False
    try:
        yield
    finally:
        logger.propagate = True
        logger.removeHandler(handler)


def test_no_leak_over_100000_converters(lines_dropped):
    # Without libmulo_RES_ext.so on the loader's path every polyphase create
    # writes a line; those records must not count as a leak.
    block = signal(96, 2, seed=1)
    for kind in KINDS:
        bytes_of[kind] = mulo_res.Resampler(*kind).info["bytes"]
        assert bytes_of[kind] > 0
    churn(2000, block)  # warm-up: caches, interned names, the allocator's arenas
    heap_before = heap_in_use()
    tracemalloc.start()
    try:
        churn(2000, block)
        traced_before, _ = tracemalloc.get_traced_memory()
        churn(100_000, block)
        traced_after, _ = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    heap_after = heap_in_use()
    # Python objects: nothing left per converter.
    assert traced_after - traced_before < 64 * 1024
    # The C heap (converters, their tables, buffers of the binding): 10^5
    # converters leaking 16 bytes each would add 1.6 MB.
    if heap_before is not None:
        assert heap_after - heap_before < 1024 * 1024, (heap_before, heap_after)


THREADED = [
    (44100, 48000, 2, "high"),
    (48000, 8000, 2, "default"),
    (8000, 11025, 1, "default"),
    (96000, 44100, 6, "medium"),
]


@pytest.mark.parametrize("kind", THREADED)
def test_threads_give_the_streams_they_give_alone(kind):
    in_rate, out_rate, channels, quality = kind
    inputs = [signal(in_rate // 4 + 11 * k, channels, seed=k) for k in range(6)]
    alone = [stream(mulo_res.Resampler(*kind), x, [999]) for x in inputs]
    whole = [mulo_res.resample(x, in_rate, out_rate, quality) for x in inputs]
    results = [None] * len(inputs)
    wholes = [None] * len(inputs)
    errors = []
    start = threading.Barrier(len(inputs))

    def work(k):
        try:
            r = mulo_res.Resampler(*kind)
            start.wait()
            results[k] = stream(r, inputs[k], [1 + 97 * k, 2048])
            wholes[k] = mulo_res.resample(inputs[k], in_rate, out_rate, quality)
        except Exception as e:  # reported below, with the thread's index
            errors.append((k, e))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(inputs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for k in range(len(inputs)):
        np.testing.assert_array_equal(results[k], alone[k])
        np.testing.assert_array_equal(wholes[k], whole[k])


def test_the_gil_is_released_while_converting():
    # With a switch interval far longer than the test, a thread holding the
    # GIL keeps it until it gives it up itself. The counting thread gives it
    # up on every round; the main thread only if the conversion releases it.
    # Whether the counting thread is scheduled within one conversion depends
    # on the machine's load, so the conversion is repeated until it was; with
    # the GIL held it never is.
    x = signal(48000 * 5, 2, seed=3)
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(1)
            time.sleep(0)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    t = threading.Thread(target=count)
    during = 0
    try:
        t.start()
        for _ in range(500):
            before = len(ticks)
            mulo_res.resample(x, 48000, 44100, "high")
            during = len(ticks) - before
            if during > 0:
                break
    finally:
        done.set()
        t.join()
        sys.setswitchinterval(interval)
    assert during > 0


def test_one_converter_shared_by_threads_stays_consistent():
    # Calls on one object from several threads are serialised: the stream is
    # some order of the blocks, its length that of all of them.
    r = mulo_res.Resampler(16000, 32000, 1, "default")
    block = np.ones(1000, np.int16)
    outs = []
    threads = [threading.Thread(target=lambda: outs.append(len(r.process(block)))) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sum(outs) == 8 * 2000
