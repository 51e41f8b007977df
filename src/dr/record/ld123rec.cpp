// Loads the next data record from the current file's stream: leader (unless
// an 'R' record put leader reuse in force), directory, tag check, and the
// field area, which is decomposed field by field into value lists.
#include <climits>
#include <cstdint>
#include <cstring>

#include "dr/record/record123.h"
#include "dr/values/step123.h"
#include "base/err123.h"
#include "base/mem123.h"
#include "base/util123.h"
#include "ddr/ddr123.h"
#include "files/block123.h"
#include "files/files123.h"
#include "files/str123.h"

namespace {

// Records where the record begins. Only the writer and leader reuse look
// back at positions, so in read mode the list keeps the head, the entry of
// the 'R' record and the last entry, and the last entry is reused: the list
// does not grow with the file.
int note_position(fm *f, long pos)
{
    rp *last = f->cur_rp != nullptr ? f->cur_rp : f->rec_loc_hd;
    if (last == nullptr) return 1;
    if (last != f->rec_loc_hd && last != f->nld_rp) {
        last->dr_start = pos;
        return 1;
    }
    rp *e = static_cast<rp *>(mem123get(sizeof(rp)));
    if (e == nullptr) return 0;
    e->dr_start = pos;
    e->back = last;
    last->next = e;
    f->cur_rp = e;
    return 1;
}

// A leader of identifier R: the records that follow reuse this one's
// leader and directory.
inline void note_reuse(fm *f, const rl *l)
{
    if (l->lead_id == 'R') {
        f->nld = 1;
        if (f->open_mode == 'r') f->nld_rp = f->cur_rp;
    }
}

// The leader as its 24 bytes at p give it when every item has the simple
// form (numbers of digits only, no field terminator in a text item) and
// passes the checks of read_leader; false leaves it to read_leader's items.
bool plain_leader(const fm *f, const char *p, rl *l)
{
    long rec_len, da_base, fdlen, fdpos, rsrv, tag;
    if (!blk123digits(p, 5, &rec_len) || !blk123digits(p + 12, 5, &da_base) || !blk123digits(p + 20, 1, &fdlen) ||
        !blk123digits(p + 21, 1, &fdpos) || !blk123digits(p + 22, 1, &rsrv) || !blk123digits(p + 23, 1, &tag))
        return false;
    if ((p[6] != 'D' && p[6] != 'R') || p[5] == FT || fdlen < 1 || fdpos < 1 || tag < 1 || tag > 7 ||
        f->dl_hd == nullptr || tag != f->dl_hd->s_tag)
        return false;
    for (int i = 7; i < 12; ++i)
        if (p[i] == FT) return false;
    if (p[17] == FT || p[18] == FT || p[19] == FT) return false;
    l->rec_len = rec_len;
    l->resv_sp = p[5];
    l->lead_id = p[6];
    std::memcpy(l->s_resv, p + 7, 5);
    l->s_resv[5] = '\0';
    l->da_base = da_base;
    std::memcpy(l->r_space, p + 17, 3);
    l->r_space[3] = '\0';
    l->s_fdlen = fdlen;
    l->s_fdpos = fdpos;
    l->sp_rsrv = rsrv;
    l->s_tag = tag;
    return true;
}

int read_leader(fm *f, rl *l)
{
    blk123 b;
    blk123start(b, f->fp, 24);
    if (blk123ahead(b) == 24 && plain_leader(f, b.buf, l)) {
        note_reuse(f, l);
        return 1;
    }
    char c[2];
    if (!blk123int(b, 5, &l->rec_len)) return blk123fail(b);
    if (!blk123item(b, c, 1)) return blk123fail(b);
    l->resv_sp = c[0];
    if (!blk123item(b, c, 1)) return blk123fail(b);
    l->lead_id = c[0];
    if (l->lead_id != 'D' && l->lead_id != 'R') return blk123fail(b);
    note_reuse(f, l);
    if (!blk123item(b, l->s_resv, 5)) return blk123fail(b);
    if (!blk123int(b, 5, &l->da_base)) return blk123fail(b);
    if (!blk123item(b, l->r_space, 3)) return blk123fail(b);
    if (!blk123int(b, 1, &l->s_fdlen) || l->s_fdlen < 1 || l->s_fdlen > 9) return blk123fail(b);
    if (!blk123int(b, 1, &l->s_fdpos) || l->s_fdpos < 1 || l->s_fdpos > 9) return blk123fail(b);
    if (!blk123int(b, 1, &l->sp_rsrv)) return blk123fail(b);
    if (!blk123int(b, 1, &l->s_tag) || l->s_tag < 1 || l->s_tag > 7) return blk123fail(b);
    if (f->dl_hd == nullptr || l->s_tag != f->dl_hd->s_tag) return blk123fail(b);
    return 1;
}

// The tag check of the directory just read (ver123drtag_fm): a directory
// of the tags of the last one that passed passes without it, while the
// descriptions stay as they were. The tags of every entry are whole arrays
// zeroed behind their text, so they compare as arrays.
bool tags_pass(fm *f)
{
    vw123 *st = f->vw_hd;
    // At interchange level 3 the check asks nothing of the tags.
    if (st == nullptr || f->dl_hd == nullptr || f->dl_hd->ilevel == 3) return ver123drtag_fm(f) != 0;
    long n = 0;
    const dr *e = f->dr_hd->next;
    if (st->dir_n > 0 && st->dir_gen == desc123released) {
        for (; e != nullptr && n < st->dir_n && std::memcmp(e->tag, st->dir_tags[n], F123_TAGSZ) == 0; e = e->next) ++n;
        if (e == nullptr && n == st->dir_n) return true;
    }
    if (!ver123drtag_fm(f)) return false;
    n = 0;
    for (e = f->dr_hd->next; e != nullptr && n < VW123_TAGDDS; e = e->next) std::memcpy(st->dir_tags[n++], e->tag, F123_TAGSZ);
    st->dir_n = e == nullptr ? n : 0;
    st->dir_gen = desc123released;
    return true;
}

// 1 when read; 0 when the directory cannot be read, -1 when its tags fail
// the tag check. A record whose leader gives its length and that fits in
// one block is fetched whole, its field area with its directory: *area_at
// is then the number of the area's bytes at hand in b behind the directory
// (fewer than the area's size when the file ends within it), else -1. The
// area's bytes are fetched only when the directory is read; a failure gives
// them back with the directory's bytes behind it.
int read_directory(fm *f, rl *l, blk123 &b, long *area_at)
{
    *area_at = -1;
    // The directory takes what lies between the leader and its terminating
    // FT; a size that is not a whole number of entries would have its last
    // entry read across the directory's end, so it is refused.
    long size = l->da_base - 25;
    long entry = l->s_tag + l->s_fdlen + l->s_fdpos;
    if (size < 0 || size % entry != 0) return 0;
    const long area = l->rec_len - l->da_base;
    const bool whole = l->rec_len > 0 && area >= 0 && size + 1 + area <= static_cast<long>(sizeof b.buf);
    blk123start(b, f->fp, size + 1 + (whole ? area : 0)); // the entries and the terminator
    const long ntag = l->s_tag, nlen = l->s_fdlen, npos = l->s_fdpos;
    for (long total = 0; total < size; total += entry) {
        dr *e = static_cast<dr *>(mem123get(sizeof(dr)));
        if (e == nullptr) return blk123fail(b);
        f->cur_dr->next = e;
        f->cur_dr = e;
        // An entry at hand whose tag holds no terminator and whose numbers
        // are digits only is cut in place; any other is read item by item.
        if (blk123ahead(b) >= entry) {
            const char *p = b.buf + b.pos;
            long i = 0;
            while (i < ntag && p[i] != FT) {
                e->tag[i] = p[i];
                ++i;
            }
            if (i == ntag && blk123digits(p + ntag, nlen, &e->fd_len) && blk123digits(p + ntag + nlen, npos, &e->fd_pos)) {
                e->tag[ntag] = '\0';
                b.pos += entry;
                continue;
            }
        }
        if (!blk123item(b, e->tag, l->s_tag)) return blk123fail(b);
        if (!blk123int(b, l->s_fdlen, &e->fd_len)) return blk123fail(b);
        if (!blk123int(b, l->s_fdpos, &e->fd_pos)) return blk123fail(b);
    }
    if (!tags_pass(f)) {
        blk123fail(b);
        return -1; // a directory as read, whose tags the DDR does not allow
    }
    char ft;
    if (!blk123char(b, &ft)) return 0;
    if (whole) *area_at = b.got - b.pos;
    if (l->rec_len == 0 && f->cur_dr != f->dr_hd) {
        long sum = f->cur_dr->fd_len + f->cur_dr->fd_pos + l->da_base;
        if (sum > INT_MAX) return 0;
        l->rec_len = sum;
    }
    return 1;
}

// A field area larger than this is checked against what is left of the
// file before it is allocated, so a leader cannot make the reader allocate
// far beyond the file.
const long kCheckAreaAbove = 1L << 20;

int area_fits(FILE *fp, long fld_len)
{
    if (fld_len <= kCheckAreaAbove) return 1;
    // A stream of unknown size is read ahead as far as the area reaches.
    long ahead = str123left(fp, fld_len);
    if (ahead >= 0) {
        if (ahead >= fld_len) return 1;
        str123toend(fp);
        return 0;
    }
    long here = std::ftell(fp);
    if (here < 0 || std::fseek(fp, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(fp);
    if (end >= 0 && end - here >= fld_len) return std::fseek(fp, here, SEEK_SET) == 0;
    // The read would have met the end of the file: leave the stream as that
    // read would have, so that the reader tells the end of the file.
    (void)std::getc(fp);
    return 0;
}

// Notes where the next field begins in the record's area.
vw123fld *note_start(vw123 *st, char *at)
{
    if (st->nflds == st->cap_flds) {
        long cap = st->cap_flds > 0 ? 2 * st->cap_flds : 16;
        vw123fld *n = static_cast<vw123fld *>(mem123get(static_cast<size_t>(cap) * sizeof(vw123fld)));
        if (n == nullptr) return nullptr;
        if (st->nflds > 0) std::memcpy(n, st->flds, static_cast<size_t>(st->nflds) * sizeof(vw123fld));
        mem123put(st->flds);
        st->flds = n;
        st->cap_flds = cap;
    }
    vw123fld *e = &st->flds[st->nflds++];
    e->start = at;
    e->desc = nullptr;
    e->first = -1;
    e->count = 0;
    return e;
}

// The walk of the format tree from root, as kept for the view's load, made
// when not kept (the iterator's state is left as it was); null when no
// memory.
const vw123walk *walk_of(fm *f, vw123 *st, fc *root)
{
    if (st->walks == nullptr) {
        st->walks = static_cast<vw123walk *>(mem123get(VW123_WALKS * sizeof(vw123walk)));
        if (st->walks == nullptr) return nullptr;
    }
    const long failed_before = mem123_failed;
    // Looked up from the tree's own entry on to the first free one; when
    // none is free, the tree's own entry is made anew.
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(root);
    const unsigned home = static_cast<unsigned>(((a >> 4) * 0x9E3779B97F4A7C15ull) >> 60) % VW123_WALKS;
    vw123walk *w = &st->walks[home];
    for (unsigned k = 0; k < VW123_WALKS; ++k) {
        vw123walk *c = &st->walks[(home + k) % VW123_WALKS];
        if (c->root == root && c->gen == desc123released) return c;
        if (c->root == nullptr || c->gen != desc123released) {
            w = c;
            break;
        }
    }
    fc *keep_fc = f->cur_fc, *keep_fcr = f->cur_fcr;
    rs *keep_rs = f->rs_hd;
    f->cur_fc = root;
    f->cur_fcr = root;
    f->rs_hd = nullptr;
    long n = 0;
    while (n < VW123_WALKLEN && fmt123next(f, nullptr, nullptr, nullptr)) w->seq[n++] = f->cur_fc;
    // Where the walk stands after them: the iteration root and the counts
    // of the stack, top first.
    w->end_fcr = f->cur_fcr;
    w->depth = 0;
    for (const rs *r = f->rs_hd; r != nullptr; r = r->nxt) {
        if (w->depth == VW123_WALKDEPTH) {
            w->depth = -1;
            break;
        }
        w->counts[w->depth++] = r->rep_num;
    }
    f->rs_hd = del123rs(f->rs_hd);
    f->rs_hd = keep_rs;
    f->cur_fc = keep_fc;
    f->cur_fcr = keep_fcr;
    if (mem123_failed != failed_before) {
        w->root = nullptr;
        return nullptr;
    }
    w->root = root;
    w->gen = desc123released;
    w->n = n;
    return w;
}

// The first NUL byte at or after `from` before `end`, or end: the texts cut
// before it are spared the search for one.
const char *nul_from(const char *from, const char *end)
{
    if (from >= end) return from;
    const void *nul = std::memchr(from, '\0', static_cast<size_t>(end - from));
    return nul != nullptr ? static_cast<const char *>(nul) : end;
}

// Cuts and checks every value of field e for the view, and keeps them while
// the record's values fit in st->vals: a value that stands where it was cut
// (a bit string assembled from packed bits does not) is kept as a pointer
// into the area. Otherwise the field's values are cut again as the view
// reaches them. 0 when a value fails.
// *nul is the first NUL byte found for a field before (null: none yet);
// place is the field's place in the directory.
int cut_field(fm *f, vw123 *st, vw123fld *e, char **cursor, char *end, int *keep, const char **nul, long place)
{
    dr123dec s;
    vw123cut *c = place < VW123_TAGDDS ? &st->cuts[place] : nullptr;
    dd *desc = f->cur_dd;
    if (c != nullptr && c->desc == desc && c->gen == desc123released && *cursor <= end) {
        // Set up as load123cut sets up a field of labels and formats.
        s = c->s;
        s.start = *cursor;
        s.fld_len = f->cur_dr->fd_len;
        f->cur_fc = desc->fmt_rt;
        f->cur_fcr = desc->fmt_rt;
        f->cur_sl = c->cur_sl;
    } else {
        if (!load123cut(f, cursor, end, 1, &s)) return 0;
        c = c != nullptr && s.kind == DEC_FV && desc->fmt_rt != nullptr && desc->labels != nullptr &&
                    desc->labels->nxt_lset != nullptr && !is123fc9(f)
                ? c
                : nullptr;
        if (c != nullptr) {
            c->desc = desc;
            c->gen = desc123released;
            c->cur_sl = f->cur_sl;
            c->s = s;
        }
    }
    // The fields come in order: a NUL byte found from an earlier field's
    // start is also the first from this one's while it is not behind it.
    if (*nul == nullptr || *nul < e->start) *nul = nul_from(e->start, end);
    s.nul_end = *nul;
    // A formatted field's formats come from its tree's walk as kept.
    fc *root = f->cur_dd != nullptr ? f->cur_dd->fmt_rt : nullptr;
    if (s.kind == DEC_FV && root != nullptr && f->cur_fc == root && f->cur_fcr == root) {
        const vw123walk *w = walk_of(f, st, root);
        if (w == nullptr) return 0;
        if (w->n > 0) {
            s.walk = w->seq;
            s.walk_n = w->n;
            s.walk_k = 0;
            s.walk_root = root;
            s.walk_fcr = w->end_fcr;
            s.walk_counts = w->counts;
            s.walk_depth = w->depth;
        }
    }
    if (*keep && st->vals == nullptr) {
        st->vals = static_cast<vw123val *>(mem123get(VW123_VALS * sizeof(vw123val)));
        if (st->vals == nullptr) return 0;
    }
    e->first = *keep ? st->nvals : -1;
    while (s.kind != DEC_DONE) {
        char *before = *cursor;
        dec123val v;
        int r = dec123step(&s, cursor, end, glb_str, &v);
        if (r < 0) break;
        if (r == 0) return 0;
        if (!*keep) continue;
        const char *p = v.p != nullptr ? v.p : "";
        if (p == glb_str)
            p = (*cursor - before >= v.kept && std::memcmp(before, glb_str, static_cast<size_t>(v.kept)) == 0) ? before
                                                                                                               : nullptr;
        if (p == nullptr || st->nvals >= VW123_VALS) {
            // The values of this field and the fields behind it are cut
            // again when the view reaches them.
            *keep = 0;
            st->nvals = e->first;
            e->first = -1;
            continue;
        }
        st->vals[st->nvals++] = vw123val{p, v.kept, v.len, v.fmt, v.new_row};
    }
    if (e->first >= 0) e->count = st->nvals - e->first;
    return 1;
}

// Where a load failed, for the reason noted afterwards.
enum { AT_START, AT_LEADER, AT_DIRECTORY, AT_TAGS, AT_AREA, AT_FIELDS };

int load(fm *f, int how, int *at)
{
    FILE *fp = f->fp;
    if (!beg123rec_fm(f)) return 0;
    if (f->open_mode == 'r') {
        long pos = std::ftell(fp);
        if (pos < 0) return 0;
        if (++f->rec_num == 1) str123settle(fp);
        f->rec_pos = pos;
        if (!note_position(f, pos)) return 0;
        if (f123prog != nullptr) f123prog(f123prog_ctx, f->rec_num, pos);
    }
    rl *l = f->rl_hd;
    if (l == nullptr || f->dr_hd == nullptr) return 0;
    int reuse = f->nld != 0;
    blk123 b;
    long area_at = -1; // the area's bytes fetched with the directory (-1: none)
    if (!reuse) {
        *at = AT_LEADER;
        if (!read_leader(f, l)) return 0;
        *at = AT_DIRECTORY;
        int dir = read_directory(f, l, b, &area_at);
        if (dir <= 0) {
            if (dir < 0) *at = AT_TAGS;
            return 0;
        }
    }
    *at = AT_AREA;
    f->cur_dr = f->dr_hd->next;

    long fld_len = l->rec_len - l->da_base;
    // Under leader reuse a record is its field area alone: one of no bytes
    // would be read again and again without the file ever ending.
    if (fld_len < 0 || (reuse && fld_len == 0)) return 0;
    if (!area_fits(fp, fld_len)) return 0;
    char *area = static_cast<char *>(mem123get(static_cast<size_t>(fld_len) + 1));
    // A failure before the area is read leaves the stream behind the
    // directory: what was fetched of the area goes back.
    if (area == nullptr) return area_at >= 0 ? blk123fail(b) : 0;
    // A record read keeps its area until it ends (end123rec_fm lets it go).
    vw123 *st = f->open_mode == 'r' ? dr123state(f) : nullptr;
    if (f->open_mode == 'r' && st == nullptr) {
        mem123put(area);
        return area_at >= 0 ? blk123fail(b) : 0;
    }
    if (st != nullptr) {
        mem123put(st->area);
        st->area = area;
        st->end = area + fld_len;
        st->nflds = 0;
        st->nvals = 0;
        st->lists = how == DR123_LISTS;
        st->at_d = nullptr;
    }
    int ok;
    if (area_at >= 0) {
        // As g123fstr reads it: the bytes there are, and 0 when the file
        // ended before the area did.
        const long n = area_at < fld_len ? area_at : fld_len;
        std::memcpy(area, b.buf + b.pos, static_cast<size_t>(n));
        area[n] = '\0';
        ok = n == fld_len;
    } else {
        ok = g123fstr(fp, area, fld_len);
    }
    if (ok) *at = AT_FIELDS;
    char *cursor = area;
    char *end = area + fld_len;
    const int comprssd = 1;
    int keep = 1; // the view keeps the values cut
    if (st != nullptr && st->tag_gen != desc123released) {
        for (dd *&h : st->tag_dd) h = nullptr;
        st->tag_gen = desc123released;
    }
    long place = 0;
    const char *nul = nullptr;
    for (dr *d = f->cur_dr; ok && d != nullptr; d = d->next) {
        f->cur_dr = d;
        f->bit_cnt = 0;
        vw123fld *e = st != nullptr ? note_start(st, cursor) : nullptr;
        if (st != nullptr && e == nullptr) {
            ok = 0;
            break;
        }
        dr123dec s;
        // The description of the field at the same place of the record
        // before, when the tag is the same (the first with that tag, as
        // ret123match finds it: no description has gone since).
        dd *h = st != nullptr && place < VW123_TAGDDS ? st->tag_dd[place] : nullptr;
        if (h != nullptr && tag123eq(d->tag, h->tag)) {
            f->cur_dd = h;
            ok = 1;
        } else {
            ok = ret123match_fm(f, d->tag);
            if (ok && st != nullptr && place < VW123_TAGDDS) st->tag_dd[place] = f->cur_dd;
        }
        ++place;
        if (ok && e != nullptr) e->desc = f->cur_dd;
        if (!ok) break;
        if (how == DR123_VIEW)
            ok = cut_field(f, st, e, &cursor, end, &keep, &nul, place - 1);
        else
            ok = load123part(f, &cursor, end, comprssd, &s) && dec123run(&s, &cursor, end, LONG_MAX);
    }
    // The cutting leaves the iterator's stack behind.
    if (how == DR123_VIEW) f->rs_hd = del123rs(f->rs_hd);
    if (st == nullptr) mem123put(area);
    if (!ok) return 0;
    f->sf_state_dr = SDR_FIELD;
    f->cur_dr = f->dr_hd;
    return 1;
}

// The reason of a load that failed at `at`. Reaching the end of the file
// where a record would begin is no failure of its own and notes nothing.
ERR123_COLD int load_failed(fm *f, int at, long failed_before)
{
    if (mem123_failed != failed_before) return err123read(f, F123_E_NOMEM);
    FILE *fp = f->fp;
    // The stream failed (a reader's failure, a damaged archive): no end of
    // the file, and no fault of the record's bytes.
    if (std::ferror(fp)) return err123read(f, F123_E_IO);
    bool at_end = std::feof(fp) != 0;
    switch (at) {
    case AT_LEADER:
        if (f->open_mode == 'r' && at_end && std::ftell(fp) == f->rec_pos) {
            --f->rec_num;
            return 0;
        }
        return err123read(f, at_end ? F123_E_RECORD : F123_E_LEADER);
    case AT_DIRECTORY: return err123read(f, at_end ? F123_E_RECORD : F123_E_DIR);
    case AT_TAGS: return err123read(f, F123_E_ORDER);
    case AT_AREA:
        // A field area of a negative size, or one longer than the file.
        return err123read(f, at_end ? F123_E_RECORD : F123_E_LEADER);
    case AT_FIELDS:
        // The field the decomposition stood on: without a description, or
        // with data that do not fit it.
        if (f->cur_dr != nullptr && f->cur_dr != f->dr_hd && !ret123match_fm(f, f->cur_dr->tag))
            return err123read(f, F123_E_TAG);
        return err123read(f, F123_E_FIELD);
    default: return err123read(f, F123_E_NOMEM);
    }
}

} // namespace

int ld123rec(void) { return cur_fm != nullptr && dr123load(cur_fm, DR123_LISTS); }

int dr123load(fm *f, int how)
{
    if (f->fp == nullptr) return err123fail(f, F123_E_NOFILE);
    int at = AT_START;
    const long failed_before = mem123_failed;
    if (load(f, how, &at)) return 1;
    return load_failed(f, at, failed_before);
}
