# SPDX-License-Identifier: MIT
"""Builds the extension mulo_res._mulo_res over libmulo_RES's C interface.

Which library it links:
  MULO_RES_BUILD_DIR=<CMake build tree>  the libmulo_RES.so.1 built there (with the
      headers of this source tree); the shared object is copied into the package and
      found next to the extension ($ORIGIN), so the import needs no LD_LIBRARY_PATH.
  otherwise                              the installed library, through pkg-config
      (mulo_RES.pc; set PKG_CONFIG_PATH for a prefix of your own); the extension
      keeps its library directory as run path.
"""

import os
import re
import shutil
import subprocess
import sys

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(HERE)
SONAME = "libmulo_RES.so.1"


def fail(message):
    sys.exit("mulo_res: " + message)


def source_version():
    with open(os.path.join(SOURCE_ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(mulo_RES VERSION ([0-9.]+)", f.read())
    if not m:
        fail("no project version in CMakeLists.txt")
    return m.group(1)


def pkg_config(*args):
    try:
        return subprocess.run(
            ["pkg-config", *args, "mulo_RES"], check=True, capture_output=True, text=True
        ).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None


def library_settings():
    build_dir = os.environ.get("MULO_RES_BUILD_DIR")
    if build_dir:
        if not os.path.isabs(build_dir):
            # pip runs this script in a directory of its choosing.
            fail(f"MULO_RES_BUILD_DIR={build_dir} must be an absolute path")
        if not os.path.exists(os.path.join(build_dir, SONAME)):
            fail(f"MULO_RES_BUILD_DIR={build_dir} holds no {SONAME}; build the library first")
        return {
            "version": source_version(),
            "include_dirs": [os.path.join(SOURCE_ROOT, "include")],
            "library_dirs": [build_dir],
            "rpath": "$ORIGIN",
            "bundle": os.path.join(build_dir, SONAME),
            "from": f"build tree {build_dir}",
        }
    version = pkg_config("--modversion")
    if version is None:
        fail(
            "no library to link: set MULO_RES_BUILD_DIR to a CMake build tree of libmulo_RES, "
            "or install the library so that pkg-config finds mulo_RES.pc"
        )
    libdir = pkg_config("--variable=libdir")
    return {
        "version": version,
        "include_dirs": [pkg_config("--variable=includedir")],
        "library_dirs": [libdir],
        "rpath": libdir,
        "bundle": None,
        "from": f"installed in {libdir}",
    }


LIB = library_settings()


class BuildWithLibrary(build_ext):
    """Copies a build tree's shared object next to the extension."""

    def run(self):
        super().run()
        target = os.path.join(os.path.dirname(self.get_ext_fullpath("mulo_res._mulo_res")), SONAME)
        if LIB["bundle"]:
            shutil.copy2(os.path.realpath(LIB["bundle"]), target)
        elif os.path.exists(target):
            # Left by an earlier build against a build tree: not this package's library.
            os.remove(target)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


ext = Pybind11Extension(
    "mulo_res._mulo_res",
    sorted(
        os.path.join("src", name)
        for name in os.listdir(os.path.join(HERE, "src"))
        if name.endswith(".cpp")
    ),
    include_dirs=LIB["include_dirs"],
    library_dirs=LIB["library_dirs"],
    libraries=["mulo_RES"],
    runtime_library_dirs=[LIB["rpath"]],
    define_macros=[
        ("MULO_RES_PY_VERSION", c_string(LIB["version"])),
        ("MULO_RES_PY_LIBRARY_FROM", c_string(LIB["from"])),
    ],
    cxx_std=17,
)

setup(
    name="mulo_res",
    version=LIB["version"],
    description="Bit-exact fixed-point sample-rate conversion of 16-bit PCM (libmulo_RES)",
    license="MIT",
    packages=["mulo_res"],
    package_data={"mulo_res": [SONAME]} if LIB["bundle"] else {},
    ext_modules=[ext],
    cmdclass={"build_ext": BuildWithLibrary},
    python_requires=">=3.8",
    install_requires=["numpy"],
    zip_safe=False,
)
