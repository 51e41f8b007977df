// ddfbuild - writes ISO 8211 bytes from readable descriptions, for tests,
// samples and benchmarks. A record is given as its leader values and its
// fields (tag and full field bytes, terminators included); the builder works
// out the directory, the base address and the record length unless a test
// pins them to show a fault.
#ifndef DDFBUILD_H
#define DDFBUILD_H

#include <string>
#include <vector>

namespace ddfb {

constexpr char FT = '\x1e';
constexpr char UT = '\x1f';

struct Field {
    std::string tag;
    std::string data; // the field's bytes as stored, its FT included
};

struct Leader {
    std::string rec_len;  // positions 0-4; empty: computed
    std::string p5_11;    // positions 5-11, exactly as given (7 characters)
    std::string da_base;  // positions 12-16; empty: computed
    std::string p17_19;   // positions 17-19 (3 characters)
    int len_size = 0;     // position 20; 0: smallest that fits
    int pos_size = 0;     // position 21; 0: smallest that fits
    char map_resv = '0';  // position 22
    int tag_size = 4;     // position 23
    std::string map;      // positions 20-23 as given; overrides the four above
};

// DDR leader values: interchange level, inline code extension indicator,
// extended character set indicator, field control length "06" (or "00" at
// level 1).
Leader ddr_leader(char level = '2', char ice = ' ', const std::string &ccs = "   ");
// DDR leader values of a file with nine-character field controls (the
// 1994 form of S-57 and S-101): "3LE1 09" and " ! " at the given level.
Leader ddr_leader9(char level = '3');
// The n bytes of v, least significant first (the binary forms bTW), or most
// significant first (BTW) when msb.
std::string bin(unsigned long long v, int n, bool msb = false);
// The bytes of an IEEE double, least significant first.
std::string dbl(double v);
// UCS-2 text, least significant byte first, of the code units given.
std::string ucs2(const std::vector<unsigned> &units);

// DR leader values with the given leader identifier ('D' or 'R').
Leader dr_leader(char lead_id = 'D');

// A whole record: leader, directory, FT, field area.
std::string record(const Leader &lead, const std::vector<Field> &fields);
// A field area alone (the form of records under leader reuse).
std::string area(const std::vector<Field> &fields);

// Field texts. fld joins units with UT and ends them with FT; desc builds a
// data descriptive field from its field controls, name, labels and formats.
std::string fld(const std::vector<std::string> &units);
std::string desc(const std::string &controls, const std::string &name, const std::string &labels,
                 const std::string &formats);

// The usual 0001 description and a record identifier field.
Field ddr_0001(const std::string &name = "DDF RECORD IDENTIFIER");
Field dr_0001(long id);

// Files.
void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
// Bytes from hex digits; other characters are skipped ("2c 01" is two bytes).
std::string hx(const char *s);
// Scratch directories under the system's temporary directory ($TMPDIR, else
// /tmp). A Scratch is a new empty directory that is removed, with everything
// in it, when the object goes (also when the test that holds it fails);
// only the process that made it removes it, so a forked child that runs its
// destructors leaves its parent's directory alone.
class Scratch {
public:
    explicit Scratch(const std::string &hint = "t");
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    const std::string &path() const { return path_; }
    // The path of `name` inside the directory.
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    // A new empty directory inside this one, removed with it.
    std::string subdir(const std::string &hint = "d") const;

private:
    std::string path_;
    long owner_;
};

// A test's scratch folder, with files put into it and read from it by their
// names relative to it (put makes the folders a name needs and returns the
// file's path).
struct ScratchFiles {
    explicit ScratchFiles(const std::string &hint) : scratch(hint), dir(scratch.path()) {}
    const Scratch scratch;
    const std::string dir;
    std::string put(const std::string &rel, const std::string &bytes) const;
    std::string read(const std::string &rel) const;
};

// A new empty directory inside the process's own Scratch, which goes when
// the process ends: for helpers that hand out paths with no owner to hold a
// Scratch. A test that wants its files gone when it ends holds a Scratch.
std::string scratch_dir(const std::string &hint = "t");

} // namespace ddfb

#endif
