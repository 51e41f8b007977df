// Selected reports (--tag, --records) and the summary (--stats): a plain
// loop over the subfield view (rd123view) per run, the report lines written
// by the same writers as the full report's, so a selected report holds
// exactly the full report's lines of what it selects.
#include "select/select.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/buf123.h"
#include "f123.h"
#include "report/browse123.h"
#include "report/ddr123view.h"
#include "report/text123.h"

namespace {

// The text report's lines open with their newline instead of ending with one, so whatever is
// written next must bring its own. They are arrays and not pointers because the callers take their
// length as sizeof less one, for the NUL.
const char EOR[] = "\n##### End of Record ##################################";
const char DOLLARS[] = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
const char EOFL[] = "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";

using Buf = buf123;

// A line of JSON of the writer's own, after what it has composed.
void js_raw(js123out *o, const std::string &s) { out123text(&o->out, s.data(), s.size()); }

// Appends the JSON string of t to s.
void put_js(std::string &s, const std::string &t)
{
    const size_t at = s.size();
    s.resize(at + 6 * t.size() + 2);
    size_t n = 0;
    js123string(&s[at], t.data(), t.size(), &n);
    s.resize(at + n);
}

// Appends printf's text of fmt to s (the summaries' and heads' numbers).
void put(std::string &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void put(std::string &s, const char *fmt, ...)
{
    // Holds 127 characters of text, which is enough for a few numbers and fixed words. Texts of
    // open length (file names, tags, labels, reasons) are therefore appended by += or put_js and
    // not passed through here.
    char b[128];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(b, sizeof b, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text would have had, so a result of 128 or more must
    // be held to the 127 characters in b; a negative result appends nothing.
    if (n > 0) s.append(b, static_cast<size_t>(n) < sizeof b ? static_cast<size_t>(n) : sizeof b - 1);
}

// Where the current data record starts, taken from the reader's global state, so it is only
// meaningful right after a read; -1 when there is no current file or record.
long record_offset() { return cur_fm != nullptr && cur_fm->cur_rp != nullptr ? cur_fm->cur_rp->dr_start : -1; }

// A failure of the run: what the driver shows (*err), and in a selected
// report (not the summary, which holds the failure itself) its line.
struct Failed {
    FILE *fpin;
    br123error *err;
    rep123out *out;
    js123out *js;
    bool summary;
    long *at_record = nullptr, *at_offset = nullptr; // the summary's: where it failed
    void operator()(long record, const char *text, const char *line) const
    {
        // Record 0 stands for the DDR. It has no data record offset, so the offset stays -1 for
        // it.
        if (at_record != nullptr) *at_record = record;
        if (at_offset != nullptr) *at_offset = record > 0 ? record_offset() : -1;
        err->set = true;
        err->text = text;
        // The summary tells the failure in its own end line, so the driver gets an empty line from
        // it.
        err->line = summary ? "" : line;
        err->why = br123reason(fpin);
        if (summary) return;
        if (js != nullptr) js123error(js, record, text, err->why.empty() ? nullptr : err->why.c_str());
        else rep123text(out, line, std::strlen(line));
    }
};

// Reads the DDR into str (*status: STAT_EOF when no record follows it);
// false after telling the failure.
bool read_ddr(FILE *fpin, Buf &str, long *ddr_len, int *status, const Failed &fail)
{
    // The order of the tests matters: the length must be known before the buffer is sized, and the
    // buffer must exist before the DDR is read into it. The buffer has at least 5000 bytes,
    // otherwise one more than the DDR: a length of 1200 gives 5000, one of 8000 gives 8001.
    if (!get123ddlen(fpin, ddr_len) || *ddr_len < 0 || !str.reserve(*ddr_len + 1 > 5000 ? *ddr_len + 1 : 5000) ||
        !rd123ddrec(fpin, str.p, str.size, status)) {
        fail(0, "ERROR READING DDR", "\n*** ERROR READING DDR ***");
        return false;
    }
    return true;
}

bool selected_tag(const sel123 &s, const char *tag)
{
    // No tags given means that every field is selected.
    if (s.tags.empty()) return true;
    for (const std::string &t : s.tags)
        if (t == tag) return true;
    return false;
}

// ---- the summary --------------------------------------------------------------

// Counts in the order their keys first came.
struct Counts {
    // keys, n and bytes run in parallel: slot i is one key with its counts, and at maps the key
    // back to i. Slots are never removed or reordered, so an index stays good once handed out.
    std::vector<std::string> keys;
    std::map<std::string, size_t> at;
    std::vector<long> n, bytes;
    // Destroyed in one place (below), not at every place a summary ends.
    Counts() = default;
    // Declaring the destructor suppresses the implicit moves, and Summary::labels needs them when
    // its vector grows. Declaring them in turn rules out copying a Counts.
    Counts(Counts &&) = default;
    Counts &operator=(Counts &&) = default;
    ~Counts();
    // The slot of k, tried first where the last one was found and after it
    // (subfields come round in the same order), in `hint`.
    size_t slot(const char *k, size_t kn, size_t &hint)
    {
        // A stale hint does no harm, since the key is compared before the slot is used. With
        // labels A, B, C coming round, the hint goes 0, 1, 2; after C there is no next slot, so
        // the test of slot 0 finds A again. Only a key out of this order costs a string and a map
        // lookup.
        if (hint < keys.size() && same(keys[hint], k, kn)) return hint;
        if (hint + 1 < keys.size() && same(keys[hint + 1], k, kn)) return ++hint;
        if (!keys.empty() && same(keys[0], k, kn)) return hint = 0;
        return hint = slot(std::string(k, kn));
    }
    static bool same(const std::string &key, const char *k, size_t kn)
    {
        // The lengths are compared first, which keeps memcmp inside both texts and keeps AB from
        // matching ABC.
        return key.size() == kn && std::memcmp(key.data(), k, kn) == 0;
    }
    size_t slot(const std::string &k)
    {
        auto it = at.find(k);
        if (it != at.end()) return it->second;
        // The index is taken before the push, while keys.size() is still the place the new key
        // will get. All the vectors must grow together here.
        at[k] = keys.size();
        keys.push_back(k);
        n.push_back(0);
        bytes.push_back(0);
        return keys.size() - 1;
    }
};

Counts::~Counts() = default;

struct Summary {
    // Record numbers count from 1, so 0 means none: no reuse seen in reuse_from, the DDR in
    // err_record.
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

    // Called once per record, after its first subfield has been read, because only then does
    // cur_fm describe that record.
    void record_begun()
    {
        ++records;
        const rl *l = cur_fm->rl_hd;
        // The record that nld_rp points to still has its own leader, so it is where reuse starts
        // but is not under it. If that is record 3 of 10 and reuse lasts to the end, reuse_from is
        // 3 and reused is 7.
        const bool under_reuse = cur_fm->nld != 0 && cur_fm->cur_rp != cur_fm->nld_rp;
        if (cur_fm->nld != 0 && reuse_from == 0) reuse_from = records;
        if (under_reuse) ++reused;
        // A record under reuse does not repeat the leader and directory, so only its data area
        // counts: with rec_len 300 and da_base 80 its length is 220.
        long len = l == nullptr ? 0 : under_reuse ? l->rec_len - l->da_base : l->rec_len;
        // The first record sets both extremes whatever its length. The strict comparisons after
        // that keep the earliest record when lengths are equal.
        if (records == 1 || len < small_len) {
            small_len = len;
            small_rec = records;
        }
        if (records == 1 || len > large_len) {
            large_len = len;
            large_rec = records;
        }
        // Counting starts at the node after dr_hd. Fields and bytes come from these entries and
        // not from the subfields, so all the listed fields of a record are counted at its start,
        // even if reading fails further on.
        for (const dr *d = cur_fm->dr_hd != nullptr ? cur_fm->dr_hd->next : nullptr; d != nullptr; d = d->next) {
            size_t i = fields.slot(d->tag);
            ++fields.n[i];
            fields.bytes[i] += d->fd_len;
        }
    }

    // The texts as the view gives them: a label or format text counts up
    // to a NUL byte in it, as a C string would.
    void subfield(const f123view &v)
    {
        size_t i = fields.slot(v.tag, std::strlen(v.tag), field_hint);
        // Keeps one label table and one hint per field slot, so labels[i] exists for the tag just
        // looked up, even when that lookup added the slot.
        if (labels.size() < fields.keys.size()) {
            labels.resize(fields.keys.size());
            label_hint.resize(fields.keys.size());
        }
        // slot may lengthen n, but its result is worked out before n is indexed, so the new
        // element is already there. The hint is kept per tag, as each field has its own cycle of
        // labels.
        ++labels[i].n[labels[i].slot(v.label, text_len(v.label, v.label_len), label_hint[i])];
        ++formats.n[formats.slot(v.format, text_len(v.format, v.format_len), format_hint)];
    }
    static size_t text_len(const char *p, long n)
    {
        // A length of 0 or less never reaches memchr and gives 0. For the four bytes A, B, NUL, C
        // the result is 2.
        const void *nul = n > 0 ? std::memchr(p, '\0', static_cast<size_t>(n)) : nullptr;
        return nul != nullptr ? static_cast<size_t>(static_cast<const char *>(nul) - p) : n > 0 ? static_cast<size_t>(n) : 0;
    }
};

void pad(std::string &s, const std::string &t, size_t w)
{
    // A text wider than the column is kept whole and pushes the rest of its line to the right.
    s += t;
    if (t.size() < w) s.append(w - t.size(), ' ');
}

// Also used after a failure: the tables then hold what was counted up to it, and the End line
// tells where and why reading stopped.
std::string text_summary(const std::string &file, const Summary &m)
{
    std::string s = "\n\nSDTS Summary\n\nInput DDF file:  ";
    s += file;
    put(s, "\n\nRecords:       %ld\n", m.records);
    if (m.records > 0) {
        put(s, "Smallest:      record %ld, %ld bytes\n", m.small_rec, m.small_len);
        put(s, "Largest:       record %ld, %ld bytes\n", m.large_rec, m.large_len);
    }
    if (m.reuse_from > 0) put(s, "Leader reuse:  from record %ld, %ld records under it\n", m.reuse_from, m.reused);
    else s += "Leader reuse:  none\n";
    if (m.eof) {
        s += "End:           END OF FILE\n";
    } else {
        s += "End:           ";
        s += m.err_text;
        if (m.err_record == 0) s += " in the DDR";
        else put(s, " in data record %ld", m.err_record);
        // The offset is left out when it is not known (-1), whereas the JSON summary writes the
        // -1.
        if (m.err_offset >= 0 && m.err_record > 0) put(s, " (at byte %ld)", m.err_offset);
        if (!m.err_reason.empty()) {
            s += ": ";
            s += m.err_reason;
        }
        s += '\n';
    }
    s += "\nField Count      Bytes\n----- ----- ----------\n";
    for (size_t i = 0; i < m.fields.keys.size(); ++i) {
        pad(s, m.fields.keys[i], 5);
        put(s, " %5ld %10ld\n", m.fields.n[i], m.fields.bytes[i]);
    }
    s += "\nField Subfield      Count\n----- -------- ----------\n";
    // labels grows only in subfield, while fields also grows in record_begun, so the loop is
    // bounded by both.
    for (size_t i = 0; i < m.fields.keys.size() && i < m.labels.size(); ++i) {
        for (size_t k = 0; k < m.labels[i].keys.size(); ++k) {
            pad(s, m.fields.keys[i], 5);
            s += ' ';
            pad(s, m.labels[i].keys[k], 8);
            put(s, " %10ld\n", m.labels[i].n[k]);
        }
    }
    s += "\nFormat     Values\n------ ----------\n";
    for (size_t i = 0; i < m.formats.keys.size(); ++i) {
        pad(s, m.formats.keys[i], 6);
        put(s, " %10ld\n", m.formats.n[i]);
    }
    return s;
}

// Builds one JSON object on a single line. The smallest and largest members are absent when there
// are no records, and leader_reuse is null when no reuse was seen.
std::string json_summary(const std::string &file, const Summary &m)
{
    std::string s = "{\"type\":\"stats\",\"file\":";
    put_js(s, file);
    put(s, ",\"records\":%ld", m.records);
    if (m.records > 0) {
        put(s, ",\"smallest\":{\"record\":%ld,\"length\":%ld}", m.small_rec, m.small_len);
        put(s, ",\"largest\":{\"record\":%ld,\"length\":%ld}", m.large_rec, m.large_len);
    }
    s += ",\"leader_reuse\":";
    if (m.reuse_from > 0) put(s, "{\"from\":%ld,\"records\":%ld}", m.reuse_from, m.reused);
    else s += "null";
    s += ",\"fields\":[";
    for (size_t i = 0; i < m.fields.keys.size(); ++i) {
        s += i > 0 ? ",{\"tag\":" : "{\"tag\":";
        put_js(s, m.fields.keys[i]);
        put(s, ",\"count\":%ld,\"bytes\":%ld,\"subfields\":[", m.fields.n[i], m.fields.bytes[i]);
        // A field without a label table gets an empty subfields array, so the member is present
        // for each field.
        for (size_t k = 0; i < m.labels.size() && k < m.labels[i].keys.size(); ++k) {
            s += k > 0 ? ",{\"label\":" : "{\"label\":";
            put_js(s, m.labels[i].keys[k]);
            put(s, ",\"count\":%ld}", m.labels[i].n[k]);
        }
        s += "]}";
    }
    s += "],\"formats\":[";
    for (size_t i = 0; i < m.formats.keys.size(); ++i) {
        s += i > 0 ? ",{\"format\":" : "{\"format\":";
        put_js(s, m.formats.keys[i]);
        put(s, ",\"values\":%ld}", m.formats.n[i]);
    }
    s += "],\"end\":";
    if (m.eof) {
        s += "{\"type\":\"end\"}";
    } else {
        put(s, "{\"type\":\"error\",\"record\":%ld,\"offset\":%ld,\"message\":", m.err_record, m.err_offset);
        put_js(s, m.err_text);
        if (!m.err_reason.empty()) {
            s += ",\"reason\":";
            put_js(s, m.err_reason);
        }
        s += "}";
    }
    s += "}\n";
    return s;
}

// The summary's loop: every subfield read and checked, counted by its
// record, field tag, label and format.
void count_all(FILE *fpin, Summary &m, const Failed &failed)
{
    f123view v;
    bool new_record = true;
    for (;;) {
        if (!rd123view(fpin, &v)) {
            // When a new record was due, record_begun has not counted it yet, hence the one added:
            // a failure after record 7 was read whole is reported for record 8, one inside record
            // 7 for record 7.
            failed(new_record ? m.records + 1 : m.records, "ERROR READING DATA RECORD SUBFIELD", "");
            return;
        }
        // Must come before subfield, so that the field slots follow the order of the record's
        // entries.
        if (new_record) m.record_begun();
        new_record = v.status == STAT_END_REC;
        // The end of the file is the status of the last subfield, not a read of its own, so the
        // subfield is counted before the status is tested.
        m.subfield(v);
        if (v.status == STAT_EOF) {
            m.eof = true;
            return;
        }
    }
}

bool summary(FILE *fpin, const std::string &file, rep123out *out, js123out *js, br123error *err)
{
    Summary m;
    Buf str;
    long ddr_len = 0;
    // A failure is kept in the summary (and told by the driver).
    const Failed failed{fpin, err, out, js, true, &m.err_record, &m.err_offset};
    int status = 0;
    if (read_ddr(fpin, str, &ddr_len, &status, failed)) {
        // A file of its DDR alone is read to its end.
        if (status == STAT_EOF) m.eof = true;
        else count_all(fpin, m, failed);
    }
    // Copied before the summary is composed, since its end line is made from these texts.
    if (err->set) {
        m.err_text = err->text;
        m.err_reason = err->why;
    }
    const std::string s = js != nullptr ? json_summary(file, m) : text_summary(file, m);
    if (js != nullptr) js_raw(js, s);
    else rep123text(out, s.data(), s.size());
    // The summary has been written in either case; false tells the caller that it ends in an
    // error.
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
        // Refuses an empty item, as in "A,,B" or "A,", and a tag that would leave no room for its
        // NUL in F123_TAGSZ bytes. Tags before the refused one have already been added to s.
        if (t.empty() || t.size() >= F123_TAGSZ) return false;
        s->tags.push_back(t);
        if (e == std::string::npos) return true;
        at = e + 1;
    }
}

bool sel123records(sel123 *s, const char *value)
{
    char *end = nullptr;
    // strtol would accept leading blanks and a sign, so the first character of either number must
    // be a digit.
    if (*value < '0' || *value > '9') return false;
    long a = std::strtol(value, &end, 10);
    long b = a;
    if (*end == '-') {
        const char *rest = end + 1;
        if (*rest == '\0') {
            // An open range such as "3-" is kept as last 0, which can't be mistaken for a record
            // number since records count from 1.
            b = 0;
        } else {
            if (*rest < '0' || *rest > '9') return false;
            b = std::strtol(rest, &end, 10);
            if (*end != '\0' || b < a) return false;
        }
    } else if (*end != '\0') {
        return false;
    }
    // The selection is stored only after every test has passed, so a refused value leaves s as it
    // was. "5" gives 5 to 5 and "3-9" gives 3 to 9; "0", "9-3" and "4x" are refused.
    if (a < 1) return false;
    s->first = a;
    s->last = b;
    s->ranged = true;
    return true;
}

std::string sel123head(const sel123 &s)
{
    // Two tags and a range give, for example, "Selected: fields FRID,FOID; records 3-9"; the
    // semicolon is there only when both parts are.
    std::string h = "Selected:";
    if (!s.tags.empty()) {
        h += " fields";
        for (size_t i = 0; i < s.tags.size(); ++i) {
            h += i == 0 ? ' ' : ',';
            h += s.tags[i];
        }
        if (s.ranged) h += ";";
    }
    if (s.ranged) {
        if (s.first == s.last) put(h, " record %ld", s.first);
        else if (s.last > 0) put(h, " records %ld-%ld", s.first, s.last);
        else put(h, " records %ld-", s.first);
    }
    h += '\n';
    return h;
}

// Returns true when the end of the file or the last selected record was reached, false after a
// failure that has been told through err and the report. A range that starts past the end of the
// file is no failure; it just selects nothing.
bool sel123body(FILE *fpin, const std::string &file, const sel123 &s, int reverse, rep123out *out, js123out *js,
                br123error *err)
{
    if (s.stats) return summary(fpin, file, out, js, err);
    const Failed fail{fpin, err, out, js, false};
    Buf str;
    long ddr_len = 0;
    int status = 0;
    if (!read_ddr(fpin, str, &ddr_len, &status, fail)) return false;
    if (js != nullptr) {
        ddr123view view;
        if (ddr123make(fpin, str.p, ddr_len, &view)) js123ddr(js, view);
        std::string line = "{\"type\":\"selection\",\"file\":";
        put_js(line, file);
        line += ",\"tags\":[";
        for (size_t i = 0; i < s.tags.size(); ++i) {
            if (i > 0) line += ',';
            put_js(line, s.tags[i]);
        }
        put(line, "],\"first\":%ld,\"last\":", s.first);
        if (s.last > 0) put(line, "%ld}\n", s.last);
        else line += "null}\n";
        js_raw(js, line);
    }
    // Bytes 10 and 11 of the DDR's leader are its field control length. With "09" there, values go
    // through rep123fc9text and the JSON writer is given the subfield's sfmt; the length test
    // keeps a short DDR from being looked into.
    const bool fc9 = ddr_len >= 12 && str.p[10] == '0' && str.p[11] == '9';
    f123view v;
    char last_tag[sizeof v.tag] = "";
    long records = 0;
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
        if (!rd123view(fpin, &v)) {
            fail(new_record ? records + 1 : records, "ERROR READING DATA RECORD SUBFIELD",
                 "\nERROR READING DATA RECORD SUBFIELD");
            return false;
        }
        status = v.status;
        if (new_record) {
            ++records;
            new_field = true;
        }
        const bool in_range = records >= s.first && (s.last == 0 || records <= s.last);
        // A field begins after the end of the one before, when the reader says so, or when the tag
        // changes. last_tag is updated for unselected subfields too, so this holds for the first
        // selected one after a gap.
        const bool begins_field = new_field || status == STAT_BEG_FLD || std::memcmp(v.tag, last_tag, sizeof last_tag) != 0;
        std::memcpy(last_tag, v.tag, sizeof last_tag);
        new_field = false;
        // Depends on the range alone: a record in it is opened and closed in the report even if
        // none of its fields is selected.
        if (in_range && js != nullptr && new_record) js123record(js, records, record_offset());
        new_record = false;
        if (in_range && selected_tag(s, v.tag)) {
            // The full report's lines (src/report/browse123), of what is selected.
            const f123sfmt *q9 = fc9 ? &v.sfmt : nullptr;
            if (js != nullptr) {
                if (begins_field) js123field(js, v.tag);
                js123view(js, &v, reverse, q9);
            } else {
                const char *text = nullptr;
                // REP123_ASIS means there is no text of its own for the value, which then goes
                // through the ordinary writer.
                const size_t tn = fc9 ? rep123fc9text(q9, v.value, v.len, &text) : REP123_ASIS;
                if (tn != REP123_ASIS) rep123viewdata(out, &v, text, tn, nullptr);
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
            // Tested only at the end of a record that is not the file's last. With records 2-4
            // selected, a file of 9 stops here after record 4, while a file of 4 takes the branch
            // below and gets the usual end of file lines.
            if (s.last > 0 && records >= s.last) {
                // Read no further than the last record selected.
                std::string t;
                if (js != nullptr) {
                    t = "{\"type\":\"end\",\"file\":";
                    put_js(t, file);
                    put(t, ",\"records\":%ld,\"stopped\":true}\n", records);
                    js_raw(js, t);
                } else {
                    put(t, "\n##### Stopped after record %ld #####\n", records);
                    rep123text(out, t.data(), t.size());
                }
                rep123fc9end();
                return true;
            }
        } else if (status == STAT_EOF) {
            // The file's last record ends with this status in place of STAT_END_REC, so no End of
            // Record line is written for it.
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
