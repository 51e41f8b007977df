// Adds one subfield value to the field being built for a tag in the pending
// record of a file opened for writing, encoded by the next element of the
// field's format: fixed-width text padded to its width, delimited text with
// the separator that the next value will need, bit strings packed behind
// each other, self-measuring bit strings with their bit count in front. The
// first value for a tag opens its field; a value for another tag closes the
// open one first. A value that cannot be added leaves the field as it was.
#include <cstring>

#include "f123.h"
#include "base/err123.h"
#include "base/mem123.h"
#include "base/util123.h"
#include "ddr/ddr123.h"
#include "dr/values/values123.h"
#include "writer/writer123.h"

namespace {

// Makes room for n more bytes; 0 when the field would grow too long or no
// memory is left.
int room(wf *w, long n, long *why)
{
    const long max = 999999998L; // a directory entry holds nine digits, FT included
    if (n > max - w->len) {
        *why = F123_E_TOOLONG;
        return 0;
    }
    if (w->len + n <= w->cap) return 1;
    long cap = w->cap > 0 ? w->cap : 64;
    while (cap < w->len + n) cap = cap > max / 2 ? max : cap * 2;
    char *b = static_cast<char *>(mem123get(static_cast<size_t>(cap)));
    if (b == nullptr) {
        *why = F123_E_NOMEM;
        return 0;
    }
    if (w->len > 0) std::memcpy(b, w->buf, static_cast<size_t>(w->len));
    mem123put(w->buf);
    w->buf = b;
    w->cap = cap;
    return 1;
}

void put(wf *w, const char *p, long n)
{
    std::memcpy(w->buf + w->len, p, static_cast<size_t>(n));
    w->len += n;
}

void put_blanks(wf *w, long n)
{
    std::memset(w->buf + w->len, ' ', static_cast<size_t>(n));
    w->len += n;
}

// Places the first `bits` bits of v (most significant first) behind the
// bits placed so far; room for bits123bytes(bits) + 1 bytes is made first.
void put_bits(wf *w, const unsigned char *v, long bits)
{
    for (long i = 0; bits > 0; ++i) {
        int nb = bits >= 8 ? 8 : static_cast<int>(bits);
        unsigned char b = static_cast<unsigned char>(v[i] & (0xFFu << (8 - nb)));
        int p = w->bit_pos;
        if (p == 0 && nb == 8) {
            w->buf[w->len++] = static_cast<char>(b);
        } else {
            w->partial = static_cast<unsigned char>(w->partial | (b >> p));
            if (p + nb >= 8) {
                w->buf[w->len++] = static_cast<char>(w->partial);
                w->partial = static_cast<unsigned char>((b << (8 - p)) & 0xFFu);
                w->bit_pos = p + nb - 8;
                if (w->bit_pos == 0) w->partial = 0;
            } else {
                w->bit_pos = p + nb;
            }
        }
        bits -= nb;
    }
}

bool numeric(char d_type) { return d_type == 'I' || d_type == 'R' || d_type == 'S'; }

// Whether the reader takes the field's data as one value: a field with
// neither labels nor formats nor field controls (every field at interchange
// level 1, a field of the user augmented description's tag).
bool read_whole(const dd *desc)
{
    return desc->fmt_rt == nullptr && (desc->labels == nullptr || desc->labels->nxt_lset == nullptr) &&
           desc->fd_cntrl[0] == '\0';
}

void free_stack(rs *e)
{
    while (e != nullptr) {
        rs *n = e->nxt;
        mem123put(e);
        e = n;
    }
}

// A copy of a repetition stack, top first; 0 when no memory (what was
// copied is released).
int copy_stack(const rs *from, rs **to)
{
    *to = nullptr;
    rs **tail = to;
    for (const rs *e = from; e != nullptr; e = e->nxt) {
        rs *c = static_cast<rs *>(mem123get(sizeof(rs)));
        if (c == nullptr) {
            free_stack(*to);
            *to = nullptr;
            return 0;
        }
        c->rep_num = e->rep_num;
        *tail = c;
        tail = &c->nxt;
    }
    return 1;
}

// The next format element of the field. The step runs on a copy of the
// field's iterator state, put in place of the file's for the call, so that
// the caller can take the step back by dropping the copy (*st).
struct step {
    fc *cur_fc, *cur_fcr;
    rs *rs_hd;
};

int next_format(fm *rec, wf *w, step *st, char *d_type, long *width, char *delim, long *why)
{
    st->cur_fc = w->cur_fc;
    st->cur_fcr = w->cur_fcr;
    st->rs_hd = nullptr;
    if (w->desc->fmt_rt == nullptr) {
        // Without format controls every value is delimited text; a field
        // read as one value takes one.
        if (w->values > 0 && read_whole(w->desc)) {
            *why = F123_E_VALUE;
            return 0;
        }
        *d_type = 'A';
        *width = 0;
        *delim = 0;
        return 1;
    }
    if (!copy_stack(w->rs_hd, &st->rs_hd)) {
        *why = F123_E_NOMEM;
        return 0;
    }
    fc *fc_was = rec->cur_fc, *fcr_was = rec->cur_fcr;
    rs *rs_was = rec->rs_hd;
    rec->cur_fc = st->cur_fc;
    rec->cur_fcr = st->cur_fcr;
    rec->rs_hd = st->rs_hd;
    int ok = get123fmt_fm(rec, d_type, width, delim);
    st->cur_fc = rec->cur_fc;
    st->cur_fcr = rec->cur_fcr;
    st->rs_hd = rec->rs_hd;
    rec->cur_fc = fc_was;
    rec->cur_fcr = fcr_was;
    rec->rs_hd = rs_was;
    if (!ok) *why = F123_E_FORMAT;
    return ok;
}

// Grows a block of *cap elements of `size` bytes to hold `need` of them; 0
// when no memory is left (the block stays as it was).
int grow(void **block, long *cap, long need, size_t size)
{
    if (need <= *cap) return 1;
    long c = *cap > 0 ? *cap : 16;
    while (c < need) c *= 2;
    void *b = mem123get(static_cast<size_t>(c) * size);
    if (b == nullptr) return 0;
    if (*cap > 0) std::memcpy(b, *block, static_cast<size_t>(*cap) * size);
    mem123put(*block);
    *block = b;
    *cap = c;
    return 1;
}

// Puts the value as the reader will deliver it behind the values of
// w->want, as value number w->values, without counting it yet: fixed-width
// text with its padding, a bit string without the bits beyond its width,
// anything else as given. 0 when no memory is left.
int remember(wf *w, const char *v, long n, char d_type, long width, const fc *e, long *end)
{
    const bool fixed_text = (e == nullptr || e->bf_form == 0) && d_type != 'B' && width > 0;
    const long size = fixed_text ? width : n;
    void *want = w->want;
    if (!grow(&want, &w->want_cap, w->want_len + size, 1)) return 0;
    w->want = static_cast<char *>(want);
    void *ends = w->ends;
    if (!grow(&ends, &w->ends_cap, w->values + 1, sizeof(long))) return 0;
    w->ends = static_cast<long *>(ends);
    char *p = w->want + w->want_len;
    if (fixed_text) {
        const long pad = width - n;
        std::memset(p, ' ', static_cast<size_t>(width));
        if (n > 0) std::memcpy(p + (numeric(d_type) ? pad : 0), v, static_cast<size_t>(n));
    } else if (n > 0) {
        std::memcpy(p, v, static_cast<size_t>(n));
        if (d_type == 'B' && width > 0 && width % 8 != 0 && (e == nullptr || e->bf_form == 0))
            p[n - 1] = static_cast<char>(static_cast<unsigned char>(p[n - 1]) & (0xFFu << (8 - width % 8)));
    }
    *end = w->want_len + size;
    w->ends[w->values] = *end;
    return 1;
}

// Starts a value on a byte boundary: the partial byte of packed bits before
// it is closed, and the separator pending from the value before is written.
void begin_bytes(wf *w)
{
    if (w->bit_pos > 0) {
        w->buf[w->len++] = static_cast<char>(w->partial);
        w->bit_pos = 0;
        w->partial = 0;
    }
    if (w->sep != 0) put(w, &w->sep, 1);
    w->sep = 0;
}

// Encodes the value into w; *why tells a refusal. w is left as it was then:
// the caller restores the iterator state.
int encode(wf *w, const char *v, long n, char d_type, long width, char delim, const fc *e, long *why)
{
    const long at = w->len;
    const int bit_pos = w->bit_pos;
    const unsigned char partial = w->partial;
    const char sep = w->sep;
    // What the reader cannot read back is not written: it cuts every value
    // of a formatted field, with its delimiter, into a work area of
    // GLB_STR_SIZE bytes, and takes a field without format controls whole
    // into it.
    const long most = GLB_STR_SIZE - 2;
    auto refuse = [&](long code) {
        w->len = at;
        w->bit_pos = bit_pos;
        w->partial = partial;
        w->sep = sep;
        *why = code;
        return 0;
    };
    long stored = (d_type != 'B' && width > 0) ? width : n;
    if (stored > most) return refuse(F123_E_TOOLONG);
    if (w->desc->fmt_rt == nullptr && w->len + 1 + n + 1 > GLB_STR_SIZE) return refuse(F123_E_TOOLONG);
    if (e != nullptr && e->bf_form != 0) {
        // A binary form of a file with nine-character field controls: its
        // W bytes as given, in the file's byte order.
        if (width <= 0 || n != width) return refuse(F123_E_WIDTH);
        if (!room(w, 2 + n, why)) return refuse(*why);
        begin_bytes(w);
        put(w, v, n);
        return 1;
    }
    if (d_type == 'B' && width > 0) {
        if (n != bits123bytes(width)) return refuse(F123_E_WIDTH);
        if (!room(w, n + 2, why)) return refuse(*why);
        if (w->sep != 0) put(w, &w->sep, 1);
        w->sep = 0;
        put_bits(w, reinterpret_cast<const unsigned char *>(v), width);
        return 1;
    }
    // Everything else starts on a byte boundary.
    if (d_type == 'B') {
        // Self-measuring: given as the reader delivers it, its count of
        // digits, the bit count and the bytes that hold the bits; the whole
        // must be as long as it says.
        long c = n > 0 && v[0] >= '0' && v[0] <= '9' ? v[0] - '0' : -1;
        if (c < 0 || n < 1 + c) return refuse(F123_E_VALUE);
        long bits = 0;
        for (long i = 1; i <= c; ++i) {
            if (v[i] < '0' || v[i] > '9') return refuse(F123_E_VALUE);
            bits = bits * 10 + (v[i] - '0');
        }
        if (n != 1 + c + bits123bytes(bits)) return refuse(F123_E_WIDTH);
    } else if (width > 0) {
        if (n > width) return refuse(F123_E_TOOLONG);
        // The reader delivers a text up to its first NUL byte.
        if (std::memchr(v, '\0', static_cast<size_t>(n)) != nullptr) return refuse(F123_E_VALUE);
    } else {
        // Delimited text must not hold what would end it early, nor a NUL
        // byte, at which the reader stops delivering it. The reader of a
        // field without format controls passes over empty values.
        if (n == 0 && w->desc->fmt_rt == nullptr) return refuse(F123_E_VALUE);
        char d = delim != 0 ? delim : UT;
        for (long i = 0; i < n; ++i)
            if (v[i] == d || v[i] == UT || v[i] == FT || v[i] == '\0') return refuse(F123_E_VALUE);
    }
    long body = (d_type != 'B' && width > 0) ? width : n;
    if (!room(w, 2 + body, why)) return refuse(*why);
    begin_bytes(w);
    if (d_type != 'B' && width > 0) {
        // Numbers stand to the right of their width, other text to the left.
        long pad = width - n;
        if (numeric(d_type)) put_blanks(w, pad);
        if (n > 0) put(w, v, n);
        if (!numeric(d_type)) put_blanks(w, pad);
        return 1;
    }
    if (n > 0) put(w, v, n);
    if (d_type != 'B') w->sep = delim != 0 ? delim : UT;
    return 1;
}

} // namespace

