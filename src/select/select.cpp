// Selected reports (--tag, --records) and the summary (--stats): a plain
// loop over rd123sfld and chk123sfld per run, the report lines written by
// the same writers as the full report's, so a selected report holds exactly
// the full report's lines of what it selects.
#include "select/select.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "f123.h"
#include "report/ddr123view.h"
#include "report/text123.h"

namespace {

const char EOR[] = "\n##### End of Record ##################################";
const char DOLLARS[] = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
const char EOFL[] = "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";

// A buffer that grows to what the library reports it needs.
struct Buf {
    char *p = nullptr;
    long size = 0;
    ~Buf() { std::free(p); }
    bool reserve(long need)
    {
        if (need <= size) return true;
        long n = size ? size : 256;
        while (n < need) n *= 2;
        char *q = static_cast<char *>(std::realloc(p, static_cast<size_t>(n)));
        if (q == nullptr) return false;
        p = q;
        size = n;
        return true;
    }
};

// A line of JSON of the writer's own, after what it has composed.
void js_raw(js123out *o, const std::string &s) { out123text(&o->out, s.data(), s.size()); }

std::string js_str(const std::string &s)
{
    std::string out(6 * s.size() + 2, '\0');
    size_t put = 0;
    js123string(&out[0], s.data(), s.size(), &put);
    out.resize(put);
    return out;
}

std::string num(long v) { return std::to_string(v); }

long record_offset() { return cur_fm != nullptr && cur_fm->cur_rp != nullptr ? cur_fm->cur_rp->dr_start : -1; }

// Reads the DDR into str (*status: STAT_EOF when no record follows it);
// false after telling the failure.
bool read_ddr(FILE *fpin, Buf &str, Buf &descr, long *ddr_len, int *status, const sel123fail &fail, bool summary)
{
    if (!get123ddlen(fpin, ddr_len) || *ddr_len < 0 || !str.reserve(*ddr_len + 1 > 5000 ? *ddr_len + 1 : 5000) ||
        !descr.reserve(*ddr_len + 2 > 100 ? *ddr_len + 2 : 100) || !rd123ddrec(fpin, str.p, str.size, status)) {
        fail(0, "ERROR READING DDR", summary ? nullptr : "\n*** ERROR READING DDR ***");
        return false;
    }
    return true;
}

// One subfield read and checked; false after telling the failure.
// The format text's room, as the browse gives it.
const long kFrmts = F123_FMTSZ > 100 ? F123_FMTSZ : 100;

bool next(FILE *fpin, Buf &str, Buf &descr, char *tag, char *frmts, long *len, int *status, long record,
          const sel123fail &fail, bool summary)
{
    char leadid = ' ';
    if (!rd123sfld(fpin, tag, &leadid, str.p, str.size, len, status) ||
        (*len >= str.size && (!str.reserve(*len + 1) || !get123sfld(fpin, str.p, str.size, len)))) {
        fail(record, "ERROR READING DATA RECORD SUBFIELD", summary ? nullptr : "\nERROR READING DATA RECORD SUBFIELD");
        return false;
    }
    if (!chk123sfld(fpin, tag, descr.p, descr.size, frmts, kFrmts)) {
        fail(record, "ERROR CHECKING DATA RECORD SUBFIELD", summary ? nullptr : "\nERROR CHECKING DATA RECORD SUBFIELD");
        return false;
    }
    return true;
}

bool selected_tag(const sel123 &s, const char *tag)
{
    if (s.tags.empty()) return true;
    for (const std::string &t : s.tags)
        if (t == tag) return true;
    return false;
}

// ---- the summary --------------------------------------------------------------

// Counts in the order their keys first came.
struct Counts {
    std::vector<std::string> keys;
    std::map<std::string, size_t> at;
    std::vector<long> n, bytes;
    // The slot of k, tried first where the last one was found and after it
    // (subfields come round in the same order), in `hint`.
    size_t slot(const char *k, size_t &hint)
    {
        if (hint < keys.size() && same(keys[hint], k)) return hint;
        if (hint + 1 < keys.size() && same(keys[hint + 1], k)) return ++hint;
        if (!keys.empty() && same(keys[0], k)) return hint = 0;
        return hint = slot(std::string(k));
    }
    static bool same(const std::string &key, const char *k)
    {
        const char *a = key.c_str();
        while (*a != '\0' && *a == *k) {
            ++a;
            ++k;
        }
        return *a == *k;
    }
    size_t slot(const std::string &k)
    {
        auto it = at.find(k);
        if (it != at.end()) return it->second;
        at[k] = keys.size();
        keys.push_back(k);
        n.push_back(0);
        bytes.push_back(0);
        return keys.size() - 1;
    }
};

struct Summary {
    long records = 0;
    long small_rec = 0, small_len = 0, large_rec = 0, large_len = 0;
    long reuse_from = 0, reused = 0;
    Counts fields, formats;
    std::vector<Counts> labels; // per field tag, by its slot
    std::vector<size_t> label_hint;
    size_t field_hint = 0, format_hint = 0;
    bool eof = false;
    long err_record = 0, err_offset = -1;
    std::string err_text, err_reason;

