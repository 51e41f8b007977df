// The bundled sample: a small line module in the style of an SDTS transfer,
// with fixed-width text and integers, a repeating pair of 32-bit binary
// coordinates and an attribute pointer field; a large file of its records
// repeated; a catalogue module of given entries.
#include "sample.h"

#include <cstdint>

#include "ddfbuild.h"

namespace ddfb {

// Builds whole ISO 8211 files as byte strings: the description fields become the leading record,
// then one data record is appended per line or catalogue entry. The repeated file is cut from the
// finished sample instead of being built again. Binary coordinates pass through the static helper
// here, which shifts out the highest byte first, so -1520000 becomes FF E8 CE 80.
static std::string be32(std::int32_t v)
{
    std::uint32_t u = static_cast<std::uint32_t>(v);
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((u >> (24 - 8 * i)) & 0xff);
    return s;
}

std::string sample_tr01le01()
{
    std::vector<Field> ddr = {
        {"0000", std::string("0000;&") + "TR01LE01 LINE MODULE SAMPLE" + UT + "0001LE01LE01SADRLE01ATID" + FT},
        ddr_0001("DDF RECORD IDENTIFIER"),
        {"LE01", desc("1600;&", "LINE", "MODN!RCID!OBRP", "(A(4),I(6),A(2))")},
        {"SADR", desc("2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))")},
        {"ATID", desc("1600;&", "ATTRIBUTE ID", "MODN!RCID", "(A(4),I(6))")},
    };
    std::string out = record(ddr_leader('3', 'E', " ! "), ddr);

    const std::int32_t coords[3][6] = {
        {-1520000, 3612000, -1519500, 3612400, -1519000, 3612900},
        {-1519000, 3612900, -1518200, 3613300, 0, 0},
        {-1518200, 3613300, -1517000, 3614100, -1516500, 3614200},
    };
    // Points used from each row of coords: the second line has two, so its trailing 0, 0 is
    // padding and is not written.
    const int pairs[3] = {3, 2, 3};
    for (int r = 0; r < 3; ++r) {
        std::string sadr;
        for (int i = 0; i < pairs[r] * 2; ++i) sadr += be32(coords[r][i]);
        sadr += FT;
        std::string rcid = std::to_string(r + 1);
        // Right-aligns the number in the six columns of I(6): 1 becomes five spaces and a 1. No
        // delimiter follows, so the width must be exact.
        rcid = std::string(6 - rcid.size(), ' ') + rcid;
        std::vector<Field> f = {
            dr_0001(r + 1),
            {"LE01", "LE01" + rcid + "LE" + std::string(1, FT)},
            {"SADR", sadr},
            {"ATID", "NP01" + std::string(5, ' ') + std::to_string(r + 1) + FT},
        };
        out += record(dr_leader('D'), f);
    }
    return out;
}

std::string sample_repeated(long times)
{
    const std::string one = sample_tr01le01();
    // The leader's first five digits hold the record length, so they give the offset where the
    // data records begin.
    const size_t ddr_len = std::stoul(one.substr(0, 5));
    const std::string records = one.substr(ddr_len);
    std::string out = one.substr(0, ddr_len);
    out.reserve(ddr_len + records.size() * static_cast<size_t>(times));
    for (long i = 0; i < times; ++i) out += records;
    return out;
}

std::string catalogue_module(const std::vector<std::pair<std::string, std::string>> &entries)
{
    std::vector<Field> ddr = {
        {"0000", std::string("0000;&") + "CATALOGUE" + UT + "0001CATD" + FT},
        ddr_0001(),
        {"CATD", desc("1600;&", "CATALOG/DIRECTORY", "RCID!FILE!IMPL", "(I,2A)")},
    };
    std::string out = record(ddr_leader('2'), ddr);
    long id = 0;
    for (const auto &e : entries) {
        // Numbering starts at 1, and the same value goes into field 0001 and RCID.
        ++id;
        out += record(dr_leader('D'), {dr_0001(id), {"CATD", fld({std::to_string(id), e.first, e.second})}});
    }
    return out;
}

} // namespace ddfb
