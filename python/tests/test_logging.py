# SPDX-License-Identifier: MIT
"""The library's diagnostic lines arrive at the logger mulo_res."""

import os
import subprocess
import sys

import numpy as np

import mulo_res
from conftest import signal

# In a process where libmulo_RES_ext.so cannot be found, a pair whose row
# lives there falls back to linear interpolation, and the library says why
# in two lines. The converter is made on another thread, where the lines come
# while the GIL is released.
SCRIPT = r"""
import logging, threading
import mulo_res
records = []
class Keep(logging.Handler):
    def emit(self, record):
        records.append((record.name, record.levelname, record.getMessage(), record.threadName))
logging.getLogger("mulo_res").addHandler(Keep())
made = []
t = threading.Thread(name="maker", target=lambda: made.append(mulo_res.Resampler(8000, 11025, 1, "default").info["engine_kind"]))
t.start(); t.join()
print(made[0])
for r in records:
    print("|".join(r))
"""


def test_diagnostic_lines_are_log_records():
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    out = subprocess.run([sys.executable, "-c", SCRIPT], env=env, check=True, capture_output=True,
                         text=True)
    assert out.stderr == ""  # nothing went to standard error past the handler
    assert out.stdout.splitlines() == [
        "linear",
        "mulo_res|WARNING|[Func]:resampler_open_ext_lib [Line]:260 [Info]:dlopen "
        "libmulo_res_ext.so failed, unsupport extern resampler.|maker",
        "mulo_res|WARNING|[Func]:RES_ra_init_resampler_rat [Line]:606 [Info]:srcinfoptr null, "
        "return.|maker",
    ]


def test_quiet_converters_log_nothing(log_records):
    x = signal(1000, 2)
    for in_rate, out_rate, quality in [(48000, 16000, "default"), (44100, 48000, "high")]:
        mulo_res.resample(x, in_rate, out_rate, quality)
    assert log_records == []


def test_library_version():
    v = mulo_res.library_version()
    assert v.startswith(f"libmulo_RES {mulo_res.__version__}, ")
    assert os.path.basename(mulo_res.library_path()).startswith("libmulo_RES.so")
    assert os.path.exists(mulo_res.library_path())
    assert mulo_res.LIBRARY_FROM in v


# A handler that lets go of a converter: its destroy call must not run while
# the library holds its mutex for the call that wrote the line (as it would
# if lines were logged from inside the library's handler), or it would wait
# for that mutex forever. Run in a process of its own, with a time limit.
DROP = r"""
import logging
import mulo_res
held = [mulo_res.Resampler(48000, 16000, 1, "default") for _ in range(50)]
class Drop(logging.Handler):
    def emit(self, record):
        if held:
            held.pop()
logging.getLogger("mulo_res").addHandler(Drop())
logging.getLogger("mulo_res").propagate = False
r = mulo_res.Resampler(44100, 48000, 2, "default")
for i in range(60):
    try:
        r.max_output_frames(3)  # odd on two channels: refused, with a line
    except ValueError:
        pass
print(len(held))
"""


def test_a_handler_may_release_converters():
    out = subprocess.run([sys.executable, "-c", DROP], check=True, capture_output=True, text=True,
                         timeout=60)
    assert out.stdout == "0\n"


def test_lines_of_other_callers_wait_for_the_next_call(log_records):
    # Another user of the library in this process (here through ctypes) writes
    # lines while no call of this module runs: they are logged at its next
    # call, the first thousand of them, then how many more there were.
    import ctypes

    lib = ctypes.CDLL(mulo_res.library_path())
    lib.ZIR_Resampler_Create.restype = ctypes.c_void_p
    lib.ZIR_Resampler_Create.argtypes = [ctypes.c_int32] * 3
    lib.ZIR_Resampler_GetMaxOutputNum.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
    lib.ZIR_Resampler_Destroy.argtypes = [ctypes.c_void_p]
    h = lib.ZIR_Resampler_Create(44100, 48000, 2)
    # Without libmulo_RES_ext.so on the loader's path the create writes a
    # line of its own: logged by this call and set aside.
    mulo_res.Resampler(48000, 16000, 1, "default").close()
    log_records.clear()
    try:
        for _ in range(1005):
            assert lib.ZIR_Resampler_GetMaxOutputNum(h, 3) < 0  # odd on two channels
    finally:
        lib.ZIR_Resampler_Destroy(h)
    assert log_records == []
    mulo_res.Resampler(48000, 16000, 1, "default").close()
    lines = [r.getMessage() for r in log_records]
    assert len(lines) == 1001
    assert set(lines[:1000]) == {
        "[Func]:resampler_get_max_output_num_core [Line]:1633 [Info]:"
        "resampler_get_max_output_num_core line[1633] error  in_samps(3) chans(2)"}
    assert lines[1000] == "5 more lines of the library were not kept"
