// chk123run - `vantaro --check`: each file checked (the library's read and
// the byte walk joined into one list of findings), catalogues with the
// CRC-32 of every file they list, and the findings printed as lines or JSON.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/cat123.h"
#include "base/path123.h"
#include "check/catd123.h"
#include "check/chkint123.h"
#include "f123.h"

namespace {

// The bytes of a file, mapped (or read when mapping fails); empty when the
// file cannot be read.
struct Mapped {
    // Points into the mapping, or into `copy` when mmap failed, and stays null for an empty file,
    // so it may be read only at places below n.
    const unsigned char *p = nullptr;
    size_t n = 0;
    void *map = nullptr;
    std::vector<unsigned char> copy;
    // Set once the descriptor proves to be a regular file; it tells an empty file (ok, n 0) from
    // one that could not be opened.
    bool ok = false;
};

void map_file(const std::string &name, Mapped &m)
{
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging. The type is tested
    // afterwards on the descriptor, so the object tested is the very one that is read.
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    m.ok = true;
    m.n = (size_t)st.st_size;
    // mmap refuses a length of zero, so an empty file is left with ok set and no bytes.
    if (m.n > 0) {
        void *a = mmap(nullptr, m.n, PROT_READ, MAP_PRIVATE, fd, 0);
        if (a != MAP_FAILED) {
            m.map = a;
            m.p = static_cast<const unsigned char *>(a);
        } else {
            m.copy.resize(m.n);
            size_t got = 0;
            while (got < m.n) {
                ssize_t k = read(fd, m.copy.data() + got, m.n - got);
                if (k <= 0) break;
                got += (size_t)k;
            }
            // A read that ends early shortens n as well: with 1000 bytes expected and 600 got, n
            // becomes 600 and the zero-filled rest is not taken for file data.
            m.copy.resize(got);
            m.n = got;
            m.p = m.copy.data();
        }
    }
    // A mapping outlives its descriptor, so the close is right for both ways of getting the bytes.
    close(fd);
}

void unmap_file(Mapped &m)
{
    // map is null when the bytes are in `copy`, which the vector frees itself. n must still be the
    // length that was mapped.
    if (m.map != nullptr) munmap(m.map, m.n);
    m.map = nullptr;
}

// The rule of an error of the library's read, by its reason.
const char *rule_of(int code, bool ddr)
{
    // The same reason gets another rule in the descriptive record: F123_E_RECORD is "ddr.cut" when
    // the read stopped at record 0, but "record.cut" when it stopped at record 3.
    switch (code) {
    case F123_E_OPEN: return "file.open";
    case F123_E_IO: return "file.io";
    case F123_E_NOMEM: return "check.memory";
    case F123_E_LEADER: return ddr ? "ddr.leader" : "leader.invalid";
    case F123_E_LEADID: return "leader.id";
    case F123_E_DIR: return ddr ? "ddr.directory" : "dir.malformed";
    case F123_E_RECORD: return ddr ? "ddr.cut" : "record.cut";
    case F123_E_TAG: return "dir.undescribed-tag";
    case F123_E_ORDER: return ddr ? "ddr.tag-order" : "dir.tag-order";
    case F123_E_REUSE: return "record.reuse-unfilled";
    case F123_E_NOFT: return "field.no-terminator";
    case F123_E_WIDTH: return "value.width";
    case F123_E_TOOLONG: return "value.too-long";
    case F123_E_VALUE: return "value.format";
    case F123_E_FIELD: return "field.mismatch";
    case F123_E_FORMAT: return "format.malformed";
    default: return ddr ? "ddr.malformed" : "record.unreadable";
    }
}

// Whether a fault that the byte walk found can be the one that stopped the
// library's read with reason `code`.
bool explains(int code, const char *rule)
{
    // Rules are compared by their text, not by pointer, so equal literals of different source
    // files match.
    auto is = [&](const char *r) { return std::strcmp(rule, r) == 0; };
    switch (code) {
    case F123_E_LEADER: return is("leader.invalid") || is("leader.id") || is("ddr.leader") || is("record.cut");
    case F123_E_LEADID: return is("leader.id");
    case F123_E_DIR: return is("dir.malformed") || is("ddr.directory") || is("leader.invalid");
    case F123_E_RECORD:
    case F123_E_REUSE:
        return is("record.cut") || is("ddr.cut") || is("dir.entry-past-record") || is("ddr.entry-past-record") ||
               is("field.empty") || is("leader.invalid");
    case F123_E_TAG:
    case F123_E_ORDER: return is("dir.undescribed-tag");
    case F123_E_NOFT: return is("field.no-terminator");
    case F123_E_DDR: return std::strncmp(rule, "ddr.", 4) == 0;
    case F123_E_FIELD:
    case F123_E_WIDTH:
    case F123_E_VALUE:
    case F123_E_TOOLONG:
        return is("field.no-terminator") || is("field.empty") || is("field.ut-before-ft") || is("dir.malformed") ||
               is("dir.entry-past-record");
    // Reasons with no counterpart in the bytes, such as F123_E_IO or F123_E_NOMEM, are explained
    // by no fault, so the caller keeps the library's own reason.
    default: return false;
    }
}

// Puts findings in the order of their places (offset, then record),
// findings of one place in the order they came: the places are sorted as
// small keys, and each finding is moved once.
void sort_by_place(std::vector<chk123find> &finds)
{
    struct Place {
        long offset, record;
        size_t at;
    };
    std::vector<Place> order(finds.size());
    for (size_t i = 0; i < finds.size(); ++i) order[i] = Place{finds[i].offset, finds[i].record, i};
    // std::sort does not keep equal elements in order, so the index `at` decides last. Offsets 40,
    // 0, 40 of one record, at indexes 0, 1, 2, come out as indexes 1, 0, 2.
    std::sort(order.begin(), order.end(), [](const Place &a, const Place &b) {
        if (a.offset != b.offset) return a.offset < b.offset;
        return a.record != b.record ? a.record < b.record : a.at < b.at;
    });
    std::vector<chk123find> sorted;
    sorted.reserve(finds.size());
    for (const Place &p : order) sorted.push_back(std::move(finds[p.at]));
    finds.swap(sorted);
}

void put_json_string(std::string &o, const std::string &s)
{
    o += '"';
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            o += '\\';
            o += (char)c;
        } else if (c < 0x20 || c == 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else if (c < 0x80) {
            o += (char)c;
        } else {
            // a whole UTF-8 sequence as it stands, any other byte as U+FFFD
            size_t k = c >= 0xf0 && c <= 0xf4 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 && c <= 0xdf ? 1 : 0;
            // k is the number of bytes that must follow the lead byte, and all of them must lie
            // inside the string. For 0xe2 k is 2, so a lead byte at i = 5 needs n of at least 8.
            bool good = k > 0 && c < 0xf5 && i + k < n + 0;
            for (size_t j = 1; good && j <= k; ++j) good = i + j < n && (p[i + j] & 0xc0) == 0x80;
            if (good) {
                o.append(s, i, k + 1);
                // Skips the following bytes only; the loop's own step passes the lead byte. A bad
                // byte is replaced alone, so the byte after it is judged afresh.
                i += k;
            } else {
                o += "\xef\xbf\xbd";
            }
        }
    }
    o += '"';
}

