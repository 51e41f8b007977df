// Fuzz target: the whole-field path on arbitrary file bytes (open, DDR,
// every field re-encoded by rd123fld, close).
#include "drive123.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fz::input_file(data, size);
    drive::Run r = drive::browse_fields(path, false, 1 + (long)(size % 41));
    fz::check(r.fault, "fields");
    return 0;
}
