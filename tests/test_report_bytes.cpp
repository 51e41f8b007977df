// The report of a few real files against lines written out here by hand
// from the files' own bytes: one witness of the report's bytes that does not
// come from the binary or the library, so a fault in how values are cut or
// printed (bytes of 0x80 and above in particular) that a copy of a file
// shares with its original is seen. Each binary line's hex and decimal are
// also checked against the bytes of the field, found in the file by a walk
// of its leaders and directories done here.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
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

struct Witness {
    const char *file;   // under the real-file folder
    long record;        // data record, 1 the first after the DDR
    const char *tag;    // the field the binary lines' values come from
    long offset;        // byte of the first binary line's value in the field
    long width;         // bytes per value
    std::vector<std::string> lines; // consecutive report lines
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
};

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
        ASSERT_TRUE(field_bytes(bytes, w.record, w.tag, &field)) << "no field " << w.tag;
        long value = 0;
        for (const std::string &line : w.lines) {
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
