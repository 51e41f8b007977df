"""Files written from Python values read back as written: a table of
formats in files of both field control lengths (06 and 09), rows of
repeating fields, whole files copied from a reader, and the writer's
refusals (which leave no file behind)."""

import math
import os
import subprocess

import pytest

import vantaro
from conftest import SAMPLE, real_files, vantaro_bin

RID6 = vantaro.FieldDescription("0001", "0100;&", "RECORD ID")
RID9 = vantaro.FieldDescription("0001", "0100;&   ", "RECORD ID", "", "(b12)")

# (format, values written, values read back); the field's controls choose
# the character set where a case names one.
CASES6 = [
    ("(A(4))", ["AB", "WXYZ"], ["AB  ", "WXYZ"]),
    ("(I(6))", [42, -7, "+3"], [42, -7, 3]),
    ("(R(8))", [1.5, -0.25], [1.5, -0.25]),
    ("(S(16))", [1.5e10, -2.5e-3], [1.5e10, -2.5e-3]),
    ("(A)", ["hello", "", "world"], ["hello", "", "world"]),
    ("(I)", [None, 123456789012], [None, 123456789012]),
    ("(R)", [3.25], [3.25]),
    ("(B(32))", [-1520000, 2 ** 31 - 1], [b"\xff\xe8\xce\x80", b"\x7f\xff\xff\xff"]),
    ("(B(12),B(4))", [0xABC, 0x5], [b"\xab\xc0", b"\x50"]),
    ("(B(8))", [b"\x7f"], [b"\x7f"]),
    ("(A(4),I(6),A(2))", ["LE01", 1, "LE"], ["LE01", 1, "LE"]),
]
CASES9 = [
    ("(b11)", [255], [255]),
    ("(b12)", [65535], [65535]),
    ("(b14)", [4294967295], [4294967295]),
    ("(b18)", [2 ** 64 - 1], [2 ** 64 - 1]),
    ("(b21)", [-128], [-128]),
    ("(b22)", [-32768], [-32768]),
    ("(b24)", [-2 ** 31], [-2 ** 31]),
    ("(b28)", [-2 ** 63], [-2 ** 63]),
    ("(B14)", [123456], [123456]),
    ("(B24)", [-5], [-5]),
    ("(b44)", [1.5], [1.5]),
    ("(b48)", [math.pi], [math.pi]),
    ("(B48)", [-1e300], [-1e300]),
    ("(b15)", [b"\x01\x02\x03\x04\x05"], [b"\x01\x02\x03\x04\x05"]),
    ("(A,I,R)", ["text", 12, 2.5], ["text", 12, 2.5]),
    ("(A(3),b11)", ["abc", 7], ["abc", 7]),
]
# Text in the character sets of nine-character field controls.
CHARSETS9 = [
    ("1600;&-A ", "(A,A)", ["Müller", "ÿ"], ["Müller", "ÿ"]),
    ("1600;&%/A", "(A,A)", ["Grüße ✓", "x"], ["Grüße ✓", "x"]),
    ("1600;&%/A", "(A,b12,A)", ["ÆØÅ", 513, "end"], ["ÆØÅ", 513, "end"]),
]


def roundtrip(path, ddr, values_of_record):
    vantaro.write(path, ddr, values_of_record)
    with vantaro.open(path) as r:
        out = [[(f.tag, [sf.value for sf in f.values]) for f in rec] for rec in r]
    # The program reads the file to its end too.
    lines = subprocess.run([vantaro_bin(), "-q", "--json", "-o", "-", path],
                           capture_output=True).stdout.decode().splitlines()
    assert lines and '"type":"end"' in lines[-1], lines[-1:]
    return out


