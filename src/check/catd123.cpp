// catd123 - a catalogue's CATD entries, read through the subfield view, and
// the rule for the paths they list.
#include "check/catd123.h"

#include <cstring>

#include "f123.h"

namespace {

// The text of a view's value as rd123sfld gives it, without the blanks
// around it.
std::string trimmed(const char *p, long n)
{
    std::string t(p, n > 0 ? static_cast<size_t>(n) : 0);
    const std::string::size_type b = t.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
}

// The label is `name` (the label text as a C string would hold it).
bool label_is(const f123view &v, const char *name)
{
    const size_t n = std::strlen(name);
    return v.label_len >= static_cast<long>(n) && std::memcmp(v.label, name, n) == 0 &&
           (v.label_len == static_cast<long>(n) || v.label[n] == '\0');
}

} // namespace

std::vector<catd123entry> catd123read(FILE *fp)
{
    std::vector<catd123entry> list;
    long ddr_len = 0;
    int status = 0;
    if (!get123ddlen(fp, &ddr_len) || ddr_len < 0) return list;
    std::vector<char> ddr(static_cast<size_t>(ddr_len) + 2);
    if (!rd123ddrec(fp, ddr.data(), static_cast<long>(ddr.size()), &status)) return list;
    f123view v;
    long records = 0;
    bool new_record = true, in_catd = false;
    while (rd123view(fp, &v)) {
        if (new_record) {
            ++records;
            new_record = false;
        }
        const bool catd = std::strcmp(v.tag, "CATD") == 0;
        // A CATD field begins where the tag becomes CATD or a new field starts.
        if (catd && (!in_catd || v.status == STAT_BEG_REC || v.status == STAT_BEG_FLD)) {
            catd123entry e;
            e.record = records;
            e.offset = cur_fm != nullptr && cur_fm->cur_rp != nullptr ? cur_fm->cur_rp->dr_start : 0;
            list.push_back(e);
        }
        in_catd = catd && v.status != STAT_END_FLD && v.status != STAT_END_REC && v.status != STAT_EOF;
        if (catd && !list.empty()) {
            catd123entry &e = list.back();
            if (label_is(v, "FILE")) e.file = trimmed(v.value, v.len);
            if (label_is(v, "IMPL")) {
                e.impl = trimmed(v.value, v.len);
                e.have_impl = true;
            }
            if (label_is(v, "CRCS")) e.crcs = trimmed(v.value, v.len);
        }
        if (v.status == STAT_END_REC) new_record = true;
        if (v.status == STAT_EOF) break;
    }
    return list;
}

std::string catd123path(const std::string &value, std::string *why)
{
    std::string p = value;
    for (char &c : p)
        if (c == '\\') c = '/';
    if (p.empty()) {
        *why = "IS EMPTY";
        return std::string();
    }
    if (p[0] == '/' || (p.size() >= 2 && p[1] == ':')) {
        *why = "IS ABSOLUTE";
        return std::string();
    }
    std::string::size_type at = 0;
    for (;;) {
        const std::string::size_type e = p.find('/', at);
        if (p.compare(at, e == std::string::npos ? std::string::npos : e - at, "..") == 0) {
            *why = "LEAVES THE CATALOGUE'S FOLDER";
            return std::string();
        }
        if (e == std::string::npos) break;
        at = e + 1;
    }
    return p;
}
