"""A walk keeps one record in memory: over a large file neither the memory
the interpreter holds nor the reference counts of the objects that every
value shares grow, also when every value, its integer and its text are
asked for, and failed opens leave nothing behind. A field of more than the
library's 8192 values at a time comes whole, in its rows."""

import gc
import os
import sys
import tracemalloc

import pytest

import vantaro

RID = vantaro.FieldDescription("0001", "0100;&", "RECORD ID")
LINE = vantaro.FieldDescription("LINE", "1600;&", "LINE", "MODN!RCID!OBRP!LEN!NOTE", "(A(4),I(6),A(2),R(8),A)")
SADR = vantaro.FieldDescription("SADR", "2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))")
RECORDS = 20000


@pytest.fixture(scope="module")
def large_file():
    import tempfile
    d = tempfile.mkdtemp(prefix="vantaro-py-mem-")
    path = os.path.join(d, "large.ddf")

    def records():
        for i in range(RECORDS):
            yield [("0001", [str(i + 1)]),
                   ("LINE", ["LE01", i, "LE", "" if i % 7 == 0 else i / 4, "note %d" % i]),
                   ("SADR", [[i, -i], [i + 1, -i - 1], [i + 2, -i - 2]])]
        # One field of more values than the reader holds at a time.
        yield [("0001", ["last"]), ("SADR", [[k, -k] for k in range(30000)])]

    vantaro.write(path, vantaro.DDR([RID, LINE, SADR], title="LARGE"), records())
    try:
        yield path
    finally:
        os.remove(path)
        os.rmdir(d)


def touch(rec):
    for f in rec:
        for sf in f.values:
            sf.value, sf.int, sf.text, sf.raw, sf.label, sf.format
        f.rows


def test_walk_memory_and_references_stay_flat(large_file):
    if os.environ.get("VANTARO_SANITIZED"):
        pytest.skip("the sanitizers' allocator keeps freed memory aside")
    gc.collect()
    tracemalloc.start()
    try:
        with vantaro.open(large_file) as r:
            it = iter(r)
            for _ in range(2000):
                touch(next(it))
            probe = next(it)
            label = probe["LINE"].values[0].label
            fmt = probe["LINE"].values[0].format
            del probe
            gc.collect()
            before = tracemalloc.get_traced_memory()[0]
            refs = (sys.getrefcount(None), sys.getrefcount(label), sys.getrefcount(fmt))
            objects = len(gc.get_objects())
            tracemalloc.reset_peak()
            for _ in range(RECORDS - 2001 - 1):
                touch(next(it))
            gc.collect()
            after, peak = tracemalloc.get_traced_memory()
            assert (sys.getrefcount(None), sys.getrefcount(label), sys.getrefcount(fmt)) == refs
            assert len(gc.get_objects()) <= objects + 10
            assert after - before < 16 * 1024, (before, after)
            # One record's worth at a time, not the file's.
            assert peak - before < 256 * 1024, (before, peak)
            last = list(it)
    finally:
        tracemalloc.stop()
    assert len(last) == 2 and last[-1]["0001"].values[0].value == "last"


def test_large_field_comes_whole_in_rows(large_file):
    with vantaro.open(large_file) as r:
        for rec in r:
            pass
    f = rec["SADR"]
    assert len(f.values) == 60000 and len(f.rows) == 30000
    assert [[sf.int for sf in row] for row in f.rows[::7919]] == [[k, -k] for k in range(0, 30000, 7919)]


def test_failed_opens_leave_nothing(large_file, scratch):
    bad = os.path.join(scratch, "bad.ddf")
    with open(large_file, "rb") as f:
        data = f.read(5000)
    with open(bad, "wb") as f:
        f.write(data)
    for k in range(3):
        try:
            for _ in vantaro.open(bad):
                pass
        except vantaro.Error:
            pass
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        refs = sys.getrefcount(None)
        for _ in range(500):
            with pytest.raises(vantaro.Error):
                for _ in vantaro.open(bad):
                    pass
            with pytest.raises(FileNotFoundError):
                vantaro.open(bad + ".missing")
        gc.collect()
        after = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    # Five hundred rounds: a reference lost per round would show as hundreds.
    assert abs(sys.getrefcount(None) - refs) < 10
    assert after - before < 16 * 1024, (before, after)
