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

#endif
