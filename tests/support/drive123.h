// drive123 - runs the library's read paths over one file the way a careful
// caller does, and checks on the way everything a caller relies on: results
// and status codes in range, buffers never written past their size, the
// fetch-again operations agreeing with the first read, and nothing left in
// the open-file list after the close. Shared by the fuzz targets, the
// regression replay, the malformed-file test and the allocation sweep.
// The functions are in drive123.cpp, a part of the test support library
// that the fuzz targets link too.
#ifndef DRIVE123_H
#define DRIVE123_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "f123.h"

namespace drive {

// When set (the default), a failing fetch-again after a read that reported a
// longer item is a fault; the allocation sweep clears it, since a fetch
// again may need memory and then fails cleanly.
bool &strict_refetch();

struct Run {
    bool opened = false;    // beg123file succeeded
    bool ddr = false;       // the DDR was read
    bool complete = false;  // the last item came with STAT_EOF
    std::string stage;      // where the run stopped: open, ddlen, ddr, read, check, end
    long items = 0;         // subfields or fields delivered
    std::string transcript; // one line per item (only when asked for)
    std::string fault;      // set when a promise of the library was broken
    int end_status = -1;    // status left by the read that failed (stages ddr and read)
    const char *end_call = ""; // that read: rd123ddrec, rd123sfld or rd123fld
    int end_code = F123_OK;    // the reason noted when the file was closed (err123code): a failed run's
    FILE *left_open = nullptr; // a written file whose close failed (allocation sweep only)
};

// A caller's buffer with a guard zone behind its declared size: bytes
// written past the size land in the guard and are found afterwards even
// where the sanitizer cannot see them.
struct Guarded {
    static constexpr size_t GUARD = 16;
    static constexpr unsigned char MARK = 0xA5;
    std::vector<char> v;
    long size = 0;
    explicit Guarded(long n) { resize(n); }
    void resize(long n)
    {
        size = n < 1 ? 1 : n;
        v.assign((size_t)size + GUARD, (char)MARK);
    }
    char *data() { return v.data(); }
    bool intact() const
    {
        for (size_t i = (size_t)size; i < v.size(); ++i)
            if ((unsigned char)v[i] != MARK) return false;
        return true;
    }
    bool terminated_within() const { return std::memchr(v.data(), '\0', (size_t)size) != nullptr; }
};

void hex_into(std::string &out, const char *p, long n);

// Number of files in the library's open-file list.
long listed_files();

// Closes the input through the library, as the browse driver does, and
// checks that the handle and the file's management record are gone.
void close_input(FILE **fp, Run &r);

// The first step of every reader of a file: loads its DDR, measures it and
// reads it into a buffer of that size (which is then dropped), leaving the
// stream at the first data record. *ddr_len gets the DDR's length, *status
// the status of rd123ddrec. False when any of it fails.
bool read_ddr(FILE *fp, long *ddr_len, int *status);

// Open and read the DDR; returns the open stream or null (with r filled).
FILE *open_and_ddr(const char *path, Run &r, long first_ddr_size, long *ddr_len_out);

// The browse path: every subfield with its description, to the end of the
// file or the first failure. first_size is the starting size of the value
// buffer (small sizes exercise the fetch-again path). max_items bounds the
// run; reaching it is reported as a fault (a file of this size cannot hold
// that many subfields).
Run browse_subfields(const char *path, bool keep_transcript = false, long first_size = 16,
                     long max_items = 4000000, long first_ddr_size = 8);

// The subfield view (rd123view): the same walk as browse_subfields, its
// transcript in the same form, from the view's own record of each subfield
// (the value, label and format where the library holds them).
Run browse_view(const char *path, bool keep_transcript = false, long max_items = 4000000);

// The browse path on two handles of the same file at once, one subfield
// from each in turn: every cursor lives in its file's management record, so
// each must read exactly what a single reader reads.
Run browse_interleaved(const char *path, long max_items = 4000000);

// The whole-field path: every field, to the end of the file or the first
// failure.
Run browse_fields(const char *path, bool keep_transcript = false, long first_size = 16,
                   long max_items = 4000000, long first_ddr_size = 8);

// The format path: parses `text` with load123fmt into a field description
// of a management record of its own (no file needed) and asks get123fmt for
// up to `steps` elements; then releases the tree and the repetition stack.
Run format_parse(const char *text, int steps = 2048);

// Copies a file record by record through the whole-field path and the
// writer, as a copying program does (fields fetched in their stored form,
// compress set). Returns 1 when every step succeeded; faults go to r.
int copy_file(const char *src, const char *dst, Run &r);

// The copy path: a file that reads to its end subfield by subfield is
// copied through the writer, the copy read back and copied again, each step
// checked for faults. What the copies must read like depends on `check`:
// COPY_ROBUST asks nothing more; COPY_STABLE asks that a copy of the copy
// read as the copy; COPY_EXACT asks that the copy read as the original.
enum CopyCheck { COPY_ROBUST, COPY_STABLE, COPY_EXACT };
Run copy_round_trip(const char *src, const char *dst, const char *dst2, CopyCheck check = COPY_ROBUST);

} // namespace drive

#endif
