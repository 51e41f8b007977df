// Fuzz target: the browse path on arbitrary file bytes (open, DDR, every
// subfield with its description, close), alone and with two readers of the
// same file interleaved, and with records decomposed a few values at a time,
// which must read exactly as whole records do.
#include <climits>

#include "dr/record/record123.h"
#include "drive123.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fz::input_file(data, size);
    // the starting size of the value buffer varies so that the fetch-again
    // path runs for values of every length
    drive::Run r = drive::browse_subfields(path, false, 1 + (long)(size % 37));
    fz::check(r.fault, "browse");
    // every fourth input also through two readers at once
    if (size % 4 == 0) fz::check(drive::browse_interleaved(path).fault, "browse/interleaved");
    if (size % 2 == 0) {
        long saved = dr123_window;
        dr123_window = LONG_MAX;
        drive::Run whole = drive::browse_subfields(path, true, 64);
        dr123_window = 1 + (long)(size % 5);
        drive::Run windowed = drive::browse_subfields(path, true, 64);
        dr123_window = saved;
        fz::check(windowed.fault, "browse/windowed");
        if (windowed.transcript != whole.transcript || windowed.stage != whole.stage)
            fz::check("windowed read differs from the whole-record read", "browse/windowed");
    }
    return 0;
}
