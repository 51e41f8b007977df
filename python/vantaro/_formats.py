"""Format controls read into the sequence of elements that a field's values
take in turn, so that the writer knows how to encode a Python value."""

from typing import NamedTuple, Optional


class Element(NamedTuple):
    letter: str               # A I R S C B X ..., or b / B of a binary form
    width: Optional[int]      # characters; bits of a bit string B(n); bytes of a binary form
    delim: Optional[str]      # delimiter written in the format
    bf_type: int = 0          # binary form: its type digit (1 unsigned, 2 signed, 4 float ...)
    msb: bool = False         # binary form: most significant byte first


def _count(s, i):
    j = i
    while j < len(s) and s[j].isdigit():
        j += 1
    return (int(s[i:j]) if j > i else 1), j


def _items(s, i, close):
    """Items up to the closing bracket `close` (or the end): a list of
    (count, Element) and (count, [items]) pairs; returns it and the index
    after the bracket."""
    items = []
    while i < len(s):
        c = s[i]
        if c == close:
            return items, i + 1
        if c in ", ":
            i += 1
            continue
        n, i = _count(s, i)
        if i >= len(s):
            break
        c = s[i]
        if c in "({":
            sub, i = _items(s, i + 1, ")" if c == "(" else "}")
            items.append((n, sub))
            continue
        letter = c
        i += 1
        if letter in "bB" and i < len(s) and s[i].isdigit():
            j = i
            while j < len(s) and s[j].isdigit():
                j += 1
            digits = s[i:j]
            i = j
            items.append((n, Element(letter, int(digits[1:]) if len(digits) > 1 else 0, None,
                                     int(digits[0]), letter == "B")))
            continue
        width = delim = None
        if i < len(s) and s[i] == "(":
            j = s.find(")", i + 1)
            if j < 0:
                j = len(s)
            inner = s[i + 1:j]
            i = j + 1
            if inner.isdigit():
                width = int(inner)
            elif inner:
                delim = inner
        items.append((n, Element(letter, width, delim)))
    return items, i


def _flat(items):
    out = []
    for n, it in items:
        for _ in range(n):
            out.extend(_flat(it) if isinstance(it, list) else [it])
    return out


def elements(formats):
    """An endless iterator of the elements the field's values take in turn:
    the whole format, then, once it is used up, its last group again and
    again (or the whole format when it ends with no group)."""
    s = (formats or "").strip()
    if s.startswith("(") and s.endswith(")"):
        s = s[1:-1]
    items, _ = _items(s, 0, "")
    if len(items) == 1 and isinstance(items[0][1], list) and items[0][0] == 1:
        items = items[0][1]
    first = _flat(items)
    last = items[-1] if items else None
    again = _flat([(1, last[1])]) if last is not None and isinstance(last[1], list) else first
    if not first:
        while True:
            yield None
    yield from first
    while True:
        yield from again
