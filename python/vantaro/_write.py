"""Files made from Python values through the library's value builder: the DDR
from field descriptions, then each record field by field and value by
value, encoded by the field's format."""

import os
import struct

from ._vantaro import Subfield, _Writer
from ._ddr import DDR, _compose
from ._formats import elements

_UCS2 = "%/A"


def _charset(controls):
    esc = controls[6:9] if len(controls) == 9 else ""
    return {"   ": "ascii", "-A ": "latin-1", _UCS2: "utf-16-le", "%/G": "utf-8"}.get(esc, "ascii")


def _values(values):
    """The values of a field, flat: rows (lists or tuples) are run together."""
    for v in values:
        if isinstance(v, (list, tuple)):
            yield from v
        else:
            yield v


def _fields_of(record):
    """(tag, values) of every field of a record given as a Record (or any
    iterable of objects with tag and values), a mapping of tag to values,
    or a sequence of (tag, values) pairs."""
    if isinstance(record, dict):
        return list(record.items())
    out = []
    for f in record:
        if hasattr(f, "tag") and hasattr(f, "values"):
            out.append((f.tag, f.values))
        else:
            tag, values = f
            out.append((tag, values))
    return out


def _bits(v, width):
    n = (width + 7) // 8
    return ((v & ((1 << width) - 1)) << (8 * n - width)).to_bytes(n, "big")


def _encode(v, e, charset):
    """The bytes of one value for the format element e."""
    if isinstance(v, Subfield):
        return v.raw
    if v is None:
        return b""
    if isinstance(v, (bytes, bytearray, memoryview)):
        return bytes(v)
    if e is not None and e.bf_type:
        order = "big" if e.msb else "little"
        if isinstance(v, int) and e.bf_type in (1, 2):
            return v.to_bytes(e.width, order, signed=e.bf_type == 2)
        if isinstance(v, (int, float)) and e.bf_type == 4 and e.width in (4, 8):
            return struct.pack((">" if e.msb else "<") + ("f" if e.width == 4 else "d"), v)
        raise TypeError("a value of %s for the binary form %s%d%d: give its bytes"
                        % (type(v).__name__, e.letter, e.bf_type, e.width))
    if e is not None and e.letter == "B" and isinstance(v, int):
        if not e.width:
            raise TypeError("an int for a self-measuring bit string B: give its bytes")
        return _bits(v, e.width)
    if isinstance(v, float):
        v = repr(v)
    elif isinstance(v, int):
        v = str(v)
    if isinstance(v, str):
        return v.encode(charset)
    raise TypeError("cannot write a value of type %s" % type(v).__name__)


class Writer:
    """An ISO 8211 file being made, a context manager.

    ``Writer(path, ddr)`` creates the file and writes the DDR (a DDR, made
    from field descriptions or read from another file); write_record()
    writes one record; close() (or the end of the with block) finishes the
    file. A with block left by an exception removes the unfinished file.

    Values are encoded by their field's format: ``str`` as text (padded to a
    fixed width by the library), ``int`` and ``float`` as their text, or as
    the bytes of a binary form or bit string, ``bytes`` and a Subfield's raw
    bytes as they are, None as an empty value.
    """

    def __init__(self, path, ddr):
        if not isinstance(ddr, DDR):
            ddr = DDR(ddr)
        self.path = os.fspath(path)
        lead = ddr.leader
        self._core = _Writer(path, int(lead.get("interchange_level", 3)),
                             lead.get("inline_code_extension") or " ", lead.get("character_set") or "   ")
        self._desc = {f.tag: f for f in ddr.fields}
        try:
            if lead.get("field_control_length") == 9:
                self._core.wrddr(_compose(ddr))
            else:
                pairs = "".join(a + b for a, b in ddr.tag_pairs)
                self._core.mkddr(ddr.title.encode("latin-1"), pairs.encode("latin-1"), [
                    (f.tag.encode("latin-1"), f.controls.encode("latin-1"), f.name.encode("latin-1"),
                     f.labels.encode("latin-1"), f.formats.encode("latin-1"))
                    for f in ddr.fields if f.tag.strip("0") != ""])
        except BaseException:
            self._discard()
            raise

    def add_field(self, tag, values):
        """Add one field of the pending record: its tag and its values (a
        flat list, or a list of rows)."""
        try:
            desc = self._desc[tag]
        except KeyError:
            raise ValueError("no field description for tag %r" % (tag,)) from None
        charset = _charset(desc.controls)
        fmt = elements(desc.formats)
        if charset == "utf-16-le":
            # The library takes the values of a UCS-2 field whole: terminators
            # are two-byte units there.
            data = bytearray()
            for v in _values(values):
                e = next(fmt)
                b = _encode(v, e, charset)
                if e is not None and e.bf_type == 0 and e.width is None and e.letter != "B":
                    b += b"\x1f\x00"
                data += b
            self._core.addfield(tag.encode("latin-1"), bytes(data + b"\x1e\x00"))
            return
        t = tag.encode("latin-1")
        for v in _values(values):
            self._core.add(t, _encode(v, next(fmt), charset))
        self._core.endfield()

    def write_record(self, record):
        """Write one data record: a Record read from a file, a mapping of tag
        to values, or a sequence of (tag, values) pairs, in field order."""
        for tag, values in _fields_of(record):
            self.add_field(tag, values)
        self._core.endrecord()

    def close(self):
        """Finish the file (write the pending record) and close it."""
        self._core.close()

    @property
    def closed(self):
        return self._core.closed

    def _discard(self):
        try:
            self._core.close()
        except Exception:
            pass
        try:
            os.remove(self.path)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            self._discard()
        else:
            self.close()
        return False


def write(path, ddr, records):
    """Write a whole file: the DDR, then every record of ``records`` (as
    Writer.write_record takes them). An error removes the unfinished file."""
    with Writer(path, ddr) as w:
        for r in records:
            w.write_record(r)
