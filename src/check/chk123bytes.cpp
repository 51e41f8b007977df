// chk123bytes - the byte walk of the conformance check: the descriptive
// record's leader, directory and field descriptions (tag pairs, labels,
// format controls), then every data record's leader, directory and fields,
// and what follows the last record. Every read is bounded by the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/cat123.h"
#include "check/chkint123.h"

namespace {

const unsigned char FT = 0x1e;
const unsigned char UT = 0x1f;

// One field description as the walk needs it.
struct Desc {
    std::string tag;
    long entry = 0;     // offset of its directory entry
    char dsc = ' ';     // data structure code (first field control)
    long once = -1;     // bytes of one pass of the format controls, when every
    long tail = -1;     // subfield has a width; and of the group that repeats
    bool ucs2 = false;  // escape %/A: UCS-2 text
    bool control = false; // the file control field (a tag of zeros)
    bool used = false;
};

struct Walk {
    const unsigned char *p = nullptr;
    size_t n = 0;
    chk123walk *w = nullptr;
    long fcl = 0;  // field control length
    bool fc9 = false;
    long tag_size = 0;
    std::vector<Desc> descs;
    std::unordered_map<std::string, size_t> by_tag;
    bool ddr_read = false;
};

std::string shown(const unsigned char *p, size_t n) { return chk123shown(p, n); }

// A finding of the walk. The texts are taken as views, so that a call
// with a literal makes no string of its own.
void add(Walk &k, bool hard, chk123sev sev, const char *rule, long rec, long off, std::string_view text,
         std::string_view tag = std::string_view(), std::string_view label = std::string_view())
{
    chk123raw r;
    r.f.sev = sev;
    r.f.rule = rule;
    r.f.record = rec;
    r.f.offset = off;
    r.f.tag.assign(tag.data(), tag.size());
    r.f.label.assign(label.data(), label.size());
    r.f.text.assign(text.data(), text.size());
    r.hard = hard;
    k.w->finds.push_back(std::move(r));
}

// w decimal digits at `at`; false when they are not all there or not digits.
bool digits(const Walk &k, size_t at, size_t w, long &v)
{
    if (at > k.n || k.n - at < w) return false;
    v = 0;
    for (size_t i = 0; i < w; ++i) {
        unsigned char c = k.p[at + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The widths that a binary form of type t may have.
bool binary_width_defined(int t, long w)
{
    switch (t) {
    case 1:
    case 2:
    case 3: return w == 1 || w == 2 || w == 4 || w == 8;
    case 4: return w == 4 || w == 8;
    case 5: return w == 8 || w == 16;
    default: return false;
    }
}

// The bytes of one pass of a format text whose every element has a width
// in bytes: s[i..) from just inside an opening parenthesis up to its
// closing one (i is left after it). The last group written directly inside
// the outermost one is the part that repeats; its bytes go to `tail`.
// -1 when an element has no width in bytes, or the text is not of that
// plain shape.
long row_bytes(const unsigned char *s, size_t len, size_t &i, bool fc9, int depth, long &tail)
{
    long sum = 0;
    for (;;) {
        while (i < len && s[i] == ' ') ++i;
        long count = 0;
        bool counted = false;
        while (i < len && is_digit(s[i]) && count < 100000) {
            count = count * 10 + (s[i++] - '0');
            counted = true;
        }
        if (!counted) count = 1;
        if (i >= len || depth > 32) return -1;
        long item = -1;
        const unsigned char c = s[i];
        if (c == '(' || (fc9 && c == '{')) {
            ++i;
            long inner_tail = -1;
            item = row_bytes(s, len, i, fc9, depth + 1, inner_tail);
            if (item < 0) return -1;
            if (depth == 0) tail = item * count;
        } else if (is_letter(c)) {
            ++i;
            if (fc9 && (c == 'b' || c == 'B') && i < len && is_digit(s[i])) {
                ++i;
                long w = 0;
                while (i < len && is_digit(s[i]) && w < 100000) w = w * 10 + (s[i++] - '0');
                item = w;
            } else if (i < len && s[i] == '(') {
                ++i;
                long w = 0;
                while (i < len && is_digit(s[i]) && w < 100000000) w = w * 10 + (s[i++] - '0');
                if (i >= len || s[i] != ')' || w <= 0) return -1;
                ++i;
                if (c == 'B') {
                    if (w % 8 != 0) return -1;
                    w /= 8;
                }
                item = w;
            }
            if (item <= 0) return -1;
        } else {
            return -1;
        }
        sum += count * item;
        if (sum > 100000000) return -1;
        while (i < len && s[i] == ' ') ++i;
        if (i >= len) return -1;
        if (s[i] == ',') {
            ++i;
            continue;
        }
        if (s[i] == ')' || (fc9 && s[i] == '}')) {
            ++i;
            return sum;
        }
        return -1;
    }
}

// The format controls of field `tag`, s[0..len) at file offset `off`: the
// faults of their parentheses and binary forms, and the widths of a row
// (d.once, d.tail) when every element has a width in bytes.
void check_formats(Walk &k, const unsigned char *s, size_t len, long off, const std::string &tag, Desc &d)
{
    size_t i = 0;
    while (i < len && s[i] == ' ') ++i;
    if (i >= len || s[i] != '(') return; // empty, or refused by every reader
    std::vector<size_t> open;            // offsets of the groups still open
    std::vector<bool> after_comma;       // each open group began after a comma
    bool closed = false;                 // the outermost group is closed
    bool said = false;
    unsigned char prev = 0;              // the last significant character
    size_t pending_group = len;          // a group without a count just closed here
    auto is_open = [&](unsigned char c) { return c == '(' || (k.fc9 && c == '{'); };
    auto is_close = [&](unsigned char c) { return c == ')' || (k.fc9 && c == '}'); };
    for (; i < len; ++i) {
        unsigned char c = s[i];
        if (c == ' ') continue;
        if (closed) {
            // what follows the outermost group: a closing parenthesis too
            // many, or other text; named once
            if (said) continue;
            if (is_close(c))
                add(k, false, CHK_WARNING, "format.unbalanced-close", 0, off + (long)i,
                    "a closing parenthesis that no opening one matches", tag);
            else
                add(k, false, CHK_WARNING, "format.after-close", 0, off + (long)i,
                    "text after the parenthesis that closes the format controls", tag);
            said = true;
            continue;
        }
        if (pending_group < len) {
            // A group without a count that more members follow: readers
            // differ on what it repeats. As the last member it is the
            // repeating tail of the format controls, which is common.
            if (c == ',')
                add(k, false, CHK_WARNING, "format.group-no-count", 0, off + (long)pending_group,
                    "a group without a repetition count before further members", tag);
            pending_group = len;
        }
        if (is_letter(c)) {
            if (k.fc9 && (c == 'b' || c == 'B') && i + 1 < len && is_digit(s[i + 1])) {
                int t = s[i + 1] - '0';
                long w = 0;
                size_t j = i + 2;
                for (; j < len && is_digit(s[j]); ++j)
                    if (w < 100000) w = w * 10 + (s[j] - '0');
                if (!binary_width_defined(t, w))
                    add(k, false, CHK_WARNING, "format.binary-width", 0, off + (long)i,
                        cat123({"binary form ", shown(s + i, j - i), " has a type or width that ISO 8211 does not define"}),
                        tag);
                i = j - 1;
                prev = 'L';
                continue;
            }
            if (i + 1 < len && s[i + 1] == '(') {
                // the width (or delimiter) of the element
                size_t j = i + 2;
                while (j < len && s[j] != ')') ++j;
                if (j >= len) {
                    i = len;
                    break;
                }
                i = j;
            }
            prev = 'L';
            continue;
        }
        if (is_open(c)) {
            open.push_back(i);
            after_comma.push_back(prev == ',');
            prev = '(';
            continue;
        }
        if (is_close(c)) {
            if (!open.empty()) {
                size_t at = open.back();
                bool comma = after_comma.back();
                open.pop_back();
                after_comma.pop_back();
                if (comma) pending_group = at;
            }
            if (open.empty()) closed = true;
            prev = ')';
            continue;
        }
        prev = c == ',' ? ',' : is_digit(c) ? 'd' : prev;
    }
    if (!open.empty())
        add(k, false, CHK_WARNING, "format.unbalanced-open", 0, off + (long)open.front(),
            "an opening parenthesis that no closing one matches", tag);
    // the widths of a row, for the unit terminator check of the fields
    size_t j = 0;
    while (j < len && s[j] == ' ') ++j;
    ++j;
    long tail = -1;
    d.once = row_bytes(s, len, j, k.fc9, 0, tail);
    d.tail = tail > 0 ? tail : d.once;
    if (j != len) d.once = -1;
}

// The label text of field `tag`, s[0..len) at file offset `off`: a label
// set of `*` alone (a star with no label after it).
void check_labels(Walk &k, const unsigned char *s, size_t len, long off, const std::string &tag)
{
    for (size_t i = 0; i < len; ++i) {
        if (s[i] != '*') continue;
        if (i >= 2 && s[i - 1] == '\\' && s[i - 2] == '\\') continue; // concatenated field's split
        size_t j = i + 1;
        while (j < len && s[j] == ' ') ++j;
        if (j >= len || s[j] == '*') {
            add(k, false, CHK_WARNING, "label.star-alone", 0, off + (long)i,
                "a label set of '*' alone: no label follows the star", tag);
            return;
        }
    }
}

bool all_zeros(const std::string &t)
{
    if (t.empty()) return false;
    for (char c : t)
        if (c != '0') return false;
    return true;
}

// The descriptive record. Returns its length, or 0 when it cannot be framed.
long walk_ddr(Walk &k)
{
    long rec_len = 0, base = 0, szl = 0, szp = 0, szt = 0;
    if (!digits(k, 0, 5, rec_len) || !digits(k, 12, 5, base) || !digits(k, 20, 1, szl) || !digits(k, 21, 1, szp) ||
        !digits(k, 23, 1, szt) || szl < 1 || szp < 1 || szt < 1 || base < 24) {
        add(k, true, CHK_ERROR, "ddr.leader", 0, 0,
            k.n < 24 ? "the file is shorter than a leader" : "the descriptive record's leader does not hold together");
        return 0;
    }
    long fcl = 0;
    if (digits(k, 10, 2, fcl)) k.fcl = fcl;
    k.fc9 = fcl == 9;
    k.tag_size = szt;
    const long esz = szl + szp + szt;
    // The directory: entries up to its field terminator.
    struct Ent {
        std::string tag;
        long len, pos, at;
    };
    std::vector<Ent> ents;
    long at = 24;
    bool dir_ok = true;
    while (at < base - 1 && (size_t)at < k.n && k.p[at] != FT) {
        Ent e;
        if ((size_t)(at + esz) > k.n || !digits(k, at + szt, szl, e.len) || !digits(k, at + szt + szl, szp, e.pos)) {
            add(k, true, CHK_ERROR, "ddr.directory", 0, at, "a directory entry of the descriptive record is not readable");
            dir_ok = false;
            break;
        }
        e.tag.assign(reinterpret_cast<const char *>(k.p + at), (size_t)szt);
        e.at = at;
        ents.push_back(e);
        at += esz;
    }
    long extent = base;
    for (const Ent &e : ents)
        if (base + e.pos + e.len > extent) extent = base + e.pos + e.len;
    if (rec_len == 0) rec_len = extent;
    if ((size_t)rec_len > k.n) {
        add(k, true, CHK_ERROR, "ddr.cut", 0, 0,
            cat123({"the descriptive record of ", rec_len, " bytes runs past the end of the file"}));
        rec_len = (long)k.n;
    }
    for (const Ent &e : ents) {
        Desc d;
        d.tag = e.tag;
        d.entry = e.at;
        d.control = all_zeros(e.tag);
        if (base + e.pos + e.len > rec_len) {
            // the field is still described, by what a reader makes of it
            add(k, true, CHK_WARNING, "ddr.entry-past-record", 0, e.at,
                cat123({"the field's directory entry (position ", e.pos, ", length ", e.len, ") runs past the record's ",
                      rec_len, " bytes"}),
                shown(reinterpret_cast<const unsigned char *>(e.tag.data()), e.tag.size()));
            if (k.by_tag.find(d.tag) == k.by_tag.end()) k.by_tag[d.tag] = k.descs.size();
            k.descs.push_back(d);
            continue;
        }
        const long foff = base + e.pos;
        const unsigned char *f = k.p + foff;
        size_t flen = (size_t)e.len;
        if (flen > 0 && f[flen - 1] == FT) --flen;
        const std::string tag = shown(reinterpret_cast<const unsigned char *>(e.tag.data()), e.tag.size());
        size_t cl = (size_t)(k.fcl < 0 ? 0 : k.fcl);
        if (cl > flen) cl = flen;
        if (cl > 0) d.dsc = (char)f[0];
        if (k.fc9 && cl >= 9) {
            const unsigned char *esc = f + 6;
            const bool known = std::memcmp(esc, "   ", 3) == 0 || std::memcmp(esc, "-A ", 3) == 0 ||
                               std::memcmp(esc, "%/A", 3) == 0 || std::memcmp(esc, "%/G", 3) == 0;
            if (!known)
                add(k, false, CHK_WARNING, "ddr.unknown-escape", 0, foff + 6,
                    cat123({"the field controls' escape sequence '", shown(esc, 3), "' names no known character set"}), tag);
            d.ucs2 = std::memcmp(esc, "%/A", 3) == 0;
        }
        // units after the field controls: name, labels (tag pairs), formats
        size_t u[3][2] = {{cl, cl}, {flen, flen}, {flen, flen}};
        size_t q = cl;
        for (int part = 0; part < 3 && q <= flen; ++part) {
            size_t e2 = q;
            while (e2 < flen && f[e2] != UT) ++e2;
            u[part][0] = q;
            u[part][1] = e2;
            q = e2 + 1;
            if (e2 >= flen) {
                for (int rest = part + 1; rest < 3; ++rest) u[rest][0] = u[rest][1] = flen;
                break;
            }
        }
        if (d.control) {
            // tag pairs in the label unit
            const size_t tl = u[1][1] - u[1][0];
            const size_t pair = 2 * (size_t)szt;
            if (tl % pair != 0)
                add(k, false, CHK_WARNING, "ddr.tag-pair-odd", 0, foff + (long)u[1][0],
                    cat123({"the tag pairs' text of ", tl, " bytes is not a whole number of pairs of ", szt,
                          "-character tags"}),
                    tag);
        } else {
            check_labels(k, f + u[1][0], u[1][1] - u[1][0], foff + (long)u[1][0], tag);
            check_formats(k, f + u[2][0], u[2][1] - u[2][0], foff + (long)u[2][0], tag, d);
        }
        if (k.by_tag.find(d.tag) == k.by_tag.end()) k.by_tag[d.tag] = k.descs.size();
        k.descs.push_back(d);
    }
    // Tag pairs that name an undescribed tag.
    for (const Ent &e : ents) {
        if (!all_zeros(e.tag) || base + e.pos + e.len > rec_len) continue;
        const unsigned char *f = k.p + base + e.pos;
        size_t flen = (size_t)e.len;
        if (flen > 0 && f[flen - 1] == FT) --flen;
        size_t q = (size_t)(k.fcl < 0 ? 0 : k.fcl);
        while (q < flen && f[q] != UT) ++q;
        if (q >= flen) break;
        size_t s = ++q;
        while (q < flen && f[q] != UT) ++q;
        for (size_t t = s; t + (size_t)szt <= q; t += (size_t)szt) {
            std::string tg(reinterpret_cast<const char *>(f + t), (size_t)szt);
            if (k.by_tag.find(tg) == k.by_tag.end())
                add(k, false, CHK_WARNING, "ddr.tag-pair-undescribed", 0, base + e.pos + (long)t,
                    cat123({"a tag pair names tag ", shown(f + t, (size_t)szt), ", which the record describes not"}),
                    shown(f + t, (size_t)szt));
        }
        break;
    }
    k.ddr_read = dir_ok;
    return rec_len;
}

// Whether n bytes are one pass of the format controls and whole repeats of
// the group that repeats.
bool rows_fill(const Desc &d, long n)
{
    if (n < d.once) return false;
    if (n == d.once) return true;
    return d.tail > 0 && (n - d.once) % d.tail == 0;
}

// The checks of one data field: f[0..len) at file offset `off`, directory
// entry at `entry`.
void check_field(Walk &k, long rec, const std::string &tg, const unsigned char *f, long len, long off, long entry,
                 std::vector<std::string> &seen)
{
    const std::string tag = shown(reinterpret_cast<const unsigned char *>(tg.data()), tg.size());
    auto it = k.by_tag.find(tg);
    if (it == k.by_tag.end()) {
        if (k.ddr_read)
            add(k, true, CHK_ERROR, "dir.undescribed-tag", rec, entry, cat123({"the descriptive record has no field ", tag}),
                tag);
        return;
    }
    Desc &d = k.descs[it->second];
    d.used = true;
    bool repeated = false;
    for (const std::string &s : seen) repeated = repeated || s == tg;
    if (repeated && d.dsc == '0')
        add(k, false, CHK_WARNING, "dir.repeated-tag", rec, entry,
            cat123({"field ", tag, " repeats in the record, but its field controls make it elementary"}), tag);
    if (!repeated) seen.push_back(tg);
    if (len <= 0) {
        add(k, true, CHK_ERROR, "field.empty", rec, entry, cat123({"the directory gives field ", tag, " no bytes"}), tag);
        return;
    }
    const bool ends_ft = f[len - 1] == FT || (d.ucs2 && len >= 2 && f[len - 2] == FT && f[len - 1] == 0);
    if (!ends_ft)
        add(k, true, CHK_WARNING, "field.no-terminator", rec, off + len - 1,
            cat123({"field ", tag, " does not end with a field terminator where its directory length ends it"}), tag);
    else if (d.once > 0 && !d.ucs2 && len >= 2 && f[len - 1] == FT && f[len - 2] == UT && !rows_fill(d, len - 1) &&
             rows_fill(d, len - 2))
        add(k, true, CHK_WARNING, "field.ut-before-ft", rec, off + len - 2,
            "a unit terminator directly before the field terminator in a row of fixed-width subfields", tag);
    if (d.ucs2 && len % 2 != 0)
        add(k, false, CHK_WARNING, "field.ucs2-odd", rec, off,
            cat123({"UCS-2 field ", tag, " has an odd length of ", len, " bytes"}), tag);
}

struct Entry {
    std::string tag;
    long len, pos, at;
};

// Resolves the offsets of value findings of record `rec` from its fields.
void place_values(std::vector<chk123val> &vals, size_t &vi, long rec, const std::vector<Entry> &ents, long base_at)
{
    while (vi < vals.size() && vals[vi].record < rec) ++vi;
    for (; vi < vals.size() && vals[vi].record == rec; ++vi) {
        chk123val &v = vals[vi];
        if (v.field >= 0 && (size_t)v.field < ents.size()) v.f.offset = base_at + ents[(size_t)v.field].pos;
    }
}

} // namespace

void chk123release(const unsigned char *p, size_t from, size_t upto)
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const uintptr_t a = ((uintptr_t)(p + from) + (uintptr_t)page - 1) & ~((uintptr_t)page - 1);
    const uintptr_t b = (uintptr_t)(p + upto) & ~((uintptr_t)page - 1);
    if (b > a) madvise(reinterpret_cast<void *>(a), b - a, MADV_DONTNEED);
}

void chk123bytes(const unsigned char *data, size_t n, bool mapped, std::vector<chk123val> &vals, chk123walk &w)
{
    Walk k;
    k.p = data;
    k.n = n;
    k.w = &w;
    const long ddr_len = walk_ddr(k);
    if (ddr_len <= 0) {
        w.stopped = 0;
        return;
    }
    size_t pos = (size_t)ddr_len;
    long rec = 0;
    size_t vi = 0;
    bool reuse = false;
    std::vector<Entry> reuse_ents;
    long reuse_area = 0;
    std::string first_map;
    bool said_map = false;
    size_t released = 0;
    while (pos < n) {
        if (mapped && pos - released >= ((size_t)8 << 20)) {
            // the walk never looks back: the pages behind it go
            chk123release(data, released, pos);
            released = pos;
        }
        const unsigned char c = data[pos];
        if (c == 0x1a || c == '^') {
            add(k, false, CHK_NOTE, "file.eof-mark", rec, (long)pos,
                cat123({"the file ends with the end-of-file mark ", c == '^' ? "'^'" : "0x1A", " after its last record"}));
            return;
        }
        if (c == FT) {
            size_t e = pos;
            while (e < n && data[e] == FT) ++e;
            if (e == n) {
                add(k, false, CHK_WARNING, "file.trailing-padding", rec, (long)pos,
                    cat123({n - pos, " field terminator byte(s) after the last record"}));
                return;
            }
        }
        ++rec;
        std::vector<std::string> seen;
        if (reuse) {
            // a record that reuses the leader and directory: its field area alone
            if (n - pos < (size_t)reuse_area) {
                add(k, true, CHK_ERROR, "record.cut", rec, (long)pos,
                    cat123({"the record's field area of ", reuse_area, " bytes runs past the end of the file"}));
                w.stopped = rec;
                w.records = rec;
                return;
            }
            for (const Entry &e : reuse_ents) {
                // an entry past the reused area was reported at the R record
                if (e.pos + e.len > reuse_area) continue;
                check_field(k, rec, e.tag, data + pos + e.pos, e.len, (long)(pos + e.pos), (long)(pos + e.pos), seen);
            }
            place_values(vals, vi, rec, reuse_ents, (long)pos);
            pos += (size_t)reuse_area;
            continue;
        }
        long rec_len = 0, base = 0, szl = 0, szp = 0, szt = 0;
        const bool len_ok = digits(k, pos, 5, rec_len);
        const bool base_ok = digits(k, pos + 12, 5, base);
        const bool map_ok = digits(k, pos + 20, 1, szl) && digits(k, pos + 21, 1, szp) && digits(k, pos + 23, 1, szt) &&
                            szl >= 1 && szp >= 1 && szt == k.tag_size;
        if (n - pos < 24 || !len_ok || !base_ok || !map_ok || base < 24) {
            add(k, true, CHK_ERROR, "leader.invalid", rec, (long)pos,
                n - pos < 24 ? "the file ends inside a record's leader"
                             : "the record's leader does not hold together (length, base address or entry map)");
            w.stopped = rec;
            w.records = rec;
            return;
        }
        const unsigned char lead = data[pos + 6];
        if (lead != 'D' && lead != 'R')
            add(k, true, CHK_ERROR, "leader.id", rec, (long)pos + 6,
                cat123({"leader identifier '", shown(&lead, 1), "' is neither D nor R"}));
        const std::string map(reinterpret_cast<const char *>(data + pos + 20), 4);
        if (first_map.empty()) {
            first_map = map;
        } else if (map != first_map && !said_map) {
            add(k, false, CHK_WARNING, "record.map-varies", rec, (long)pos + 20,
                cat123({"entry map ", shown(data + pos + 20, 4), " differs from the first record's ",
                      shown(reinterpret_cast<const unsigned char *>(first_map.data()), 4)}));
            said_map = true;
        }
        const long esz = szl + szp + szt;
        std::vector<Entry> ents;
        size_t at = pos + 24;
        const size_t dir_end = pos + (size_t)base - 1;
        bool dir_ok = true;
        while (at < dir_end && at < n && data[at] != FT) {
            Entry e;
            if (n - at < (size_t)esz || !digits(k, at + (size_t)szt, (size_t)szl, e.len) ||
                !digits(k, at + (size_t)(szt + szl), (size_t)szp, e.pos)) {
                add(k, true, CHK_ERROR, "dir.malformed", rec, (long)at, "a directory entry is not readable");
                dir_ok = false;
                break;
            }
            e.tag.assign(reinterpret_cast<const char *>(data + at), (size_t)szt);
            e.at = (long)at;
            ents.push_back(e);
            at += (size_t)esz;
        }
        if (dir_ok && (at != dir_end || at >= n || data[at] != FT)) {
            add(k, true, CHK_ERROR, "dir.malformed", rec, (long)(at < n ? at : n),
                "the directory does not end with its field terminator right before the field area");
            dir_ok = false;
        }
        long extent = base;
        for (const Entry &e : ents)
            if (base + e.pos + e.len > extent) extent = base + e.pos + e.len;
        long size = rec_len;
        if (rec_len == 0) {
            size = extent;
            if (extent > 99999)
                add(k, false, CHK_NOTE, "record.length-zero", rec, (long)pos,
                    cat123({"record length 00000 for a record of ", extent,
                          " bytes: readers must take its length from the directory"}));
            else
                add(k, false, CHK_WARNING, "record.length-mismatch", rec, (long)pos,
                    cat123({"record length 00000, but the directory makes the record ", extent, " bytes"}));
        } else if (dir_ok && rec_len != extent) {
            add(k, false, CHK_WARNING, "record.length-mismatch", rec, (long)pos,
                cat123({"record length ", rec_len, ", but the directory makes the record ", extent, " bytes"}));
        }
        if (size < base || (size_t)size > n - pos) {
            add(k, true, CHK_ERROR, "record.cut", rec, (long)pos,
                cat123({"the record of ", size, " bytes runs past the end of the file"}));
            w.stopped = rec;
            w.records = rec;
            return;
        }
        for (const Entry &e : ents) {
            if (base + e.pos + e.len > size) {
                add(k, true, CHK_ERROR, "dir.entry-past-record", rec, e.at,
                    cat123({"the field's directory entry runs past the record's ", size, " bytes"}),
                    shown(reinterpret_cast<const unsigned char *>(e.tag.data()), e.tag.size()));
                continue;
            }
            check_field(k, rec, e.tag, data + pos + base + e.pos, e.len, (long)pos + base + e.pos, e.at, seen);
        }
        place_values(vals, vi, rec, ents, (long)pos + base);
        if (lead == 'R') {
            add(k, false, CHK_NOTE, "leader.reuse", rec, (long)pos + 6,
                "leader identifier R: the records after this one reuse its leader and directory");
            reuse = true;
            reuse_ents = ents;
            reuse_area = size - base;
            if (reuse_area <= 0) {
                w.stopped = rec;
                w.records = rec;
                return;
            }
        }
        pos += (size_t)size;
    }
    w.records = rec;
    // DDR fields that no record uses (the file control field aside).
    for (const Desc &d : k.descs)
        if (!d.used && !d.control)
            add(k, false, CHK_WARNING, "ddr.field-unused", 0, d.entry,
                cat123({"no data record has field ", shown(reinterpret_cast<const unsigned char *>(d.tag.data()), d.tag.size())}),
                shown(reinterpret_cast<const unsigned char *>(d.tag.data()), d.tag.size()));
}

std::string chk123shown(const unsigned char *p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7f) {
            s += (char)p[i];
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", p[i]);
            s += b;
        }
    }
    return s;
}
