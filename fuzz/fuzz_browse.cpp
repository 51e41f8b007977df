// Fuzz target: the browse path on arbitrary file bytes (open, DDR, every
// subfield with its description, close), alone and with two readers of the
// same file interleaved, and through the subfield view, which must read
// exactly as the subfield reader does.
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
        // The subfield view gives what the subfield reader's shells give.
        drive::Run sub = drive::browse_subfields(path, true, 64);
        drive::Run view = drive::browse_view(path, true);
        fz::check(view.fault, "browse/view");
        if (view.transcript != sub.transcript || view.complete != sub.complete)
            fz::check("the subfield view reads differently from the subfield reader", "browse/view");
    }
    return 0;
}
