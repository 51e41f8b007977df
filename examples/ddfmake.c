/*
 * ddfmake - writes a small line module in the manner of an SDTS transfer
 * from scratch, value by value, with the library's building operations: the
 * DDR from field descriptions (mk123ddrec), then three data records whose
 * subfields are given one at a time (add123sfld) and encoded by the
 * descriptions' formats. Every failure is reported with the library's
 * reason (err123code, err123text).
 *
 *   usage: ddfmake OUTPUT
 *   exit status: 0 written, 1 a failure (the partial output is removed),
 *   2 usage
 */
#include <stdio.h>
#include <string.h>

#include "f123.h"

/* The descriptions of the module's fields; field 0000 (the file title and
 * the tag pairs that say which field belongs under which) is made by
 * mk123ddrec from the texts given beside them. */
static const ds fields[] = {
    {"0001", "0100;&", "DDF RECORD IDENTIFIER", NULL, NULL},
    {"LINE", "1600;&", "LINE", "MODN!RCID!OBRP", "(A(4),I(6),A(2))"},
    {"ATID", "1600;&", "ATTRIBUTE ID", "MODN!RCID", "(A(4),I(6))"},
    {"SADR", "2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))"},
    {"NAME", "1600;&", "LINE NAME", "NAME!CLASS", "(A,A)"},
};
static const char title[] = "LE01 LINE MODULE MADE FROM VALUES";
static const char pairs[] = "0001LINELINEATIDLINESADRLINENAME";

/* Coordinates of each line, pairs of X and Y in units of the module. */
static const long coords[3][6] = {
    {-1520000, 3612000, -1519500, 3612400, -1519000, 3612900},
    {-1519000, 3612900, -1518200, 3613500, 0, 0},
    {-1518200, 3613500, -1517000, 3613000, -1516500, 3612000},
};
static const int npairs[3] = {3, 2, 3};
static const char *const names[3] = {"MILL CREEK", "OLD ROAD", "NORTH DITCH"};
static const char *const classes[3] = {"STREAM", "TRAIL", "CANAL"};

static const char *out_name;
static FILE *out;

static int fail(const char *what)
{
    fprintf(stderr, "ddfmake: %s: %s: %s\n", out_name, what, err123text(err123code(out)));
    if (out != NULL) {
        end123file(&out);
        if (out != NULL) end123file(&out); /* the close failed: drop the stream */
    }
    remove(out_name);
    return 1;
}

/* A binary value B(32): the four bytes of a signed integer, most
 * significant first, as the module's readers take them. */
static int add_int32(const char *tag, long v)
{
    unsigned long u = (unsigned long)v;
    char b[4];
    b[0] = (char)((u >> 24) & 0xff);
    b[1] = (char)((u >> 16) & 0xff);
    b[2] = (char)((u >> 8) & 0xff);
    b[3] = (char)(u & 0xff);
    return add123sfld(out, tag, b, 4);
}

int main(int argc, char **argv)
{
    long level = 2;
    char ice[2] = " ", ccs[4] = "   ";
    char num[16];
    int r, i;

    if (argc != 2) {
        fprintf(stderr, "usage: ddfmake OUTPUT\n");
        return 2;
    }
    out_name = argv[1];
    if (!beg123file(out_name, 'w', &level, ice, ccs, &out)) {
        fprintf(stderr, "ddfmake: %s: cannot create it: %s\n", out_name, err123text(err123code(NULL)));
        if (out != NULL) end123file(&out);
        return 1;
    }
    if (!mk123ddrec(out, title, pairs, fields, (long)(sizeof fields / sizeof fields[0])))
        return fail("cannot write the descriptive record");

    for (r = 0; r < 3; r++) {
        sprintf(num, "%d", r + 1);
        /* Text values: fixed widths are padded by the library (numbers to
         * the right), delimited ones get their unit terminators. */
        if (!add123sfld(out, "0001", num, -1)) return fail("cannot add the record identifier");
        if (!add123sfld(out, "LINE", "LE01", -1) || !add123sfld(out, "LINE", num, -1) ||
            !add123sfld(out, "LINE", "LE", -1))
            return fail("cannot add field LINE");
        if (!add123sfld(out, "ATID", "NP01", -1) || !add123sfld(out, "ATID", num, -1))
            return fail("cannot add field ATID");
        /* Binary values: one X and one Y after another, as many rows as
         * the line has points. */
        for (i = 0; i < 2 * npairs[r]; i++)
            if (!add_int32("SADR", coords[r][i])) return fail("cannot add field SADR");
        if (!add123sfld(out, "NAME", names[r], -1) || !add123sfld(out, "NAME", classes[r], -1))
            return fail("cannot add field NAME");
        /* Ending the record closes its last field and writes it. */
        if (!end123rec(out)) return fail("cannot write a data record");
    }
    if (!end123file(&out)) {
        out = NULL;
        return fail("cannot finish the file");
    }
    return 0;
}