const char *sev_name(chk123sev s) { return s == CHK_ERROR ? "error" : s == CHK_WARNING ? "warning" : "note"; }

// The file's name as a finding line shows it: control bytes as \xHH.
std::string line_name(const std::string &s)
{
    return chk123shown(reinterpret_cast<const unsigned char *>(s.data()), s.size());
}

chk123find finding(chk123sev sev, const char *rule, long rec, long off, const std::string &text)
{
    // tag and label are left empty, which chk123print shows as null in JSON and leaves out of a
    // text line.
    chk123find f;
    f.sev = sev;
    f.rule = rule;
    f.record = rec;
    f.offset = off;
    f.text = text;
    return f;
}

// The CATD entries of a catalogue (a regular file), read through the library.
std::vector<catd123entry> listed(const std::string &name)
{
    std::vector<catd123entry> list;
    FILE *fp = nullptr;
    long level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    // The regular-file test comes first, so nothing else reaches beg123file. A failed open can
    // still leave fp set, hence the close stands outside this condition. An unreadable catalogue
    // gives no entries here; chk123check reports the failure.
    if (path123isreg(name) && beg123file(name.c_str(), 'R', &level, ice, ccs, &fp)) list = catd123read(fp);
    if (fp != nullptr) end123file(&fp);
    return list;
}

