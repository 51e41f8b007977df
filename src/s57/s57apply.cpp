// Applies the records of one S-57 update file to the cell: insert, delete
// and modify by record name, attribute fields pair by pair, pointer and
// coordinate fields element by element under their control fields.
#include <cstdio>
#include <cstring>

#include "base/cat123.h"
#include "f123.h"
#include "s57/s57cell.h"

namespace s57 {

namespace {

const char FT = '\x1e';
const char UT = '\x1f';

// The identifier of a vector (VRID) or feature (FRID) record.
struct Ident {
    bool feature = false;
    unsigned rcnm = 0;
    std::uint32_t rcid = 0;
    unsigned rver = 0, ruin = 0, objl = 0;
    size_t field = 0;   // its field in the record
    size_t rver_at = 0; // where RVER lies in that field
    Name name() const { return make_name(rcnm, rcid); }
};

unsigned le(const std::string &b, size_t at, int n)
{
    unsigned v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

// 0: no identifier field (another kind of record), 1: read, -1: too short.
int ident(const Record &r, Ident &id)
{
    size_t k = !r.fields.empty() && r.fields[0].tag == "0001" ? 1 : 0;
    if (k >= r.fields.size()) return 0;
    const Field &f = r.fields[k];
    const std::string &b = f.bytes;
    id.field = k;
    if (f.tag == "FRID") {
        // RCNM b11, RCID b14, PRIM b11, GRUP b11, OBJL b12, RVER b12, RUIN b11
        if (b.size() < 12) return -1;
        id.feature = true;
        id.objl = le(b, 7, 2);
        id.rver_at = 9;
        id.ruin = static_cast<unsigned char>(b[11]);
    } else if (f.tag == "VRID") {
        // RCNM b11, RCID b14, RVER b12, RUIN b11
        if (b.size() < 8) return -1;
        id.rver_at = 5;
        id.ruin = static_cast<unsigned char>(b[7]);
    } else {
        return 0;
    }
    id.rcnm = static_cast<unsigned char>(b[0]);
    id.rcid = le(b, 1, 4);
    id.rver = le(b, id.rver_at, 2);
    return 1;
}

// The place of a field in S-57 field order (unknown fields last).
int rank(const std::string &tag)
{
    static const char *const order[] = {"0001", "FRID", "VRID", "FOID", "ATTF", "ATTV", "NATF",
                                        "FFPT", "VRPT", "FSPT", "SG2D", "SG3D"};
    static const int ranks[] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 6, 6};
    for (size_t i = 0; i < sizeof ranks / sizeof ranks[0]; ++i)
        if (tag == order[i]) return ranks[i];
    return 100;
}

// Puts a field the update creates into S-57 field order.
void add_field(Record &r, Field f)
{
    const int k = rank(f.tag);
    auto it = r.fields.begin();
    while (it != r.fields.end() && rank(it->tag) <= k) ++it;
    r.fields.insert(it, std::move(f));
}

Field *find_field(Record &r, const std::string &tag)
{
    for (Field &f : r.fields)
        if (f.tag == tag) return &f;
    return nullptr;
}

void drop_field(Record &r, const std::string &tag)
{
    for (auto it = r.fields.begin(); it != r.fields.end(); ++it)
        if (it->tag == tag) {
            r.fields.erase(it);
            return;
        }
}

// ---- attribute fields ------------------------------------------------------

struct Pair {
    char attl[2];     // the attribute's code, as it stands
    std::string atvl; // the value, without its terminator
};

// The (ATTL, ATVL) pairs of an attribute field; at lexical level 2 values
// are UCS-2 and their terminators the units 001F, 001E.
bool pairs_of(const std::string &b, bool ucs2, std::vector<Pair> &out, std::string &why, const std::string &tag)
{
    const size_t tl = ucs2 ? 2 : 1;
    if (b.size() < tl || b[b.size() - tl] != FT || (ucs2 && b.back() != '\0')) {
        why = cat123({tag, ": no field terminator"});
        return false;
    }
    const size_t end = b.size() - tl;
    size_t at = 0;
    while (at < end) {
        if (at + 2 > end) {
            why = cat123({tag, ": an ATTL cut short"});
            return false;
        }
        Pair p;
        p.attl[0] = b[at];
        p.attl[1] = b[at + 1];
        at += 2;
        size_t e = at;
        if (ucs2) {
            while (e + 1 < end && !(b[e] == UT && b[e + 1] == '\0')) e += 2;
            if (e + 1 >= end) e = end; // the last value may end at the field terminator
        } else {
            while (e < end && b[e] != UT) ++e;
        }
        p.atvl = b.substr(at, e - at);
        at = e < end ? e + tl : end;
        out.push_back(std::move(p));
    }
    return true;
}

std::string join_pairs(const std::vector<Pair> &ps, bool ucs2)
{
    std::string b;
    for (const Pair &p : ps) {
        b.append(p.attl, 2);
        b += p.atvl;
        b += UT;
        if (ucs2) b += '\0';
    }
    b += FT;
    if (ucs2) b += '\0';
    return b;
}

bool apply_attributes(Record &r, const Field &u, bool cell_ucs2, bool upd_ucs2, std::string &why)
{
    if (cell_ucs2 != upd_ucs2) {
        why = cat123({u.tag, ": its character set differs from the base's"});
        return false;
    }
    std::vector<Pair> have, give;
    Field *f = find_field(r, u.tag);
    if (f != nullptr && !pairs_of(f->bytes, cell_ucs2, have, why, cat123({u.tag, " of the cell"}))) return false;
    if (!pairs_of(u.bytes, upd_ucs2, give, why, u.tag)) return false;
    const std::string del = upd_ucs2 ? std::string("\x7f\0", 2) : std::string("\x7f");
    for (const Pair &p : give) {
        auto it = have.begin();
        while (it != have.end() && std::memcmp(it->attl, p.attl, 2) != 0) ++it;
        if (p.atvl == del) {
            if (it != have.end()) have.erase(it);
        } else if (it != have.end()) {
            it->atvl = p.atvl;
        } else {
            have.push_back(p);
        }
    }
    if (have.empty()) {
        if (f != nullptr) drop_field(r, u.tag);
    } else if (f != nullptr) {
        f->bytes = join_pairs(have, cell_ucs2);
    } else {
        add_field(r, Field{u.tag, join_pairs(have, cell_ucs2)});
    }
    return true;
}

// ---- pointer and coordinate fields -----------------------------------------

// The bytes of one element of a field: fixed, or (FFPT) LNAM, RIND and a
// COMT text up to and including its unit terminator (0).
size_t element_size(const std::string &tag)
{
    if (tag == "FSPT") return 8;
    if (tag == "VRPT") return 9;
    if (tag == "SG2D") return 8;
    if (tag == "SG3D") return 12;
    return 0;
}

bool elements_of(const std::string &tag, const std::string &b, std::vector<std::string> &out, std::string &why)
{
    if (b.empty() || b.back() != FT) {
        why = cat123({tag, ": no field terminator"});
        return false;
    }
    const size_t end = b.size() - 1;
    const size_t n = element_size(tag);
    if (n > 0) {
        if (end % n != 0) {
            why = cat123({tag, ": ", end, " bytes are not whole elements of ", n});
            return false;
        }
        for (size_t at = 0; at < end; at += n) out.push_back(b.substr(at, n));
        return true;
    }
    size_t at = 0;
    while (at < end) {
        if (at + 9 > end) {
            why = cat123({tag, ": an element cut short"});
            return false;
        }
        size_t e = at + 9;
        while (e < end && b[e] != UT) ++e;
        // Every element keeps its COMT's terminator, the last one included.
        std::string el = b.substr(at, e - at) + UT;
        out.push_back(std::move(el));
        at = e < end ? e + 1 : end;
    }
    return true;
}

std::string join_elements(const std::vector<std::string> &els)
{
    std::string b;
    for (const std::string &e : els) b += e;
    b += FT;
    return b;
}

// One control field's instruction on the record's field `tag`; `given` is
// the update's field of elements, or null.
bool apply_elements(Record &r, const std::string &ctl, const std::string &tag, const std::string &cbytes,
                    const Field *given, std::string &why)
{
    if (cbytes.size() < 6 || cbytes.back() != FT) {
        why = cat123({ctl, ": not three subfields of 1, 2 and 2 bytes"});
        return false;
    }
    const unsigned op = static_cast<unsigned char>(cbytes[0]);
    const long index = static_cast<long>(le(cbytes, 1, 2));
    const long number = static_cast<long>(le(cbytes, 3, 2));
    std::vector<std::string> have, give;
    Field *f = find_field(r, tag);
    if (f != nullptr && !elements_of(tag, f->bytes, have, why)) {
        why += " (in the cell)";
        return false;
    }
    if (given != nullptr && !elements_of(tag, given->bytes, give, why)) return false;
    const long count = static_cast<long>(have.size());
    char b[160];
    if (op == 1 || op == 3) {
        if (static_cast<long>(give.size()) != number) {
            std::snprintf(b, sizeof b, "%s: %ld elements for a count of %ld", tag.c_str(), static_cast<long>(give.size()),
                          number);
            why = b;
            return false;
        }
    } else if (op == 2) {
        if (!give.empty()) {
            std::snprintf(b, sizeof b, "%s: a delete carries %ld elements", tag.c_str(), static_cast<long>(give.size()));
            why = b;
            return false;
        }
    } else {
        std::snprintf(b, sizeof b, "%s: unknown instruction %u", ctl.c_str(), op);
        why = b;
        return false;
    }
    const long last = op == 1 ? count + 1 : count; // the highest index allowed
    if (number < 1 || index < 1 || index > last || (op != 1 && index + number - 1 > count)) {
        std::snprintf(b, sizeof b, "%s: index %ld and count %ld out of range of the %ld elements of %s", ctl.c_str(),
                      index, number, count, tag.c_str());
        why = b;
        return false;
    }
    const auto at = have.begin() + (index - 1);
    if (op == 1) {
        have.insert(at, give.begin(), give.end());
    } else if (op == 2) {
        have.erase(at, at + number);
    } else {
        std::copy(give.begin(), give.end(), at);
    }
    if (have.empty()) {
        if (f != nullptr) drop_field(r, tag);
    } else if (f != nullptr) {
        f->bytes = join_elements(have);
    } else {
        add_field(r, Field{tag, join_elements(have)});
    }
    return true;
}

bool is_control(const std::string &t) { return t == "FFPC" || t == "FSPC" || t == "VRPC" || t == "SGCC"; }

// The data field a control field governs ("" for SGCC: SG2D or SG3D).
std::string governed(const std::string &ctl)
{
    if (ctl == "FFPC") return "FFPT";
    if (ctl == "FSPC") return "FSPT";
    if (ctl == "VRPC") return "VRPT";
    return "";
}

bool is_governed(const std::string &t)
{
    return t == "FFPT" || t == "FSPT" || t == "VRPT" || t == "SG2D" || t == "SG3D";
}

long lex_of(const std::map<std::string, long> &m, const std::string &tag)
{
    auto it = m.find(tag);
    return it == m.end() ? -1 : it->second;
}

bool modify(Record &r, const Record &u, const Ident &uid, const Cell &cell, const File &upd, std::string &why)
{
    for (size_t j = uid.field + 1; j < u.fields.size(); ++j) {
        const Field &f = u.fields[j];
        if (f.tag == "ATTF" || f.tag == "NATF" || f.tag == "ATTV") {
            if (lex_of(cell.lex, f.tag) < 0) {
                why = cat123({"field ", f.tag, " is not described by the base's descriptive record"});
                return false;
            }
            if (!apply_attributes(r, f, lex_of(cell.lex, f.tag) == F123_CS_UCS2, lex_of(upd.lex, f.tag) == F123_CS_UCS2,
                                  why))
                return false;
        } else if (is_control(f.tag)) {
            const Field *given = nullptr;
            std::string tag = governed(f.tag);
            if (j + 1 < u.fields.size() &&
                (tag.empty() ? (u.fields[j + 1].tag == "SG2D" || u.fields[j + 1].tag == "SG3D")
                             : u.fields[j + 1].tag == tag))
                given = &u.fields[++j];
            if (tag.empty()) {
                // Coordinates: the field the record has, else the update's.
                if (find_field(r, "SG2D") != nullptr) tag = "SG2D";
                else if (find_field(r, "SG3D") != nullptr) tag = "SG3D";
                else if (given != nullptr) tag = given->tag;
                else tag = "SG2D";
                if (given != nullptr && given->tag != tag) {
                    why = cat123({given->tag, ": the record's coordinates are ", tag});
                    return false;
                }
            }
            if (lex_of(cell.lex, tag) < 0) {
                why = cat123({"field ", tag, " is not described by the base's descriptive record"});
                return false;
            }
            if (!apply_elements(r, f.tag, tag, f.bytes, given, why)) return false;
        } else if (is_governed(f.tag)) {
            why = cat123({f.tag, " without its control field"});
            return false;
        }
        // Any other field (FOID, ...) of the update leaves the record's as it is.
    }
    return true;
}

// Whether a record is a vector record, and its RCNM.
bool vector_rcnm(const Record &r, unsigned &rcnm)
{
    Ident id;
    if (ident(r, id) != 1 || id.feature) return false;
    rcnm = id.rcnm;
    return true;
}

bool has_tag_first(const Record &r, const char *tag)
{
    size_t k = !r.fields.empty() && r.fields[0].tag == "0001" ? 1 : 0;
    return k < r.fields.size() && r.fields[k].tag == tag;
}

// Where an inserted record goes: a vector record after the last vector
// record of its RCNM, else after the last of a lower RCNM, else after DSPM
// (or DSID); a feature record at the end.
std::list<Record>::iterator insert_place(Cell &cell, const Ident &id)
{
    if (id.feature || cell.records.empty()) return cell.records.end();
    auto lower = cell.records.end();
    for (auto it = cell.records.end(); it != cell.records.begin();) {
        --it;
        unsigned rcnm = 0;
        if (!vector_rcnm(*it, rcnm)) continue;
        if (rcnm == id.rcnm) return std::next(it);
        if (rcnm < id.rcnm && lower == cell.records.end()) lower = it;
    }
    if (lower != cell.records.end()) return std::next(lower);
    for (auto it = cell.records.begin(); it != cell.records.end(); ++it)
        if (has_tag_first(*it, "DSPM")) return std::next(it);
    return std::next(cell.records.begin());
}

bool fail(Outcome &out, const Record &r, const std::string &name, const std::string &why)
{
    out.failed = true;
    out.rec_number = r.number;
    out.rec_offset = r.offset;
    out.rec_name = name;
    out.reason = why;
    return false;
}

bool apply_record(Cell &cell, const File &upd, const Record &u, Outcome &out)
{
    Ident uid;
    const int got = ident(u, uid);
    if (got == 0) {
        const size_t k = !u.fields.empty() && u.fields[0].tag == "0001" ? 1 : 0;
        const std::string kind = k < u.fields.size() ? u.fields[k].tag : std::string("a record without fields");
        out.notes.push_back(cat123({"record ", u.number, ": ", kind, " not applied"}));
        return true;
    }
    if (got < 0) return fail(out, u, "", cat123({u.fields[uid.field].tag, " too short to name its record"}));
    const Name name = uid.name();
    const std::string nt = name_text(name);
    auto found = cell.names.find(name);
    char b[160];
    if (uid.ruin == 1) {
        if (found != cell.names.end()) return fail(out, u, nt, "insert of a record that is in the cell already");
        Record r;
        r.number = u.number;
        r.offset = u.offset;
        for (const Field &f : u.fields) {
            if (is_control(f.tag)) continue;
            if (lex_of(cell.lex, f.tag) < 0)
                return fail(out, u, nt, cat123({"field ", f.tag, " is not described by the base's descriptive record"}));
            r.fields.push_back(f);
        }
        auto it = cell.records.insert(insert_place(cell, uid), std::move(r));
        cell.names.emplace(name, it);
        ++out.inserted;
        return true;
    }
    if (uid.ruin != 2 && uid.ruin != 3) {
        std::snprintf(b, sizeof b, "unknown update instruction RUIN %u", uid.ruin);
        return fail(out, u, nt, b);
    }
    if (found == cell.names.end())
        return fail(out, u, nt, cat123({uid.ruin == 2 ? "delete" : "modify", " of a record not in the cell"}));
    // The first record holds the data set's DSID, which the merged cell
    // keeps in its place.
    if (found->second == cell.records.begin())
        return fail(out, u, nt, cat123({uid.ruin == 2 ? "delete" : "modify", " of the record of the DSID field"}));
    Record &r = *found->second;
    Ident cid;
    if (ident(r, cid) != 1) return fail(out, u, nt, "the cell's record has no identifier");
    if (cid.rver + 1 != uid.rver) {
        std::snprintf(b, sizeof b, "version %u does not follow the cell's version %u", uid.rver, cid.rver);
        return fail(out, u, nt, b);
    }
    if (uid.ruin == 2) {
        cell.records.erase(found->second);
        cell.names.erase(found);
        ++out.deleted;
        return true;
    }
    std::string why;
    if (!modify(r, u, uid, cell, upd, why)) return fail(out, u, nt, why);
    std::string &idb = r.fields[cid.field].bytes;
    idb[cid.rver_at] = static_cast<char>(uid.rver & 0xff);
    idb[cid.rver_at + 1] = static_cast<char>((uid.rver >> 8) & 0xff);
    ++out.modified;
    return true;
}

} // namespace

void apply(Cell &cell, const File &upd, Outcome &out)
{
    for (size_t i = 1; i < upd.records.size(); ++i)
        if (!apply_record(cell, upd, upd.records[i], out)) return;
}

void take_dsid(Cell &cell, const Dsid &d)
{
    Record &first = cell.records.front();
    std::string &b = first.fields[static_cast<size_t>(cell.dsid_index)].bytes;
    Dsid &c = cell.dsid;
    std::string uadt = d.uadt.find_first_not_of(' ') == std::string::npos ? c.uadt : d.uadt;
    // The dates first: they lie behind UPDN, whose length may change.
    b.replace(c.isdt_at, 8, d.isdt);
    b.replace(c.uadt_at, 8, uadt);
    b.replace(c.updn_at, c.updn_len, d.updn);
    parse_dsid(b, c);
}

} // namespace s57
