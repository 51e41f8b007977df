"""Every real file walked in Python gives the subfields of vantaro's JSON
Lines report: label, format and value of each, in order, the raw bytes of
each value as the file holds them, the DDR's facts, and the same error at
the same record when a file ends in one."""

import math

import pytest

import vantaro
from conftest import json_report, real_files

FILES = real_files()


def walk(path):
    """The DDR, the records and the error (or None) of a walk of path."""
    ddr, records = None, []
    try:
        with vantaro.open(path) as reader:
            ddr = reader.ddr
            for rec in reader:
                records.append(rec)
    except vantaro.Error as e:
        return ddr, records, e
    return ddr, records, None


def charset(ddr, tag):
    """The codec of a field's text, by the escape of its field controls."""
    c = ddr[tag].controls if tag in ddr else ""
    esc = c[6:9] if len(c) == 9 else "   "
    return {"   ": "ascii", "-A ": "latin-1", "%/A": "utf-16-le"}.get(esc, "utf-8")


def text_bytes(raw, codec):
    """A text value's bytes up to its first NUL (first U+0000 unit in UCS-2)."""
    if codec == "utf-16-le":
        for i in range(0, len(raw) - 1, 2):
            if raw[i:i + 2] == b"\0\0":
                return raw[:i]
        return raw
    return raw.split(b"\0", 1)[0]


def reason_line(e):
    """The reason as vantaro's report gives it: where, then why."""
    if e.record == 0:
        return "descriptive record: " + e.reason
    if e.record is not None and e.offset is not None:
        return "data record %d (at byte %d): %s" % (e.record, e.offset, e.reason)
    return e.reason


def check_value(sf, js, codec, where):
    """One subfield against its JSON object."""
    assert (sf.label, sf.format) == (js["label"], js["format"]), where
    if "hex" in js and "value" not in js or (isinstance(js.get("value"), (int, float)) or
                                               ("hex" in js and js.get("value") is None)):
        # Binary: a bit string, a binary form decoded or not.
        assert sf.raw.hex() == js["hex"], where
        if "value" in js:
            if js["value"] is None:
                assert isinstance(sf.value, float) and not math.isfinite(sf.value), where
            else:
                # A float form's value is a float (the report writes 0.0 as 0),
                # an integer form's an int.
                assert sf.value == js["value"], where
                assert type(sf.value) is (float if sf.format[1:2] == "4" else int), where
        else:
            assert sf.value == sf.raw, where
        assert sf.int == js.get("int"), where
        return
    # The text as the text report shows it: up to a NUL, which the JSON
    # report gives as U+0000 with every byte after it (and "hex").
    shown = js["value"].split("\0", 1)[0]
    text = sf.text
    assert sf.int is None, where
    if "hex" not in js and (codec != "ascii" or shown.isascii()):
        # Text the report shows as the file holds it, or converted from
        # ISO 8859-1 or UCS-2: the same text.
        assert text == shown, where
    else:
        # Bytes that the report cannot show as UTF-8, or that are not
        # ASCII in an ASCII field: the report gives the bytes, the module
        # decodes them by the field's character set with U+FFFD.
        assert text == text_bytes(sf.raw, codec).decode(codec, "replace"), where
        if "hex" in js:
            assert text_bytes(sf.raw, codec) == text_bytes(bytes.fromhex(js["hex"]), codec), where
    if codec in ("ascii", "utf-8") and "hex" not in js:
        assert text_bytes(sf.raw, codec).decode("utf-8") == shown, where
    # The typed value: numbers from the text of I, R and S.
    stripped = shown.strip(" ")
    letter = sf.format[:1]
    if letter == "I" and stripped and stripped.lstrip("+-").isdigit():
        assert sf.value == int(stripped) and type(sf.value) is int, where
    elif letter in ("R", "S") and stripped and sf.value is not None and not isinstance(sf.value, str):
        assert sf.value == float(stripped), where
    elif letter in ("I", "R", "S") and not stripped:
        assert sf.value is None, where
    elif letter in ("I", "R", "S"):
        assert sf.value == text, where
    else:
        assert sf.value == text and type(sf.value) is str, where


