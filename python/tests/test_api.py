"""The module's interface on the bundled sample: the DDR, records, fields
by tag, values by label and in rows, the typed values of text, numbers and
bit strings, the reader's life as a context manager and an iterator, help
texts, and type stubs that name what the package has."""

import ast
import os
import pydoc

import pytest

import vantaro
from conftest import SAMPLE, SOURCE_DIR


def test_ddr_of_the_sample():
    with vantaro.open(SAMPLE) as r:
        ddr = r.ddr
        assert r.ddr is ddr
    assert ddr.leader["interchange_level"] == 3 and ddr.leader["field_control_length"] == 6
    assert ddr.leader["inline_code_extension"] == "E" and ddr.leader["character_set"] == " ! "
    assert [f.tag for f in ddr] == ["0000", "0001", "LE01", "SADR", "ATID"]
    assert ddr["SADR"] == ("SADR", "2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))")
    assert ddr["LE01"].formats == "(A(4),I(6),A(2))" and "ATID" in ddr and "NONE" not in ddr
    assert ddr.title == "TR01LE01 LINE MODULE SAMPLE"
    assert ddr.tag_pairs == [("0001", "LE01"), ("LE01", "SADR"), ("LE01", "ATID")]
    assert ddr.raw.startswith(b"00279")
    with pytest.raises(KeyError):
        ddr["NONE"]


def test_records_fields_and_values():
    with vantaro.open(SAMPLE) as r:
        recs = list(r)
        assert r.closed and r.records_read == 3
    assert [(x.number, x.offset, x.leader_id) for x in recs] == [(1, 279, "D"), (2, 387, "D"), (3, 487, "D")]
    rec = recs[0]
    assert len(rec) == 4 and [f.tag for f in rec] == [f.tag for f in rec.fields] == ["0001", "LE01", "SADR", "ATID"]
    assert "SADR" in rec and "NONE" not in rec and rec.get("NONE") is None and rec.get("NONE", 5) == 5
    assert rec[1] is rec["LE01"] and rec.getall("SADR") == [rec["SADR"]]
    with pytest.raises(KeyError):
        rec["NONE"]
    le = rec["LE01"]
    assert [(s.label, s.format, s.raw, s.value) for s in le] == [
        ("MODN", "A(4)", b"LE01", "LE01"), ("RCID", "I(6)", b"     1", 1), ("OBRP", "A(2)", b"LE", "LE")]
    assert le["RCID"].value == 1 and le["RCID"].text == "     1" and le[0].label == "MODN" and len(le) == 3
    assert le.rows == [le.values]
    with pytest.raises(KeyError):
        le["NONE"]
    sadr = rec["SADR"]
    assert [[s.int for s in row] for row in sadr.rows] == [[-1520000, 3612000], [-1519500, 3612400],
                                                          [-1519000, 3612900]]
    x = sadr.values[0]
    assert x.value == x.raw == bytes.fromhex("ffe8ce80") and x.text is None
    assert rec["0001"].values[0].int is None
    assert repr(x) == "Subfield(label='!X', format='B(32)', value=b'\\xff\\xe8\\xce\\x80')"
    assert repr(rec) == "Record(number=1, offset=279, fields=4)" and repr(sadr) == "Field(tag='SADR', values=6)"


def test_reader_life():
    r = vantaro.open(SAMPLE)
    assert not r.closed and iter(r) is r and r.path == SAMPLE
    assert next(r).number == 1
    r.close()
    assert r.closed and list(r) == []
    with vantaro.open(os.fsencode(SAMPLE)) as r2:
        assert r2.path == SAMPLE
    with pytest.raises(ZeroDivisionError):
        with vantaro.open(SAMPLE) as r3:
            1 / 0
    assert r3.closed
    # Two files walked in turn, each by its own reader.
    a, b = vantaro.open(SAMPLE), vantaro.open(SAMPLE)
    pairs = list(zip(a, b))
    assert [(x.number, y.number) for x, y in pairs] == [(1, 1), (2, 2), (3, 3)]
    assert [x["SADR"][1].int for x, _ in pairs] == [y["SADR"][1].int for _, y in pairs]


def test_values_are_immutable_views():
    with vantaro.open(SAMPLE) as r:
        sf = next(r)["LE01"][0]
    with pytest.raises(AttributeError):
        sf.label = "X"
    for cls in (vantaro.Subfield, vantaro.Field, vantaro.Record):
        with pytest.raises(TypeError):
            cls()


def test_help_reads_well():
    text = pydoc.render_doc(vantaro, renderer=pydoc.plaintext)
    for words in ("vantaro.open(", "FileNotFoundError", "class Reader", "class Subfield", "class Error",
                  "write(path, ddr, records)", "open(path)"):
        assert words in text, words
    for obj in (vantaro.open, vantaro.write, vantaro.Writer, vantaro.Reader, vantaro.DDR, vantaro.Subfield,
                vantaro.Field, vantaro.Record, vantaro.Error):
        assert obj.__doc__ and len(obj.__doc__) > 40, obj
    assert vantaro.Subfield.value.__doc__.startswith("The typed value")


def test_stubs_name_what_the_package_has():
    path = os.path.join(SOURCE_DIR, "python", "vantaro", "__init__.pyi")
    with open(path) as f:
        tree = ast.parse(f.read())
    names = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    assert set(vantaro.__all__) <= names
    classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
    for cls in ("Subfield", "Field", "Record", "Reader", "Error", "DDR", "Writer"):
        declared = {getattr(t, "name", None) for t in classes[cls].body} | {
            t.target.id for t in classes[cls].body if isinstance(t, ast.AnnAssign)}
        public = {n for n in dir(getattr(vantaro, cls)) if not n.startswith("_")} - set(dir(Exception))
        assert public <= declared, (cls, public - declared)
