// Writes the merged cell through the record writer (wr123ddrec of the base's
// DDR, add123fld, end123rec): field 0001 of every record numbered by its
// place, the DSSI counts recounted from the records. The file written is read
// back: one that is not the cell again (a DSID that does not read back) is
// removed, and the write fails.
#include <cstdio>

#include "base/cat123.h"
#include "f123.h"
#include "s57/s57cell.h"

namespace s57 {

namespace {

// Field 0001 for the record at place `n` (from 1), in the base's form.
bool id_field(const IdForm &form, long n, std::string &out)
{
    out.clear();
    if (form.binary) {
        if (form.width < 1 || form.width > 8 || (form.width < 8 && static_cast<unsigned long long>(n) >> (8 * form.width) != 0))
            return false;
        for (long i = 0; i < form.width; ++i) {
            long sh = 8 * (form.msb ? form.width - 1 - i : i);
            out += static_cast<char>((static_cast<unsigned long long>(n) >> sh) & 0xff);
        }
    } else {
        std::string digits = std::to_string(n);
        if (form.width > 0) {
            if (static_cast<long>(digits.size()) > form.width) return false;
            out.assign(static_cast<size_t>(form.width) - digits.size(), ' ');
        }
        out += digits;
    }
    out += '\x1e';
    return true;
}

void put32(std::string &b, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The DSSI field with NOMR NOCR NOGR NOLR NOIN NOCN NOED NOFA counted from
// the records; as it was when it is too short to hold them.
std::string recount(const Cell &cell, const std::string &dssi)
{
    // DSTR AALL NALL b11, then the eight counts b14 in that order.
    if (dssi.size() < 3 + 8 * 4) return dssi;
    unsigned long meta = 0, carto = 0, geo = 0, coll = 0, in = 0, cn = 0, ed = 0, fa = 0;
    for (const Record &r : cell.records) {
        size_t k = !r.fields.empty() && r.fields[0].tag == "0001" ? 1 : 0;
        if (k >= r.fields.size()) continue;
        const Field &f = r.fields[k];
        if (f.tag == "FRID" && f.bytes.size() >= 12) {
            unsigned objl = static_cast<unsigned char>(f.bytes[7]) | static_cast<unsigned char>(f.bytes[8]) << 8;
            if (objl >= 300 && objl <= 399) ++meta;
            else if (objl >= 500 && objl <= 599) ++carto;
            else if (objl >= 400 && objl <= 499) ++coll;
            else ++geo;
        } else if (f.tag == "VRID" && !f.bytes.empty()) {
            switch (static_cast<unsigned char>(f.bytes[0])) {
            case 110: ++in; break;
            case 120: ++cn; break;
            case 130: ++ed; break;
            case 140: ++fa; break;
            default: break;
            }
        }
    }
    std::string b = dssi;
    const unsigned long counts[] = {meta, carto, geo, coll, in, cn, ed, fa};
    for (size_t i = 0; i < 8; ++i) put32(b, 3 + 4 * i, counts[i]);
    return b;
}

std::string reason(FILE *fp)
{
    int code = fp != nullptr ? err123code(fp) : F123_OK;
    if (code == F123_OK) code = err123code(nullptr);
    return err123text(code);
}

// Whether the file at path reads back as cell: every record, the first
// with the cell's DSID texts. *no tells what is amiss.
bool reads_as(const Cell &cell, const std::string &path, std::string &no)
{
    File back;
    std::string why;
    if (!read_file(path, back, why)) {
        no = cat123({"does not read back: ", why});
        return false;
    }
    if (back.records.size() != cell.records.size()) {
        no = cat123({"reads back with ", back.records.size(), " records of ", cell.records.size()});
        return false;
    }
    Dsid d;
    const Field *df = nullptr;
    if (!back.records.empty())
        for (const Field &f : back.records.front().fields)
            if (f.tag == "DSID") df = &f;
    if (df == nullptr || !parse_dsid(df->bytes, d) || d.edtn != cell.dsid.edtn || d.updn != cell.dsid.updn ||
        d.uadt != cell.dsid.uadt || d.isdt != cell.dsid.isdt) {
        no = "holds no readable DSID field in its first record";
        return false;
    }
    return true;
}

} // namespace

bool write_cell(const Cell &cell, const std::string &path, std::string &why)
{
    FILE *fp = nullptr;
    long level = cell.level;
    char ice[2] = {cell.ice[0], 0};
    char ccs[4] = {cell.ccs[0], cell.ccs[1], cell.ccs[2], 0};
    if (!beg123file(path.c_str(), 'w', &level, ice, ccs, &fp)) {
        why = cat123({"cannot create ", path, ": ", reason(fp)});
        if (fp != nullptr) end123file(&fp);
        return false;
    }
    auto failed = [&](const std::string &what) {
        why = cat123({what, ": ", reason(fp)});
        if (fp != nullptr && !end123file(&fp) && fp != nullptr) end123file(&fp);
        return false;
    };
    if (!wr123ddrec(fp, cell.ddr.data(), static_cast<long>(cell.ddr.size())))
        return failed("cannot write the descriptive record");
    long n = 0;
    std::string id;
    for (const Record &r : cell.records) {
        ++n;
        for (const Field &f : r.fields) {
            const std::string *bytes = &f.bytes;
            std::string made;
            if (f.tag == "0001") {
                if (!id_field(cell.id, n, made)) {
                    why = cat123({"record ", n, ": its number does not fit field 0001's form"});
                    end123file(&fp);
                    return false;
                }
                bytes = &made;
            } else if (f.tag == "DSSI" && n == 1) {
                made = recount(cell, f.bytes);
                bytes = &made;
            }
            if (!add123fld(fp, f.tag.c_str(), 'D', bytes->data(), static_cast<long>(bytes->size())))
                return failed(cat123({"cannot add field ", f.tag, " of record ", n}));
        }
        if (!end123rec(fp)) return failed(cat123({"cannot write record ", n}));
    }
    if (!end123file(&fp)) {
        why = cat123({"cannot finish ", path, ": ", reason(nullptr)});
        if (fp != nullptr) end123file(&fp);
        return false;
    }
    // The cell must be a cell again, as it was given: a file that is none
    // is removed.
    std::string no;
    if (!reads_as(cell, path, no)) {
        std::remove(path.c_str());
        why = cat123({"the cell as written ", no});
        return false;
    }
    return true;
}

} // namespace s57
