// Writes the seed corpora of the fuzz targets: mkseeds DIR makes DIR/browse,
// DIR/fields, DIR/format, DIR/check (and DIR/write, and the seeds of the
// targets of their own input forms) from the project's fixtures, a
// sample of the broken files derived from them and the format texts of the
// fixtures and of the hostile list.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

#include "ddfbuild.h"
#include "malformed.h"
#include "s57build.h"
#include "write_input.h"

namespace {

void put(const std::string &dir, const std::string &name, const std::string &bytes)
{
    ddfb::write_file(dir + "/" + name, bytes);
}

// The format units of a file's DDR (units that open with a parenthesis).
std::set<std::string> formats_of(const std::string &file)
{
    std::set<std::string> out;
    size_t i = 0;
    while ((i = file.find('(', i)) != std::string::npos) {
        size_t e = file.find_first_of(std::string(1, ddfb::UT) + std::string(1, ddfb::FT), i);
        if (e == std::string::npos) break;
        out.insert(file.substr(i, e - i));
        i = e;
    }
    return out;
}

// The seeds of the conversion and DDR builder targets (the report target
// takes the browse seeds, the S-57 target real cells that run-fuzz.sh pairs).
void more_seeds(const std::string &dir)
{
    for (const char *t : {"conv", "ddrec"}) mkdir((dir + "/" + t).c_str(), 0777);
    // conv: operation byte, room byte, value (see fuzz_conv.cpp)
    const std::string conv[] = {
        std::string("\x08\xff") + "caf\xe9 \xff\x80",                          // ISO 8859-1
        std::string("\x10\xff") + "A\0\x3d\xd8\x00\xde\x00\xd8Z\0\x00\xdc\x41",  // UCS-2 with surrogates
        std::string("\x10\x40") + "\xac\x20\xe9\x00\x00\x00x",                  // UCS-2, short room
        std::string("\x04\xff") + "-A caf\xe9",                                // set from an escape
        std::string("\x04\xff") + "%/Aa\0b\0",
        std::string("\x01\x20") + "a\0b\0 \0\x1f\0",                              // level 2 ends
        std::string("\x05\x00") + "a\0b\0\x1e",
        std::string("\x02\xff") + "b14 \x01\x02\x03\x04",                          // binary forms by text
        std::string("\x02\xff") + "B24 \xff\xff\xff\xfe",
        std::string("\x02\xff") + "b48 \x00\x00\x00\x00\x00\x00\xf0\x7f",
        std::string("\x02\xff") + "b44 \x00\x00\xc0\x7f",
        std::string("\x02\x80") + "b12 \x01",                                  // cut short
        std::string("\x02\xff") + "b53 \x01\x02\x03",
        std::string("\x13\xff") + "\x00\x00\x80\xbf",                             // a form from the input
        // JSON numbers: 0x09 I, 0x19 R, 0x29 S, +4 of a fixed width
        std::string("\x09\x00") + "-000123456789012345678901234567890",
        std::string("\x0d\x00") + "  +0042 ",
        std::string("\x19\x00") + "-2.5E3",
        std::string("\x1d\x00") + " 0013341.500 ",
        std::string("\x19\x00") + "1.5E-7",
        std::string("\x19\x00") + "6.02214076e+23",
        std::string("\x19\x00") + "-1.7976931348623157e308",
        std::string("\x19\x00") + "4.9406564584124654e-324",
        std::string("\x19\x00") + "2.2250738585072014E-308",
        std::string("\x19\x00") + "7.120236347223045e-307",               // a power of two
        std::string("\x19\x00") + "1125899906842624",                     // 2^50
        std::string("\x19\x00") + "0.30000000000000004",
        std::string("\x19\x00") + "123456789012345678901234567890.123456789",
        std::string("\x19\x00") + "0.000000000000000000000000000000000000001",
        std::string("\x29\x00") + "-.000012345",
        std::string("\x29\x00") + "1e400",
        std::string("\x29\x00") + "0e99999999999",
        std::string("\x29\x00") + "999999999999999.9",
    };
    int i = 0;
    for (const std::string &c : conv) put(dir + "/conv", "c" + std::to_string(i++), c);
    // ddrec: level, "title\ntag pairs", descriptions, an empty chunk, steps
    const std::string G = "\x1d";
    const std::string id = "0001\n0100;&\nRECORD IDENTIFIER";
    const std::string ddrec[] = {
        "\x02TITLE\n0001FMT1FMT1ARR1" + G + id + G + "FMT1\n1600;&\nFORMAT\nA!B!C\n(A(4),I(6),A)" + G +
            "ARR1\n2600;&\nARRAY\n*X!Y\n(2B(12))" + G + G + "\x00" "1" + G + "\x01" "ab" + G + "\x01" "123" + G +
            "\x01" "hello" + G + "f" + G + "\x02\x01\x20" + G + "\x02\xff\xf0" + G + "e" + G + "\x00" "2" + G +
            "\x01" "wxyz" + G + "e",
        "\x03T\nFMT1FMT1" + G + "FMT1\n1600;&\nF\nX!Y\n(B(4),R(5))" + G + G + "\x00" "a" + G + "\x00" "1.5" + G + "e",
        "\x03T" + G + "FMT1\n1600;&\nF\nX!Y!Z\n(3A(2))" + G + "ELEM\n0000;&\nELEMENTARY\n\n(A)" + G + G +
            "\x00" "ab" + G + "\x00" "c" + G + "\x00" "de" + G + "\x01" "whole" + G + "e",
        "\x01T" + G + "0001\n\nIDENT" + G + "FMT1\n\nF\nA!B\n(A,I)" + G + G + "\x00" "1" + G + "\x01" "x" + G +
            "\x01" "7" + G + "e",
        "\x02T" + G + id + G + "FMT1\n1600;&\nNO FORMATS\nA!B" + G + G + "\x00" "1" + G + "\x01" "free" + G +
            "\x01" "text" + G + "e",
        "\x03T" + G + "FMT1\n1600;&\nF\nN\n(B)" + G + G + "\x00" "216\x01\x02" + G + "e",
    };
    i = 0;
    for (const std::string &c : ddrec) put(dir + "/ddrec", "d" + std::to_string(i++), c);
}

// The seeds of the value-row target (format text, label text, settings,
// field bytes: see fuzz_values.cpp) and of the catalogue run (settings,
// then entries of kind, name and what the kind takes: see fuzz_cli.cpp).
void driver_seeds(const std::string &dir)
{
    for (const char *t : {"values", "cli"}) mkdir((dir + "/" + t).c_str(), 0777);
    const std::string U = "\x1f", F = "\x1e";
    const std::string values[] = {
        "(A,I)\nA!B\n" + std::string(1, '\0') + "x" + U + "12" + U + "y" + U + "34" + F,
        "(A(3),I(2))\nX!Y\n\x01" "ABC12DEF34" + F,
        "\nX!Y!Z\n" + std::string(1, '\0') + "1" + U + "2" + U + "3" + U + "4" + F,
        "\n\n" + std::string(1, '\0') + "12" + U + U + "34" + F,
        "(I(1))\n*X!Y\n\x01" "1234" + F,
        "(B(16))\nV\n\x04\x01\x02" + F,
        "(B(4),B(4),B(8))\nP!Q!R\n\x04\xab\xcd" + F,
        "(2(A,R))\nA!B*C!D\n\x19" "a" + U + "1.5" + U + "b" + U + "2" + F,
        "(A(,),A(,))\nM!N\n\x08" "ab,cd,ef" + F + "gh",
        "\n\n\x02" "2" + U + "2" + U + "2" + U + "a" + U + "b" + U + "c" + U + "d" + F,
        "(A)\nX\n" + std::string(1, '\0') + std::string("a\0b", 3) + U + "c" + F,
    };
    int i = 0;
    for (const std::string &v : values) put(dir + "/values", "v" + std::to_string(i++), v);
    const std::string cli[] = {
        std::string("\x00") + "\x00" "TR01LE01.DDF\n",
        std::string("\x00") + "\x00" "A.DDF\n\x00" "B.DDF\n\x05" "A.txt\n\x02" "C.DDF\tA.DDF\n",
        std::string("\x01") + "\x02" "up\t../outside\n\x00" "up/TR01LE01.DDF\n\x02" "abs.DDF\t/TR01LE01.DDF\n",
        std::string("\x02") + "\x00" "sub\\A.DDF\n\x00" "sub/B.DDF\n\x00" "A.DDF\n",
        std::string("\x04") + "\x00" "X.DDF\n\x00" "Y.DDF\n\x00" "Z.DDF\n\x06" "SAME.DDF\n",
        std::string("\x00") + "\x00" "..\\x.DDF\n\x00" "/abs.DDF\n\x00" "C:\\x.DDF\n\x00" "\n\x04" "missing.DDF\n",
        std::string("\x00") + "\x07" "TEXT.TXT\tASC\n\x07" "BIN.DDF\tBIN\n\x03" "dir.DDF\n",
        std::string("\x00") + "\x00" "A\x1b[31m\n.DDF\n\x00" "caf\xc3\xa9.DDF\n\x00" "bad\xff\xfe.DDF\n",
        std::string("\x00") + "\x02" "L\tsub\n\x00" "sub/A.DDF\n\x00" "L/A.DDF\n\x02" "loop\tloop\n\x00" "loop/x\n",
        std::string("\x00") + "\x01" "RAW.DDF\t001202L   0600024   4404\n\x00" "CATD.DDF\n\x05" "CATD.txt\n",
        std::string("\x00") + "\x00" "X.gz\n\x00" "X\n\x00" "X.DDF\n\x02" "X.txt\tX.DDF\n",
    };
    i = 0;
    for (const std::string &c : cli) put(dir + "/cli", "c" + std::to_string(i++), c);
}

// A seed of the S-57 target: "3-byte length, base, update" (see fuzz_s57.cpp),
// and of the update run: settings, then chunks of a 3-byte length and bytes
// (see fuzz_updates.cpp).
std::string chunk(const std::string &bytes)
{
    std::string c(3, '\0');
    c[0] = (char)((bytes.size() >> 16) & 255);
    c[1] = (char)((bytes.size() >> 8) & 255);
    c[2] = (char)(bytes.size() & 255);
    return c + bytes;
}

// Cells and updates built by the project (tests/support/s57build.h): every
// instruction on every control field, attribute pairs, records inserted and
// deleted, and the updates that fail; as pairs for the S-57 target and as
// series of files for the update run.
void s57_built_seeds(const std::string &dir)
{
    using namespace s57fx;
    mkdir((dir + "/s57").c_str(), 0777);
    mkdir((dir + "/updates").c_str(), 0777);
    const std::string base = file_of(cell_ddr(false), base_records());
    struct Target {
        const char *ctl, *tag;
        Field id;
    };
    const Target targets[] = {{"FSPC", "FSPT", frid(1)},     {"FFPC", "FFPT", frid(1)},     {"VRPC", "VRPT", vrid(130, 1)},
                              {"SGCC", "SG2D", vrid(130, 1)}, {"SGCC", "SG3D", vrid(110, 1)}, {"SGCC", "SG2D", vrid(120, 1)}};
    std::vector<std::vector<Rec>> ups;
    for (const Target &t : targets)
        for (unsigned op : {1u, 2u, 3u, 4u})
            for (unsigned index : {1u, 3u, 5u}) {
                std::vector<Field> fields = {control(t.ctl, op, index, op == 2 ? 2 : 1)};
                if (op != 2) fields.push_back(elements(t.tag, {100}));
                ups.push_back({modify_of(t.id, fields)});
            }
    using Pairs = std::vector<std::pair<unsigned, std::string>>;
    const std::string del = "\x7f";
    const std::pair<Field, Field> attr_cases[] = {
        {frid(1), attrs("ATTF", Pairs{{2, "B"}, {5, "e"}, {1, del}})},
        {frid(2), attrs("ATTF", Pairs{{4, "d"}})},
        {frid(1), attrs("ATTF", Pairs{{1, del}, {2, del}})},
        {frid(1), attrs("NATF", Pairs{{3, "yz"}, {6, "w"}})},
        {frid(1), attrs("NATF", Pairs{{3, del}})},
        {frid(2), attrs("NATF", Pairs{{7, "n"}})},
        {vrid(110, 1), attrs("ATTV", Pairs{{1, "n2"}, {2, "m"}})},
        {vrid(120, 1), attrs("ATTV", Pairs{{3, "v"}})},
    };
    for (const auto &a : attr_cases) ups.push_back({modify_of(a.first, {a.second})});
    ups.push_back({modify_of(frid(1), {control("FSPC", 2, 1, 3)}),
                   modify_of(frid(2), {control("FFPC", 1, 1, 2), elements("FFPT", {5, 6})}),
                   modify_of(vrid(110, 1), {control("SGCC", 1, 4, 1), elements("SG3D", {9})}),
                   modify_of(vrid(120, 1), {control("VRPC", 1, 1, 1), elements("VRPT", {4})})});
    // records inserted, deleted, of other kinds, and ones the cell lacks
    ups.push_back({{vrid(130, 5, 1, 1), elements("VRPT", {1}), elements("SG2D", {8})},
                   {frid(3, 77, 1, 1), foid(3), attrs("ATTF", Pairs{{1, "z"}}), elements("FSPT", {5})},
                   {vrid(120, 1, 2, 2)},
                   {frid(2, 300, 2, 2)}});
    ups.push_back({{dspm()}, {vrid(120, 9, 2, 2)}});
    ups.push_back({modify_of(frid(9), {attrs("ATTF", Pairs{{1, "q"}})})});
    ups.push_back({{vrid(110, 1, 1, 1)}});
    ups.push_back({modify_of(frid(1), {control("FSPC", 3, 2, 2), elements("FSPT", {7})})});
    ups.push_back({modify_of(frid(1), {elements("FSPT", {7})})});
    int n = 0;
    for (const std::vector<Rec> &u : ups) put(dir + "/s57", "built" + std::to_string(n++), chunk(base) + update_of("1", u));
    // Updates that fail on their fields: no terminator, pairs and elements
    // cut short, control fields of the wrong shape, a delete that carries
    // elements, an instruction unknown, fields the cell does not describe.
    const std::string FT1(1, ddfb::FT);
    const std::vector<std::vector<Rec>> bad = {
        {modify_of(frid(1), {{"ATTF", bin(1, 2) + "a"}})},
        {modify_of(frid(1), {{"ATTF", "\x01" + FT1}})},
        {modify_of(frid(1), {{"NATF", bin(3, 2) + "x" + FT1}})},
        {modify_of(vrid(130, 1), {control("SGCC", 1, 1, 1), {"SG2D", bin(1, 4) + bin(2, 3) + FT1}})},
        {modify_of(vrid(130, 1), {control("SGCC", 1, 1, 1), {"SG2D", bin(1, 4) + bin(2, 4)}})},
        {modify_of(frid(1), {control("FFPC", 1, 1, 1), {"FFPT", bin(550, 2) + bin(1, 4) + FT1}})},
        {modify_of(frid(1), {{"FSPC", bin(1, 1) + bin(1, 2) + FT1}, elements("FSPT", {9})})},
        {modify_of(frid(1), {control("FSPC", 2, 1, 1), elements("FSPT", {9})})},
        {modify_of(vrid(110, 1), {control("SGCC", 1, 1, 1), elements("SG2D", {9})})},
        {{vrid(120, 1, 2, 4)}},
        {{vrid(140, 1, 1, 1), elements("SG2D", {4})}},
        {{frid(1, 42, 1, 1), foid(9)}},
        {{vrid(120, 1, 2, 1)}, {vrid(120, 1, 2, 1)}},
        {{{"FRID", bin(100, 1) + bin(1, 2) + FT1}}},
    };
    for (const std::vector<Rec> &u : bad) put(dir + "/s57", "built" + std::to_string(n++), chunk(base) + update_of("1", u));
    // A base without SG3D described, given SG3D; a base of its DDR alone;
    // a base whose record is named twice, or too short to be named.
    const std::string no3d = file_of(cell_ddr(false, false), {base_records()[0], base_records()[1], base_records()[3]});
    put(dir + "/s57", "built" + std::to_string(n++),
        chunk(no3d) + update_of("1", {{vrid(120, 9, 1, 1), elements("SG3D", {1})},
                                      modify_of(vrid(120, 1), {control("SGCC", 1, 1, 1), elements("SG3D", {2})})}));
    put(dir + "/s57", "built" + std::to_string(n++), chunk(file_of(cell_ddr(false), {})) + update_of("1", {}));
    put(dir + "/s57", "built" + std::to_string(n++),
        chunk(file_of(cell_ddr(false), {base_records()[0], {vrid(120, 1)}, {vrid(120, 1)}})) + update_of("1", {}));
    put(dir + "/s57", "built" + std::to_string(n++),
        chunk(file_of(cell_ddr(false), {base_records()[0], {{"VRID", bin(110, 1) + FT1}}})) + update_of("1", {}));
    put(dir + "/s57", "built" + std::to_string(n++),
        chunk(file_of(cell_ddr(false), {base_records()[0], {vrid(120, 1)}})) +
            update_of("1", {{vrid(130, 7, 1, 1), elements("SG2D", {3})}, {frid(5, 42, 1, 1), foid(5)}}));
    // Bases whose field 0001 is text of a width, or a bit string.
    for (const std::pair<const char *, std::string> &id :
         {std::pair<const char *, std::string>{"(I(5))", "    1"}, {"(A)", "1"}, {"(B(16))", bin(1, 2, true)}}) {
        std::string cell = cell_ddr(false, true, {}, id.first);
        for (const Rec &r : base_records()) {
            Rec f = {{"0001", id.second + FT1}};
            f.insert(f.end(), r.begin(), r.end());
            cell += record(dr_leader('D'), f);
        }
        put(dir + "/s57", "built" + std::to_string(n++), chunk(cell) + update_of("1", ups[0]));
    }
    // Updates whose DSID fails: another edition, a number out of sequence.
    const std::vector<Rec> one = {{vrid(120, 2)}};
    for (const std::string &u : {update_of("1", one, nullptr, "41"), update_of("3", one), update_of("1", one, nullptr, "0")})
        put(dir + "/s57", "built" + std::to_string(n++), chunk(base) + u);
    // Series for the run, with the settings of fuzz_updates.cpp.
    const std::string u1 = update_of("1", ups[0]), u2 = update_of("2", {modify_of(frid(1), {attrs("ATTF", Pairs{{2, "B"}})})}),
                      u3 = update_of("3", {{vrid(120, 3)}});
    struct Series {
        unsigned char set;
        std::vector<std::string> files;
    };
    const std::string reissued = file_of(cell_ddr(false), [] {
        std::vector<Rec> r = base_records();
        r[0][0] = dsid("40", "2");
        return r;
    }());
    const Series series[] = {
        {0x11, {base, u1, u2, u3}},
        {0x13, {base, u1}},
        {0x15, {base, u1, u2}},
        {0x19, {base, u1}},
        {0x91, {base, u1}},
        {0x31, {base, u1, u2}},
        {0x51, {base, u1, u2, u3}},
        {0x10, {base, u1, update_of("2", {}, nullptr, "0"), u3}},
        {0x11, {reissued, u1, u2, u3}},
        {0x11, {base, update_of("1", one, nullptr, "41")}},
        {0x11, {base, update_of("2", one)}},
        {0x11, {base, "not an update"}},
        {0x11, {"not a cell"}},
        {0x11, {base, u1, std::string(), u3}},
    };
    int k = 0;
    for (const Series &s : series) {
        std::string seed(1, (char)s.set);
        for (const std::string &f : s.files) seed += chunk(f);
        put(dir + "/updates", "series" + std::to_string(k++), seed);
    }
    std::printf("mkseeds: %d built S-57 pairs, %d series\n", n, k);
}

// The records of an ISO 8211 file as their raw bytes, by the record length
// of every leader (empty when a length does not fit).
std::vector<std::string> raw_records(const std::string &file)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at + 24 <= file.size()) {
        long n = std::atol(file.substr(at, 5).c_str());
        if (n < 24 || at + (size_t)n > file.size()) return {};
        out.push_back(file.substr(at, (size_t)n));
        at += (size_t)n;
    }
    return out;
}

