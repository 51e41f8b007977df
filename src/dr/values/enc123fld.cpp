// Re-encodes one data record field from its value lists into the form it
// has in a file's field area, packing fixed-width bit strings when asked.
#include <cstring>

#include "base/util123.h"
#include "dr/values/values123.h"
#include "ddr/ddr123.h"

namespace {

// Destination of the encoded bytes: stores what fits, counts everything, so
// that one pass both measures a field and fills a buffer of any size.
struct sink {
    char *buf;
    long cap;
    long pos;              // bytes placed so far (byte_pos)
    int bit_pos;           // valid bits of the pending partial byte
    unsigned char partial; // the pending partial byte, unused bits 0
    bool over;             // the field grew past F123_MAXFLD
};

void put_byte(sink &s, unsigned char b)
{
    if (s.pos < s.cap) s.buf[s.pos] = static_cast<char>(b);
    if (++s.pos > F123_MAXFLD) s.over = true;
}

// Places n bytes: copied from p, or n times the byte b when p is null.
void put_span(sink &s, const char *p, unsigned char b, long n)
{
    if (n <= 0 || s.over) return;
    if (n > F123_MAXFLD - s.pos) {
        s.over = true;
        return;
    }
    if (s.pos < s.cap) {
        size_t k = static_cast<size_t>(s.cap - s.pos < n ? s.cap - s.pos : n);
        if (p != nullptr)
            std::memcpy(s.buf + s.pos, p, k);
        else
            std::memset(s.buf + s.pos, b, k);
    }
    s.pos += n;
}

void put_bytes(sink &s, const char *p, long n) { put_span(s, p, 0, n); }

void put_fill(sink &s, unsigned char b, long n) { put_span(s, nullptr, b, n); }

// A pending partial byte counts as a whole byte once anything else follows.
void close_partial(sink &s)
{
    if (s.bit_pos == 0) return;
    put_byte(s, s.partial);
    s.bit_pos = 0;
    s.partial = 0;
}

// Places the first `bits` bits of `v` (most significant first) right behind
// the bits already placed. A null value places zero bits, so that later
// values keep their places.
void put_bits(sink &s, const unsigned char *v, long bits)
{
    long idx = 0;
    while (bits > 0 && !s.over) {
        int nb = bits >= 8 ? 8 : static_cast<int>(bits);
        unsigned char b = v ? v[idx] : 0;
        ++idx;
        b = static_cast<unsigned char>(b & (0xFFu << (8 - nb)));
        if (s.bit_pos == 0) {
            if (nb == 8) {
                put_byte(s, b);
            } else {
                s.partial = b;
                s.bit_pos = nb;
            }
        } else {
            int p = s.bit_pos;
            s.partial = static_cast<unsigned char>(s.partial | (b >> p));
            if (p + nb >= 8) {
                put_byte(s, s.partial);
                int used = 8 - p;
                s.partial = static_cast<unsigned char>((b << used) & 0xFFu);
                s.bit_pos = nb - used;
                if (s.bit_pos == 0) s.partial = 0;
            } else {
                s.bit_pos = p + nb;
            }
        }
        bits -= nb;
    }
}

// Places a fixed-width text value from the n bytes its entry keeps (every
// byte it was cut from, NUL bytes included), so that it comes back as it was
// read. A value cut short by the field terminator standing in its last
// position keeps one byte less than its width; as the field's last value it
// is written so, and the terminator that follows completes the width as it
// did when it was read (padding it would make the terminator read as one
// more value). Shorter values cannot come out of decomposition; for any
// other they are padded with NUL bytes so that later values keep their
// places, and a longer one is cut.
void put_fixed(sink &s, long n, const char *v, long width, bool last)
{
    if (n > width) n = width;
    if (v != nullptr) put_bytes(s, v, n);
    if (!(last && n == width - 1)) put_fill(s, 0, width - n);
}

// Places one value of a field under format controls.
void put_value(sink &s, dv *e, char d_type, long width, int compress, bool last)
{
    const char *v = e->value;
    if (d_type == 'B' && width > 0) {
        if (compress) {
            put_bits(s, reinterpret_cast<const unsigned char *>(v), width);
        } else {
            long n = bits123bytes(width);
            if (v != nullptr) put_bytes(s, v, n);
            else put_fill(s, 0, n);
        }
        return;
    }
    close_partial(s);
    if (d_type != 'B' && width > 0) {
        put_fixed(s, v != nullptr ? dv123meta(e)->kept : 0, v, width, last);
        return;
    }
    long n = len123val(v, d_type, width);
    if (v != nullptr) put_bytes(s, v, n);
}

// The separator written after a value that is followed by another in the
// field: nothing for fixed widths and bit strings, else its delimiter or UT.
void put_sep(sink &s, char d_type, long width, char delim)
{
    if (d_type == 'B' || width > 0) return;
    close_partial(s);
    char c = delim != 0 ? delim : UT;
    put_bytes(s, &c, 1);
}

// The values of a formatted field of a file with nine-character field
// controls: each value's bytes are those the decomposition kept (a binary
// form's W bytes, a UCS-2 text's units, NUL bytes among them).
// Fixed widths are padded with NUL bytes, except the last value cut short
// by the terminator, which the terminator completes. Delimited values keep
// their delimiter also before the field terminator, as these files are
// written, where the last value completes a row of the field's labels (an
// empty one needs it to be read back); in a row left open, a delimiter and
// the terminator would read as one more, empty, value. At lexical level 2 the delimiters of A values and the field terminator are two-byte
// units. A field of one empty value is its terminator alone.
__attribute__((noinline, cold)) void put_values9(fm *f, sink &s, dv *head, const dd *desc)
{
    const bool lex2 = desc->lex_set == 2;
    dv *first = head->nxt_vset;
    bool only_empty = first != nullptr && first->nxt_val == nullptr && first->nxt_vset == nullptr &&
                      first->value == nullptr;
    long count = 0;
    for (dv *row = first; !only_empty && row != nullptr && !s.over; row = row->nxt_vset) {
        f->row_dvh = row;
        for (dv *v = row; v != nullptr && !s.over; v = v->nxt_val) {
            f->cur_dv = v;
            ++count;
            bool more = v->nxt_val != nullptr || row->nxt_vset != nullptr;
            char d_type = 0, delim = 0;
            long width = 0;
            if (!get123fmt_fm(f, &d_type, &width, &delim)) {
                s.over = true;
                return;
            }
            const fc *e = f->cur_fc;
            // Every byte the decomposition cut, NUL bytes included.
            long n = v->value != nullptr ? dv123meta(v)->kept : 0;
            if (d_type == 'B' && e->bf_form == 0) {
                put_value(s, v, d_type, width, 1, !more);
                continue;
            }
            close_partial(s);
            if (v->value != nullptr) put_bytes(s, v->value, n < width || width == 0 ? n : width);
            if (width > 0) {
                if (n < width && more) put_fill(s, 0, width - n);
                continue;
            }
            if (!more && !row123full(desc, 1, count)) continue;
            char c = delim != 0 ? delim : UT;
            put_bytes(s, &c, 1);
            if (lex2 && d_type == 'A') put_fill(s, 0, 1);
        }
    }
    close_partial(s);
    put_bytes(s, FT_STR, 1);
    if (lex2) put_fill(s, 0, 1);
}

} // namespace

