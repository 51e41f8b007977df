// Fuzz target: the format controls parser and iterator. The input up to its
// first line feed is a format text, the rest field data. The text is parsed
// raw by load123fmt into a field description of its own and iterated
// with get123fmt a bounded number of times; then a file is built around the
// text and the data and browsed subfield by subfield and field by field.
#include <string>

#include "drive123.h"
#include "format_input.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text, rest;
    fmtin::split(std::string(reinterpret_cast<const char *>(data), size), text, rest);
    // the parser sees the text up to a NUL
    fz::check(drive::format_parse(text.c_str(), 300).fault, "format");

    // The same text in a file of six- and one of nine-character field
    // controls.
    for (bool nine : {false, true}) {
        std::string file = fmtin::built_file(text, rest, nine);
        const char *p = fz::scratch_path(".built");
        fz::put_file(p, file.data(), file.size());
        fz::check(drive::browse_subfields(p, false, 1 + (long)(size % 23)).fault, "format/browse");
        fz::check(drive::browse_fields(p, false, 1 + (long)(size % 29)).fault, "format/fields");
    }
    return 0;
}