    void record_begun()
    {
        ++records;
        const rl *l = cur_fm->rl_hd;
        const bool under_reuse = cur_fm->nld != 0 && cur_fm->cur_rp != cur_fm->nld_rp;
        if (cur_fm->nld != 0 && reuse_from == 0) reuse_from = records;
        if (under_reuse) ++reused;
        long len = l == nullptr ? 0 : under_reuse ? l->rec_len - l->da_base : l->rec_len;
        if (records == 1 || len < small_len) {
            small_len = len;
            small_rec = records;
        }
        if (records == 1 || len > large_len) {
            large_len = len;
            large_rec = records;
        }
        for (const dr *d = cur_fm->dr_hd != nullptr ? cur_fm->dr_hd->next : nullptr; d != nullptr; d = d->next) {
            size_t i = fields.slot(d->tag);
            ++fields.n[i];
            fields.bytes[i] += d->fd_len;
        }
    }

    void subfield(const char *tag, const char *label, const char *format)
    {
        size_t i = fields.slot(tag, field_hint);
        if (labels.size() < fields.keys.size()) {
            labels.resize(fields.keys.size());
            label_hint.resize(fields.keys.size());
        }
        ++labels[i].n[labels[i].slot(label, label_hint[i])];
        ++formats.n[formats.slot(format, format_hint)];
    }
};

void pad(std::string &s, const std::string &t, size_t w)
{
    s += t;
    if (t.size() < w) s.append(w - t.size(), ' ');
}

std::string text_summary(const std::string &file, const Summary &m)
{
    std::string s = "\n\nSDTS Summary\n\nInput DDF file:  " + file + "\n\n";
    s += "Records:       " + num(m.records) + "\n";
    if (m.records > 0) {
        s += "Smallest:      record " + num(m.small_rec) + ", " + num(m.small_len) + " bytes\n";
        s += "Largest:       record " + num(m.large_rec) + ", " + num(m.large_len) + " bytes\n";
    }
    s += m.reuse_from > 0 ? "Leader reuse:  from record " + num(m.reuse_from) + ", " + num(m.reused) +
                                " records under it\n"
                          : "Leader reuse:  none\n";
    if (m.eof) {
        s += "End:           END OF FILE\n";
    } else {
        s += "End:           " + m.err_text + " in " +
             (m.err_record == 0 ? std::string("the DDR") : "data record " + num(m.err_record)) +
             (m.err_offset >= 0 && m.err_record > 0 ? " (at byte " + num(m.err_offset) + ")" : std::string()) +
             (m.err_reason.empty() ? std::string() : ": " + m.err_reason) + "\n";
    }
    s += "\nField Count      Bytes\n----- ----- ----------\n";
    for (size_t i = 0; i < m.fields.keys.size(); ++i) {
        pad(s, m.fields.keys[i], 5);
        char b[64];
        std::snprintf(b, sizeof b, " %5ld %10ld\n", m.fields.n[i], m.fields.bytes[i]);
        s += b;
    }
    s += "\nField Subfield      Count\n----- -------- ----------\n";
    for (size_t i = 0; i < m.fields.keys.size() && i < m.labels.size(); ++i) {
        for (size_t k = 0; k < m.labels[i].keys.size(); ++k) {
            pad(s, m.fields.keys[i], 5);
            s += ' ';
            pad(s, m.labels[i].keys[k], 8);
            char b[32];
            std::snprintf(b, sizeof b, " %10ld\n", m.labels[i].n[k]);
            s += b;
        }
    }
    s += "\nFormat     Values\n------ ----------\n";
    for (size_t i = 0; i < m.formats.keys.size(); ++i) {
        pad(s, m.formats.keys[i], 6);
        char b[32];
        std::snprintf(b, sizeof b, " %10ld\n", m.formats.n[i]);
        s += b;
    }
    return s;
}

std::string json_summary(const std::string &file, const Summary &m)
{
    std::string s = "{\"type\":\"stats\",\"file\":" + js_str(file) + ",\"records\":" + num(m.records);
    if (m.records > 0) {
        s += ",\"smallest\":{\"record\":" + num(m.small_rec) + ",\"length\":" + num(m.small_len) + "}";
        s += ",\"largest\":{\"record\":" + num(m.large_rec) + ",\"length\":" + num(m.large_len) + "}";
    }
    s += ",\"leader_reuse\":";
    s += m.reuse_from > 0 ? "{\"from\":" + num(m.reuse_from) + ",\"records\":" + num(m.reused) + "}" : "null";
    s += ",\"fields\":[";
    for (size_t i = 0; i < m.fields.keys.size(); ++i) {
        if (i > 0) s += ',';
        s += "{\"tag\":" + js_str(m.fields.keys[i]) + ",\"count\":" + num(m.fields.n[i]) +
             ",\"bytes\":" + num(m.fields.bytes[i]) + ",\"subfields\":[";
        for (size_t k = 0; i < m.labels.size() && k < m.labels[i].keys.size(); ++k) {
            if (k > 0) s += ',';
            s += "{\"label\":" + js_str(m.labels[i].keys[k]) + ",\"count\":" + num(m.labels[i].n[k]) + "}";
        }
        s += "]}";
    }
    s += "],\"formats\":[";
    for (size_t i = 0; i < m.formats.keys.size(); ++i) {
        if (i > 0) s += ',';
        s += "{\"format\":" + js_str(m.formats.keys[i]) + ",\"values\":" + num(m.formats.n[i]) + "}";
    }
    s += "],\"end\":";
    if (m.eof) {
        s += "{\"type\":\"end\"}";
    } else {
        s += "{\"type\":\"error\",\"record\":" + num(m.err_record) + ",\"offset\":" + num(m.err_offset) +
             ",\"message\":" + js_str(m.err_text);
        if (!m.err_reason.empty()) s += ",\"reason\":" + js_str(m.err_reason);
        s += "}";
    }
    return s + "}\n";
}

// The summary's loop: the library's reader and check inlined into it, as
// in the browse's plain loop, so that it reads at the browse's speed.
__attribute__((flatten)) void count_all(FILE *fpin, Summary &m, Buf &str, Buf &descr, const sel123fail &failed)
{
    char frmts[kFrmts] = "";
    char tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
    bool new_record = true;
    int status = 0;
    long len = 0;
    while (next(fpin, str, descr, tag, frmts, &len, &status, new_record ? m.records + 1 : m.records, failed, true)) {
        if (new_record) m.record_begun();
        new_record = status == STAT_END_REC;
        m.subfield(tag, descr.p, frmts);
        if (status == STAT_EOF) {
            m.eof = true;
            break;
        }
    }
}

bool summary(FILE *fpin, const std::string &file, rep123out *out, js123out *js, const sel123fail &fail)
{
    Summary m;
    Buf str, descr;
    long ddr_len = 0;
    // Failures are told on the console and kept in the summary.
    auto failed = [&](long record, const char *text, const char *) {
        m.err_record = record;
        m.err_offset = record > 0 ? record_offset() : -1;
        m.err_text = text;
        m.err_reason = fail(record, text, nullptr);
        return m.err_reason;
    };
    int status = 0;
    if (read_ddr(fpin, str, descr, &ddr_len, &status, failed, true)) {
        // A file of its DDR alone is read to its end.
        if (status == STAT_EOF) m.eof = true;
        else count_all(fpin, m, str, descr, failed);
    }
    const std::string s = js != nullptr ? json_summary(file, m) : text_summary(file, m);
    if (js != nullptr) js_raw(js, s);
    else rep123text(out, s.data(), s.size());
    return m.eof;
}

} // namespace

