// Closes the field being built value by value (add123sfld): ends it with
// its field terminator and adds it to the pending record, as add123fld adds
// a field given whole, with the record's leader identifier ('D' for a
// record's first field). The field is gone afterwards whether or not it
// could be added; a field that was refused leaves the record as it was.
#include <cstring>

#include "f123.h"
#include "base/err123.h"
#include "base/mem123.h"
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
    mem123put(w);
}

int end123fld_fm(fm *rec)
{
    wf *w = rec->wf_hd;
    if (w == nullptr) return err123fail(rec, F123_E_NOFIELD);
    // Room for a partly filled byte and the terminator.
    if (w->cap - w->len < 2) {
        char *b = static_cast<char *>(mem123get(static_cast<size_t>(w->len) + 2));
        if (b == nullptr) {
            wf123drop(rec);
            return err123fail(rec, F123_E_NOMEM);
        }
        if (w->len > 0) std::memcpy(b, w->buf, static_cast<size_t>(w->len));
        mem123put(w->buf);
        w->buf = b;
        w->cap = w->len + 2;
    }
    if (w->bit_pos > 0) w->buf[w->len++] = static_cast<char>(w->partial);
    w->buf[w->len++] = FT;
    char id = 'D';
    if (rec->rl_hd != nullptr && (rec->rl_hd->lead_id == 'D' || rec->rl_hd->lead_id == 'R')) id = rec->rl_hd->lead_id;
    // Detached first: the add below must not see it as a field still open.
    rec->wf_hd = nullptr;
    int ok = add123fld_fm(rec, w->tag, id, w->buf, w->len);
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
