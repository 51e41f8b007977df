/*
 * out123.h - the one output sink of the report writers (text and JSON
 * Lines): lines are composed in place in a large buffer and written to the
 * report's stream in big blocks (the report is several times larger than its
 * input, so the browse runs at the speed at which lines are made).
 */
#ifndef OUT123_H
#define OUT123_H

#include <cstddef>
#include <cstdio>
#include <cstring>

struct out123 {
    FILE *fp;
    char *buf;      // the lines composed and not yet written
    size_t cap;
    size_t len;
    bool failed;    // a write failed (or no room could be had): nothing more is written
    char *own;      // a buffer of the sink's own: none was given, or a line outgrew it
    size_t want;    // the size of the buffer to make when none was given
};

// Starts writing to fp through buf (cap bytes); with buf null the sink makes
// a buffer of cap bytes of its own when it first needs one.
void out123start(out123 *o, FILE *fp, char *buf, size_t cap);

// Writes what is composed; false when any write failed.
bool out123flush(out123 *o);

// Writes what is composed and lets go of a buffer of the sink's own; false
// when any write failed.
bool out123end(out123 *o);

// Makes room for `need` more bytes: writes what is composed, and a line
// larger than the whole buffer gets a buffer of the sink's own. False when
// there is no room to be had (or a write failed).
bool out123grow(out123 *o, size_t need);

// Room for `need` more bytes at o->buf + o->len.
inline bool out123room(out123 *o, size_t need)
{
    if (need <= o->cap - o->len && !o->failed) return true;
    return out123grow(o, need);
}

// Appends n bytes as they are.
inline void out123text(out123 *o, const char *p, size_t n)
{
    if (!out123room(o, n)) return;
    std::memcpy(o->buf + o->len, p, n);
    o->len += n;
}

#endif
