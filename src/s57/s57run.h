/*
 * s57run.h - the run of `vantaro --updates`: a chart cell with its update
 * files applied, written out when asked, and reported through the browse.
 */
#ifndef S57RUN_H
#define S57RUN_H

#include <cstdio>
#include <functional>
#include <string>

struct s57run_opts {
    std::string base;               // the base cell, NAME.000
    const char *write_cell = nullptr; // --write-cell OUT: the merged cell's file, or a folder for it
    bool several = false;           // more cells in the run: OUT must be a folder
    const char *report = nullptr;   // -o PATH: kept off every input
    FILE *console = stdout;         // the lines of the updates and the end state; null: none
    // Reports the merged cell: `shown` is the name the report gives, `open`
    // the file that holds the cell. Returns the browse's exit status.
    std::function<int(const std::string &shown, const std::string &open)> browse;
    // Writes --write-cell's file `path` so that it is never seen half
    // written: `fill` writes the whole cell under the name it is given.
    // Empty: `fill` writes `path` itself, which is removed when it could
    // not be written whole (for callers that own the name).
    std::function<bool(const std::string &path,
                       const std::function<bool(const std::string &name, std::string &why)> &fill, std::string &why)>
        write_aside;
};

// Applies the updates beside o.base and reports the cell. Exit status: 0,
// or 1 when an update failed or an output could not be written.
int s57run(const s57run_opts &o);

// How a file that a catalogue lists is taken with --updates: 0 browsed as
// usual, 1 a base cell (NAME.000), 2 an update file (NAME.001 ...) whose
// base lies beside it and takes it.
int s57role(const std::string &path);

#endif
