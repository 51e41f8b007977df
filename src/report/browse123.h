/*
 * browse123.h - the browse of one file after its opening: the DDR, then
 * every subfield through the subfield view (rd123view) into the text or the
 * JSON Lines report, by one loop whose variants (text or JSON, six- or
 * nine-character field controls) are chosen in one place; and the DDR view
 * of `vantaro --ddr`. The driver opens the input and the report, writes the
 * report's head and shows what stopped a browse on its console.
 */
#ifndef BROWSE123_H
#define BROWSE123_H

#include <cstdio>
#include <string>

#include "report/json123.h"
#include "report/report123.h"

// What stopped a browse: the error text of the console and the report, the
// report's line of it, and the library's reason (empty when none).
struct br123error {
    bool set = false;
    std::string text;
    const char *line = "";
    std::string why;
};

// The library's reason for the last failure on fpin: what failed and, for a
// read, the record and the offset of its first byte; empty when there is
// none. fpin may be null (an open that failed).
std::string br123reason(FILE *fpin);

// Reads the DDR of fpin and writes one report line per subfield: as text to
// *txt (interactive: also on the console, with a prompt after every
// record), or, with txt null, as JSON Lines to *js. `order` is g123order's
// byte order. Returns true when the report was completed (end of file, or
// quit in interactive mode); otherwise the report ends with the error's
// line and *err tells the driver what to show.
bool br123body(FILE *fpin, const std::string &file, int order, int interactive, rep123out *txt, js123out *js,
               br123error *err);

// --ddr: reads the DDR of fpin and prints its view on standard output, as a
// table (headed by `shown`, the name as the console shows it) or (json) as
// its ddr line (naming `file`). 0 when done; 1 when the DDR cannot be read
// (*err says why) or standard output refused the line.
int br123ddr(FILE *fpin, const std::string &file, const std::string &shown, bool json, br123error *err);

#endif