def field_bytes(data, offset):
    """The fields of the record at offset, read from the file's bytes by its
    leader and directory: (tag, bytes) in directory order, or None when the
    record has no leader of its own."""
    lead = data[offset:offset + 24]
    if len(lead) < 24 or not lead[:5].isdigit() or lead[6:7] not in (b"D", b"R"):
        return None
    base = int(lead[12:17])
    ls, ps, ts = int(lead[20:21]), int(lead[21:22]), int(lead[23:24])
    out, at = [], offset + 24
    while data[at] != 0x1E:
        e = data[at:at + ts + ls + ps]
        n, p = int(e[ts:ts + ls]), int(e[ts + ls:])
        out.append((e[:ts].decode("latin-1"), data[offset + base + p:offset + base + p + n]))
        at += ts + ls + ps
    return out


def check_raw(rec, data, where):
    """Each value's raw bytes stand in its field's bytes, in order (packed
    bit strings narrower than whole bytes and dimension items aside)."""
    fields = field_bytes(data, rec.offset)
    if fields is None:
        return
    assert [t for t, _ in fields] == [f.tag for f in rec.fields], where
    for (tag, fb), f in zip(fields, rec.fields):
        pos = 0
        for sf in f.values:
            fmt = sf.format
            if sf.label in ("NUMBER OF DIMENSIONS", "DIMENSION LENGTH") or not sf.raw:
                continue
            if fmt.startswith("B(") and fmt[2:-1].isdigit() and int(fmt[2:-1]) % 8:
                continue
            at = fb.find(sf.raw, pos)
            assert at >= 0, "%s: %s %s %r not in the field's bytes after %d" % (where, tag, sf.label, sf.raw, pos)
            pos = at + len(sf.raw)


@pytest.mark.skipif(not FILES, reason="no folder of real files")
@pytest.mark.parametrize("path", FILES, ids=lambda p: p.split("testdata/")[-1])
def test_walk_gives_the_json_report(path):
    (lines,) = json_report(path)
    ddr, records, error = walk(path)
    head = lines[0]
    if head["type"] == "error":
        assert ddr is None and error is not None and not records
        assert error.record == 0 and reason_line(error) == head.get("reason")
        return
    assert head["type"] == "ddr"
    assert ddr.leader == head["leader"]
    assert [tuple(f) for f in ddr.fields] == [
        (f["tag"], f["controls"], f["name"], f["labels"], f["formats"]) for f in head["fields"]]
    for f in head["fields"]:
        if "tag_pairs" in f:
            assert [list(p) for p in ddr.tag_pairs] == f["tag_pairs"]

    last = lines[-1]
    js_records = [o for o in lines if o["type"] == "record"]
    if last["type"] == "end":
        assert error is None
        assert len(records) == last["records"] == len(js_records)
    else:
        assert last["type"] == "error" and error is not None, "the walk ended without the report's error"
        assert error.reason and reason_line(error) == last.get("reason")
        assert error.record == last["record"]
        assert len(records) == last["record"] - 1
        js_records = [o for o in js_records if o["number"] < last["record"]]

    with open(path, "rb") as f:
        data = f.read()
    for rec, js in zip(records, js_records):
        where = "%s record %d" % (path, rec.number)
        assert (rec.number, rec.offset) == (js["number"], js["offset"]), where
        assert [f.tag for f in rec.fields] == [f["tag"] for f in js["fields"]], where
        for f, jf in zip(rec.fields, js["fields"]):
            assert len(f.values) == len(jf["subfields"]), where
            assert sum(len(r) for r in f.rows) == sum(
                1 for sf in f.values if sf.label not in ("NUMBER OF DIMENSIONS", "DIMENSION LENGTH")), where
            codec = charset(ddr, f.tag)
            for i, (sf, jsf) in enumerate(zip(f.values, jf["subfields"])):
                check_value(sf, jsf, codec, "%s field %s subfield %d" % (where, f.tag, i))
        check_raw(rec, data, where)
