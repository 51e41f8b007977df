/*
 * select.h - selected reports and the summary of the browse driver: only
 * the fields of some tags (--tag), only a range of records (--records), or
 * one summary of the whole file instead of its report (--stats). Each reads
 * the file through the library's public operations in a loop of its own and
 * writes through the report's line writers, so the full report's loop stays
 * as it is.
 */
#ifndef VANTARO_SELECT_H
#define VANTARO_SELECT_H

#include <cstdio>
#include <string>
#include <vector>

#include "report/browse123.h"
#include "report/json123.h"
#include "report/report123.h"

struct sel123 {
    std::vector<std::string> tags; // --tag: empty for every tag
    long first = 1;                // --records N[-M]: the first record
    long last = 0;                 // and the last (0: to the end)
    bool ranged = false;           // --records was given
    bool stats = false;            // --stats
    bool active() const { return stats || ranged || !tags.empty(); }
};

// Parses the value of --tag (TAG[,TAG...]) and of --records (N, N-M or N-)
// into s; false when it is malformed.
bool sel123tags(sel123 *s, const char *value);
bool sel123records(sel123 *s, const char *value);

// The head line of the text report of a selection ("\nSelected: ...\n").
std::string sel123head(const sel123 &s);

// The body of a selected report or of a summary of fpin (opened, its DDR
// not yet read): written to `out` (text) or, with js, as JSON Lines (the
// summary: one JSON object). `reverse` as for the report lines. True when
// the report was completed; otherwise *err says what stopped it, for the
// driver to show (a selected report ends with the error's line, err->line;
// a summary holds the failure itself and err->line is empty).
bool sel123body(FILE *fpin, const std::string &file, const sel123 &s, int reverse, rep123out *out, js123out *js,
                br123error *err);

#endif
