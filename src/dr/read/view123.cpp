// The subfield view: delivers the next subfield of a file in file order (the
// array descriptor items of an array field, then its values one by one),
// loading the next data record when the current one is used up, with a
// status that marks the field, record and file boundaries. rd123view,
// rd123sfld, get123sfld, chk123sfld and get123sfmt are shells over it.
//
// This is the browse's hot path, in one translation unit: the per-value
// steps (format walk, cut) are inline from dr/values/step123.h.
//
// Entry assumptions of vw123next: f is a file record opened for reading
// (checked), its DDR read (checked). Each value is cut where it stands in the
// record's field area (f->vw_hd->area, kept from the record's load to its
// end) and delivered as a pointer and a length: nothing is allocated,
// cleared, copied or freed per value. The label text of one label set is
// the label entry's own text; the texts of several sets are joined in the
// view's buffer; a format text is made once per format element and kept.
// The texts of a description's first values are kept in its plan, so a
// later field of the description takes them value by value as they stand.
// Every pointer of the view stays valid until the next read of the file or
// its close (a plan is only ever replaced as a field is entered).
#include <cstdint>
#include <cstring>

#include "ddr/ddr123.h"
#include "dr/read/read123.h"
#include "dr/values/step123.h"
#include "files/files123.h"
#include "base/err123.h"
#include "base/mem123.h"

// A description's plan: the texts of the first values of its fields as the
// view delivered them, value by value, with the element each was cut by.
// A field's labels step once per value from where its list starts, whatever
// the values hold, so value k of any field of the description has slot k's
// label, and slot k's format when it was cut by the same element. Kept
// while no description has been released since (gen); the texts are the
// plan's own.
enum { VW123_PLANS = 8, VW123_PLANLEN = 256, VW123_PLANPOOL = 4096 };
struct vw123slot {
    const fc *fe;
    const char *format; // in the plan's pool
    const char *label;  // in the pool, or the text of a label entry of the description
    long format_len, label_len;
    int binary;
};
struct vw123plan {
    const dd *desc;
    long gen;
    long n;    // slots made
    long used; // bytes of the pool taken
    bool full; // a text did not fit: no more slots are made
    vw123slot slot[VW123_PLANLEN];
    char pool[VW123_PLANPOOL];
};

