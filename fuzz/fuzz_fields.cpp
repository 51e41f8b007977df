// Fuzz target: the whole-field path on arbitrary file bytes (open, DDR,
// every field re-encoded by rd123fld, close); files that read to their end
// are also copied through the writer (twice) and read back.
#include "drive123.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fz::input_file(data, size);
    drive::Run r = drive::browse_fields(path, false, 1 + (long)(size % 41));
    fz::check(r.fault, "fields");
    // a file that reads to its end is copied through the writer and must
    // read back as it is
    if (r.complete)
        fz::check(drive::copy_round_trip(path, fz::scratch_path(".copy"), fz::scratch_path(".copy2")).fault,
                  "fields/copy");
    return 0;
}
