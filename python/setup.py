"""The extension of the wheel: the module's source and the library's own
sources of the tree this folder belongs to, compiled together (the CMake
build does the same with the library it builds)."""

import glob
import os
import re

from setuptools import Extension, setup

# Paths relative to this folder, as setuptools wants them.
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = ".."
os.chdir(HERE)


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(vantaro VERSION ([0-9.]+)", f.read()).group(1)


def library_sources():
    rooms = ["src/base/*.cpp", "src/files/*.cpp", "src/ddr/*.cpp", "src/dr/*/*.cpp", "src/writer/*.cpp"]
    out = sorted(p for r in rooms for p in glob.glob(os.path.join(ROOT, r)))
    return out + [os.path.join(ROOT, "src", "conv123.cpp")]


setup(
    version=version(),
    ext_modules=[Extension(
        "vantaro._vantaro",
        sources=[os.path.join("src", "module.cpp")] + library_sources(),
        include_dirs=[os.path.join(ROOT, "include"), os.path.join(ROOT, "src")],
        extra_compile_args=["-std=c++17"],
        language="c++",
    )],
)
