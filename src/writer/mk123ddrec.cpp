// Makes the DDR of a file opened for writing from field descriptions and
// writes it: the leader from what the file was opened with (interchange
// level, inline code extension indicator, extended character set), field
// 0000 from the file title and tag pairs, one field per description, and the
// directory with the smallest entry sizes that hold it. The text goes
// through wr123ddrec's core, so it is read back and checked as any DDR.
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

#include "f123.h"
#include "base/err123.h"
#include "writer/writer123.h"

namespace {

std::string digits(long v, long width)
{
    std::string s = std::to_string(v);
    return std::string(s.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - s.size() : 0, '0') + s;
}

long width_of(long v) { return static_cast<long>(std::to_string(v).size()); }

bool has_text(const char *s) { return s != nullptr && s[0] != '\0'; }

} // namespace

int mk123ddrec_fm(fm *rec, const char *title, const char *tag_pairs, const ds *fields, long n_fields)
{
    if (rec->open_mode != 'w') return err123fail(rec, F123_E_MODE);
    if (rec->dl_hd == nullptr) return err123fail(rec, F123_E_NOMEM);
    if (n_fields < 0 || (n_fields > 0 && fields == nullptr)) return err123fail(rec, F123_E_ARG);
    long level = rec->dl_hd->ilevel == 0 ? 2 : rec->dl_hd->ilevel;
    if (level < 1 || level > 3) return err123fail(rec, F123_E_ARG);
    char ice = rec->dl_hd->ice_ind != '\0' ? rec->dl_hd->ice_ind : ' ';
    std::string ccs(rec->dl_hd->ccs_ind, strnlen(rec->dl_hd->ccs_ind, 3));
    ccs.resize(3, ' ');

    // Every tag is as long as the first; field 0000 is made here.
    size_t tag_size = n_fields > 0 && fields[0].tag != nullptr ? std::strlen(fields[0].tag) : 4;
    if (tag_size < 1 || tag_size > 7) return err123fail(rec, F123_E_ARG);
    try {
        std::vector<std::pair<std::string, std::string>> f;
        const std::string ft(1, FT), ut(1, UT);
        std::string control = std::string(tag_size, '0');
        std::string text = level > 1 ? "0000;&" : "";
        text += title != nullptr ? title : "";
        if (has_text(tag_pairs)) text += ut + tag_pairs;
        f.push_back({control, text + ft});
        for (long i = 0; i < n_fields; ++i) {
            const ds &d = fields[i];
            if (d.tag == nullptr || std::strlen(d.tag) != tag_size) return err123fail(rec, F123_E_ARG);
            if (control == d.tag) return err123fail(rec, F123_E_ARG);
            std::string t;
            if (level > 1) {
                if (d.cntrl == nullptr || std::strlen(d.cntrl) != 6) return err123fail(rec, F123_E_ARG);
                t = d.cntrl;
            }
            t += d.name != nullptr ? d.name : "";
            bool elementary = level > 1 && d.cntrl[0] == '0';
            if (elementary) {
                if (has_text(d.formats)) t += ut + d.formats;
            } else if (has_text(d.labels) || has_text(d.formats)) {
                t += ut + (d.labels != nullptr ? d.labels : "") + ut + (d.formats != nullptr ? d.formats : "");
            }
            f.push_back({d.tag, t + ft});
        }
        long total = 0, last_pos = 0, max_len = 1;
        for (auto &e : f) {
            last_pos = total;
            total += static_cast<long>(e.second.size());
            max_len = std::max(max_len, static_cast<long>(e.second.size()));
        }
        long ls = width_of(max_len), ps = width_of(last_pos);
        long base = 24 + static_cast<long>(f.size()) * (static_cast<long>(tag_size) + ls + ps) + 1;
        long rec_len = base + total;
        if (base > 99999) return err123fail(rec, F123_E_TOOLONG);
        std::string out = digits(rec_len > 99999 ? 0 : rec_len, 5) + std::to_string(level) + "L" + ice + "  " +
                          (level > 1 ? "06" : "00") + digits(base, 5) + ccs + std::to_string(ls) + std::to_string(ps) +
                          "0" + std::to_string(tag_size);
        long pos = 0;
        for (auto &e : f) {
            out += e.first + digits(static_cast<long>(e.second.size()), ls) + digits(pos, ps);
            pos += static_cast<long>(e.second.size());
        }
        out += ft;
        for (auto &e : f) out += e.second;
        return wr123ddrec_fm(rec, out.data(), static_cast<long>(out.size()));
    } catch (...) {
        return err123fail(rec, F123_E_NOMEM);
    }
}

int mk123ddrec(FILE *fp, const char *title, const char *tag_pairs, const ds *fields, long n_fields)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *rec = cur_fm;
    return mk123ddrec_fm(rec, title, tag_pairs, fields, n_fields);
}