// CRCS: hexadecimal digits, leading zeros possibly left out.
bool parse_crc(const std::string &s, unsigned long &v)
{
    // Leading zeros go before the length is tested, so "00001A2B3C4D" passes as eight digits,
    // while all zeros become "0". Eight digits at most keep the value within 32 bits.
    std::string::size_type lead = s.find_first_not_of('0');
    const std::string d = lead == std::string::npos ? std::string("0") : s.substr(lead);
    if (s.empty() || d.size() > 8) return false;
    v = 0;
    for (char c : d) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // v may already hold a part of the value here: "1g" leaves 1 behind. It counts only when
        // true is returned.
        if (d < 0) return false;
        v = v * 16 + (unsigned long)d;
    }
    return true;
}

} // namespace

chk123file chk123check(const std::string &file)
{
    chk123file out;
    out.file = file;
    chk123lib lib;
    // The library's read must come before the byte walk: it fills lib.vals with record and field
    // numbers, and the walk then adds the offsets to them.
    chk123read(file, lib);
    Mapped m;
    map_file(file, m);
    // Either failure gives a single finding and ends the check, since there are no bytes to walk
    // or no read to compare them with.
    if (!m.ok || !lib.opened) {
        out.finds.push_back(finding(CHK_ERROR, "file.open", 0, 0, "the file cannot be opened as a regular file"));
        unmap_file(m);
        return out;
    }
    chk123walk w;
    // The third argument is false for bytes held in `copy`: unlike mapped pages, they could not be
    // fetched again from the file once given back.
    chk123bytes(m.p, m.n, m.map != nullptr, lib.vals, w);
    unmap_file(m);
    out.records = w.records;

    // -1 means that the library read everything, 0 that it stopped in the descriptive record, and
    // 1 or more that it stopped in that data record.
    const long fail = lib.failed ? lib.record : -1;
    // The error where the library stopped: named by the fault of the byte
    // walk in that record that explains it, else by the library's reason.
    if (lib.failed) {
        // An unknown offset (-1) is given as 0, unless a fault of the walk supplies its own place
        // below.
        chk123find e = finding(CHK_ERROR, rule_of(lib.code, fail == 0), fail, lib.offset < 0 ? 0 : lib.offset,
                               cat123({"the record cannot be read: ", err123text(lib.code)}));
        if (fail == 0) e.text = cat123({"the descriptive record cannot be read: ", err123text(lib.code)});
        for (const chk123raw &r : w.finds) {
            // The first hard fault that fits wins, in the order the walk found them. It replaces
            // the rule, place and text, but the severity stays an error.
            if (r.f.record == fail && r.hard && explains(lib.code, r.f.rule)) {
                e.rule = r.f.rule;
                e.offset = r.f.offset;
                e.tag = r.f.tag;
                e.label = r.f.label;
                e.text = r.f.text;
                break;
            }
        }
        out.finds.push_back(std::move(e));
    }
    // The findings of the walk and the read are moved over: neither is
    // looked at again.
    for (chk123raw &r : w.finds) {
        // The error pushed above stands for the whole failing record. With a stop at record 5, the
        // walk's findings in record 5 are dropped, a hard one in record 3 becomes a warning and a
        // hard one in record 7 an error. Findings that are not hard keep their severity.
        if (fail >= 0 && r.f.record == fail) continue;
        chk123find &f = r.f;
        if (r.hard) f.sev = fail >= 0 && f.record > fail ? CHK_ERROR : CHK_WARNING;
        // the walk's view of the descriptive record's use is whole only
        // when the library read every record
        if (fail >= 0 && std::strcmp(f.rule, "ddr.field-unused") == 0) continue;
        out.finds.push_back(std::move(f));
    }
    for (chk123val &v : lib.vals) {
        // Value findings carry records counted from 1, so with fail at -1 none is dropped.
        if (v.record == fail) continue;
        chk123find &f = v.f;
        if (f.offset < 0) f.offset = 0;
        out.finds.push_back(std::move(f));
    }
    // A walk that stopped before the library's failing record adds no note: with fail at 5, a stop
    // at 5 or 6 is noted and one at 3 is not.
    if (w.stopped >= 0 && (fail < 0 || w.stopped >= fail)) {
        long at = 0;
        // The note takes the greatest offset among the findings of its record; being pushed last,
        // it sorts behind them.
        for (const chk123find &f : out.finds)
            if (f.record == w.stopped && f.offset > at) at = f.offset;
        out.finds.push_back(finding(CHK_NOTE, "check.stopped", w.stopped, at,
                                    "the next record cannot be framed: the check stops here"));
    }
    sort_by_place(out.finds);
    return out;
}

