# SPDX-License-Identifier: MIT
"""The example of README.md's section "Use it from Python" runs and does what it says."""

import os
import re

import numpy as np
import pytest

import mulo_res
from conftest import signal

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def test_readme_example(tmp_path, monkeypatch):
    soundfile = pytest.importorskip("soundfile")
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("## Use it from Python"):]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    monkeypatch.chdir(tmp_path)
    x = signal(4410, 2, seed=21)
    soundfile.write("take.wav", x, 44100, subtype="PCM_16")
    scope = {}
    exec(compile(code, "README.md", "exec"), scope)
    np.testing.assert_array_equal(scope["y"], mulo_res.resample(x, 44100, 16000, "default"))
    np.testing.assert_array_equal(
        scope["z"], mulo_res.resample(x, 44100, 16000, "default", aligned=False))