namespace {

// Loads the next record for the view; on failure tells the end of the file
// from other failures.
int load(fm *f, int *status)
{
    if (dr123load(f, DR123_VIEW)) {
        *status = STAT_BEG_REC;
        return 1;
    }
    *status = std::feof(f->fp) ? STAT_EOF : STAT_FAIL;
    return 0;
}

int has_label_sets(const dd *desc) { return desc->labels != nullptr && desc->labels->nxt_lset != nullptr; }

// The label pointers of desc's label sets (setup123lb's), made from the
// entries of the list at hand: the list of the field before, or one a
// caller left, is reused rather than released and made again. 0 when no
// memory (the entries made so far go with the next free123lab).
int relabel(fm *f, const dd *desc)
{
    if (!has_label_sets(desc)) {
        free123lab_fm(f);
        return 1;
    }
    lp *head = f->lp_hd;
    if (head == nullptr) return setup123lb_fm(f);
    f->cur_lp = head;
    lp *tail = head;
    lp *e = head->next;
    for (sl *set = desc->labels->nxt_lset; set != nullptr; set = set->nxt_lset) {
        if (e == nullptr) {
            e = static_cast<lp *>(mem123get(sizeof(lp)));
            if (e == nullptr) return 0;
            tail->next = e;
        }
        e->first = desc->cat_rep != nullptr ? desc->cat_rep : set;
        e->cur = set;
        tail = e;
        e = e->next;
    }
    tail->next = del123lp(e);
    return 1;
}

// True when stepping the labels leaves them as they are: every set holds
// one label, on which its cursor stands.
bool labels_stay(const fm *f)
{
    for (const lp *e = f->lp_hd != nullptr ? f->lp_hd->next : nullptr; e != nullptr; e = e->next)
        if (e->cur != e->first || (e->cur != nullptr && e->cur->nxt_lab != nullptr)) return false;
    return true;
}

// The plan of desc, made empty when there is none; null when no memory.
vw123plan *plan_of(vw123 *st, const dd *desc)
{
    if (st->plans == nullptr) {
        st->plans = static_cast<vw123plan *>(mem123get(sizeof(vw123plan) * VW123_PLANS));
        if (st->plans == nullptr) return nullptr;
    }
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(desc);
    const unsigned home = static_cast<unsigned>(((a >> 4) * 0x9E3779B97F4A7C15ull) >> 61) & ~1u;
    vw123plan *g = &st->plans[home % VW123_PLANS];
    for (int w = 0; w < 2; ++w)
        if (g[w].desc == desc && g[w].gen == desc123released) return &g[w];
    // A new plan goes where none is kept, else over the group's second.
    vw123plan *p = g[0].desc == nullptr || g[0].gen != desc123released ? &g[0] : &g[1];
    p->desc = desc;
    p->gen = desc123released;
    p->n = 0;
    p->full = false;
    return p;
}

// Entering a field's values: format cursors, the description's plan. The
// label list is made when a value's label is first made from it.
int start_values(fm *f, vw123 *st, dd *desc)
{
    f->sf_state_dr = SDR_VALUES;
    st->lab_ready = false;
    st->lab_at = 0;
    st->same_fe = nullptr;
    st->plan = plan_of(st, desc);
    if (st->plan == nullptr) return 0;
    f->cur_fc = desc->fmt_rt;
    f->cur_fcr = desc->fmt_rt;
    return 1;
}

// The field's label list made (relabel) and stepped to value k of the
// field: the first set's next label, as incre123lab steps it, once a value.
// 0 when no memory.
STEP123_INLINE int labels_at(fm *f, vw123 *st, const dd *desc, long k)
{
    if (!st->lab_ready) {
        if (!relabel(f, desc)) return 0;
        st->lab_stay = labels_stay(f);
        st->lab_at = 0;
        st->lab_ready = true;
    }
    if (st->lab_stay || f->lp_hd == nullptr || f->lp_hd->next == nullptr) return 1;
    lp *e = f->lp_hd->next;
    for (; st->lab_at < k; ++st->lab_at) {
        sl *c = e->cur;
        if (c != nullptr && c->nxt_lab != nullptr)
            e->cur = c->nxt_lab;
        else
            incre123lab(e->next, e->first, &e->cur);
    }
    return 1;
}

// A failed read: only the close is defined afterwards. The reason is noted
// unless the load that failed noted its own, or the file just ended. A
// field's values that cannot be cut after an allocation failed while they
// were cut is the want of memory, not a fault of the field.
ERR123_COLD int fail(fm *f, long mark, const int *status, long code)
{
    f->sf_fmt = SF_FAILED;
    if (status != nullptr && *status == STAT_EOF) return 0;
    if (f->err_n != mark) return 0;
    if (code == F123_E_FIELD && f->vw_hd != nullptr && mem123_failed != f->vw_hd->mem_mark) code = F123_E_NOMEM;
    return err123read(f, code);
}

// The file ended right behind a record without fields, where the subfield
// before it promised another record: no subfield is left to deliver. As for
// a record cut short, the status tells the end of the file and the reason
// is noted, at the record without fields, where it begins.
ERR123_COLD int ended_fieldless(fm *f, long num, long pos)
{
    f->sf_fmt = SF_FAILED;
    err123read(f, F123_E_NOFIELD);
    f->err_rec = num;
    f->err_pos = pos;
    return 0;
}

// The view on field d, the i-th of the record at hand: its values from
// the first, those the load kept when it kept them (vi, vend; else -1).
STEP123_INLINE void set_field(fm *f, vw123 *st, dr *d, long i)
{
    st->mem_mark = mem123_failed;
    st->at_d = d;
    st->at_i = i;
    st->given = 0;
    // What the view keeps of the descriptions' texts is kept within a field.
    st->fmt_last_e = nullptr;
    for (vw123lab &c : st->labs) c.n = 0;
    f->cur_dr = d;
    const vw123fld &e = st->flds[i];
    st->vi = e.first >= 0 ? e.first : -1;
    st->vend = e.first >= 0 ? e.first + e.count : -1;
}

// Sets the view on field d of the record at hand: its description, its
// values kept at the load or its decomposition from where the field begins
// in the area. F123_OK, or the reason of the failure.
long enter_field(fm *f, vw123 *st, dr *d)
{
    long i = -1;
    if (st->at_d != nullptr && st->at_d->next == d) {
        i = st->at_i + 1;
    } else {
        long k = 0;
        for (dr *e = f->dr_hd != nullptr ? f->dr_hd->next : nullptr; e != nullptr; e = e->next, ++k) {
            if (e == d) {
                i = k;
                break;
            }
        }
    }
    if (i < 0 || i >= st->nflds || st->area == nullptr) return F123_E_FIELD;
    // The description the load found for the field; a record loaded by
    // another reader has it too.
    dd *desc = st->flds[i].desc;
    if (desc != nullptr) {
        f->cur_dd = desc;
    } else if ((f->cur_dd == nullptr || !tag123eq(f->cur_dd->tag, d->tag)) && !ret123match_fm(f, d->tag)) {
        return F123_E_TAG;
    }
    const vw123fld *e = &st->flds[i];
    set_field(f, st, d, i);
    // The values the load kept.
    if (e->first >= 0) return F123_OK;
    // Cut again, from where the field begins.
    st->cursor = e->start;
    f->bit_cnt = 0;
    if (!load123cut(f, &st->cursor, st->end, 1, &st->s)) return F123_E_FIELD;
    // The texts before the first NUL byte from here are spared the search
    // for one.
    const void *nul = std::memchr(e->start, '\0', static_cast<size_t>(st->end - e->start));
    st->s.nul_end = nul != nullptr ? static_cast<const char *>(nul) : st->end;
    return F123_OK;
}

// The format text of element e, as the description writes it: a binary form
// as letter, type digit and width in as many digits as written; any other
// element as its type letter and "(width)" or "(delimiter)". Made once per
// element and kept with what it was made from.
__attribute__((noinline)) const vw123fmt *make_format(vw123fmt *t, const fc *e)
{
    t->e = e;
    t->gen = desc123released;
    char *text = t->text;
    std::memset(text, 0, sizeof t->text);
    long n = 0;
    char digits[24];
    if (e->bf_form != 0) {
        text[n++] = e->bf_form;
        text[n++] = static_cast<char>('0' + e->bf_type);
        i123toa(e->width, digits);
        long dn = static_cast<long>(std::strlen(digits));
        long wd = e->bf_wdig < 16 ? e->bf_wdig : 16;
        for (long i = dn; i < wd; ++i) text[n++] = '0';
        std::memcpy(text + n, digits, static_cast<size_t>(dn));
        n += dn;
    } else {
        if (e->d_type != '\0') text[n++] = e->d_type;
        if (e->u_delim != '\0' || e->width != 0) {
            text[n++] = '(';
            if (e->u_delim != '\0') {
                text[n++] = e->u_delim;
            } else {
                i123toa(e->width, digits); // at most 11 characters
                long dn = static_cast<long>(std::strlen(digits));
                std::memcpy(text + n, digits, static_cast<size_t>(dn));
                n += dn;
            }
            text[n++] = ')';
        }
    }
    t->n = n;
    t->binary = std::memchr(text, 'B', static_cast<size_t>(n)) != nullptr;
    return t;
}

// Whether entry t holds the text of element e: a tree released and made
// anew may put another element where this one was, so an entry made before
// any tree was released since holds nothing.
STEP123_INLINE bool holds(const vw123fmt *t, const fc *e) { return t->e == e && t->gen == desc123released; }

// The length of label s's text, kept per label entry like the format texts.
STEP123_INLINE long label_len(vw123 *st, const sl *s)
{
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(s);
    auto &k = st->lab_lens[((a >> 4) ^ (a >> 10)) % VW123_LABLENS];
    if (k.s != s || k.gen != desc123released) {
        k.s = s;
        k.gen = desc123released;
        k.len = static_cast<long>(std::strlen(s->label));
    }
    return k.len;
}

// The cache is looked up first in the element's own entry, then in the
// other entries of its group of VW123_WAYS, so that elements of one field
// whose addresses meet in one entry do not push each other out value after
// value; a new text goes into its own entry when that is free, else into the
// group's entries by turns. The element of the value before is tried first
// (a field of one repeated element, an image's pixels).
STEP123_INLINE const vw123fmt *format_of(vw123 *st, const fc *e)
{
    if (e == st->fmt_last_e) return st->fmt_last;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(e);
    unsigned home = static_cast<unsigned>(((a >> 4) * 0x9E3779B97F4A7C15ull) >> 58) % VW123_FMTS;
    vw123fmt *t = &st->fmts[home];
    if (!holds(t, e)) {
        vw123fmt *g = &st->fmts[home & ~(VW123_WAYS - 1u)];
        t = nullptr;
        for (unsigned w = 0; w < VW123_WAYS; ++w) {
            if (holds(&g[w], e)) {
                t = &g[w];
                break;
            }
        }
        if (t == nullptr) {
            if (st->fmts[home].e != nullptr) {
                st->fmt_turn = (st->fmt_turn + 1) % VW123_WAYS;
                home = (home & ~(VW123_WAYS - 1u)) + st->fmt_turn;
            }
            t = const_cast<vw123fmt *>(make_format(&st->fmts[home], e));
        }
    }
    st->fmt_last_e = e;
    st->fmt_last = t;
    return t;
}

// The label text of the value at hand: the current label of each label set,
// joined by '!'. One set's label is its entry's own text.
STEP123_INLINE int label_of(fm *f, vw123 *st, f123view *v)
{
    lp *first = f->lp_hd != nullptr ? f->lp_hd->next : nullptr;
    if (first == nullptr) {
        v->label = "";
        v->label_len = 0;
        return 1;
    }
    if (first->next == nullptr) {
        const sl *c = first->cur;
        if (c != nullptr && c->label != nullptr) {
            v->label = c->label;
            v->label_len = label_len(st, c);
        } else {
            v->label = "";
            v->label_len = 0;
        }
        return 1;
    }
    // The joined texts of the last few combinations of labels are kept:
    // the labels of the sets go round in step value after value.
    for (unsigned k = 0; k < VW123_LABS; ++k) {
        const vw123lab *c = &st->labs[k];
        long i = 0;
        const lp *e = first;
        for (; e != nullptr && i < c->n && e->cur == c->key[i]; e = e->next) ++i;
        if (e == nullptr && i == c->n && i > 0) {
            v->label = c->text;
            v->label_len = c->len;
            return 1;
        }
    }
    long need = 0;
    for (lp *e = first; e != nullptr; e = e->next) {
        const char *lab = e->cur != nullptr ? e->cur->label : nullptr;
        need += 1 + (lab != nullptr ? static_cast<long>(std::strlen(lab)) : 0);
    }
    if (need > st->lab_cap) {
        long cap = need < 64 ? 64 : 2 * need;
        char *b = static_cast<char *>(mem123get(static_cast<size_t>(cap)));
        if (b == nullptr) return 0;
        mem123put(st->lab);
        st->lab = b;
        st->lab_cap = cap;
    }
    long pos = 0;
    for (lp *e = first; e != nullptr; e = e->next) {
        if (e != first) st->lab[pos++] = '!';
        const char *lab = e->cur != nullptr ? e->cur->label : nullptr;
        if (lab != nullptr) {
            long n = static_cast<long>(std::strlen(lab));
            std::memcpy(st->lab + pos, lab, static_cast<size_t>(n));
            pos += n;
        }
    }
    v->label = st->lab;
    v->label_len = pos;
    long sets = 0;
    for (const lp *e = first; e != nullptr && sets <= VW123_LABSETS; e = e->next) ++sets;
    if (sets <= VW123_LABSETS && pos < static_cast<long>(sizeof st->labs[0].text)) {
        st->lab_turn = (st->lab_turn + 1) % VW123_LABS;
        vw123lab *c = &st->labs[st->lab_turn];
        long i = 0;
        for (const lp *e = first; e != nullptr; e = e->next) c->key[i++] = e->cur;
        c->n = i;
        std::memcpy(c->text, st->lab, static_cast<size_t>(pos));
        c->len = pos;
    }
    return 1;
}

// An array descriptor item: its number as text, reported with length 0.
void dims_item(vw123 *st, f123view *v, long num, int first)
{
    st->sfmt_fc = nullptr;
    i123toa(num, st->num);
    v->value = st->num;
    v->size = static_cast<long>(std::strlen(st->num));
    v->len = 0;
    v->label = first ? "NUMBER OF DIMENSIONS" : "DIMENSION LENGTH";
    v->label_len = first ? 20 : 16;
    v->format = "I";
    v->format_len = 1;
    v->binary = 0;
    v->row_start = 0;
}

// Value k's texts become slot k of plan pl when it is the next to make.
// Text p (n bytes) in pl's pool: where a slot of the last few holds the
// same text, that; null when the pool is full.
const char *pooled(vw123plan *pl, const char *p, long n, bool label)
{
    for (long i = pl->n - 1; i >= 0 && i >= pl->n - 4; --i) {
        const vw123slot &t = pl->slot[i];
        const char *q = label ? t.label : t.format;
        if ((label ? t.label_len : t.format_len) == n && std::memcmp(q, p, static_cast<size_t>(n)) == 0) return q;
    }
    if (n > VW123_PLANPOOL - pl->used) return nullptr;
    char *q = pl->pool + pl->used;
    std::memcpy(q, p, static_cast<size_t>(n));
    pl->used += n;
    return q;
}

// Value k's texts become slot k of plan pl, its next.
__attribute__((noinline)) void plan_slot(vw123plan *pl, const f123view *v, const fc *fe, bool own_label)
{
    const char *format = pooled(pl, v->format, v->format_len, false);
    const char *label = own_label ? v->label : pooled(pl, v->label, v->label_len, true);
    if (format == nullptr || label == nullptr) {
        pl->full = true;
        return;
    }
    vw123slot *t = &pl->slot[pl->n++];
    t->fe = fe;
    t->format = format;
    t->format_len = v->format_len;
    t->binary = v->binary;
    t->label = label;
    t->label_len = v->label_len;
}

// Value k's format and label texts made (and kept in the plan when it is
// its next slot). 0 when no memory.
__attribute__((noinline)) int make_texts(fm *f, vw123 *st, f123view *v, const dd *desc, const vw123val &val, long k)
{
    if (!labels_at(f, st, desc, k)) return 0;
    const bool formatted = desc->fmt_rt != nullptr && val.fmt != nullptr;
    if (formatted) {
        f->cur_fc = const_cast<fc *>(val.fmt);
        const vw123fmt *t = format_of(st, val.fmt);
        v->format = t->text;
        v->format_len = t->n;
        v->binary = t->binary;
    } else {
        v->format = "";
        v->format_len = 0;
        v->binary = 0;
    }
    if (!label_of(f, st, v)) return 0;
    // Labels that stay give every later value of the element the same texts,
    // when no slot of the plan follows (whose texts would replace these).
    vw123plan *pl = st->plan;
    const bool stay = st->lab_stay || f->lp_hd == nullptr || f->lp_hd->next == nullptr;
    st->same_fe = formatted && stay && (pl == nullptr || k >= pl->n) ? val.fmt : nullptr;
    if (formatted && pl != nullptr && k == pl->n && k < VW123_PLANLEN && !pl->full && pl->gen == desc123released) {
        // A single set's label is its entry's own text, kept with the
        // description.
        const lp *first = f->lp_hd != nullptr ? f->lp_hd->next : nullptr;
        plan_slot(pl, v, val.fmt, v->label_len == 0 || (first != nullptr && first->next == nullptr));
    }
    return 1;
}

// Delivers value val of field d (desc its description), the field's last
// when `last`: its texts, its format, and the status of its place.
STEP123_INLINE int deliver(fm *f, vw123 *st, f123view *v, const dd *desc, const dr *d, const vw123val &val, bool last,
                   int fc9, long mark)
{
    int *status = &v->status;
    const long k = st->given++;
    // A field's first value always opens a row.
    v->row_start = k == 0 || val.new_row != 0;
    v->value = val.p != nullptr ? val.p : "";
    v->size = val.kept;
    v->len = val.len;
    // Each value carries the format element it was cut by.
    // The plan was found valid at the field's start (start_values).
    const vw123plan *pl = st->plan;
    if (pl != nullptr && k < pl->n && pl->slot[k].fe == val.fmt) {
        const vw123slot &t = pl->slot[k];
        f->cur_fc = const_cast<fc *>(val.fmt);
        v->format = t.format;
        v->format_len = t.format_len;
        v->binary = t.binary;
        v->label = t.label;
        v->label_len = t.label_len;
    } else if (val.fmt == st->same_fe && val.fmt != nullptr) {
        // The texts of the value before.
        f->cur_fc = const_cast<fc *>(val.fmt);
    } else if (!make_texts(f, st, v, desc, val, k)) {
        return fail(f, mark, status, F123_E_NOMEM);
    }
    if (fc9) {
        // The format is the element's and the description's: made again
        // only when either changes.
        if (val.fmt == nullptr || val.fmt != st->sfmt_fc || desc != st->sfmt_dd || v->sfmt.fc9 == 0) {
            fill123sfmt(f, &v->sfmt);
            st->sfmt_fc = val.fmt;
            st->sfmt_dd = desc;
        }
        v->sfmt.row_start = v->row_start;
        v->sfmt.bytes = v->size;
    }

    if (last) {
        if (d->next == nullptr) {
            if (!set123stat_fm(f, status)) return fail(f, mark, status, F123_E_IO);
            if (*status != STAT_EOF) *status = STAT_END_REC;
        } else if (*status != STAT_BEG_REC) {
            *status = STAT_END_FLD;
        }
        f->sf_state_dr = SDR_DONE;
    }
    f->sf_fmt = SF_HELD;
    return 1;
}


int next_general(fm *f, f123view **out)
{
    FILE *fp = f->fp;
    const long mark = f->err_n;
    vw123 *st = dr123state(f);
    if (st == nullptr) return err123fail(f, F123_E_NOMEM);
    f123view *v = &st->cur;
    *out = v;
    v->status = STAT_MID;
    v->value = "";
    v->size = 0;
    v->len = 0;
    int *status = &v->status;

    // After a failed read only the close is defined: the record may be
    // partly built, so nothing of it is walked again.
    if (f->sf_fmt == SF_FAILED) {
        *status = std::feof(fp) ? STAT_EOF : STAT_FAIL;
        if (*status == STAT_FAIL) err123fail(f, F123_E_FAILED);
        return 0;
    }
    f->sf_fmt = SF_NONE;
    // A file being written holds no records to read: loading one would
    // write out the pending record first.
    if (f->open_mode != 'r') {
        *status = STAT_FAIL;
        return err123fail(f, F123_E_MODE);
    }
    // Without a descriptive record nothing is read, so nothing is spoilt:
    // the call may be made again once the DDR has been read.
    if (f->dd_hd == nullptr || f->dl_hd == nullptr) {
        *status = STAT_FAIL;
        return err123fail(f, F123_E_NODDR);
    }

    long state = f->sf_state_dr;
    // A record loaded by another caller leaves the reader at its head entry:
    // that, too, means the next field is to be selected.
    if ((state != SDR_FIELD && state != SDR_DIMS && state != SDR_VALUES) || f->cur_dr == nullptr ||
        f->cur_dr == f->dr_hd) {
        f->sf_state_dr = SDR_FIELD;
        if (f->cur_dr == nullptr && !load(f, status)) return fail(f, mark, status, F123_E_RECORD);
        // Records without fields (interchange level 3) are passed over; each
        // load consumes bytes of the file, so this ends with the file.
        while (f->cur_dr->next == nullptr) {
            const bool fieldless = f->cur_dr == f->dr_hd;
            const long num = f->rec_num, pos = f->rec_pos;
            if (!load(f, status)) {
                if (fieldless && *status == STAT_EOF && f->err_n == mark) return ended_fieldless(f, num, pos);
                return fail(f, mark, status, F123_E_RECORD);
            }
        }
        dr *d = f->cur_dr->next;
        long code = enter_field(f, st, d);
        if (code != F123_OK) {
            if (code == F123_E_FIELD) *status = STAT_FAIL;
            return fail(f, mark, status, code);
        }
    }
    dr *d = f->cur_dr;
    if (d == nullptr || d == f->dr_hd || st->at_d != d) return fail(f, mark, status, F123_E_NOFIELD);
    // A caller's description lookup may have made another description current.
    if (f->cur_dd == nullptr || !tag123eq(f->cur_dd->tag, d->tag)) {
        if (!ret123match_fm(f, d->tag)) return fail(f, mark, status, F123_E_TAG);
    }
    dd *desc = f->cur_dd;
    std::memcpy(v->tag, d->tag, sizeof d->tag);
    v->leadid = f->rl_hd != nullptr ? f->rl_hd->lead_id : ' ';
    const int first_field = d == f->dr_hd->next;
    const int array = d->num_dim > 0 && d->dim_lptr != nullptr;
    const int fc9 = is123fc9(f);

    if (array && f->sf_state_dr != SDR_VALUES) {
        if (f->sf_state_dr == SDR_FIELD) {
            f->sf_state_dr = SDR_DIMS;
            if (*status != STAT_BEG_REC) *status = first_field ? STAT_BEG_REC : STAT_BEG_FLD;
            f->cur_dm = d->dim_lptr;
            dims_item(st, v, d->num_dim, 1);
            if (fc9) fill123sfmt(f, &v->sfmt);
            f->sf_fmt = SF_HELD;
            return 1;
        }
        f->cur_dm = f->cur_dm != nullptr ? f->cur_dm->nxt : nullptr;
        if (f->cur_dm != nullptr) {
            dims_item(st, v, f->cur_dm->len, 0);
            if (fc9) fill123sfmt(f, &v->sfmt);
            f->sf_fmt = SF_HELD;
            return 1;
        }
        if (!start_values(f, st, desc)) return fail(f, mark, status, F123_E_NOMEM);
    } else if (f->sf_state_dr != SDR_VALUES) {
        if (!start_values(f, st, desc)) return fail(f, mark, status, F123_E_NOMEM);
        if (*status != STAT_BEG_REC) *status = STAT_BEG_FLD;
    }

    // Value step.
    st->at_dd = desc;
    st->fc9 = fc9;
    if (st->given == 0) {
        f->cur_fc = desc->fmt_rt;
        f->cur_fcr = desc->fmt_rt;
        if (!array) *status = first_field ? STAT_BEG_REC : STAT_BEG_FLD;
    }
    // A caller's lookup may have made another description current: the
    // plan is the description's.
    if (st->plan != nullptr && st->plan->desc != desc) st->plan = nullptr;
    vw123val val;
    bool last;
    if (st->vi >= 0) {
        if (st->vi >= st->vend) {
            *status = STAT_FAIL;
            return fail(f, mark, status, F123_E_FIELD);
        }
        val = st->vals[st->vi++];
        last = st->vi == st->vend;
    } else {
        dec123val cut;
        if (st->s.kind == DEC_DONE || dec123step(&st->s, &st->cursor, st->end, st->scratch, &cut) != 1) {
            *status = STAT_FAIL;
            return fail(f, mark, status, F123_E_FIELD);
        }
        val = vw123val{cut.p, cut.kept, cut.len, cut.fmt, cut.new_row};
        last = st->s.kind == DEC_DONE;
    }
    return deliver(f, st, v, desc, d, val, last, fc9, mark);
}

} // namespace

