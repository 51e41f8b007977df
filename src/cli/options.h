// cli/options - the settings of one run, as the command line gives them.
#ifndef CLI_OPTIONS_H
#define CLI_OPTIONS_H

#include <string>
#include <vector>

#include "select/select.h"

struct Options {
    int interactive = 0;              // -i
    bool quiet = false;               // -q
    bool json = false;                // --json
    bool ddr_only = false;            // --ddr
    bool check = false;               // --check
    const char *out_path = nullptr;   // -o
    const char *out_dir = nullptr;    // -d
    const char *catalog = nullptr;    // --catalog
    bool updates = false;             // --updates
    const char *write_cell = nullptr; // --write-cell
    sel123 sel;                       // --tag, --records, --stats
    std::vector<std::string> files;
};

// What the command line asks for: a run (its settings in the Options), the
// help, the version, or nothing but a usage error (its text in `why`).
enum { OPTIONS_RUN, OPTIONS_HELP, OPTIONS_VERSION, OPTIONS_USAGE };

// Reads the command line (getopt_long: bundled short options, --opt=value,
// options after the files, "--") into *o and checks that its options go
// together. Standard input named (-, --stdin) is taken as a stream, its
// report to standard output unless -o or -d say otherwise (cli/infile).
int parse_options(int argc, char **argv, Options *o, std::string *why);

#endif
