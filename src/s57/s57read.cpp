// Reads a chart file whole into records of field bytes (rd123fld), and
// takes a base file as the cell: its DSID, and its records by name.
#include <cstdio>
#include <cstring>

#include "base/cat123.h"
#include "f123.h"
#include "s57/s57cell.h"

namespace s57 {

namespace {

// The library's reason of the last failure on `fp`, with where a read
// failed.
std::string reason(FILE *fp)
{
    int code = err123code(fp);
    if (code == F123_OK) code = err123code(nullptr);
    long rec = 0, at = 0;
    std::string text = err123text(code);
    if (fp != nullptr && err123where(fp, &rec, &at)) {
        char b[96];
        if (rec <= 0) return cat123({"descriptive record: ", text});
        std::snprintf(b, sizeof b, "record %ld (at byte %ld): ", rec, at);
        return b + text;
    }
    return text;
}

// The first element of a format tree: the form of a field of one value.
const fc *first_element(const fc *n)
{
    while (n != nullptr && n->left != nullptr) n = n->left;
    return n;
}

// The facts of the DDR that the merge needs: the character set of every
// described tag and the form of field 0001.
void learn_ddr(File &f)
{
    for (const dd *d = cur_fm->dd_hd != nullptr ? cur_fm->dd_hd->next : nullptr; d != nullptr; d = d->next) {
        f.lex[d->tag] = d->lex_set;
        if (std::strcmp(d->tag, "0001") != 0) continue;
        const fc *e = first_element(d->fmt_rt);
        if (e == nullptr || e == d->fmt_rt) {
            f.id = IdForm{false, false, 0};
        } else if (e->bf_form != 0) {
            f.id = IdForm{true, e->bf_form == 'B', e->width};
        } else if (e->d_type == 'b' || e->d_type == 'B') {
            f.id = IdForm{true, true, e->width / 8};
        } else {
            f.id = IdForm{false, false, e->width};
        }
    }
}

// Finds the text ending in a unit terminator that starts at `at`; false
// when the field ends first.
bool text_unit(const std::string &b, size_t &at, std::string &text)
{
    size_t e = b.find('\x1f', at);
    if (e == std::string::npos) return false;
    text = b.substr(at, e - at);
    at = e + 1;
    return true;
}

} // namespace

// The library's reason for a failed read, the file closed: false.
bool give_up(FILE **fp, std::string &why)
{
    why = reason(*fp);
    if (*fp != nullptr) end123file(fp);
    return false;
}

bool read_file(const std::string &path, File &f, std::string &why)
{
    FILE *fp = nullptr;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    long level = 0;
    if (!beg123file(path.c_str(), 'r', &level, ice, ccs, &fp)) return give_up(&fp, why);
    f.level = level;
    f.ice[0] = ice[0];
    std::memcpy(f.ccs, ccs, sizeof f.ccs);
    long ddr_len = 0;
    int status = 0;
    std::vector<char> buf;
    if (!get123ddlen(fp, &ddr_len) || ddr_len < 0) return give_up(&fp, why);
    buf.resize(static_cast<size_t>(ddr_len) + 1 > 65536 ? static_cast<size_t>(ddr_len) + 1 : 65536);
    if (!rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status)) return give_up(&fp, why);
    f.ddr.assign(buf.data(), static_cast<size_t>(ddr_len));
    if (!get123level(fp)) return give_up(&fp, why);
    learn_ddr(f);
    // Fields come with bit strings packed as they are stored: the form the
    // writer takes.
    cur_fm->compress = 1;
    if (status == STAT_EOF) {
        end123file(&fp);
        return true;
    }
    char tag[F123_TAGSZ];
    char leadid = ' ';
    for (;;) {
        long len = 0;
        if (!rd123fld(fp, tag, &leadid, buf.data(), static_cast<long>(buf.size()), &len, &status)) {
            if (status == STAT_EOF) break;
            return give_up(&fp, why);
        }
        if (len >= static_cast<long>(buf.size())) {
            buf.resize(static_cast<size_t>(len) + 1);
            if (!get123fld(fp, buf.data(), static_cast<long>(buf.size()), &len)) return give_up(&fp, why);
        }
        if (status == STAT_BEG_REC || f.records.empty()) {
            Record r;
            get123level(fp);
            r.number = cur_fm->rec_num;
            r.offset = cur_fm->rec_pos;
            f.records.push_back(std::move(r));
        }
        f.records.back().fields.push_back(Field{tag, std::string(buf.data(), static_cast<size_t>(len))});
        if (status == STAT_EOF) break;
    }
    if (!end123file(&fp)) {
        why = reason(nullptr);
        return false;
    }
    return true;
}