int enc123fld(fm *f, dr *field, int compress, char *out, long out_cap, long *out_len)
{
    if (out_len != nullptr) *out_len = 0;
    if (f == nullptr || field == nullptr) return 0;
    if (!ret123match_fm(f, field->tag)) return 0;
    dd *desc = f->cur_dd;

    sink s{out, out ? (out_cap > 0 ? out_cap : 0) : 0, 0, 0, 0, false};
    char num[24];

    if (field->num_dim > 0) {
        i123toa(field->num_dim, num);
        put_bytes(s, num, static_cast<long>(std::strlen(num)));
        put_bytes(s, UT_STR, 1);
        f->cur_dm = field->dim_lptr;
        // The list holds num_dim entries behind its head; walk what is there.
        dm *d = field->dim_lptr ? field->dim_lptr->nxt : nullptr;
        for (; d != nullptr; d = d->nxt) {
            i123toa(d->len, num);
            put_bytes(s, num, static_cast<long>(std::strlen(num)));
            put_bytes(s, UT_STR, 1);
            f->cur_dm = d;
        }
    }

    dv *head = field->values;
    fc *root = desc->fmt_rt;
    if (head != nullptr && root != nullptr && is123fc9(f)) {
        f->cur_dv = head;
        f->cur_fc = root;
        f->cur_fcr = root;
        put_values9(f, s, head, desc);
        if (s.over) return 0;
        if (out_len != nullptr) *out_len = s.pos;
        return 1;
    }
    const bool fc9 = is123fc9(f);
    long count = 0;
    bool after_delim = false; // the value before was delimited text
    if (head != nullptr) {
        f->cur_dv = head;
        if (root != nullptr) {
            f->cur_fc = root;
            f->cur_fcr = root;
        }
        for (dv *row = head->nxt_vset; row != nullptr && !s.over; row = row->nxt_vset) {
            f->row_dvh = row;
            for (dv *v = row; v != nullptr && !s.over; v = v->nxt_val) {
                f->cur_dv = v;
                ++count;
                bool more = v->nxt_val != nullptr || row->nxt_vset != nullptr;
                if (root == nullptr) {
                    // A file of nine-character field controls gets every
                    // byte back, NUL bytes included.
                    if (v->value != nullptr)
                        put_bytes(s, v->value,
                                  fc9 ? dv123meta(v)->kept : static_cast<long>(std::strlen(v->value)));
                    if (more) put_bytes(s, UT_STR, 1);
                    continue;
                }
                char d_type = 0, delim = 0;
                long width = 0;
                if (!get123fmt_fm(f, &d_type, &width, &delim)) return 0;
                put_value(s, v, d_type, width, compress, !more);
                // An empty last value that is a row of its own behind a
                // delimited value is written with its delimiter: the
                // terminator alone behind the delimiter before would end the
                // field there.
                if (more || (v->value == nullptr && after_delim && row123full(desc, 0, count - 1) &&
                             row123full(desc, 0, count)))
                    put_sep(s, d_type, width, delim);
                after_delim = d_type != 'B' && width == 0;
            }
        }
    }
    close_partial(s);
    put_bytes(s, FT_STR, 1);
    if (s.over) return 0;
    if (out_len != nullptr) *out_len = s.pos;
    return 1;
}