def same(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    return a == b and type(a) is type(b)


@pytest.mark.parametrize("fmt,written,read", CASES6, ids=[c[0] for c in CASES6])
def test_formats_of_six_character_controls(scratch, fmt, written, read):
    ddr = vantaro.DDR([RID6, ("TEST", "1600;&", "TEST FIELD", "", fmt)], title="FORMATS")
    labels = "!".join("V%d" % i for i in range(len(written)))
    ddr = vantaro.DDR([RID6, ("TEST", "1600;&", "TEST FIELD", labels, fmt)], title="FORMATS")
    path = os.path.join(scratch, "f6.ddf")
    got = roundtrip(path, ddr, [[("0001", ["1"]), ("TEST", written)], {"0001": ["2"], "TEST": written}])
    assert len(got) == 2
    for rec, n in zip(got, ("1", "2")):
        assert rec[0] == ("0001", [n])
        assert rec[1][0] == "TEST"
        assert all(same(a, b) for a, b in zip(rec[1][1], read)) and len(rec[1][1]) == len(read), rec[1][1]


@pytest.mark.parametrize("controls,fmt,written,read",
                         [("1600;&   ",) + c for c in CASES9] + CHARSETS9,
                         ids=[c[0] for c in CASES9] + ["latin-1", "ucs-2", "ucs-2-mixed"])
def test_formats_of_nine_character_controls(scratch, controls, fmt, written, read):
    labels = "!".join("V%d" % i for i in range(len(written)))
    ddr = vantaro.DDR([RID9, ("TEST", controls, "TEST FIELD", labels, fmt)], title="FORMATS")
    assert ddr.leader["field_control_length"] == 9
    path = os.path.join(scratch, "f9.ddf")
    got = roundtrip(path, ddr, [[("0001", [1]), ("TEST", written)], [("0001", [2]), ("TEST", written)]])
    assert [rec[0] for rec in got] == [("0001", [1]), ("0001", [2])]
    for rec in got:
        assert all(same(a, b) for a, b in zip(rec[1][1], read)) and len(rec[1][1]) == len(read), rec[1][1]
    with vantaro.open(path) as r:
        assert r.ddr.leader["field_control_length"] == 9
        assert r.ddr["TEST"] == ("TEST", controls, "TEST FIELD", labels, fmt)


@pytest.mark.parametrize("controls,rid", [("2600;&", RID6), ("2600;&   ", RID9)], ids=["06", "09"])
def test_rows_of_a_repeating_field(scratch, controls, rid):
    fmt = "((2B(32)))" if len(controls) == 6 else "((2b24))"
    ddr = vantaro.DDR([rid, ("SADR", controls, "SPATIAL ADDRESS", "*X!Y", fmt)])
    rows = [[-1, 2], [3, -4], [5, 6]]
    path = os.path.join(scratch, "rows.ddf")
    vantaro.write(path, ddr, [[("0001", ["1"] if rid is RID6 else [1]), ("SADR", rows)]])
    with vantaro.open(path) as r:
        (rec,) = list(r)
    f = rec["SADR"]
    ints = [[sf.int if sf.int is not None else sf.value for sf in row] for row in f.rows]
    assert ints == rows
    assert [sf.label for sf in f.rows[0]] == (["!X", "!Y"] if rid is RID6 else ["X", "Y"])


def copied(f):
    """A field's subfields as a copy through the value builder keeps them:
    a fixed-width value that its field's end cut short is padded to its
    width (numbers to the right), and empty values at the field's end are
    not written."""
    out = []
    for s in f.values:
        raw, fmt = s.raw, s.format
        if fmt[1:2] == "(" and fmt[2:-1].isdigit() and fmt[0] in "AIRS" and len(raw) < int(fmt[2:-1]):
            w = int(fmt[2:-1])
            raw = raw.rjust(w) if fmt[0] in "IRS" else raw.ljust(w)
        out.append((s.label, s.format, raw))
    while out and out[-1][2] == b"":
        out.pop()
    return (f.tag, out)


def copy_and_compare(src, dst):
    with vantaro.open(src) as r:
        vantaro.write(dst, r.ddr, r)
    with vantaro.open(src) as a, vantaro.open(dst) as b:
        def described(ddr):
            return [tuple(f) for f in ddr.fields if f.tag.strip("0")]
        assert described(a.ddr) == described(b.ddr)
        assert a.ddr.tag_pairs == b.ddr.tag_pairs
        for ra, rb in zip(a, b):
            assert [copied(f) for f in ra] == [copied(f) for f in rb], ra.number
        assert a.records_read == b.records_read


def test_copy_of_the_sample(scratch):
    copy_and_compare(SAMPLE, os.path.join(scratch, "copy.ddf"))


REAL = real_files()


@pytest.mark.skipif(not REAL, reason="no folder of real files")
@pytest.mark.parametrize("path", REAL, ids=[p.split("testdata/")[-1] for p in REAL])
def test_copy_of_real_files(scratch, path):
    try:
        with vantaro.open(path) as r:
            for _ in r:
                pass
    except vantaro.Error:
        pytest.skip("the file does not read to its end")
    copy_and_compare(path, os.path.join(scratch, "copy.ddf"))


def test_refusals_leave_no_file(scratch):
    ddr = vantaro.DDR([RID6, ("LINE", "1600;&", "LINE", "MODN!RCID", "(A(4),I(6))")])
    path = os.path.join(scratch, "refused.ddf")
    with pytest.raises(vantaro.Error) as info:
        vantaro.write(path, ddr, [[("0001", ["1"]), ("LINE", ["TOO LONG", 1])]])
    assert info.value.reason and info.value.code
    assert not os.path.exists(path)
    with pytest.raises(ValueError):
        vantaro.write(path, ddr, [[("0001", ["1"]), ("NONE", ["x"])]])
    assert not os.path.exists(path)
    with pytest.raises(vantaro.Error):
        vantaro.write(path, vantaro.DDR([("01", "0100;&", "SHORT TAG"), ("LONG", "1600;&", "X")]), [])
    assert not os.path.exists(path)
    with pytest.raises(FileNotFoundError):
        vantaro.write(os.path.join(scratch, "no", "such", "dir.ddf"), ddr, [])


def test_writer_as_context_manager(scratch):
    ddr = vantaro.DDR([RID6, ("NAME", "1600;&", "NAME", "NAME!CLASS", "(A,A)")], title="NAMES")
    path = os.path.join(scratch, "names.ddf")
    with vantaro.Writer(path, ddr) as w:
        for i, (name, cls) in enumerate([("MILL CREEK", "STREAM"), ("OLD ROAD", "TRAIL")], 1):
            w.add_field("0001", [str(i)])
            w.add_field("NAME", [name, cls])
            w.write_record([])
    assert w.closed
    with vantaro.open(path) as r:
        assert r.ddr.title == "NAMES"
        assert [[sf.value for sf in rec["NAME"]] for rec in r] == [["MILL CREEK", "STREAM"], ["OLD ROAD", "TRAIL"]]
    with pytest.raises(RuntimeError):
        with vantaro.Writer(path, ddr) as w:
            w.add_field("0001", ["1"])
            raise RuntimeError("stop")
    assert not os.path.exists(path)
