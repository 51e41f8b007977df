// Closes the field being built value by value (add123sfld): ends it with
// its field terminator and adds it to the pending record, as add123fld adds
// a field given whole, with the record's leader identifier ('D' for a
// record's first field). The field is gone afterwards whether or not it
// could be added; a field that was refused leaves the record as it was. A
// field is refused unless it reads back as the values that were added: the
// reader's rows end where its labels and formats say, so a value that a
// row's end leaves behind, or one made of the bits behind the last value,
// would be lost or invented.
#include <cstring>

#include "f123.h"
#include "base/err123.h"
#include "base/mem123.h"
#include "dr/values/values123.h"
#include "writer/writer123.h"

void wf123drop(fm *rec)
{
    wf *w = rec->wf_hd;
    if (w == nullptr) return;
    rec->wf_hd = nullptr;
    for (rs *e = w->rs_hd; e != nullptr;) {
        rs *n = e->nxt;
        mem123put(e);
        e = n;
    }
    mem123put(w->buf);
    mem123put(w->want);
    mem123put(w->ends);
    mem123put(w);
}

namespace {

// Whether the field's last value, delimited text, keeps its delimiter before
// the terminator: the reader ends a field at a delimiter and its terminator
// when the value before completes a row of the field's labels, and reads one
// more value, empty, when it does not. An empty last value needs it where it
// is a row of its own behind a delimited value (and a file of nine-character
// field controls has it after every delimited value that completes its
// row). -1 when no form reads the field's
// values back: an empty last value that leaves its row open, behind a
// delimited value that closed the row before (the terminator behind that
// delimiter ends the field), or, in a file of nine-character field
// controls, behind a binary or fixed-width value (after which the
// terminator alone ends the field).
int last_delimiter(const fm *rec, const wf *w)
{
    if (w->sep == 0) return 0;
    const int fc9 = is123fc9(rec);
    const bool after_delim = w->prev_sep != 0;
    const bool opens_row = w->values > 1 && row123full(w->desc, fc9, w->values - 1) != 0;
    if (row123full(w->desc, fc9, w->values)) return fc9 || (w->last_empty && after_delim && opens_row);
    if (!w->last_empty || w->values == 1) return 0;
    return (opens_row && after_delim) || (fc9 && !after_delim) ? -1 : 0;
}

} // namespace

int end123fld_fm(fm *rec)
{
    wf *w = rec->wf_hd;
    if (w == nullptr) return err123fail(rec, F123_E_NOFIELD);
    const int delim = last_delimiter(rec, w);
    if (delim < 0) {
        wf123drop(rec);
        return err123fail(rec, F123_E_VALUE);
    }
    // Room for a partly filled byte, the delimiter and the terminator.
    if (w->cap - w->len < 3) {
        char *b = static_cast<char *>(mem123get(static_cast<size_t>(w->len) + 3));
        if (b == nullptr) {
            wf123drop(rec);
            return err123fail(rec, F123_E_NOMEM);
        }
        if (w->len > 0) std::memcpy(b, w->buf, static_cast<size_t>(w->len));
        mem123put(w->buf);
        w->buf = b;
        w->cap = w->len + 3;
    }
    if (w->bit_pos > 0) w->buf[w->len++] = static_cast<char>(w->partial);
    if (delim) w->buf[w->len++] = w->sep;
    w->buf[w->len++] = FT;
    char id = 'D';
    if (rec->rl_hd != nullptr && (rec->rl_hd->lead_id == 'D' || rec->rl_hd->lead_id == 'R')) id = rec->rl_hd->lead_id;
    // Detached first: the add below must not see it as a field still open.
    rec->wf_hd = nullptr;
    int ok = add123fld_wf(rec, w, id, w->buf, w->len);
    rec->wf_hd = w;
    wf123drop(rec);
    return ok;
}

int end123fld(FILE *fp)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *rec = cur_fm;
    if (rec->open_mode != 'w') return err123fail(rec, F123_E_MODE);
    return end123fld_fm(rec);
}