// A record's name: RCNM and RCID, the first five bytes of its FRID or VRID
// field (empty when it has none).
std::string record_name(const std::string &r)
{
    if (r.size() < 24) return std::string();
    const size_t ls = (size_t)(r[20] - '0'), ps = (size_t)(r[21] - '0'), ts = (size_t)(r[23] - '0');
    const size_t base = (size_t)std::atol(r.substr(12, 5).c_str());
    if (ls > 9 || ps > 9 || ts > 9 || ts == 0 || base > r.size()) return std::string();
    for (size_t e = 24; e + ts + ls + ps < base; e += ts + ls + ps) {
        const std::string tag = r.substr(e, ts);
        const size_t pos = (size_t)std::atol(r.substr(e + ts + ls, ps).c_str());
        if ((tag == "FRID" || tag == "VRID") && base + pos + 5 <= r.size()) return r.substr(base + pos, 5);
    }
    return std::string();
}

// The S-57 target's seeds: every real base cell (NAME.000) with each of its
// update files, the base cut to its DDR, its first records and the records
// the update names, so that the pair stays small and the update applies;
// written as "3-byte length, base, update" (see fuzz_s57.cpp).
void s57_seeds(const std::string &dir, const std::string &testdata)
{
    namespace fs = std::filesystem;
    mkdir((dir + "/s57").c_str(), 0777);
    std::error_code ec;
    int n = 0;
    for (auto it = fs::recursive_directory_iterator(testdata + "/s57", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path base = it->path();
        if (base.extension() != ".000") continue;
        const std::vector<std::string> brecs = raw_records(ddfb::read_file(base.string()));
        if (brecs.empty()) continue;
        for (int u = 1; u <= 9; ++u) {
            fs::path upd = base;
            upd.replace_extension(".00" + std::to_string(u));
            if (!fs::exists(upd)) break;
            const std::string ubytes = ddfb::read_file(upd.string());
            std::set<std::string> names;
            for (const std::string &r : raw_records(ubytes)) names.insert(record_name(r));
            std::string cut = brecs[0];
            for (size_t i = 1; i < brecs.size() && cut.size() < 48000; ++i)
                if (i < 8 || names.count(record_name(brecs[i]))) cut += brecs[i];
            if (cut.size() + ubytes.size() > 65000) continue;
            std::string seed(3, '\0');
            seed[0] = (char)((cut.size() >> 16) & 255);
            seed[1] = (char)((cut.size() >> 8) & 255);
            seed[2] = (char)(cut.size() & 255);
            put(dir + "/s57", "pair" + std::to_string(n++), seed + cut + ubytes);
        }
    }
    std::printf("mkseeds: %d S-57 pairs\n", n);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mkseeds DIR [TESTDATA]\n");
        return 2;
    }
    std::string dir = argv[1];
    try {
        for (const char *t : {"browse", "fields", "format", "write", "check"}) mkdir((dir + "/" + t).c_str(), 0777);
        int n = 0;
        std::set<std::string> fmts;
        for (const mal::Sample &s : mal::fixtures()) {
            for (const char *t : {"browse", "fields", "check"}) put(dir + "/" + t, s.name + ".ddf", s.bytes);
            if (s.name == "nine") {
                // its ISO 8859-1 and UCS-2 texts with a NUL inside (bytes
                // of the same length, so the file stays whole)
                std::string nul = s.bytes;
                for (const std::string &from : {std::string("Caf\xe9"), std::string("\x1f\x04i\0", 4)}) {
                    std::string to = from;
                    to[to.size() - 2] = '\0';
                    for (size_t at = 0; (at = nul.find(from, at)) != std::string::npos; at += to.size())
                        nul.replace(at, from.size(), to);
                }
                for (const char *t : {"browse", "fields", "check"}) put(dir + "/" + t, "nine-nul.ddf", nul);
            }
            // the write plan of the fixture: its DDR raw, then every field
            // of every record, each record ended
            std::vector<mal::Record> recs = mal::records(s.bytes);
            if (!recs.empty()) {
                put(dir + "/write", s.name + ".plan", wrin::copy_input(s.bytes));
                // and one with the DDR built around the fixture's first format
                std::set<std::string> fs = formats_of(s.bytes);
                if (!fs.empty()) {
                    std::string built = std::string("\x02") + "A!B!C\n" + *fs.begin();
                    for (const auto &f : recs.back().fields) built += "\x1d" "a" + f.second;
                    put(dir + "/write", s.name + ".built", built);
                    // and the same records built from values
                    std::string values = std::string("\x02") + "A!B!C\n" + *fs.begin();
                    for (size_t r = 1; r < recs.size() && r < 4; ++r) {
                        values += "\x1d" "w" + std::to_string(r) + "\x1d" "v";
                        for (const auto &f : recs[r].fields) {
                            std::string v = f.second;
                            if (!v.empty() && v.back() == ddfb::FT) v.pop_back();
                            values += wrin::escaped(v) + "\x1f";
                        }
                        values += "\x1d" "f" "\x1d" "e";
                    }
                    put(dir + "/write", s.name + ".values", values);
                }
            }
            std::vector<mal::Mutant> ms = mal::derive(s.bytes);
            for (size_t i = 0; i < ms.size(); i += 97) {
                std::string name = s.name + "-m" + std::to_string(i);
                put(dir + "/browse", name, ms[i].bytes);
                put(dir + "/fields", name, ms[i].bytes);
                put(dir + "/check", name, ms[i].bytes);
                ++n;
            }
            for (const std::string &f : formats_of(s.bytes)) fmts.insert(f);
        }
        for (const std::string &f : mal::hostile_formats()) fmts.insert(f);
        const char *data[] = {"ABCD000123  12.500hello,free", "0102030405060708", "\xff\xff\xff\xfe\x01\x02\x03",
                              "2\x1f" "2\x1f" "2\x1f" "1.002.003.004.00"};
        int k = 0;
        for (const std::string &f : fmts) {
            put(dir + "/format", "f" + std::to_string(k), f + "\n" + data[k % 4]);
            ++k;
        }
        std::printf("mkseeds: %d broken files, %d format texts\n", n, k);
        more_seeds(dir);
        driver_seeds(dir);
        s57_built_seeds(dir);
        if (argc == 3) s57_seeds(dir, argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mkseeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
