"""Read and write ISO 8211 files (SDTS, S-57, S-101, ADRG, SRP) in Python.

The package is a thin layer over the C++ record-structure library f123 of
the vantaro project; walking a file keeps one record in memory.

Reading::

    import vantaro
    with vantaro.open("TR01LE01.DDF") as reader:
        print(reader.ddr.leader["interchange_level"])
        for record in reader:
            for field in record.fields:
                for sf in field.values:
                    print(field.tag, sf.label, sf.format, sf.value)
            xy = record["SADR"].rows        # [[X, Y], [X, Y], ...]

Each value is a Subfield with ``label``, ``format``, ``raw`` (the bytes of
the file) and ``value``: ``str`` for text (decoded by the field's character
set: ASCII, ISO 8859-1 or UCS-2, with U+FFFD for what does not decode),
``int`` for ``I`` and the integer binary forms, ``float`` for ``R``, ``S``
and the float forms, ``bytes`` for bit strings (``.int`` gives a 4-byte one
as a signed integer).

Writing::

    ddr = vantaro.DDR([
        vantaro.FieldDescription("0001", "0100;&", "RECORD ID", "", ""),
        vantaro.FieldDescription("LINE", "1600;&", "LINE", "MODN!RCID", "(A(4),I(6))"),
    ], title="LINE MODULE")
    vantaro.write("OUT.DDF", ddr, [[("0001", ["1"]), ("LINE", ["LE01", 1])]])

Failures raise vantaro.Error (with ``code``, ``reason``, ``record`` and
``offset`` from the library); a missing file raises FileNotFoundError.
"""

from ._vantaro import Error, Field, Record, Subfield, reason_text
from ._vantaro import _Reader
from ._ddr import DDR, FieldDescription
from ._write import Writer, write

__all__ = [
    "DDR",
    "Error",
    "Field",
    "FieldDescription",
    "Reader",
    "Record",
    "Subfield",
    "Writer",
    "open",
    "reason_text",
    "write",
]

__version__ = "0.1.0"

# help(vantaro) lists the package's parts under their public name.
for _obj in (DDR, FieldDescription, Writer, write):
    _obj.__module__ = __name__
del _obj


class Reader(_Reader):
    """An ISO 8211 file open for reading: a context manager and an iterator
    of its data records (Record objects), one record read at a time.

    ``ddr`` is the file's descriptive record; ``path`` the path it was opened
    by. The file is closed at the end of the walk, by close() and at the end
    of a with block. A record that cannot be read raises vantaro.Error, and
    the walk ends there.
    """

    __slots__ = ("_ddr",)

    @property
    def ddr(self):
        """The descriptive record (a DDR): leader facts, field descriptions."""
        try:
            return self._ddr
        except AttributeError:
            self._ddr = DDR._from_file(self._leader, self._ddr_bytes, self._tag_pairs)
            return self._ddr

    def __repr__(self):
        state = "closed" if self.closed else "open"
        return "<vantaro.Reader %r (%s, %d records read)>" % (self.path, state, self.records_read)


def open(path):  # noqa: A001 - the package's own open, as gzip.open is
    """Open an ISO 8211 file for reading and read its DDR.

    Returns a Reader. Raises FileNotFoundError (or another OSError) when the
    file cannot be opened, vantaro.Error when it is not an ISO 8211 file or
    its DDR cannot be read.
    """
    return Reader(path)


# Commands over whole files come here as they join the library, each a
# function of its own that returns Python objects:
#   check(path)          the conformance report of a file
#   apply_updates(base)  an S-57 cell with its update files applied
