# SPDX-License-Identifier: MIT
"""Bit-exact fixed-point sample-rate conversion of 16-bit PCM with libmulo_RES.

resample(x, in_rate, out_rate, quality="high", aligned=True) converts a whole
signal; Resampler(in_rate, out_rate, channels, quality="high") converts a
stream block by block. The library's diagnostic lines go to the logger
"mulo_res" at level WARNING.
"""

from ._mulo_res import (
    LIBRARY_FROM,
    MAX_BLOCK_FRAMES,
    RATIO_ADJUST_MAX_PPB,
    Error,
    Resampler,
    __version__,
    aligned_frames,
    float_to_int16,
    library_path,
    resample,
    strerror,
)

QUALITIES = ("default", "medium", "high")


def library_version():
    """The library's version, the shared object in use and where it came from."""
    return f"libmulo_RES {__version__}, {library_path()} ({LIBRARY_FROM})"


__all__ = [
    "Error",
    "MAX_BLOCK_FRAMES",
    "QUALITIES",
    "RATIO_ADJUST_MAX_PPB",
    "Resampler",
    "__version__",
    "aligned_frames",
    "float_to_int16",
    "library_path",
    "library_version",
    "resample",
    "strerror",
]
