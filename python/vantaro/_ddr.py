"""The descriptive record of a file: its leader facts and field descriptions,
as read from a file or given to make one."""

from typing import NamedTuple

_FT = 0x1E
_UT = 0x1F


class FieldDescription(NamedTuple):
    """One field description of a DDR, its texts as the DDR holds them."""

    tag: str
    """The field's tag, such as "0001" or "LE01"."""
    controls: str
    """The field controls: six characters ("1600;&"), nine in files of the
    1994 form ("1600;&   ", "1600;&-A " for ISO 8859-1, "1600;&%/A" for
    UCS-2 text)."""
    name: str
    """The field's name."""
    labels: str = ""
    """The subfield labels ("MODN!RCID", "*X!Y") or an array descriptor."""
    formats: str = ""
    """The format controls ("(A(4),I(6))")."""


def _text(b):
    return b.decode("latin-1")


class DDR:
    """A data descriptive record.

    ``leader`` holds the leader's facts (record_length, interchange_level,
    leader_id, inline_code_extension, application, field_control_length,
    field_area_start, character_set, field_length_size,
    field_position_size, tag_size); ``fields`` every field description
    (FieldDescription) in DDR order, field 0000 (the file title) included;
    ``title`` and ``tag_pairs`` come from field 0000; ``raw`` is the DDR's
    bytes when it was read from a file. ``ddr[tag]`` is the description of a
    tag.

    To make a file, give the descriptions of its fields (field 0000 is made
    from ``title`` and ``tag_pairs``); ``field_control_length`` 9 makes a
    file of the 1994 form, whose field controls are nine characters.
    """

    def __init__(self, fields, title="", tag_pairs=(), interchange_level=3,
                 inline_code_extension=" ", character_set="   ", field_control_length=None):
        self.fields = [FieldDescription(*f) for f in fields]
        self.title = title
        self.tag_pairs = [tuple(p) for p in tag_pairs]
        if field_control_length is None:
            lens = {len(f.controls) for f in self.fields if f.tag != "0000"}
            field_control_length = 9 if lens == {9} else 6
        self.leader = {
            "interchange_level": interchange_level,
            "inline_code_extension": inline_code_extension,
            "character_set": character_set,
            "field_control_length": field_control_length,
        }
        self.raw = None

    @classmethod
    def _from_file(cls, leader, raw, tag_pairs):
        self = cls.__new__(cls)
        self.leader = dict(leader)
        self.raw = raw
        self.tag_pairs = [tuple(p) for p in tag_pairs]
        self.fields = _parse_fields(raw, leader)
        self.title = ""
        for f in self.fields:
            if f.tag == "0000" or set(f.tag) == {"0"}:
                self.title = f.name
                break
        return self

    def __getitem__(self, tag):
        for f in self.fields:
            if f.tag == tag:
                return f
        raise KeyError(tag)

    def __contains__(self, tag):
        return any(f.tag == tag for f in self.fields)

    def __iter__(self):
        return iter(self.fields)

    def __len__(self):
        return len(self.fields)

    def __repr__(self):
        return "DDR(level=%s, fields=%r)" % (self.leader.get("interchange_level"), [f.tag for f in self.fields])


def _parse_fields(raw, leader):
    """The field descriptions of a DDR's bytes: the directory's entries, each
    field's controls, then its name, labels and formats (the units after
    the controls)."""
    out = []
    lsz, psz, tsz = leader["field_length_size"], leader["field_position_size"], leader["tag_size"]
    esz = lsz + psz + tsz
    base, cl = leader["field_area_start"], leader["field_control_length"]
    at = 24
    while esz > 0 and at + esz <= len(raw) and raw[at] != _FT:
        entry = raw[at:at + esz]
        at += esz
        try:
            flen = int(entry[tsz:tsz + lsz])
            fpos = int(entry[tsz + lsz:])
        except ValueError:
            break
        if base < 0 or base + fpos > len(raw) or flen > len(raw) - base - fpos:
            break
        f = raw[base + fpos:base + fpos + flen]
        if f.endswith(b"\x1e"):
            f = f[:-1]
        c = max(0, min(cl, len(f)))
        parts = f[c:].split(b"\x1f", 2)
        parts += [b""] * (3 - len(parts))
        out.append(FieldDescription(_text(entry[:tsz]), _text(f[:c]), *(_text(p) for p in parts)))
    return out


def _compose(ddr):
    """The bytes of a DDR with nine-character field controls, composed from
    its descriptions (the value builder makes those of six characters)."""
    level = ddr.leader.get("interchange_level", 3)
    ice = (ddr.leader.get("inline_code_extension") or " ")[:1]
    ccs = (ddr.leader.get("character_set") or "   ").ljust(3)[:3]
    fields = [f for f in ddr.fields if f.tag != "0000"]
    if not fields:
        raise ValueError("a DDR needs at least the record identifier field")
    tsz = len(fields[0].tag)
    texts = []
    zero = "0" * tsz
    pairs = "".join(a + b for a, b in ddr.tag_pairs)
    t = ("0000;&   " + ddr.title + (("\x1f" + pairs) if pairs else "") + "\x1e").encode("latin-1")
    texts.append((zero, t))
    for f in fields:
        if len(f.tag) != tsz or len(f.controls) != 9:
            raise ValueError("field %r: every tag as long as the first, field controls of nine characters" % (f.tag,))
        body = f.controls + f.name
        if f.labels or f.formats:
            body += "\x1f" + f.labels + "\x1f" + f.formats
        texts.append((f.tag, (body + "\x1e").encode("latin-1")))
    positions, pos = [], 0
    for _, t in texts:
        positions.append(pos)
        pos += len(t)
    lsz = len(str(max(len(t) for _, t in texts)))
    psz = len(str(max(positions)))
    base = 24 + len(texts) * (tsz + lsz + psz) + 1
    total = base + pos
    if total > 99999:
        raise ValueError("the DDR is longer than 99999 bytes")
    leader = "%05d%dL%s  09%05d%s%d%d0%d" % (total, level, ice, base, ccs, lsz, psz, tsz)
    directory = "".join("%s%0*d%0*d" % (tag, lsz, len(t), psz, p) for (tag, t), p in zip(texts, positions))
    return (leader + directory + "\x1e").encode("latin-1") + b"".join(t for _, t in texts)