int add123sfld_fm(fm *rec, const char *tag, const char *value, long len)
{
    if (rec->open_mode != 'w') return err123fail(rec, F123_E_MODE);
    if (rec->dl_hd == nullptr || rec->dd_hd == nullptr) return err123fail(rec, F123_E_NODDR);
    if (tag == nullptr || (value == nullptr && len > 0)) return err123fail(rec, F123_E_ARG);
    size_t tlen = strnlen(tag, F123_TAGSZ);
    if (tlen == 0 || tlen >= F123_TAGSZ) return err123fail(rec, F123_E_ARG);
    if (len < 0) len = value != nullptr ? static_cast<long>(std::strlen(value)) : 0;

    wf *w = rec->wf_hd;
    if (w != nullptr && std::strcmp(w->tag, tag) != 0) {
        if (!end123fld_fm(rec)) return 0;
        w = nullptr;
    }
    bool opened = false;
    if (w == nullptr) {
        if (!ret123match_fm(rec, tag)) return err123fail(rec, F123_E_TAG);
        dd *desc = rec->cur_dd;
        // A field whose data carry their own array descriptor is added whole.
        if (desc->fd_cntrl[0] == '2' && desc->dim_lptr == nullptr && desc->labels == nullptr && desc->fmt_rt == nullptr)
            return err123fail(rec, F123_E_VALUE);
        // So is a field of lexical level 2 (UCS-2) of a file with
        // nine-character field controls, whose terminators are two-byte
        // units.
        if (is123fc9(rec) && desc->lex_set == F123_CS_UCS2) return err123fail(rec, F123_E_VALUE);
        w = static_cast<wf *>(mem123get(sizeof(wf)));
        if (w == nullptr) return err123fail(rec, F123_E_NOMEM);
        std::memcpy(w->tag, tag, tlen + 1);
        w->desc = desc;
        w->cur_fc = desc->fmt_rt;
        w->cur_fcr = desc->fmt_rt;
        opened = true;
    }

    char d_type = 0, delim = 0;
    long width = 0, why = F123_OK;
    const long failed_before = mem123_failed;
    step st;
    const char sep_before = w->sep;
    const char *v = value != nullptr ? value : "";
    long want_end = 0;
    int ok = next_format(rec, w, &st, &d_type, &width, &delim, &why);
    const fc *e = w->desc->fmt_rt != nullptr ? st.cur_fc : nullptr;
    const long len_before = w->len;
    const int bit_pos_before = w->bit_pos;
    const unsigned char partial_before = w->partial;
    ok = ok && encode(w, v, len, d_type, width, delim, e, &why);
    if (ok && !remember(w, v, len, d_type, width, e, &want_end)) {
        // the encoding is taken back with the step
        w->len = len_before;
        w->bit_pos = bit_pos_before;
        w->partial = partial_before;
        w->sep = sep_before;
        why = F123_E_NOMEM;
        ok = 0;
    }
    if (!ok) {
        // The step is dropped: a value refused leaves the field as it was.
        if (mem123_failed != failed_before) why = F123_E_NOMEM;
        free_stack(st.rs_hd);
        if (opened) {
            rec->wf_hd = w;
            wf123drop(rec);
        }
        return err123fail(rec, why);
    }
    free_stack(w->rs_hd);
    w->cur_fc = st.cur_fc;
    w->cur_fcr = st.cur_fcr;
    w->rs_hd = st.rs_hd;
    ++w->values;
    w->want_len = want_end;
    w->prev_sep = sep_before;
    w->last_empty = w->sep != 0 && len == 0;
    rec->wf_hd = w;
    return 1;
}

int add123sfld(FILE *fp, const char *tag, const char *value, long len)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *rec = cur_fm;
    return add123sfld_fm(rec, tag, value, len);
}
