"""Shared fixtures of the Python module's tests: the vantaro program of the
same build, the folder of real files, scratch folders that are removed
again, and the JSON Lines report as the witness of what a walk must give."""

import json
import os
import shutil
import subprocess
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VANTARO_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
SAMPLE = os.path.join(SOURCE_DIR, "samples", "TR01LE01.DDF")


def vantaro_bin():
    path = os.environ.get("VANTARO_BIN")
    if not path or not os.path.exists(path):
        pytest.skip("VANTARO_BIN does not name the build's vantaro program")
    return path


def real_files():
    """Every ISO 8211 file below the folder of real files (none when it is
    absent): files whose first bytes are a DDR leader."""
    root = os.environ.get("VANTARO_TESTDATA") or os.path.join(SOURCE_DIR, "..", "shared", "testdata")
    out = []
    if not os.path.isdir(root):
        return out
    for d, _, names in os.walk(root):
        for n in sorted(names):
            p = os.path.join(d, n)
            with open(p, "rb") as f:
                head = f.read(24)
            if len(head) == 24 and head[:5].isdigit() and head[6:7] == b"L":
                out.append(p)
    return sorted(out)


def json_report(*paths):
    """The JSON Lines report of vantaro for the files, parsed, one list of
    lines per file (in the order given)."""
    r = subprocess.run([vantaro_bin(), "-q", "--json", "-o", "-", *paths], capture_output=True)
    by_file = {p: [] for p in paths}
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        obj = json.loads(line)
        by_file[obj["file"]].append(obj)
    return [by_file[p] for p in paths]


@pytest.fixture
def scratch():
    """A scratch folder of the test, removed afterwards."""
    d = tempfile.mkdtemp(prefix="vantaro-py-")
    try:
        yield d
    finally:
        shutil.rmtree(d, ignore_errors=True)
