// The report of a few real files against lines written out here by hand
// from the files' own bytes: one witness of the report's bytes that does not
// come from the binary or the library, so a fault in how values are cut or
// printed (bytes of 0x80 and above in particular) that a copy of a file
// shares with its original is seen. Each binary line's hex and decimal are
// also checked against the bytes of the field, found in the file by a walk
// of its leaders and directories done here; in files of field control
// length 09 every line's value is (binary forms, bit strings, ASCII,
// ISO 8859-1 and UCS-2 text, each read here from its bytes).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ddfbuild.h"

namespace {

namespace fs = std::filesystem;

// The bytes of the first field with the given tag in data record `record`
// (1: the first record after the DDR) of an ISO 8211 file whose records up
// to that one each carry a leader and a directory.
bool field_bytes(const std::string &file, long record, const std::string &tag, std::string *out)
{
    size_t pos = 0;
    for (long k = 0; k <= record; ++k) {
        if (pos + 24 > file.size()) return false;
        const long rec_len = std::stol(file.substr(pos, 5));
        const long base = std::stol(file.substr(pos + 12, 5));
        const size_t len_w = static_cast<size_t>(file[pos + 20] - '0');
        const size_t pos_w = static_cast<size_t>(file[pos + 21] - '0');
        const size_t tag_w = static_cast<size_t>(file[pos + 23] - '0');
        const size_t entry = tag_w + len_w + pos_w;
        long end = 0; // the end of the last field, for a record that states no length
        for (size_t e = pos + 24; e + entry <= file.size() && file[e] != '\x1e'; e += entry) {
            const long flen = std::stol(file.substr(e + tag_w, len_w));
            const long fpos = std::stol(file.substr(e + tag_w + len_w, pos_w));
            if (k == record && file.compare(e, tag_w, tag) == 0 && tag.size() == tag_w) {
                *out = file.substr(pos + static_cast<size_t>(base + fpos), static_cast<size_t>(flen));
                return true;
            }
            if (fpos + flen > end) end = fpos + flen;
        }
        pos += static_cast<size_t>(rec_len > 0 ? rec_len : base + end);
    }
    return false;
}

std::string hex_of(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// Four bytes as a signed 32-bit number, most significant byte first.
long decimal_of(const std::string &b)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u = (u << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
    return u >= 0x80000000u ? static_cast<long>(u) - 0x100000000L : static_cast<long>(u);
}

// A value of a report line of a file with nine-character field controls:
// the field, the place of its bytes in it, and how they are read here to
// give the Data column: 'u' / 's' unsigned / signed integer, least
// significant byte first, in decimal; 'd' a double, least significant byte
// first (compared as a number); 'h' the bytes in hex as a bit string;
// 'a' ASCII text as it stands; 'l' ISO 8859-1 and 'w' UCS-2 (least
// significant byte first) text, both in UTF-8. A null tag: a line without a
// value.
struct At {
    const char *tag;
    long at, n;
    char how;
};

struct Witness {
    const char *file;   // under the real-file folder
    long record;        // data record, 1 the first after the DDR
    const char *tag;    // the field the binary lines' values come from
    long offset;        // byte of the first binary line's value in the field
    long width;         // bytes per value
    std::vector<std::string> lines; // consecutive report lines
    std::vector<At> values = {};    // when given, each line's value instead
};

// Lines as the report writes them: tag, label and format padded to 5, 8
// and 6, the length right-aligned in 6; binary values as two lowercase hex
// digits a byte and, for four bytes, the signed decimal in 12 columns.
const Witness kWitnesses[] = {
    // (2B(32)) with labels X!Y: one point.
    {"sdts-dlg/D3607551_rd0s_1_sdts_truncated/TR01NO01.DDF", 1, "SADR", 0, 4,
     {"PNTS  OBRP     A(2)        2 NO",
      "SADR  X        B(32)       4 Binary: 02973eb0 (hex)     43466416 (decimal)",
      "SADR  Y        B(32)       4 Binary: 17d43e95 (hex)    399785621 (decimal)",
      "##### End of Record ##################################"}},
    // ((2B(32))) with repeating labels *X!Y: the first two points of a line.
    {"sdts-dlg/D3607551_rd0s_1_sdts_truncated/TR01LE01.DDF", 1, "SADR", 0, 4,
     {"ENID  RCID     I(6)        6    144",
      "SADR  !X       B(32)       4 Binary: 02a51eb8 (hex)     44375736 (decimal)",
      "SADR  !Y       B(32)       4 Binary: 17d425ee (hex)    399779310 (decimal)",
      "SADR  !X       B(32)       4 Binary: 02a51f26 (hex)     44375846 (decimal)",
      "SADR  !Y       B(32)       4 Binary: 17d4622d (hex)    399794733 (decimal)"}},
    // (B(16)) with *ELEVATION: the cell values 299 to 302 of the first row,
    // where the void value 0x8002 gives way to elevations.
    {"sdts-dem/STDS_1107834_truncated/1107CEL0.DDF", 1, "CVLS", 596, 2,
     {"CVLS  !ELEVATION B(16)       2 Binary: 8002 (hex)",
      "CVLS  !ELEVATION B(16)       2 Binary: 8002 (hex)",
      "CVLS  !ELEVATION B(16)       2 Binary: 00cc (hex)",
      "CVLS  !ELEVATION B(16)       2 Binary: 00cc (hex)"}},
    // (B(8)) with *PIX: the first pixels of the image.
    {"srp/USRP_PCB4/FKUSRP01.IMG", 1, "SCN", 0, 1,
     {"SCN   !PIX     B(8)        1 Binary: f0 (hex)", "SCN   !PIX     B(8)        1 Binary: 0f (hex)",
      "SCN   !PIX     B(8)        1 Binary: 00 (hex)", "SCN   !PIX     B(8)        1 Binary: f0 (hex)",
      "SCN   !PIX     B(8)        1 Binary: 0f (hex)", "SCN   !PIX     B(8)        1 Binary: 00 (hex)",
      "SCN   !PIX     B(8)        1 Binary: f0 (hex)", "SCN   !PIX     B(8)        1 Binary: 0f (hex)",
      "SCN   !PIX     B(8)        1 Binary: 00 (hex)", "SCN   !PIX     B(8)        1 Binary: f0 (hex)",
      "SCN   !PIX     B(8)        1 Binary: 0f (hex)", "SCN   !PIX     B(8)        1 Binary: 00 (hex)",
      "SCN   !PIX     B(8)        1 Binary: 80 (hex)", "SCN   !PIX     B(8)        1 Binary: 00 (hex)",
      "SCN   !PIX     B(8)        1 Binary: f0 (hex)"}},
    // Field control length 09 (S-57, S-101): binary forms least significant
    // byte first, bit strings, ISO 8859-1 and UCS-2 text.
    // A vector record: b12, b11, b14, b12, b11, then b24 coordinates, one
    // below zero (62 bc 34 fe).
    {"s57/es-ES539411/ES539411.002", 2, nullptr, 0, 0,
     {"0001           b12         2 2",
      "VRID  RCNM     b11         1 110",
      "VRID  RCID     b14         4 992",
      "VRID  RVER     b12         2 1",
      "VRID  RUIN     b11         1 1",
      "SG2D  YCOO     b24         4 433170001",
      "SG2D  XCOO     b24         4 -30098334",
      "##### End of Record ##################################"},
     {{"0001", 0, 2, 'u'}, {"VRID", 0, 1, 'u'}, {"VRID", 1, 4, 'u'}, {"VRID", 5, 2, 'u'}, {"VRID", 7, 1, 'u'},
      {"SG2D", 0, 4, 's'}, {"SG2D", 4, 4, 's'}, {nullptr, 0, 0, 0}}},
    // Pointers: B(64) and B(40) bit strings in hex, an empty text, and b11
    // values of 255.
    {"s57/es-ES539411/ES539411.002", 4, nullptr, 0, 0,
     {"FFPT  LNAM     B(64)       8 Binary: c2010b5909000b00 (hex)",
      "FFPT  RIND     b11         1 2",
      "FFPT  COMT     A           0 ",
      "FSPT  NAME     B(40)       5 Binary: 6ee0030000 (hex)",
      "FSPT  ORNT     b11         1 255",
      "FSPT  USAG     b11         1 255",
      "FSPT  MASK     b11         1 255"},
     {{"FFPT", 0, 8, 'h'}, {"FFPT", 8, 1, 'u'}, {"FFPT", 9, 0, 'a'}, {"FSPT", 0, 5, 'h'}, {"FSPT", 5, 1, 'u'},
      {"FSPT", 6, 1, 'u'}, {"FSPT", 7, 1, 'u'}}},
    // The name of an island in ASCII (ATTF) and in ISO 8859-1 (NATF,
    // lexical level 1: F6 is o with diaeresis).
    {"s57/iho-s64-2.1.1/GB5X01NE.000", 858, nullptr, 0, 0,
     {"ATTF  ATTL     b12         2 116",
      "ATTF  ATVL     A          16 Greatrigg Island",
      "NATF  ATTL     b12         2 301",
      "NATF  ATVL     A          16 Gr\xc3\xb6sstrig Inseln"},
     {{"ATTF", 0, 2, 'u'}, {"ATTF", 2, 16, 'a'}, {"NATF", 0, 2, 'u'}, {"NATF", 2, 16, 'l'}}},
    // UCS-2 text (lexical level 2): 64 characters, the field ending in the
    // two-byte terminators 1F 00 1E 00.
    {"s57/gdal-autotest/bug1526.000", 58, nullptr, 0, 0,
     {"NATF  ATTL     b12         2 300",
      "NATF  ATVL     A         128 Пiд час пiвденних вiтрiв на S вiд маяка наутофон не завжди чутно",
      "##### End of Record ##################################"},
     {{"NATF", 0, 2, 'u'}, {"NATF", 2, 128, 'w'}, {nullptr, 0, 0, 0}}},
    // S-101: b48 doubles and b14 factors.
    {"s101/iho-test-datasets/S-101_1.2/101AA00DS0001.000", 1, nullptr, 0, 0,
     {"DSSI  DCOX     b48         8 0",
      "DSSI  DCOY     b48         8 0",
      "DSSI  DCOZ     b48         8 0",
      "DSSI  CMFX     b14         4 10000000",
      "DSSI  CMFY     b14         4 10000000",
      "DSSI  CMFZ     b14         4 10"},
     {{"DSSI", 0, 8, 'd'}, {"DSSI", 8, 8, 'd'}, {"DSSI", 16, 8, 'd'}, {"DSSI", 24, 4, 'u'}, {"DSSI", 28, 4, 'u'},
      {"DSSI", 32, 4, 'u'}}},
};

// A length as the report's Length column has it: right-aligned in 6.
std::string column6(long n)
{
    const std::string d = std::to_string(n);
    return std::string(d.size() < 6 ? 6 - d.size() : 0, ' ') + d;
}

std::string utf8_of(std::uint32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xc0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        s += static_cast<char>(0xe0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    }
    return s;
}

// The Data column of value bytes b read as `how` says (see At).
std::string data_of(const std::string &b, char how)
{
    std::uint64_t u = 0;
    for (size_t i = b.size(); i-- > 0;) u = (u << 8) | static_cast<unsigned char>(b[i]);
    std::string s;
    switch (how) {
    case 'u': return std::to_string(u);
    case 's': {
        const unsigned bits = static_cast<unsigned>(8 * b.size());
        const bool negative = bits > 0 && (u >> (bits - 1)) != 0;
        return negative ? "-" + std::to_string((bits == 64 ? 0 : std::uint64_t(1) << bits) - u) : std::to_string(u);
    }
    case 'h': return "Binary: " + hex_of(b) + " (hex)";
    case 'a': return b;
    case 'l':
        for (unsigned char c : b) s += utf8_of(c);
        return s;
    case 'w':
        for (size_t i = 0; i + 1 < b.size(); i += 2)
            s += utf8_of(static_cast<unsigned char>(b[i]) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 1])) << 8);
        return s;
    }
    return "(no reading '" + std::string(1, how) + "')";
}