bool parse_dsid(const std::string &b, Dsid &d)
{
    // RCNM b11, RCID b14, EXPP b11, INTU b11, then DSNM, EDTN, UPDN
    // delimited, UADT and ISDT of eight characters.
    size_t at = 7;
    std::string dsnm;
    if (b.size() < at || !text_unit(b, at, dsnm) || !text_unit(b, at, d.edtn)) return false;
    d.updn_at = at;
    if (!text_unit(b, at, d.updn)) return false;
    d.updn_len = d.updn.size();
    if (at + 16 > b.size()) return false;
    d.uadt_at = at;
    d.uadt = b.substr(at, 8);
    d.isdt_at = at + 8;
    d.isdt = b.substr(at + 8, 8);
    // A field terminator among them would end the field where the merged
    // cell that takes them over is written and read again.
    for (const std::string *t : {&dsnm, &d.edtn, &d.updn, &d.uadt, &d.isdt})
        if (t->find('\x1e') != std::string::npos) return false;
    return true;
}

long number_of(const std::string &text)
{
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos) return -1;
    long n = 0;
    for (size_t i = b; i <= e; ++i) {
        if (text[i] < '0' || text[i] > '9' || n > 100000000) return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

std::string name_text(Name n)
{
    char b[48];
    std::snprintf(b, sizeof b, "RCNM %u RCID %u", static_cast<unsigned>(n >> 32), static_cast<unsigned>(n & 0xffffffffu));
    return b;
}

bool take_base(File &base, Cell &cell, std::string &why)
{
    cell.ddr = std::move(base.ddr);
    cell.level = base.level;
    cell.ice[0] = base.ice[0];
    std::memcpy(cell.ccs, base.ccs, sizeof cell.ccs);
    cell.lex = std::move(base.lex);
    cell.id = base.id;
    if (base.records.empty()) {
        why = "the base has no data record";
        return false;
    }
    const Record &first = base.records.front();
    for (size_t i = 0; i < first.fields.size(); ++i)
        if (first.fields[i].tag == "DSID") cell.dsid_index = static_cast<long>(i);
    if (cell.dsid_index < 0 || !parse_dsid(first.fields[static_cast<size_t>(cell.dsid_index)].bytes, cell.dsid)) {
        why = "the base's first record holds no readable DSID field";
        return false;
    }
    for (Record &r : base.records) {
        cell.records.push_back(std::move(r));
        auto it = std::prev(cell.records.end());
        const std::vector<Field> &fl = it->fields;
        // The record's identifier is its first field after 0001.
        size_t k = !fl.empty() && fl[0].tag == "0001" ? 1 : 0;
        if (k >= fl.size() || (fl[k].tag != "VRID" && fl[k].tag != "FRID")) continue;
        const std::string &id = fl[k].bytes;
        if (id.size() < 5) {
            why = cat123({"record ", it->number, ": ", fl[k].tag, " too short to name its record"});
            return false;
        }
        std::uint32_t rcid = 0;
        for (int i = 4; i >= 1; --i) rcid = (rcid << 8) | static_cast<unsigned char>(id[static_cast<size_t>(i)]);
        Name n = make_name(static_cast<unsigned char>(id[0]), rcid);
        if (!cell.names.emplace(n, it).second) {
            why = cat123({"record ", it->number, ": ", name_text(n), " is named twice"});
            return false;
        }
    }
    base.records.clear();
    return true;
}

Cell clone(const Cell &c)
{
    Cell n;
    n.ddr = c.ddr;
    n.level = c.level;
    std::memcpy(n.ice, c.ice, sizeof n.ice);
    std::memcpy(n.ccs, c.ccs, sizeof n.ccs);
    n.lex = c.lex;
    n.id = c.id;
    n.dsid = c.dsid;
    n.dsid_index = c.dsid_index;
    n.records = decltype(n.records)(c.records); // built, not assigned element by element
    // The index is made anew over the copy's own records.
    std::map<const Record *, Name> by_place;
    for (const auto &kv : c.names) by_place.emplace(&*kv.second, kv.first);
    auto src = c.records.begin();
    for (auto it = n.records.begin(); it != n.records.end(); ++it, ++src) {
        auto f = by_place.find(&*src);
        if (f != by_place.end()) n.names.emplace_hint(n.names.end(), f->second, it);
    }
    return n;
}

} // namespace s57
