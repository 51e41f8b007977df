// ddfbuild - writes ISO 8211 bytes from readable descriptions.
#include "ddfbuild.h"

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace ddfb {

// Pads but does not cut: padnum(7, 3) is "007", while padnum(1234, 3) stays "1234" and shifts
// whatever follows it.
static std::string padnum(long v, size_t width)
{
    std::string s = std::to_string(v);
    if (s.size() < width) s = std::string(width - s.size(), '0') + s;
    return s;
}

static size_t digits(long v) { return std::to_string(v).size(); }

Leader ddr_leader(char level, char ice, const std::string &ccs)
{
    Leader l;
    l.p5_11 = std::string(1, level) + "L" + std::string(1, ice) + "  " + (level == '1' ? "00" : "06");
    l.p17_19 = ccs;
    return l;
}

Leader ddr_leader9(char level)
{
    Leader l;
    l.p5_11 = std::string(1, level) + "LE1 09";
    l.p17_19 = " ! ";
    return l;
}

// Shifts by 8 * i, so n must not exceed 8. With n = 2, 0x0102 gives the bytes 02 01, or 01 02 when
// msb is set.
std::string bin(unsigned long long v, int n, bool msb)
{
    std::string b;
    for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    if (msb) b = std::string(b.rbegin(), b.rend());
    return b;
}

// Copies the bit pattern, since a cast would convert the value; going through bin makes the byte
// order independent of the host.
std::string dbl(double v)
{
    unsigned long long u = 0;
    std::memcpy(&u, &v, sizeof u);
    return bin(u, 8);
}

std::string ucs2(const std::vector<unsigned> &units)
{
    std::string b;
    for (unsigned u : units) b += bin(u, 2);
    return b;
}

Leader dr_leader(char lead_id)
{
    Leader l;
    l.p5_11 = std::string(" ") + lead_id + "     ";
    l.p17_19 = "   ";
    return l;
}

std::string area(const std::vector<Field> &fields)
{
    std::string a;
    for (const Field &f : fields) a += f.data;
    return a;
}

// Measures the fields first, because the entry widths decide the directory's length and so the
// base address. Fields of 2 and 12 bytes with four-character tags give widths 2 and 1, map "2104",
// a directory of 2 * 7 + 1 = 15 bytes, base 39 and record length 53.
std::string record(const Leader &lead, const std::vector<Field> &fields)
{
    long maxlen = 0, maxpos = 0, pos = 0;
    for (const Field &f : fields) {
        maxlen = std::max<long>(maxlen, (long)f.data.size());
        maxpos = std::max<long>(maxpos, pos);
        pos += (long)f.data.size();
    }
    int ls = lead.len_size ? lead.len_size : (int)digits(maxlen);
    int ps = lead.pos_size ? lead.pos_size : (int)digits(maxpos);
    std::string map = lead.map;
    // A pinned map changes only these four leader characters; the directory entries still follow
    // ls, ps and the tags as given, so the two can be made to disagree.
    if (map.empty()) {
        map = std::to_string(ls) + std::to_string(ps) + std::string(1, lead.map_resv) + std::to_string(lead.tag_size);
    }
    std::string dir;
    pos = 0;
    for (const Field &f : fields) {
        dir += f.tag + padnum((long)f.data.size(), ls) + padnum(pos, ps);
        pos += (long)f.data.size();
    }
    dir += FT;
    long base = 24 + (long)dir.size();
    std::string da = lead.da_base.empty() ? padnum(base, 5) : lead.da_base;
    // Uses the computed base even when da_base is pinned, so one pinned value leaves the other
    // correct.
    long total = base + pos;
    std::string rl = lead.rec_len.empty() ? padnum(total, 5) : lead.rec_len;
    return rl + lead.p5_11 + da + lead.p17_19 + map + dir + area(fields);
}

// Separators go only between units: no units give a lone FT, and a last empty unit leaves UT
// directly before FT.
std::string fld(const std::vector<std::string> &units)
{
    std::string s;
    for (size_t i = 0; i < units.size(); ++i) {
        if (i) s += UT;
        s += units[i];
    }
    return s + FT;
}

std::string desc(const std::string &controls, const std::string &name, const std::string &labels,
                 const std::string &formats)
{
    return controls + name + UT + labels + UT + formats + FT;
}

Field ddr_0001(const std::string &name) { return Field{"0001", "0100;&" + name + FT}; }

Field dr_0001(long id) { return Field{"0001", std::to_string(id) + FT}; }

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Only 0-9 and a-f count as digits. hi holds the first half of a pair, or -1 when none is pending,
// so "2 c" still makes one byte and an unpaired last digit is dropped.
std::string hx(const char *s)
{
    std::string b;
    int hi = -1;
    for (; *s != '\0'; ++s) {
        int c = *s;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) continue;
        if (hi < 0) {
            hi = d;
        } else {
            b += static_cast<char>(hi << 4 | d);
            hi = -1;
        }
    }
    return b;
}

std::string ScratchFiles::put(const std::string &rel, const std::string &bytes) const
{
    std::string p = dir + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    write_file(p, bytes);
    return p;
}

std::string ScratchFiles::read(const std::string &rel) const { return read_file(dir + "/" + rel); }

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    // For an empty file this sets only ss's failbit, and the result is an empty string.
    ss << in.rdbuf();
    return ss.str();
}

// A new directory from a mkdtemp template of `prefix` and `hint`.
static std::string make_dir(const std::string &prefix, const std::string &hint)
{
    std::string tmpl = prefix + hint + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory in " + prefix);
    return std::string(buf.data());
}

Scratch::Scratch(const std::string &hint) : owner_(static_cast<long>(getpid()))
{
    // An empty TMPDIR counts as unset.
    const char *tmp = std::getenv("TMPDIR");
    path_ = make_dir(std::string(tmp && *tmp ? tmp : "/tmp") + "/vantaro-", hint);
}

Scratch::~Scratch()
{
    if (static_cast<long>(getpid()) != owner_) return;
    // With an error code the removal reports failure without throwing from the destructor; what
    // cannot be removed stays behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string Scratch::subdir(const std::string &hint) const { return make_dir(path_ + "/", hint); }

std::string scratch_dir(const std::string &hint)
{
    // Created on the first call and shared by later ones; its destructor runs at normal process
    // exit, so an abort leaves the directory in place.
    static const Scratch process("test");
    return process.subdir(hint);
}

} // namespace ddfb
