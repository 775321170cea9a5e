#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Converts a directory tree of audio files to one sample rate on a Dask cluster.

Every audio file under SOURCE is converted with mulo_res.resample (aligned,
as zir-resample converts a file) and written as 16-bit PCM, in the same
container, to the same relative path under DEST. One task per file, on a
LocalCluster of this machine by default, or on a running cluster given its
scheduler address (its workers need mulo_res and soundfile installed, and
SOURCE and DEST on a file system they all see). Dask's progress bar shows the
tasks; the files that failed are listed at the end, and the exit status is 1
when there were any.

    convert_corpus.py SOURCE DEST --rate 16000 [--quality high]
                      [--scheduler tcp://host:8786 | --workers 4]
"""

import argparse
import os
import sys

AUDIO_EXTENSIONS = {".wav", ".flac", ".aif", ".aiff", ".au", ".caf", ".w64", ".rf64"}


def read_as_converted(path):
    """The file's samples as the tool reads them, and its rate.

    16-bit and narrower PCM as int16 values; 24- and 32-bit PCM rounded to
    the upper 16 bits; floating point as float64, which resample rounds and
    clips at full scale 1.0.
    """
    import numpy as np
    import soundfile

    info = soundfile.info(path)
    if info.subtype in ("PCM_24", "PCM_32"):
        wide, rate = soundfile.read(path, dtype="int32", always_2d=True)
        x = np.clip((wide.astype(np.int64) + 0x8000) >> 16, -32768, 32767).astype(np.int16)
    elif info.subtype in ("FLOAT", "DOUBLE"):
        x, rate = soundfile.read(path, dtype="float64", always_2d=True)
    else:
        x, rate = soundfile.read(path, dtype="int16", always_2d=True)
    return x, rate, info.format


def convert_file(source, dest, rate, quality):
    """One task: converts source to dest; returns the frames read and written."""
    import numpy as np
    import soundfile

    import mulo_res

    x, in_rate, container = read_as_converted(source)
    y = mulo_res.resample(x, in_rate, rate, quality=quality, aligned=True)
    if y.dtype != np.int16:
        y = np.round(y * 32768.0).astype(np.int16)
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    # Written beside its final name and renamed, so that a failed task never
    # leaves a partial output under the final name.
    temporary = dest + ".part"
    try:
        soundfile.write(temporary, y, rate, subtype="PCM_16", format=container)
        os.replace(temporary, dest)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)
    return len(x), len(y)


def convert_task(source, dest, rate, quality):
    """convert_file, with a failure returned as its text rather than raised.

    A raised error would stop Dask's progress bar at the first failed file;
    this way the bar runs to the end and the failures are listed after it.
    """
    try:
        n_in, n_out = convert_file(source, dest, rate, quality)
    except Exception as e:  # any failure of one file is that file's result
        return {"error": f"{type(e).__name__}: {e}"}
    return {"frames_in": n_in, "frames_out": n_out}


def audio_files(root):
    """Paths of the audio files under root, relative to it, sorted."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if os.path.splitext(name)[1].lower() in AUDIO_EXTENSIONS:
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("source", help="directory tree of audio files")
    p.add_argument("dest", help="directory for the converted tree")
    p.add_argument("--rate", type=int, required=True, help="output rate in Hz")
    p.add_argument("--quality", default="high", choices=["default", "medium", "high"])
    where = p.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a running Dask scheduler")
    where.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                       help="worker processes of the local cluster (default: one per core)")
    return p.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    from distributed import Client, LocalCluster, progress

    source = os.path.abspath(args.source)
    dest = os.path.abspath(args.dest)
    files = audio_files(source)
    if not files:
        print(f"no audio files under {source}")
        return 0

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        # No dashboard: it needs bokeh, and a batch job has no one to look at it.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        workers = len(client.scheduler_info()["workers"])
        print(f"{len(files)} files on {client.scheduler.address} "
              f"({'local cluster, ' if cluster else ''}{workers} workers)")
        futures = client.map(
            convert_task,
            [os.path.join(source, f) for f in files],
            [os.path.join(dest, f) for f in files],
            rate=args.rate,
            quality=args.quality,
            key=[f"convert-{i}-{f}" for i, f in enumerate(files)],
            pure=False,
            retries=0,
        )
        progress(futures)
        print()
        failed = []
        frames_in = frames_out = 0
        for name, future in zip(files, futures):
            if future.status != "finished":  # the task itself failed (a worker died)
                e = future.exception()
                failed.append((name, f"{type(e).__name__}: {e}"))
                continue
            result = future.result()
            if "error" in result:
                failed.append((name, result["error"]))
            else:
                frames_in += result["frames_in"]
                frames_out += result["frames_out"]
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    print(f"converted {len(files) - len(failed)} of {len(files)} files to {args.rate} Hz "
          f"({frames_in} frames in, {frames_out} out) into {dest}")
    if failed:
        print(f"{len(failed)} failed:")
        for name, error in failed:
            print(f"  {name}: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
