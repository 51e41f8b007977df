// Writes the seed corpora of the fuzz targets: mkseeds DIR makes DIR/browse,
// DIR/fields, DIR/format, DIR/check (and DIR/write) from the project's fixtures, a
// sample of the broken files derived from them and the format texts of the
// fixtures and of the hostile list.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <sys/stat.h>

#include "ddfbuild.h"
#include "malformed.h"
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkseeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    try {
        for (const char *t : {"browse", "fields", "format", "write", "check"}) mkdir((dir + "/" + t).c_str(), 0777);
        int n = 0;
        std::set<std::string> fmts;
        for (const mal::Sample &s : mal::fixtures()) {
            for (const char *t : {"browse", "fields", "check"}) put(dir + "/" + t, s.name + ".ddf", s.bytes);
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
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mkseeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
