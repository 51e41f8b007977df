// Fuzz target: the write path. A DDR and fields taken from the input (see
// write_input.h) are written through beg123file 'w', wr123ddrec, add123fld,
// add123sfld and end123fld, end123rec and end123file; the file written is then read back subfield by subfield
// and field by field.
#include "fuzz_util.h"
#include "write_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wrin::Plan p = wrin::plan(std::string(reinterpret_cast<const char *>(data), size));
    const char *path = fz::scratch_path(".written");
    drive::Run w = wrin::write_plan(path, p);
    fz::check(w.fault, "write");
    fz::check(drive::browse_subfields(path, false, 1 + (long)(size % 31)).fault, "write/browse");
    fz::check(drive::browse_fields(path, false, 1 + (long)(size % 17)).fault, "write/fields");
    return 0;
}