bool sel123tags(sel123 *s, const char *value)
{
    std::string v = value;
    size_t at = 0;
    for (;;) {
        size_t e = v.find(',', at);
        std::string t = v.substr(at, e == std::string::npos ? std::string::npos : e - at);
        if (t.empty() || t.size() >= F123_TAGSZ) return false;
        s->tags.push_back(t);
        if (e == std::string::npos) return true;
        at = e + 1;
    }
}

bool sel123records(sel123 *s, const char *value)
{
    char *end = nullptr;
    if (*value < '0' || *value > '9') return false;
    long a = std::strtol(value, &end, 10);
    long b = a;
    if (*end == '-') {
        const char *rest = end + 1;
        if (*rest == '\0') {
            b = 0;
        } else {
            if (*rest < '0' || *rest > '9') return false;
            b = std::strtol(rest, &end, 10);
            if (*end != '\0' || b < a) return false;
        }
    } else if (*end != '\0') {
        return false;
    }
    if (a < 1) return false;
    s->first = a;
    s->last = b;
    s->ranged = true;
    return true;
}

std::string sel123head(const sel123 &s)
{
    std::string h = "Selected:";
    if (!s.tags.empty()) {
        h += " fields";
        for (size_t i = 0; i < s.tags.size(); ++i) h += (i == 0 ? " " : ",") + s.tags[i];
        if (s.ranged) h += ";";
    }
    if (s.ranged) {
        h += s.first == s.last ? " record " + num(s.first)
                               : " records " + num(s.first) + "-" + (s.last > 0 ? num(s.last) : std::string());
    }
    return h + "\n";
}

