// Writes the bundled sample file: mksample OUTPUT
#include <cstdio>
#include <exception>

#include "ddfbuild.h"
#include "sample.h"

// Builds the sample in memory and writes it to the one path given; exits 2 on a wrong argument
// count, 1 on an exception.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mksample OUTPUT\n");
        return 2;
    }
    try {
        ddfb::write_file(argv[1], ddfb::sample_tr01le01());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mksample: %s\n", e.what());
        return 1;
    }
    return 0;
}