std::vector<chk123file> chk123catalog(const std::string &catalog)
{
    std::vector<chk123file> all;
    all.push_back(chk123check(catalog));
    // Collects the findings about the entries themselves; they join the catalogue's own findings
    // at the end.
    chk123file entries;
    const std::string dir = path123dir(catalog);
    // Starts with the catalogue, so that an entry naming the catalogue itself does not get it
    // checked a second time.
    std::vector<std::string> done{catalog};
    std::vector<std::string> names;
    for (const catd123entry &l : listed(catalog)) {
        std::string why;
        const std::string rel = catd123path(l.file, &why);
        if (rel.empty()) {
            entries.finds.push_back(finding(CHK_ERROR, "catalog.path", l.record, l.offset,
                                            cat123({"listed path '", line_name(l.file),
                                                    "' is empty, absolute or leaves the catalogue's folder"})));
            continue;
        }
        // Joined without a separator, so dir must be empty or end in one.
        const std::string path = dir + rel;
        // Noted before the file is looked for and whatever its IMPL is, because the folder scan
        // below asks only whether an entry names the file.
        names.push_back(rel);
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            entries.finds.push_back(
                finding(CHK_ERROR, "catalog.missing", l.record, l.offset, cat123({"listed file ", line_name(rel), " is missing"})));
            continue;
        }
        bool seen = false;
        for (const std::string &d : done) seen = seen || path123same(d, path);
        chk123file f;
        // An entry without IMPL is checked as if it said BIN. Other kinds get no record check, but
        // keep a result with their path, to which a CRC mismatch can still be added.
        if (!seen && (l.impl.empty() || l.impl == "BIN")) {
            f = chk123check(path);
            done.push_back(path);
        } else {
            f.file = path;
        }
        unsigned long want = 0;
        // The CRC belongs to the entry, not to the file, so it is tested even for a file that was
        // already checked: two entries may list one file with different values.
        if (!l.crcs.empty()) {
            Mapped m;
            map_file(path, m);
            if (!parse_crc(l.crcs, want)) {
                entries.finds.push_back(finding(CHK_WARNING, "catalog.crc-unreadable", l.record, l.offset,
                                                cat123({"CRCS '", line_name(l.crcs), "' of ", line_name(rel),
                                                        " is not a hexadecimal CRC-32"})));
            } else if (m.ok) {
                unsigned long crc = crc32(0L, Z_NULL, 0);
                size_t at = 0;
                while (at < m.n) {
                    // zlib takes the length as a uInt, which can be narrower than size_t, so the
                    // file goes in pieces of at most 8 MiB: 20 MiB are taken as 8, 8 and 4.
                    uInt part = (uInt)std::min<size_t>(m.n - at, (size_t)8 << 20);
                    crc = crc32(crc, m.p + at, part);
                    // Pages already summed are given back, as in the walk, so that a large file
                    // does not stay in memory; a heap copy must keep its bytes.
                    if (m.map != nullptr) chk123release(m.p, at, at + part);
                    at += part;
                }
                if (crc != want) {
                    char b[128];
                    std::snprintf(b, sizeof b, "CRC-32 %08lX, but catalogue record %ld says %08lX", crc, l.record, want);
                    // first among the file's findings
                    std::vector<chk123find> with;
                    with.reserve(f.finds.size() + 1);
                    with.push_back(finding(CHK_ERROR, "catalog.crc-mismatch", 0, 0, b));
                    for (chk123find &x : f.finds) with.push_back(std::move(x));
                    f.finds.swap(with);
                }
            }
            unmap_file(m);
        }
        // A repeated file is listed again only when this entry brought a finding, such as a
        // mismatch; otherwise its first result suffices.
        if (!seen || !f.finds.empty()) all.push_back(std::move(f));
    }
    // Files of the catalogue's folder that no entry lists.
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (d != nullptr) {
        std::vector<std::string> extra;
        while (struct dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            struct stat st;
            // readdir gives bare names, so the folder is put in front. Subfolders are not entered:
            // only regular files directly in this folder count.
            if (stat((dir + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            bool named = path123same(dir + n, catalog);
            // The cheap comparison of names goes first; path123same then catches an entry that
            // reaches the file by another spelling.
            for (const std::string &l : names) named = named || l == n || path123same(dir + l, dir + n);
            if (!named) extra.push_back(n);
        }
        closedir(d);
        // in the order of their names (sorted as pointers: a sort of the
        // strings themselves would be written out for strings alone)
        std::vector<const std::string *> order;
        order.reserve(extra.size());
        // The pointers stay good because extra does not grow after this point.
        for (const std::string &n : extra) order.push_back(&n);
        std::sort(order.begin(), order.end(), [](const std::string *x, const std::string *y) { return *x < *y; });
        for (const std::string *n : order)
            entries.finds.push_back(
                finding(CHK_NOTE, "catalog.unlisted", 0, 0, cat123({"file ", line_name(*n), " of the folder is listed by no entry"})));
    }
    // Taken after the last push_back to `all`, which could move the elements and leave the
    // reference dangling.
    std::vector<chk123find> &own = all.front().finds;
    for (chk123find &x : entries.finds) own.push_back(std::move(x));
    // The appended findings carry offsets in the catalogue, so they are sorted in among its own.
    // Notes on unlisted files, at offset 0 and record 0, land ahead of a missing file at offset
    // 2000.
    sort_by_place(own);
    return all;
}

bool chk123print(FILE *out, const chk123file &f, bool json)
{
    // Indexed by severity, so the values of chk123sev must stay within 0 to 2.
    long count[3] = {0, 0, 0};
    std::string o;
    char b[96];
    const std::string name = line_name(f.file);
    // A JSON member: the string, or null when it is empty.
    auto member = [&](const char *key, const std::string &v) {
        o += key;
        if (v.empty()) o += "null";
        else put_json_string(o, v);
    };
    for (const chk123find &x : f.finds) {
        ++count[x.sev];
        if (json) {
            o = "{\"type\":\"finding\",\"file\":";
            put_json_string(o, f.file);
            o += ",\"severity\":\"";
            o += sev_name(x.sev);
            o += "\",\"rule\":\"";
            // The rule goes in unescaped, so a rule name must hold no quote, backslash or control
            // byte.
            o += x.rule;
            std::snprintf(b, sizeof b, "\",\"record\":%ld,\"offset\":%ld", x.record, x.offset);
            o += b;
            member(",\"tag\":", x.tag);
            member(",\"label\":", x.label);
            o += ",\"text\":";
            put_json_string(o, x.text);
            o += "}\n";
        } else {
            o = name;
            o += ": ";
            o += sev_name(x.sev);
            o += ' ';
            o += x.rule;
            std::snprintf(b, sizeof b, ": record %ld, byte %ld", x.record, x.offset);
            o += b;
            // A text line reads like "A.000: error record.cut: record 3, byte 2048, field X,
            // subfield Y: ..."; a label without a tag is not shown.
            if (!x.tag.empty()) {
                o += ", field ";
                o += x.tag;
                if (!x.label.empty()) {
                    o += ", subfield ";
                    o += x.label;
                }
            }
            o += ": ";
            o += x.text;
            o += '\n';
        }
        std::fwrite(o.data(), 1, o.size(), out);
    }
    // JSON closes each file with a summary even when there are no findings, while a text run then
    // prints nothing for that file.
    if (json) {
        o = "{\"type\":\"summary\",\"file\":";
        put_json_string(o, f.file);
        std::snprintf(b, sizeof b, ",\"errors\":%ld,\"warnings\":%ld,\"notes\":%ld,\"records\":%ld}\n",
                      count[CHK_ERROR], count[CHK_WARNING], count[CHK_NOTE], static_cast<long>(f.records));
        o += b;
        std::fwrite(o.data(), 1, o.size(), out);
    }
    // Warnings and notes do not fail a file; only an error makes chk123run return 1.
    return count[CHK_ERROR] == 0;
}

int chk123run(const std::vector<std::string> &files, const char *catalog, bool json)
{
    int rc = 0;
    // With a catalogue given, `files` is not looked at. The whole catalogue is checked before its
    // first line is printed, whereas the files below are printed one by one.
    if (catalog != nullptr) {
        for (const chk123file &f : chk123catalog(catalog))
            if (!chk123print(stdout, f, json)) rc = 1;
        return rc;
    }
    for (const std::string &file : files)
        if (!chk123print(stdout, chk123check(file), json)) rc = 1;
    return rc;
}
