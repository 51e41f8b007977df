// gen - writes large DDF files for the benchmark: many short line records,
// arrays that carry their own dimensions, records with one huge field of
// one-character values, optionally under leader reuse; or, in a file of
// nine-character field controls, chart records in the manner of S-57. Records are built
// one at a time with the fixture builder and written at once, so the memory
// needed is that of the largest record, whatever the size of the file.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddfbuild.h"

namespace {

using ddfb::Field;
using ddfb::FT;
using ddfb::UT;

const char *const USAGE =
    "usage: gen [options] OUT.DDF\n"
    "\n"
    "Writes a DDF file of the chosen size and record mix.\n"
    "\n"
    "  --size N[K|M|G]   stop once the file holds N bytes (K=1e3 M=1e6 G=1e9; default\n"
    "                    10M when --records is not given)\n"
    "  --records N       stop after N data records (whichever of --size/--records comes first)\n"
    "  --mix K=W,...     record kinds and their weights (default line=1):\n"
    "                      line    a line record of an SDTS line module: 19 subfields of fixed\n"
    "                              and delimited A, I, R text and a two-row *X!Y field of B(32)\n"
    "                      array   an I(6) array that carries its own dimensions (--dims)\n"
    "                      raster  one field of --values one-character A(1) values, label *PIX\n"
    "  --values N        values of a raster field (default 51000)\n"
    "  --dims AxB[xC..]  extents of the array field (default 20x10)\n"
    "  --reuse           leader reuse: the first record has identifier R, all later records are\n"
    "                    field areas only (needs a single record kind; texts get fixed widths)\n"
    "  --seed N          seed of the value generator (default 1)\n"
    "  --quiet           print nothing on success\n"
    "\n"
    "On success prints the bytes, records and subfields written (unless --quiet).\n";

// The values index KIND_NAMES, Options::weights and, in main, per_rec and per_kind. A new kind
// needs an entry in each of these, in this order, and a case in main's switch, whose default
// builds a chart record.
enum Kind { LINE = 0, ARRAY = 1, RASTER = 2, CHART = 3, NKINDS = 4 };
const char *const KIND_NAMES[NKINDS] = {"line", "array", "raster", "chart"};

// Once parse_args returns, out is not empty, seed is not 0, at least one of size and records is
// above 0, and at least one weight is above 0. main relies on this: without a limit its record
// loop would not end.
struct Options {
    unsigned long long size = 0;    // 0: no limit (10M when --records is not given either)
    unsigned long long records = 0; // 0: no limit
    unsigned weights[NKINDS] = {1, 0, 0, 0};
    long values = 51000;
    // Sets the range of coordinate pairs in a chart record: chart_record draws a count from 1 to 2
    // * pairs, so 50 gives 1 to 100.
    long pairs = 50;
    std::vector<long> dims = {20, 10};
    bool reuse = false;
    std::uint64_t seed = 1;
    bool quiet = false;
    std::string out;
};

// A small fast generator (xorshift64*); the files only need to look varied
// and be the same from run to run.
struct Rng {
    // Must not be 0: the shifts and XORs turn 0 into 0 again, and every later number would be 0.
    // main keeps to this by multiplying a nonzero seed by an odd constant, which cannot give 0
    // modulo 2^64.
    std::uint64_t s;
    std::uint64_t next()
    {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 2685821657736338717ULL;
    }
    // Gives 0 to n - 1. For n of 1 or less it returns 0 without moving the state on, so with the
    // mix line=1 choosing the kind uses up no random number, while line=3 uses one for each record
    // and so gives different data for the same seed.
    long below(long n) { return n <= 1 ? 0 : static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
};

// Exits with status 2, against 1 for a failure to write. Callers rely on it not returning:
// parse_mix would otherwise index weights with -1.
[[noreturn]] void usage_error(const std::string &msg)
{
    std::fprintf(stderr, "gen: %s\n%s", msg.c_str(), USAGE);
    std::exit(2);
}

// Reads a decimal count that must fill the whole string. With suffixes allowed, one letter may
// follow the digits: "10M" gives 10 * 1000000, while "10MB" leaves text behind and is refused, as
// is an empty string.
unsigned long long parse_count(const char *s, const char *what, bool suffixes)
{
    // strtoull sets errno when the number is out of range but does not clear it on success, so a
    // value left by an earlier call would look like an error here.
    errno = 0;
    char *end = nullptr;
    unsigned long long v = std::strtoull(s, &end, 10);
    // strtoull accepts a minus sign and wraps the value round, so "-1" would come back as a huge
    // count. It is turned away by its first character.
    if (errno != 0 || end == s || s[0] == '-') usage_error(std::string("bad ") + what + ": " + s);
    unsigned long long mul = 1;
    if (suffixes && *end != '\0' && end[1] == '\0') {
        switch (*end) {
        case 'k': case 'K': mul = 1000ULL; ++end; break;
        case 'm': case 'M': mul = 1000000ULL; ++end; break;
        case 'g': case 'G': mul = 1000000000ULL; ++end; break;
        default: break;
        }
    }
    if (*end != '\0') usage_error(std::string("bad ") + what + ": " + s);
    return v * mul;
}

void parse_mix(const std::string &text, Options &o)
{
    // A given mix replaces the default instead of adding to it: "array" alone gives no line
    // records. "line=3,array" gives line the weight 3 and array the weight 1; for a kind named
    // twice the last weight counts.
    for (unsigned &w : o.weights) w = 0;
    size_t pos = 0;
    // The test is <= so that the empty item after a trailing comma is looked at too. "line," ends
    // with pos equal to the size, the item is empty, and it is refused as an unknown kind.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        unsigned w = 1;
        if (eq != std::string::npos) w = static_cast<unsigned>(parse_count(item.c_str() + eq + 1, "weight", false));
        int k = -1;
        for (int i = 0; i < NKINDS; ++i)
            if (name == KIND_NAMES[i]) k = i;
        if (k < 0) usage_error("unknown record kind in --mix: " + name);
        o.weights[k] = w;
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    unsigned total = 0;
    for (unsigned w : o.weights) total += w;
    if (total == 0) usage_error("--mix needs a kind of weight above 0");
}

Options parse_args(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value. It moves the loop's own i, captured by
        // reference, so that the value is not read again as an option or as the file name.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) usage_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--size") {
            o.size = parse_count(value(), "size", true);
        } else if (a == "--records") {
            o.records = parse_count(value(), "record count", true);
        } else if (a == "--mix") {
            parse_mix(value(), o);
        } else if (a == "--values") {
            unsigned long long v = parse_count(value(), "value count", true);
            if (v < 1 || v > 50000000ULL) usage_error("--values must be 1 to 50000000");
            o.values = static_cast<long>(v);
        } else if (a == "--pairs") {
            unsigned long long v = parse_count(value(), "pair count", true);
            if (v < 1 || v > 100000ULL) usage_error("--pairs must be 1 to 100000");
            o.pairs = static_cast<long>(v);
        } else if (a == "--dims") {
            std::string d = value();
            // The default extents go first, or those given would be added to them. Each extent is
            // then parsed in turn: "4x5x6" gives {4, 5, 6}, and a missing number as in "4x" is an
            // error.
            o.dims.clear();
            size_t pos = 0;
            for (;;) {
                size_t x = d.find('x', pos);
                std::string n = d.substr(pos, x == std::string::npos ? std::string::npos : x - pos);
                unsigned long long v = parse_count(n.c_str(), "extent", false);
                // Dimension items in the data are at most five characters.
                if (v < 1 || v > 99999ULL) usage_error("extents must be 1 to 99999");
                o.dims.push_back(static_cast<long>(v));
                if (x == std::string::npos) break;
                pos = x + 1;
            }
            if (o.dims.size() < 2 || o.dims.size() > 9999) usage_error("--dims needs 2 or more extents");
        } else if (a == "--reuse") {
            o.reuse = true;
        } else if (a == "--seed") {
            o.seed = parse_count(value(), "seed", false);
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (!a.empty() && a[0] == '-') {
            usage_error("unknown option " + a);
        } else if (o.out.empty()) {
            o.out = a;
        } else {
            usage_error("more than one output file given");
        }
    }
    if (o.out.empty()) usage_error("no output file given");
    // Checked after the loop because --mix may come after --reuse on the command line. Records
    // under leader reuse share the directory of the first, so they need the same fields with the
    // same sizes, which only a single kind gives.
    if (o.reuse) {
        int kinds = 0;
        for (unsigned w : o.weights) kinds += w > 0 ? 1 : 0;
        if (kinds != 1) usage_error("--reuse needs a single record kind in --mix");
    }
    // main picks one descriptive record for the whole file, and it switches to the chart one as
    // soon as this weight is above 0. Records of other kinds would then have no description of
    // their fields.
    if (o.weights[CHART] > 0) {
        for (int k = 0; k < NKINDS; ++k)
            if (k != CHART && o.weights[k] > 0) usage_error("chart records have a DDR of their own: not mixed");
        if (o.reuse) usage_error("--reuse does not apply to chart records");
    }
    // Seeds 0 and 1 therefore give the same file; a zero state would stop the generator.
    if (o.seed == 0) o.seed = 1;
    if (o.size == 0 && o.records == 0) o.size = 10000000ULL;
    unsigned long long cells = 1;
    for (long d : o.dims) {
        cells *= static_cast<unsigned long long>(d);
        // Tested after every factor, not once at the end. The product so far is at most 50000000
        // and an extent at most 99999, so no single step can overflow 64 bits. The test applies
        // whether or not the mix holds array records.
        if (cells > 50000000ULL) usage_error("--dims: more than 50000000 values");
    }
    return o;
}

// The descriptive record: every kind of record is described, so that one
// file can mix them. Data records give their fields in this order.
std::string ddr_bytes()
{
    // After its title, field 0000 lists pairs of parent and child tags: 0001 LE01, LE01 ATID, LE01
    // SADR, 0001 GRID, 0001 PIXL. A new field needs a pair here as well as its own description.
    // The formats must agree with the record builders: items with a width, such as I(6), are
    // written without a terminator, while the bare A and R items of LE01 each end in UT.
    std::vector<Field> f = {
        {"0000", std::string("0000;&") + "BENCH LINE MODULE" + UT + "0001LE01LE01ATIDLE01SADR0001GRID0001PIXL" + FT},
        ddfb::ddr_0001("DDF RECORD IDENTIFIER"),
        {"LE01", ddfb::desc("1600;&", "LINE", "MODN!RCID!OBRP!PIDL!PIDR!SNID!ENID!NAME!CODE!ELEV!LENG",
                            "(A(4),I(6),A(2),4I(6),A,A,R,R(10))")},
        {"ATID", ddfb::desc("1600;&", "ATTRIBUTE ID", "MODN!RCID!WGHT", "(A(4),I(6),R(8))")},
        {"SADR", ddfb::desc("2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))")},
        // No label unit: the array's dimensions come with each record's data.
        {"GRID", ddfb::desc("2600;&", "ELEVATION GRID", "", "(I(6))")},
        {"PIXL", ddfb::desc("2000;&", "IMAGE PIXELS", "*PIX", "(A(1))")},
    };
    return ddfb::record(ddfb::ddr_leader('2', ' ', "   "), f);
}

// The descriptive record of chart files: field control length 09, the
// record identifier and feature fields of S-57 with binary forms, an
// ISO 8859-1 and a UCS-2 attribute field, and a coordinate list.
std::string chart_ddr_bytes()
{
    // The end of the field controls chooses the character set of the A values: "-A " stands for
    // ISO 8859-1 in ATTF, "%/A" for UCS-2 in NATF. chart_record must write its text to match, down
    // to two-byte terminators in NATF. The binary widths must match too: b12 is two bytes, b14 and
    // b24 are four.
    std::vector<Field> f = {
        {"0000", std::string("0000;&   ") + "BENCH CHART" + UT + "0001FRID0001ATTF0001NATF0001SG2D" + FT},
        {"0001", ddfb::desc("0500;&   ", "ISO 8211 Record Identifier", "", "(b12)")},
        {"FRID", ddfb::desc("1600;&   ", "Feature record identifier field", "RCNM!RCID!PRIM!GRUP!OBJL!RVER!RUIN",
                            "(b11,b14,2b11,2b12,b11)")},
        {"ATTF", ddfb::desc("2600;&-A ", "Feature record attribute field", "*ATTL!ATVL", "(b12,A)")},
        {"NATF", ddfb::desc("2600;&%/A", "Feature record national attribute field", "*ATTL!ATVL", "(b12,A)")},
        {"SG2D", ddfb::desc("2500;&   ", "2-D coordinate field", "*YCOO!XCOO", "(2b24)")},
    };
    return ddfb::record(ddfb::ddr_leader9(), f);
}

// Four bytes with the highest first, as the B(32) values of SADR are written. Going through the
// unsigned type gives negative numbers in two's complement: -1520000 becomes ff e8 ce 80.
std::string be32(std::int32_t v)
{
    std::uint32_t u = static_cast<std::uint32_t>(v);
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((u >> (24 - 8 * i)) & 0xffU);
    return s;
}

// Decimal text right-aligned in `width` characters (the file's fixed-width
// numbers); wider values are cut to their last digits.
std::string fixed_num(unsigned long long v, size_t width)
{
    std::string s = std::to_string(v);
    if (s.size() > width) s = s.substr(s.size() - width);
    return std::string(width - s.size(), ' ') + s;
}

// Gives a number from 0 up to 99999 with two or three decimals, padded with blanks on the left: 42
// and 7 with three decimals in width 10 give "42.007" after four blanks. Any value of decimals
// other than 3 is treated as 2. The longest results are 8 and 9 characters, so the widths in use
// cut nothing off.
std::string fixed_real(Rng &r, size_t width, int decimals)
{
    char buf[64];
    long whole = r.below(100000);
    long frac = r.below(decimals == 3 ? 1000 : 100);
    std::snprintf(buf, sizeof buf, decimals == 3 ? "%ld.%03ld" : "%ld.%02ld", whole, frac);
    std::string s = buf;
    if (s.size() > width) s = s.substr(s.size() - width);
    return std::string(width - s.size(), ' ') + s;
}

const char *const NAMES[] = {"ROAD", "TRAIL", "STREAM", "CANAL", "RAILROAD", "PIPELINE", "POWER LINE",
                             "FENCE", "SHORELINE", "CONTOUR", "BOUNDARY", "DITCH"};

// Delimited text: of varied length, or of a fixed length when every record
// must keep the size of the first (leader reuse).
std::string text_value(Rng &r, bool fixed, size_t fixed_len)
{
    std::string s = NAMES[r.below(sizeof NAMES / sizeof NAMES[0])];
    s += ' ';
    s += std::to_string(r.below(1000));
    if (fixed) {
        // line_record passes 14, the length of the longest text possible: "POWER LINE", a blank
        // and three digits. Shorter texts are filled with blanks and none is cut. A longer entry
        // in NAMES needs a larger length there.
        s.resize(fixed_len, ' ');
    }
    return s;
}

// The number is always eight characters wide, so this field keeps its size as the count grows, as
// leader reuse needs.
Field rec_id(unsigned long long id) { return Field{"0001", fixed_num(id, 8) + FT}; }

// With fixed set, every field comes out at the same length in each record. Only NAME and ELEV vary
// otherwise: the other items are padded numbers, constants, four-byte binaries or, for CODE, three
// digits, a hyphen and four digits. The order of the draws matters: moving one changes the file
// that a given seed makes.
std::vector<Field> line_record(unsigned long long id, Rng &r, bool fixed)
{
    std::string le = "LE01";
    // Six digits only, so the numbers start over in long files: record 1000000 is written as
    // "000000" here, while the wider field 0001 still shows it in full.
    le += fixed_num(id, 6);
    le += "LE";
    for (int i = 0; i < 4; ++i) le += fixed_num(static_cast<unsigned long long>(r.below(999999) + 1), 6);
    le += text_value(r, fixed, 14);
    le += UT;
    char code[32];
    std::snprintf(code, sizeof code, "%03ld-%04ld", r.below(1000), r.below(10000));
    le += code;
    le += UT;
    if (fixed) {
        le += fixed_real(r, 9, 2);
    } else {
        char elev[32];
        std::snprintf(elev, sizeof elev, "%ld.%ld", r.below(4000), r.below(10));
        le += elev;
    }
    le += UT;
    le += fixed_real(r, 10, 3);
    le += FT;

    std::string at = "NP01";
    at += fixed_num(static_cast<unsigned long long>(r.below(999999) + 1), 6);
    at += fixed_real(r, 8, 2);
    at += FT;

    // Two coordinate pairs in the style of a UTM line segment.
    std::int32_t x = static_cast<std::int32_t>(-1520000 + r.below(40000));
    std::int32_t y = static_cast<std::int32_t>(3612000 + r.below(40000));
    std::string sadr = be32(x) + be32(y);
    // The second point lies -1000 to 999 units from the first in each direction.
    sadr += be32(x + static_cast<std::int32_t>(r.below(2000)) - 1000);
    sadr += be32(y + static_cast<std::int32_t>(r.below(2000)) - 1000);
    sadr += FT;

    return {rec_id(id), {"LE01", le}, {"ATID", at}, {"SADR", sadr}};
}

// The field opens with the number of dimensions and each extent, all ended by UT, then the values
// at six characters each with nothing between them. For 20x10 that is 2, 20 and 10, then 200
// values in 1200 characters. Since the extents are the same for every record, the field keeps its
// size under leader reuse.
std::vector<Field> array_record(unsigned long long id, Rng &r, const std::vector<long> &dims)
{
    std::string g = std::to_string(dims.size());
    long count = 1;
    for (long d : dims) {
        g += UT;
        g += std::to_string(d);
        count *= d;
    }
    g += UT;
    long base = r.below(3000);
    g.reserve(g.size() + static_cast<size_t>(count) * 6 + 1);
    for (long i = 0; i < count; ++i) g += fixed_num(static_cast<unsigned long long>(base + r.below(200)), 6);
    g += FT;
    return {rec_id(id), {"GRID", g}};
}

std::vector<Field> raster_record(unsigned long long id, Rng &r, long values)
{
    // Printable bytes only: a terminator among fixed-width values would end
    // the field early.
    std::string p(static_cast<size_t>(values), ' ');
    std::uint64_t bits = 0;
    for (long i = 0; i < values; ++i) {
        // One 64-bit number serves eight values, each taking the low six bits of one byte. Adding
        // them to '0' gives characters from '0' to 'o', clear of the terminators.
        if ((i & 7) == 0) bits = r.next();
        p[static_cast<size_t>(i)] = static_cast<char>('0' + (bits & 63));
        bits >>= 8;
    }
    p += FT;
    return {rec_id(id), {"PIXL", p}};
}

// Names with ISO 8859-1 bytes, as ATTF declares. The literal is split after \xf1 because a hex
// escape runs on over every hex digit that follows, and the "a" would become part of it.
const char *const OBJECT_NAMES[] = {"Shoal Point", "North Channel", "Harbour Entrance", "Pier 4", "Caf\xe9 Reef",
                                    "Isla Pe\xf1" "a", "Fl\xf8" "ttebrygga"};
const unsigned NATIONAL_TEXT[] = {0x041f, 0x0456, 0x0434, 0x0020, 0x0447, 0x0430, 0x0441, 0x0020, 0x043f,
                                  0x0456, 0x0432, 0x0434, 0x0435, 0x043d, 0x043d, 0x0438, 0x0445};

// Fields come in the order of the chart's descriptive record, with SG2D last. main finds it by its
// index, 4, to count the coordinates, so a field added before it means changing that index.
std::vector<Field> chart_record(unsigned long long id, Rng &r, long pairs)
{
    using ddfb::bin;
    std::string frid = bin(100, 1) + bin(id, 4) + bin(static_cast<unsigned>(1 + r.below(3)), 1) + bin(2, 1) +
                       bin(static_cast<unsigned>(1 + r.below(300)), 2) + bin(1, 2) + bin(1, 1) + FT;
    std::string attf;
    attf += bin(116, 2) + OBJECT_NAMES[r.below(sizeof OBJECT_NAMES / sizeof OBJECT_NAMES[0])] + UT;
    attf += bin(87, 2) + std::to_string(r.below(10)) + UT;
    attf += bin(133, 2) + std::to_string(r.below(100000)) + UT;
    attf += FT;
    std::string natf = bin(300, 2);
    // Gives 4 to 17 characters, and 17 is the whole of NATIONAL_TEXT. The bound must follow the
    // table if its length changes, or the loop reads past its end.
    size_t nn = 4 + static_cast<size_t>(r.below(14));
    for (size_t i = 0; i < nn; ++i) natf += bin(NATIONAL_TEXT[i], 2);
    // The text is UCS-2, so its unit and field terminators take two bytes each. The length is
    // given because the zero bytes would otherwise end the string after the first character.
    natf += std::string("\x1f\0\x1e\0", 4);
    long n = 1 + r.below(2 * pairs);
    std::string sg;
    sg.reserve(static_cast<size_t>(n) * 8 + 1);
    // Each pair moves up to 1000 units from the last. Even with the largest --pairs, 200000 steps
    // shift a coordinate by at most 200 million, so x stays above -1423000000 and both fit in the
    // 32 bits written.
    long y = 473400000 + r.below(1000000), x = -1223000000 + r.below(1000000);
    for (long i = 0; i < n; ++i) {
        y += r.below(2001) - 1000;
        x += r.below(2001) - 1000;
        sg += bin(static_cast<std::uint32_t>(y), 4) + bin(static_cast<std::uint32_t>(x), 4);
    }
    sg += FT;
    return {{"0001", bin(id, 2) + FT}, {"FRID", frid}, {"ATTF", attf}, {"NATF", natf}, {"SG2D", sg}};
}

// A whole record; one longer than the five digits of its leader's length
// gets the length 0, which the reader replaces from the directory.
std::string whole_record(char lead_id, const std::vector<Field> &fields)
{
    ddfb::Leader lead = ddfb::dr_leader(lead_id);
    std::string rec = ddfb::record(lead, fields);
    // The length is known only once the record is built, so a long one is built a second time with
    // the changed leader.
    if (rec.size() > 99999) {
        lead.rec_len = "00000";
        rec = ddfb::record(lead, fields);
    }
    return rec;
}

} // namespace

