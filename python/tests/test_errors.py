"""Damaged input raises vantaro.Error with the library's reason and never
crashes the interpreter: the sample cut at every length and with bits
flipped all through it, the whole malformed corpus of the test support
library (each with vantaro's own outcome beside it), missing files and
folders."""

import os
import subprocess

import pytest

import vantaro
from conftest import SAMPLE, json_report


def outcome(path):
    """('end', records) or ('error', record, reason) of a walk in Python;
    an error must carry the library's reason."""
    n = 0
    try:
        with vantaro.open(path) as r:
            for rec in r:
                n += 1
                for f in rec.fields:
                    for sf in f.values:
                        sf.value, sf.int, sf.raw
    except vantaro.Error as e:
        assert isinstance(e.code, int), e
        assert e.code > 0 and e.reason == vantaro.reason_text(e.code) and e.reason, e
        assert e.path == path and str(e).startswith(path + ": ")
        return ("error", e.record, e.reason)
    return ("end", n)


def sample_bytes():
    with open(SAMPLE, "rb") as f:
        return f.read()


def test_cut_sample_fails_with_a_reason(scratch):
    data = sample_bytes()
    path = os.path.join(scratch, "cut.ddf")
    seen = set()
    for n in range(len(data)):
        with open(path, "wb") as f:
            f.write(data[:n])
        got = outcome(path)
        # Only a cut right after a whole record can still be a whole file.
        if got[0] == "end":
            assert n in (279, 387, 487), n
        seen.add(got[0])
    assert seen == {"error", "end"}


def test_bit_flips_never_crash(scratch):
    data = bytearray(sample_bytes())
    paths = []
    for i in range(len(data)):
        for bit in (0, 5, 7):
            b = bytearray(data)
            b[i] ^= 1 << bit
            p = os.path.join(scratch, "flip-%d-%d" % (i, bit))
            with open(p, "wb") as f:
                f.write(b)
            paths.append(p)
    errors = 0
    for p, lines in zip(paths, json_report(*paths)):
        got = outcome(p)
        # A file that cannot be opened has no JSON line: an error too.
        last = lines[-1] if lines else {"type": "error"}
        assert got[0] == last["type"], p
        if got[0] == "error":
            errors += 1
        else:
            assert got[1] == last["records"], p
    assert errors > 0


def test_malformed_corpus_fails_as_vantaro_does(scratch):
    tool = os.environ.get("VANTARO_MKMALFORMED")
    if not tool or not os.path.exists(tool):
        pytest.skip("VANTARO_MKMALFORMED does not name the build's mkmalformed")
    subprocess.run([tool, scratch], check=True)
    with open(os.path.join(scratch, "index.txt"), encoding="utf-8", errors="replace") as f:
        index = [line.rstrip("\n").split("\t", 1) for line in f]
    assert len(index) > 1000
    names = [os.path.join(scratch, n) for n, _ in index]
    # Every file is walked; every fifth is also compared with the program
    # (a process reads a few thousand files a minute).
    got = {p: outcome(p) for p in names}
    failed = sum(1 for g in got.values() if g[0] == "error")
    compared = index[::5]
    step = 1000
    for k in range(0, len(compared), step):
        part = compared[k:k + step]
        batch = [os.path.join(scratch, n) for n, _ in part]
        for (name, what), p, lines in zip(part, batch, json_report(*batch)):
            g = got[p]
            last = lines[-1] if lines else {"type": "error"}
            if g == ("end", 0) and last["type"] == "error" and last.get("record") == 1:
                # The DDR's read said that no data record follows (a file of
                # a DDR alone, or an end mark after it): the walk ends there
                # as the library's status says; the program still reads on
                # and reports the record it does not find.
                continue
            assert g[0] == last["type"], "%s (%s)" % (name, what)
            if g[0] == "end":
                assert g[1] == last["records"], "%s (%s)" % (name, what)
            elif lines:
                assert last.get("reason", "").endswith(g[2]), "%s (%s)" % (name, what)
    assert failed > len(names) // 2


def test_missing_file_and_folder():
    with pytest.raises(FileNotFoundError):
        vantaro.open("no-such-file.ddf")
    with pytest.raises(IsADirectoryError):
        vantaro.open(os.path.dirname(SAMPLE))
    with pytest.raises(TypeError):
        vantaro.open(12.5)


def test_error_of_a_file_that_is_not_iso8211(scratch):
    p = os.path.join(scratch, "text.ddf")
    with open(p, "w") as f:
        f.write("this is not a data descriptive file\n")
    with pytest.raises(vantaro.Error) as info:
        vantaro.open(p)
    e = info.value
    assert e.record == 0 and e.reason and e.code == 7
    assert "descriptive record: " + e.reason in str(e)


def test_walk_stops_after_an_error(scratch):
    data = sample_bytes()
    p = os.path.join(scratch, "cut.ddf")
    with open(p, "wb") as f:
        f.write(data[:520])
    r = vantaro.open(p)
    first = next(r)
    assert first.number == 1
    second = next(r)
    assert second.number == 2
    with pytest.raises(vantaro.Error) as info:
        next(r)
    assert (info.value.record, info.value.offset) == (3, 487)
    assert r.closed
    assert list(r) == []
