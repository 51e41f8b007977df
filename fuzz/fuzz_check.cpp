// Fuzz target: the conformance check on arbitrary file bytes (the library's
// read and the walk over the file's bytes, joined), and its lines and JSON
// objects written out; nothing may crash, hang, leak or read out of bounds,
// and an error must be found exactly when the browse stops.
#include <cstdio>

#include "check/check123.h"
#include "drive123.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fz::input_file(data, size);
    const chk123file f = chk123check(path);
    static FILE *sink = std::fopen("/dev/null", "w");
    const bool clean = chk123print(sink != nullptr ? sink : stderr, f, size % 2 == 0);
    const bool browsed = drive::browse_subfields(path, false, 64).complete;
    if (clean != browsed) fz::check("the check's errors disagree with the browse", "check");
    return 0;
}
