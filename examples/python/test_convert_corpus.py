# SPDX-License-Identifier: MIT
"""convert_corpus.py on a local cluster of 2 workers over a small generated tree."""

import os
import subprocess
import sys

import numpy as np
import pytest

soundfile = pytest.importorskip("soundfile")
pytest.importorskip("distributed")
import mulo_res  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "convert_corpus.py")
RATE = 16000


def tone(frames, channels, seed):
    rng = np.random.default_rng(seed)
    t = np.arange(frames)[:, None] / 1000.0
    return 0.7 * np.sin(2 * np.pi * rng.uniform(20, 400, (1, channels)) * t)


# relative path, rate, channels, frames, subtype, container
FILES = [
    ("a/speech.wav", 44100, 1, 4410, "PCM_16", "WAV"),
    ("a/b/stereo.flac", 48000, 2, 4800, "PCM_16", "FLAC"),
    ("a/b/wide.wav", 22050, 2, 2205, "PCM_24", "WAV"),
    ("floats.wav", 8000, 1, 800, "FLOAT", "WAV"),
    ("c/loud.aiff", 32000, 1, 3200, "DOUBLE", "AIFF"),
    ("c/tiny.wav", 11025, 1, 1, "PCM_16", "WAV"),
]


def expected(path):
    """What the conversion must give, computed here from the file's own samples."""
    info = soundfile.info(path)
    if info.subtype == "PCM_24":
        wide, rate = soundfile.read(path, dtype="int32", always_2d=True)
        x = np.clip((wide.astype(np.int64) + 0x8000) >> 16, -32768, 32767).astype(np.int16)
    elif info.subtype in ("FLOAT", "DOUBLE"):
        x, rate = soundfile.read(path, dtype="float64", always_2d=True)
        x = mulo_res.float_to_int16(x)[0]
    else:
        x, rate = soundfile.read(path, dtype="int16", always_2d=True)
    return mulo_res.resample(x, rate, RATE, "high")


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    root = tmp_path_factory.mktemp("corpus")
    src = root / "src"
    for k, (name, rate, channels, frames, subtype, container) in enumerate(FILES):
        (src / name).parent.mkdir(parents=True, exist_ok=True)
        x = tone(frames, channels, k)
        if subtype == "DOUBLE":
            x[10:20] = 1.5  # past full scale: clipped
        soundfile.write(src / name, x, rate, subtype=subtype, format=container)
    (src / "broken.wav").write_bytes(b"RIFF\0\0\0\0WAVEjunk")
    soundfile.write(src / "odd_rate.wav", tone(100, 1, 9), 7000, subtype="PCM_16")  # too low
    (src / "notes.txt").write_text("not audio")
    dst = root / "dst"
    run = subprocess.run(
        [sys.executable, SCRIPT, str(src), str(dst), "--rate", str(RATE), "--workers", "2"],
        capture_output=True, text=True, timeout=300)
    return src, dst, run


def test_every_output_equals_resample(corpus):
    src, dst, run = corpus
    for name, *_ in FILES:
        out, rate = soundfile.read(dst / name, dtype="int16", always_2d=True)
        assert rate == RATE
        assert soundfile.info(dst / name).subtype == "PCM_16"
        np.testing.assert_array_equal(out, expected(src / name), err_msg=name)
    assert not (dst / "notes.txt").exists()
    leftovers = sorted(str(p.relative_to(dst)) for p in dst.rglob("*") if p.is_file())
    assert leftovers == sorted(name for name, *_ in FILES)  # nothing of the failures


def test_failures_are_listed(corpus):
    _, _, run = corpus
    assert run.returncode == 1, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0].endswith("(local cluster, 2 workers)")
    assert f"converted {len(FILES)} of {len(FILES) + 2} files to {RATE} Hz" in run.stdout
    failed = lines[lines.index("2 failed:") + 1:]
    assert len(failed) == 2
    assert failed[0].startswith("  broken.wav: LibsndfileError")
    assert failed[1] == ("  odd_rate.wav: ValueError: 7000 -> 16000 Hz, 1 channel, quality 'high': "
                         + mulo_res.strerror(-0x7FFFFFEF))  # RES_ERR_UNSUPPORTED_RATE


@pytest.mark.skipif(not os.environ.get("MULO_RES_TOOL"), reason="zir-resample is not built")
def test_outputs_equal_the_tool(corpus, tmp_path):
    src, dst, _ = corpus
    for name, *_ in FILES:
        ref = tmp_path / (os.path.basename(name) + ".ref.wav")
        subprocess.run([os.environ["MULO_RES_TOOL"], "-q", "--quality", "high", "-r", str(RATE),
                        str(src / name), str(ref)], check=True)
        a, _ = soundfile.read(dst / name, dtype="int16", always_2d=True)
        b, _ = soundfile.read(ref, dtype="int16", always_2d=True)
        np.testing.assert_array_equal(a, b, err_msg=name)


@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_an_existing_scheduler(corpus, tmp_path):
    from distributed import LocalCluster

    src, dst, _ = corpus
    sub = tmp_path / "src"
    for name in ("a/speech.wav", "floats.wav"):
        (sub / name).parent.mkdir(parents=True, exist_ok=True)
        (sub / name).write_bytes((src / name).read_bytes())
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster:
        run = subprocess.run(
            [sys.executable, SCRIPT, str(sub), str(tmp_path / "dst"), "--rate", str(RATE),
             "--scheduler", cluster.scheduler_address],
            capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.splitlines()[0] == f"2 files on {cluster.scheduler_address} (1 workers)"
    for name in ("a/speech.wav", "floats.wav"):
        a, _ = soundfile.read(tmp_path / "dst" / name, dtype="int16", always_2d=True)
        b, _ = soundfile.read(dst / name, dtype="int16", always_2d=True)
        np.testing.assert_array_equal(a, b)
