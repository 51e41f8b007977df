// s57build - S-57 cells and update files built from readable parts, for the
// update tests and the update fuzz targets' seeds: the DDR of a cell or of an
// update file, its fields (DSID, DSSI, DSPM, record identifiers, attribute
// and pointer fields, control fields), files of records. Header-only, over
// ddfbuild.
#ifndef S57BUILD_H
#define S57BUILD_H

#include <string>
#include <vector>

#include "ddfbuild.h"

namespace s57fx {

using namespace ddfb;

inline const std::string FTS(1, ddfb::FT);
inline const std::string UTS(1, ddfb::UT);

// ---- fixtures: S-57 descriptions, fields and files -----------------------------

// The DDR of a cell (or, with `update`, of an update file, which also
// describes the control fields). `sg3d`: whether SG3D is described;
// `extra`: descriptions added at the end; `id_format`: field 0001's format.
inline std::string cell_ddr(bool update, bool sg3d = true, const std::vector<Field> &extra = {},
                            const std::string &id_format = "(b12)")
{
    std::vector<Field> f = {
        {"0000", "0000;&   CELL" + FTS},
        {"0001", desc("0500;&   ", "ISO/IEC 8211 Record Identifier", "", id_format)},
        {"DSID", desc("1600;&   ", "Data set identification field",
                      "RCNM!RCID!EXPP!INTU!DSNM!EDTN!UPDN!UADT!ISDT!STED!PRSP!PSDN!PRED!PROF!AGEN!COMT",
                      "(b11,b14,2b11,3A,2A(8),R(4),b11,2A,b11,b12,A)")},
        {"DSSI", desc("1600;&   ", "Data set structure information field",
                      "DSTR!AALL!NALL!NOMR!NOCR!NOGR!NOLR!NOIN!NOCN!NOED!NOFA", "(3b11,8b14)")},
        {"DSPM", desc("1600;&   ", "Data set parameter field",
                      "RCNM!RCID!HDAT!VDAT!SDAT!CSCL!DUNI!HUNI!PUNI!COUN!COMF!SOMF!COMT",
                      "(b11,b14,3b11,b14,4b11,2b14,A)")},
        {"VRID", desc("1600;&   ", "Vector record identifier field", "RCNM!RCID!RVER!RUIN", "(b11,b14,b12,b11)")},
        {"ATTV", desc("2600;&   ", "Vector record attribute field", "*ATTL!ATVL", "(b12,A)")},
    };
    if (update) f.push_back({"VRPC", desc("1600;&   ", "Vector record pointer control field", "VPUI!VPIX!NVPT", "(b11,2b12)")});
    f.push_back({"VRPT", desc("2600;&   ", "Vector record pointer field", "*NAME!ORNT!USAG!TOPI!MASK", "(B(40),4b11)")});
    if (update) f.push_back({"SGCC", desc("1600;&   ", "Coordinate control field", "CCUI!CCIX!CCNC", "(b11,2b12)")});
    f.push_back({"SG2D", desc("2500;&   ", "2-D coordinate field", "*YCOO!XCOO", "(2b24)")});
    if (sg3d) f.push_back({"SG3D", desc("2500;&   ", "3-D coordinate field", "*YCOO!XCOO!VE3D", "(3b24)")});
    f.push_back({"FRID", desc("1600;&   ", "Feature record identifier field", "RCNM!RCID!PRIM!GRUP!OBJL!RVER!RUIN",
                              "(b11,b14,2b11,2b12,b11)")});
    f.push_back({"FOID", desc("1600;&   ", "Feature object identifier field", "AGEN!FIDN!FIDS", "(b12,b14,b12)")});
    f.push_back({"ATTF", desc("2600;&-A ", "Feature record attribute field", "*ATTL!ATVL", "(b12,A)")});
    f.push_back({"NATF", desc("2600;&%/A", "Feature record national attribute field", "*ATTL!ATVL", "(b12,A)")});
    if (update)
        f.push_back({"FFPC", desc("1600;&   ", "Feature record to feature object pointer control field", "FFUI!FFIX!NFPT",
                                  "(b11,2b12)")});
    f.push_back({"FFPT", desc("2600;&   ", "Feature record to feature object pointer field", "*LNAM!RIND!COMT",
                              "(B(64),b11,A)")});
    if (update)
        f.push_back({"FSPC", desc("1600;&   ", "Feature record to spatial record pointer control field",
                                  "FSUI!FSIX!NSPT", "(b11,2b12)")});
    f.push_back({"FSPT", desc("2600;&   ", "Feature record to spatial record pointer field", "*NAME!ORNT!USAG!MASK",
                              "(B(40),3b11)")});
    f.insert(f.end(), extra.begin(), extra.end());
    return record(ddr_leader9(), f);
}

// DSID; EXPP 1 (new data set) in a base, 2 (revision) in an update.
inline Field dsid(const std::string &edtn, const std::string &updn, const std::string &isdt = "20200101",
           const std::string &uadt = "        ", unsigned expp = 1)
{
    return {"DSID", bin(10, 1) + bin(1, 4) + bin(expp, 1) + bin(5, 1) + "CELL.000" + UTS + edtn + UTS + updn + UTS + uadt +
                        isdt + "03.1" + bin(1, 1) + UTS + "2.0" + UTS + bin(2, 1) + bin(550, 2) + "tests" + UTS + FTS};
}

// DSSI: data structure, lexical levels, and the eight counts as given.
inline Field dssi(const std::vector<unsigned> &counts = std::vector<unsigned>(8, 0))
{
    std::string b = bin(2, 1) + bin(1, 1) + bin(2, 1);
    for (unsigned c : counts) b += bin(c, 4);
    return {"DSSI", b + FTS};
}

inline Field dspm()
{
    return {"DSPM", bin(20, 1) + bin(1, 4) + bin(2, 1) + bin(17, 1) + bin(23, 1) + bin(20000, 4) + bin(1, 1) +
                        bin(1, 1) + bin(1, 1) + bin(1, 1) + bin(10000000, 4) + bin(10, 4) + UTS + FTS};
}

inline Field vrid(unsigned rcnm, unsigned rcid, unsigned rver = 1, unsigned ruin = 1)
{
    return {"VRID", bin(rcnm, 1) + bin(rcid, 4) + bin(rver, 2) + bin(ruin, 1) + FTS};
}

inline Field frid(unsigned rcid, unsigned objl = 42, unsigned rver = 1, unsigned ruin = 1)
{
    return {"FRID", bin(100, 1) + bin(rcid, 4) + bin(1, 1) + bin(2, 1) + bin(objl, 2) + bin(rver, 2) + bin(ruin, 1) + FTS};
}

inline Field foid(unsigned fidn) { return {"FOID", bin(550, 2) + bin(fidn, 4) + bin(1, 2) + FTS}; }

// An attribute field of (ATTL, ATVL) pairs; NATF values are UCS-2.
inline Field attrs(const std::string &tag, const std::vector<std::pair<unsigned, std::string>> &pairs)
{
    const bool wide = tag == "NATF";
    std::string b;
    for (const auto &p : pairs) {
        b += bin(p.first, 2);
        if (wide) {
            std::vector<unsigned> units;
            for (unsigned char c : p.second) units.push_back(c);
            b += ucs2(units) + std::string("\x1f\0", 2);
        } else {
            b += p.second + UTS;
        }
    }
    return {tag, b + (wide ? std::string("\x1e\0", 2) : FTS)};
}

// Element k of a pointer or coordinate field: distinct bytes for every k.
inline std::string element(const std::string &tag, unsigned k)
{
    if (tag == "FSPT") return bin(130, 1) + bin(k, 4) + bin(1, 1) + bin(1, 1) + bin(255, 1);
    if (tag == "VRPT") return bin(120, 1) + bin(k, 4) + bin(1, 1) + bin(1, 1) + bin(1, 1) + bin(255, 1);
    if (tag == "SG2D") return bin(k * 10, 4) + bin(k * 20, 4);
    if (tag == "SG3D") return bin(k * 10, 4) + bin(k * 20, 4) + bin(k * 30, 4);
    // FFPT: LNAM, RIND, and a COMT text of its own length.
    return bin(550, 2) + bin(k, 4) + bin(1, 2) + bin(2, 1) + std::string(k % 4, 'c') + UTS;
}

inline Field elements(const std::string &tag, const std::vector<unsigned> &ks)
{
    std::string b;
    for (unsigned k : ks) b += element(tag, k);
    return {tag, b + FTS};
}

inline Field control(const std::string &tag, unsigned op, unsigned index, unsigned number)
{
    return {tag, bin(op, 1) + bin(index, 2) + bin(number, 2) + FTS};
}

using Rec = std::vector<Field>;

// A file of the DDR and the records, each with field 0001 numbering it;
// `offsets` gets the byte where each record begins.
inline std::string file_of(const std::string &ddr, const std::vector<Rec> &recs, std::vector<long> *offsets = nullptr)
{
    std::string out = ddr;
    unsigned n = 0;
    for (const Rec &r : recs) {
        if (offsets != nullptr) offsets->push_back(static_cast<long>(out.size()));
        Rec f = {{"0001", bin(++n, 2) + FTS}};
        f.insert(f.end(), r.begin(), r.end());
        out += record(dr_leader('D'), f);
    }
    return out;
}

// The base cell of most tests: DSID (with DSSI counts that are wrong on
// purpose), DSPM, three vector records, two feature records.
inline std::vector<Rec> base_records()
{
    return {
        {dsid("40", "0"), dssi({9, 9, 9, 9, 9, 9, 9, 9})},
        {dspm()},
        {vrid(110, 1), attrs("ATTV", {{1, "n1"}}), elements("SG3D", {1, 2, 3})},
        {vrid(120, 1), elements("SG2D", {7})},
        {vrid(130, 1), elements("VRPT", {1, 2, 3}), elements("SG2D", {1, 2, 3})},
        {frid(1, 42), foid(1), attrs("ATTF", {{1, "a"}, {2, "b"}}), attrs("NATF", {{3, "x"}}),
         elements("FFPT", {1, 2, 3}), elements("FSPT", {1, 2, 3})},
        {frid(2, 300), foid(2), elements("FSPT", {1})},
    };
}

// An update file of number `updn` with the records given after its DSID.
inline std::string update_of(const std::string &updn, const std::vector<Rec> &recs, std::vector<long> *offsets = nullptr,
                      const std::string &edtn = "40", const std::string &isdt = "20200202")
{
    std::vector<Rec> all = {{dsid(edtn, updn, isdt, "        ", 2), dssi()}};
    all.insert(all.end(), recs.begin(), recs.end());
    return file_of(cell_ddr(true), all, offsets);
}

// A modify of the record `id` carrying `fields`: its identifier with version 2.
inline Rec modify_of(const Field &id, const std::vector<Field> &fields)
{
    Field u = id;
    const size_t rver = id.tag == "FRID" ? 9 : 5;
    u.data[rver] = 2;
    u.data[rver + 2] = 3;
    Rec r = {u};
    r.insert(r.end(), fields.begin(), fields.end());
    return r;
}

} // namespace s57fx

#endif