std::string shell_quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TEST(ReportBytes, RealFilesMatchLinesWrittenFromTheirBytes)
{
    const fs::path root = VANTARO_TESTDATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no real files at " << root;
    const ddfb::Scratch scratch("rbytes");
    const std::string &dir = scratch.path();
    int checked = 0;
    for (const Witness &w : kWitnesses) {
        SCOPED_TRACE(w.file);
        const fs::path src = root / w.file;
        if (!fs::is_regular_file(src)) continue;
        const std::string bytes = ddfb::read_file(src.string());

        // The lines against the field's bytes.
        std::string field;
        long value = 0;
        if (!w.values.empty()) {
            // Each line ends with the length of its value and the value as
            // read here from the field's bytes.
            ASSERT_EQ(w.values.size(), w.lines.size());
            for (size_t i = 0; i < w.lines.size(); ++i) {
                const At &a = w.values[i];
                const std::string &line = w.lines[i];
                if (a.tag == nullptr) continue;
                ASSERT_TRUE(field_bytes(bytes, w.record, a.tag, &field)) << "no field " << a.tag;
                ASSERT_LE(static_cast<size_t>(a.at + a.n), field.size()) << line;
                const std::string b = field.substr(static_cast<size_t>(a.at), static_cast<size_t>(a.n));
                if (a.how == 'd') {
                    double d;
                    std::uint64_t u = 0;
                    for (size_t k = b.size(); k-- > 0;) u = (u << 8) | static_cast<unsigned char>(b[k]);
                    ASSERT_EQ(b.size(), sizeof d);
                    std::memcpy(&d, &u, sizeof d);
                    EXPECT_EQ(std::stod(line.substr(line.rfind(' ') + 1)), d) << line;
                    EXPECT_EQ(line.substr(line.rfind(' ') - 6, 6), column6(a.n)) << line;
                } else {
                    const std::string data = " " + data_of(b, a.how);
                    ASSERT_GE(line.size(), data.size() + 6) << line;
                    EXPECT_EQ(line.substr(line.size() - data.size()), data) << line;
                    EXPECT_EQ(line.substr(line.size() - data.size() - 6, 6), column6(a.n)) << line;
                }
                ++value;
            }
        } else {
            ASSERT_TRUE(field_bytes(bytes, w.record, w.tag, &field)) << "no field " << w.tag;
        }
        const std::vector<std::string> none;
        for (const std::string &line : w.values.empty() ? w.lines : none) {
            const std::string::size_type at = line.find("Binary: ");
            if (at == std::string::npos) continue;
            const size_t from = static_cast<size_t>(w.offset + value * w.width);
            ASSERT_LE(from + static_cast<size_t>(w.width), field.size());
            const std::string v = field.substr(from, static_cast<size_t>(w.width));
            const std::string hex = line.substr(at + 8, line.find(" (hex)") - at - 8);
            EXPECT_EQ(hex, hex_of(v)) << line;
            if (w.width == 4) {
                const std::string::size_type h = line.find(" (hex) ") + 7;
                EXPECT_EQ(std::stol(line.substr(h, 12)), decimal_of(v)) << line;
            }
            ++value;
        }
        ASSERT_GT(value, 0);

        // The report of a copy in the scratch directory holds them in order.
        const std::string name = fs::path(w.file).filename().string();
        ddfb::write_file(dir + "/" + name, bytes);
        const std::string rep = dir + "/" + name.substr(0, name.find('.')) + ".txt";
        std::remove(rep.c_str());
        const std::string cmd = "cd " + shell_quote(dir) + " && " + shell_quote(VANTARO_BIN) + " " + shell_quote(name) +
                                " >/dev/null 2>&1 </dev/null";
        const int st = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(st)) << "the browse was killed";
        ASSERT_TRUE(fs::is_regular_file(rep)) << "no report " << rep;
        const std::string report = ddfb::read_file(rep);
        std::string want;
        for (const std::string &line : w.lines) want += "\n" + line;
        EXPECT_NE(report.find(want), std::string::npos) << "the report lacks the lines\n" << want;
        std::remove(rep.c_str());
        std::remove((dir + "/" + name).c_str());
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "none of the files is there";
}

} // namespace
