// Writes the malformed corpus of the test support library into a folder for
// the Python module's tests: every valid fixture (named valid-N) and every
// broken file derived from it (named bad-N-M), and an index (index.txt) with
// one line per file: its name, a tab and how it was made.
//   usage: mkmalformed DIR
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "malformed.h"

namespace {

bool put(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkmalformed DIR\n");
        return 2;
    }
    try {
        const std::string dir = argv[1];
        std::ofstream index(dir + "/index.txt", std::ios::trunc);
        const auto fixtures = mal::fixtures();
        for (size_t i = 0; i < fixtures.size(); ++i) {
            const std::string name = "valid-" + std::to_string(i);
            if (!put(dir + "/" + name, fixtures[i].bytes)) throw std::runtime_error("cannot write " + name);
            index << name << '\t' << fixtures[i].name << '\n';
            const auto mutants = mal::derive(fixtures[i].bytes);
            for (size_t k = 0; k < mutants.size(); ++k) {
                const std::string bad = "bad-" + std::to_string(i) + "-" + std::to_string(k);
                if (!put(dir + "/" + bad, mutants[k].bytes)) throw std::runtime_error("cannot write " + bad);
                index << bad << '\t' << fixtures[i].name << ": " << mutants[k].what << '\n';
            }
        }
        if (!index) throw std::runtime_error("cannot write the index");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mkmalformed: %s\n", e.what());
        return 1;
    }
    return 0;
}