int main(int argc, char **argv)
{
    Options o = parse_args(argc, argv);
    FILE *out = std::fopen(o.out.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "gen: cannot create %s: %s\n", o.out.c_str(), std::strerror(errno));
        return 1;
    }
    // Static because the stream uses the buffer until fclose, and a megabyte is much for the
    // stack. setvbuf has to come before the first write.
    static char obuf[1 << 20];
    std::setvbuf(out, obuf, _IOFBF, sizeof obuf);

    unsigned total_w = 0;
    for (unsigned w : o.weights) total_w += w;
    Rng rng{o.seed * 0x9E3779B97F4A7C15ULL};
    unsigned long long written = 0, nrec = 0, per_kind[NKINDS] = {0, 0, 0, 0};
    // Subfields a reader delivers for each kind: the record identifier, then
    // the values (and an array's dimension items).
    unsigned long long cells = 1;
    for (long d : o.dims) cells *= static_cast<unsigned long long>(d);
    // A line record has 19: the identifier, 11 in LE01, 3 in ATID and two pairs in SADR. An array
    // adds its dimension count and extents to its values, so 20x10 gives 1 + 1 + 2 + 200 = 204.
    // The chart entry is 0 because its count depends on each record and is worked out in the loop.
    const unsigned long long per_rec[NKINDS] = {19, 1 + 1 + o.dims.size() + cells,
                                                1 + static_cast<unsigned long long>(o.values), 0};
    unsigned long long subfields = 0;
    size_t reuse_area = 0;

    try {
        std::string ddr = o.weights[CHART] > 0 ? chart_ddr_bytes() : ddr_bytes();
        if (std::fwrite(ddr.data(), 1, ddr.size(), out) != ddr.size()) throw std::runtime_error("write failed");
        written += ddr.size();

        for (;;) {
            if (o.records != 0 && nrec >= o.records) break;
            // Tested before a record is built, so the last one is written whole and the file may
            // pass the size by part of a record. The descriptive record counts too: a size no
            // larger than it gives a file without data records.
            if (o.size != 0 && written >= o.size) break;
            // The loop below takes off the weights in turn until pick falls inside one. With
            // weights 3, 0, 1, 0 a pick of 0 to 2 is a line; 3 becomes 0, passes the zero weight
            // of array and lands on raster. As pick is below the total, the loop stops before the
            // end of the table.
            unsigned pick = static_cast<unsigned>(rng.below(total_w));
            int kind = 0;
            while (pick >= o.weights[kind]) pick -= o.weights[kind++];
            std::vector<Field> f;
            unsigned long long id = nrec + 1;
            unsigned long long subs = per_rec[kind];
            switch (kind) {
            case LINE: f = line_record(id, rng, o.reuse); break;
            case ARRAY: f = array_record(id, rng, o.dims); break;
            case RASTER: f = raster_record(id, rng, o.values); break;
            default:
                f = chart_record(id, rng, o.pairs);
                // 0001, FRID's seven, ATTF's three pairs, NATF's pair, the
                // coordinates.
                subs = 1 + 7 + 6 + 2 + 2 * ((f[4].data.size() - 1) / 8);
                break;
            }
            std::string bytes;
            if (!o.reuse) {
                bytes = whole_record('D', f);
            } else if (nrec == 0) {
                // Only the first record carries a leader and directory; identifier R tells the
                // reader to apply them to all that follow.
                bytes = whole_record('R', f);
                reuse_area = ddfb::area(f).size();
            } else {
                bytes = ddfb::area(f);
                // Later records have nothing to mark their limits, so one of another size would
                // shift every record after it. Stopping here keeps such a file from being reported
                // as a success.
                if (bytes.size() != reuse_area) throw std::runtime_error("record size changed under leader reuse");
            }
            if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
                throw std::runtime_error("write failed");
            written += bytes.size();
            ++nrec;
            ++per_kind[kind];
            subfields += subs;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gen: %s: %s\n", o.out.c_str(), e.what());
        // What has been written so far stays on disk.
        std::fclose(out);
        return 1;
    }
    // Up to a megabyte may still be in the buffer, so an error such as a full disk may show only
    // when fclose writes it out.
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "gen: %s: write failed\n", o.out.c_str());
        return 1;
    }
    if (!o.quiet) {
        if (per_kind[CHART] > 0)
            std::printf("%s: %llu bytes, %llu records (chart %llu), subfields %llu\n", o.out.c_str(), written, nrec,
                        per_kind[CHART], subfields);
        else
            std::printf("%s: %llu bytes, %llu records (line %llu, array %llu, raster %llu)%s, subfields %llu\n",
                        o.out.c_str(), written, nrec, per_kind[LINE], per_kind[ARRAY], per_kind[RASTER],
                        o.reuse ? ", leader reuse" : "", subfields);
    }
    return 0;
}