bool sel123body(FILE *fpin, const std::string &file, const sel123 &s, int reverse, rep123out *out, js123out *js,
                const sel123fail &fail)
{
    if (s.stats) return summary(fpin, file, out, js, fail);
    Buf str, descr;
    long ddr_len = 0;
    int status = 0;
    if (!read_ddr(fpin, str, descr, &ddr_len, &status, fail, false)) return false;
    if (js != nullptr) {
        ddr123view view;
        if (ddr123make(fpin, str.p, ddr_len, &view)) js123ddr(js, view);
        std::string line = "{\"type\":\"selection\",\"file\":" + js_str(file) + ",\"tags\":[";
        for (size_t i = 0; i < s.tags.size(); ++i) line += (i ? "," : "") + js_str(s.tags[i]);
        line += "],\"first\":" + num(s.first) + ",\"last\":" + (s.last > 0 ? num(s.last) : std::string("null")) + "}\n";
        js_raw(js, line);
    }
    const bool fc9 = ddr_len >= 12 && str.p[10] == '0' && str.p[11] == '9';
    char frmts[kFrmts] = "";
    char tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
    char last_tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
    long records = 0, len = 0;
    bool new_record = true, new_field = true;
    // A file of its DDR alone is read to its end.
    if (status == STAT_EOF) {
        if (js != nullptr) {
            js123end_line(js, 0);
        } else {
            rep123text(out, DOLLARS, sizeof DOLLARS - 1);
            rep123text(out, EOFL, sizeof EOFL - 1);
            rep123text(out, DOLLARS, sizeof DOLLARS - 1);
        }
        return true;
    }
    for (;;) {
        if (!next(fpin, str, descr, tag, frmts, &len, &status, new_record ? records + 1 : records, fail,
                  false))
            return false;
        if (new_record) {
            ++records;
            new_field = true;
        }
        const bool in_range = records >= s.first && (s.last == 0 || records <= s.last);
        const bool begins_field = new_field || status == STAT_BEG_FLD || std::strcmp(tag, last_tag) != 0;
        std::memcpy(last_tag, tag, sizeof last_tag);
        new_field = false;
        if (in_range && js != nullptr && new_record) js123record(js, records, record_offset());
        new_record = false;
        if (in_range && selected_tag(s, tag)) {
            f123sfmt q;
            const bool have_q = get123sfmt(fpin, &q);
            const f123sfmt *q9 = fc9 && have_q ? &q : nullptr;
            // The value's bytes as the browse's view holds them: an array
            // descriptor item keeps its length 0 and its text, a text
            // holding a NUL its bytes behind it.
            f123view v = rep123textview(js != nullptr ? nullptr : tag, descr.p, frmts, str.p, len);
            long bytes = v.binary ? len : len > 0 ? len : static_cast<long>(std::strlen(str.p));
            if (have_q && q.bytes > bytes) bytes = q.bytes;
            v.size = bytes < str.size ? bytes : str.size - 1;
            if (js != nullptr) {
                if (begins_field) js123field(js, tag);
                js123view(js, &v, reverse, q9);
            } else {
                const char *text = nullptr;
                size_t tn = q9 != nullptr ? rep123fc9text(q9, str.p, len, &text) : REP123_ASIS;
                if (tn != REP123_ASIS) rep123data(out, tag, descr.p, frmts, len, text, tn, nullptr);
                else rep123view(out, &v, reverse, nullptr);
            }
        }
        if (status == STAT_END_FLD) new_field = true;
        if (status == STAT_END_REC) {
            new_record = true;
            if (in_range) {
                if (js != nullptr) js123record_end(js);
                else rep123text(out, EOR, sizeof EOR - 1);
            }
            if (s.last > 0 && records >= s.last) {
                // Read no further than the last record selected.
                if (js != nullptr) {
                    js_raw(js, "{\"type\":\"end\",\"file\":" + js_str(file) + ",\"records\":" + num(records) +
                                   ",\"stopped\":true}\n");
                } else {
                    const std::string t = "\n##### Stopped after record " + num(records) + " #####\n";
                    rep123text(out, t.data(), t.size());
                }
                rep123fc9end();
                return true;
            }
        } else if (status == STAT_EOF) {
            if (js != nullptr) {
                js123end_line(js, records);
            } else {
                rep123text(out, DOLLARS, sizeof DOLLARS - 1);
                rep123text(out, EOFL, sizeof EOFL - 1);
                rep123text(out, DOLLARS, sizeof DOLLARS - 1);
            }
            rep123fc9end();
            return true;
        }
    }
}
