// The DDR view: every field description the library loaded, with its texts
// as the file holds them; and the table of `vantaro --ddr`.
#include "report/ddr123view.h"

#include <cstring>

bool ddr123make(FILE *fpin, const char *ddr, long n, ddr123view *v)
{
    *v = ddr123view{};
    if (!get123level(fpin) || cur_fm == nullptr || cur_fm->dl_hd == nullptr || cur_fm->dd_hd == nullptr)
        return false;
    const dl *l = cur_fm->dl_hd;
    v->leader = l;
    v->title = cur_fm->cr_hd;
    const long tsz = l->s_tag, esz = l->s_fdlen + l->s_fdpos + l->s_tag;
    // The library reads the field area field after field, in directory
    // order, from the leader's base address.
    long at = l->da_base;
    long entry = 24;
    for (const dd *d = cur_fm->dd_hd->next; d != nullptr; d = d->next, entry += esz) {
        if (entry + tsz > n || at < 0 || d->fd_len < 0 || at > n || d->fd_len > n - at) break;
        ddr123field e{};
        e.tag = ddr + entry;
        e.tag_len = static_cast<size_t>(tsz);
        const char *f = ddr + at;
        long fl = d->fd_len > 0 && f[d->fd_len - 1] == 0x1e ? d->fd_len - 1 : d->fd_len;
        long cl = l->fd_cntrl_l < fl ? l->fd_cntrl_l : fl;
        if (cl < 0) cl = 0;
        e.controls = f;
        e.controls_len = static_cast<size_t>(cl);
        long p = cl;
        for (int k = 0; k < 3; ++k) {
            long q = p;
            while (q < fl && f[q] != 0x1f) ++q;
            e.part[k] = f + p;
            e.part_len[k] = static_cast<size_t>(q - p);
            p = q < fl ? q + 1 : fl;
        }
        e.control_field = v->title != nullptr && tsz == 4 && std::strncmp(e.tag, "0000", 4) == 0;
        v->fields.push_back(e);
        at += d->fd_len;
    }
    return true;
}

namespace {

// A text of the DDR as the table shows it: the bytes as they stand, bytes
// below 0x20 (terminators among them) as \xHH.
std::string shown(const char *p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            s += b;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

} // namespace

void ddr123table(const std::string &file, const ddr123view &v)
{
    const dl *l = v.leader;
    std::printf("DDR of %s\n", file.c_str());
    std::printf("Leader: record length %ld, interchange level %ld, leader identifier '%c', inline code extension '%c',"
                " application '%c', field control length %ld, field area at %ld, extended character set '%s',"
                " entry sizes %ld %ld %ld\n",
                l->rec_len, l->ilevel, l->lead_id, l->ice_ind, l->appl_ind, l->fd_cntrl_l, l->da_base, l->ccs_ind,
                l->s_fdlen, l->s_fdpos, l->s_tag);
    if (v.title != nullptr) {
        std::printf("File title: %s\n", v.title->f_title != nullptr ? v.title->f_title : "");
        std::printf("Tag pairs:");
        for (const tl *t = v.title->tag_l ? v.title->tag_l->next : nullptr; t != nullptr; t = t->next)
            std::printf(" %s-%s", t->tag_1, t->tag_2);
        std::printf("\n");
    }
    std::printf("%-9s %-9s %s\n", "Tag", "Controls", "Name / Labels / Formats");
    for (const ddr123field &e : v.fields) {
        std::printf("%-9s %-9s %s\n", shown(e.tag, e.tag_len).c_str(), shown(e.controls, e.controls_len).c_str(),
                    shown(e.part[0], e.part_len[0]).c_str());
        // Field 0000 holds the tag pairs where the others hold labels: shown above.
        if (e.part_len[1] > 0 && !e.control_field)
            std::printf("%-19s labels:  %s\n", "", shown(e.part[1], e.part_len[1]).c_str());
        if (e.part_len[2] > 0) std::printf("%-19s formats: %s\n", "", shown(e.part[2], e.part_len[2]).c_str());
    }
}