namespace {

// Enters field d, the i-th of the record, whose values the load kept, and
// delivers its first value (see next_subfield).
int next_field(fm *f, vw123 *st, dr *d, long i, f123view **out)
{
    f123view *v = &st->cur;
    *out = v;
    dd *desc = st->flds[i].desc;
    f->cur_dd = desc;
    st->at_dd = desc;
    set_field(f, st, d, i);
    std::memcpy(v->tag, d->tag, sizeof d->tag);
    v->leadid = f->rl_hd != nullptr ? f->rl_hd->lead_id : ' ';
    v->status = STAT_BEG_FLD;
    f->sf_fmt = SF_NONE;
    const long mark = f->err_n;
    if (!start_values(f, st, desc)) return fail(f, mark, &v->status, F123_E_NOMEM);
    const vw123val &val = st->vals[st->vi++];
    return deliver(f, st, v, desc, d, val, st->vi == st->vend, st->fc9, mark);
}

STEP123_INLINE int next_subfield(fm *f, f123view **out)
{
    vw123 *st = f->vw_hd;
    // The common step: the next value of a field, right after the value
    // before it, from the values the load kept or cut again.
    if (st != nullptr && f->sf_fmt == SF_HELD && f->sf_state_dr == SDR_VALUES && st->given > 0 &&
        f->cur_dr == st->at_d && f->cur_dd == st->at_dd && f->cur_dd != nullptr) {
        const bool kept = st->vi >= 0;
        if (kept ? st->vi < st->vend : st->s.kind != DEC_DONE) {
            f123view *v = &st->cur;
            *out = v;
            v->status = STAT_MID;
            if (kept) {
                const vw123val &val = st->vals[st->vi++];
                return deliver(f, st, v, f->cur_dd, st->at_d, val, st->vi == st->vend, st->fc9, f->err_n);
            }
            const long mark = f->err_n;
            f->sf_fmt = SF_NONE;
            v->value = "";
            v->size = 0;
            v->len = 0;
            dec123val cut;
            if (dec123step(&st->s, &st->cursor, st->end, st->scratch, &cut) != 1) {
                v->status = STAT_FAIL;
                return fail(f, mark, &v->status, F123_E_FIELD);
            }
            const vw123val val{cut.p, cut.kept, cut.len, cut.fmt, cut.new_row};
            return deliver(f, st, v, f->cur_dd, st->at_d, val, st->s.kind == DEC_DONE, st->fc9, mark);
        }
    }
    // The next field of the record, right after the last value of the field
    // before, when the load kept its values and found its description and
    // it has no array descriptor: as next_general enters it.
    if (st != nullptr && f->sf_fmt == SF_HELD && f->sf_state_dr == SDR_DONE && st->at_d != nullptr &&
        f->cur_dr == st->at_d && f->cur_dd == st->at_dd && f->cur_dd != nullptr && f->dd_hd != nullptr &&
        f->dl_hd != nullptr && st->area != nullptr) {
        dr *d = st->at_d->next;
        const long i = st->at_i + 1;
        if (d != nullptr && i < st->nflds && st->flds[i].desc != nullptr && st->flds[i].first >= 0 &&
            st->flds[i].count > 0 && (d->num_dim <= 0 || d->dim_lptr == nullptr))
            return next_field(f, st, d, i, out);
    }
    return next_general(f, out);
}

// get123level's selection of the file of fp (cur_fm), inline for the
// view's entry point.
STEP123_INLINE bool select_file(FILE *fp)
{
    fm *r = nullptr;
    if (fp != nullptr && fm_hd != nullptr) {
        r = fm_hd->next; // the head stands for no file
        while (r != nullptr && r->fp != fp) r = r->next;
    }
    cur_fm = r;
    return r != nullptr;
}

} // namespace

int vw123next(fm *f, f123view **out) { return next_subfield(f, out); }

// rd123view without the copy: *view is the library's own, valid as its
// pointers are (a failure's is a view of status STAT_FAIL). The common
// step is inline here: the browse reads every subfield through it.
int rd123viewref(FILE *fp, const f123view **view)
{
    static const f123view failed{};
    if (view == nullptr) return err123fail(get123level(fp) ? cur_fm : nullptr, F123_E_ARG);
    *view = &failed;
    if (!select_file(fp)) return err123fail(nullptr, F123_E_NOFILE);
    f123view *v = nullptr;
    int ok = next_subfield(cur_fm, &v);
    if (v != nullptr) *view = v;
    return ok;
}

int rd123view(FILE *fp, f123view *view)
{
    if (view == nullptr) return err123fail(get123level(fp) ? cur_fm : nullptr, F123_E_ARG);
    if (!get123level(fp)) {
        view->status = STAT_FAIL;
        return err123fail(nullptr, F123_E_NOFILE);
    }
    f123view *v = nullptr;
    int ok = vw123next(cur_fm, &v);
    if (v != nullptr) {
        *view = *v;
    } else {
        *view = f123view{};
        view->status = STAT_FAIL;
    }
    return ok;
}
