/*
 * dv123.h - the layout of a value entry as the data-record reader makes it
 * (not public). Shared by the decomposition, which makes entries, the
 * subfield reader, which reads what the decomposition learnt, and the
 * releases, which take an entry apart.
 */
#ifndef DV123_H
#define DV123_H

#include "stc123.h"
#include "base/mem123.h"

// What the decomposition learns about a value and the subfield reader needs
// again: the format element it was cut by (null for unformatted fields), the
// length the reader delivers (a bit string's bytes, or the text up to its
// first NUL), and how many bytes the text holds: a fixed-width value keeps
// every byte it was cut from, NUL bytes and what follows them included, so
// that the field encoder writes it back as it was. Every value entry made by
// dv123add carries it right behind the entry, followed by the value's text
// (kept bytes and a NUL), all in the entry's own block. Both lengths are
// bounded by the longest field (F123_MAXFLD), so 32 bits hold them and the
// entry is no larger than with one length.
struct dv123info {
    const fc *fmt;
    int len;
    int kept;
};
inline dv123info *dv123meta(dv *e) { return reinterpret_cast<dv123info *>(e + 1); }
inline char *dv123text(dv *e) { return reinterpret_cast<char *>(dv123meta(e) + 1); }

// Releases one value entry (its links are not followed): a text kept in the
// entry's block goes with it, any other text is a block of its own.
inline void dv123free(dv *e)
{
    if (e->value != nullptr && e->value != dv123text(e)) mem123put(e->value);
    mem123put(e);
}

#endif
