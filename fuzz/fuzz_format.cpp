// Fuzz target: the format controls parser and iterator. The input up to its
// first line feed is a format text, the rest field data. The text is parsed
// raw by load123fmt into a field description of a small DDR and iterated
// with get123fmt a bounded number of times; then a file is built around the
// text and the data and browsed subfield by subfield and field by field.
#include <string>

#include "ddfbuild.h"
#include "drive123.h"
#include "fuzz_util.h"

namespace {

const char *base_ddr()
{
    static const char *path = nullptr;
    if (path == nullptr) {
        using namespace ddfb;
        std::string ddr = record(ddr_leader('2'),
                                 {ddr_0001(), {"FMT1", desc("1600;&", "FORMAT", "A!B!C", "")}});
        path = fz::scratch_path(".base");
        fz::put_file(path, ddr.data(), ddr.size());
    }
    return path;
}

void parse_and_iterate(const std::string &text)
{
    FILE *fp = nullptr;
    long level = 0;
    char ice[2], ccs[4];
    drive::Run r;
    if (!beg123file(base_ddr(), 'r', &level, ice, ccs, &fp)) fz::check("base DDR does not open", "format");
    static char buf[4096];
    int status = 0;
    long len = 0;
    if (!get123ddlen(fp, &len) || len + 1 > (long)sizeof buf || !rd123ddrec(fp, buf, sizeof buf, &status))
        fz::check("base DDR does not load", "format");
    if (!get123level(fp) || !ret123match("FMT1")) fz::check("base DDR has no FMT1", "format");
    dd *d = cur_fm->cur_dd;
    if (d->fmt_rt != nullptr) fz::check("FMT1 has a format tree before the parse", "format");
    int ok = load123fmt(text.c_str());
    if (ok && d->fmt_rt != nullptr) {
        cur_fm->cur_fc = d->fmt_rt;
        cur_fm->cur_fcr = d->fmt_rt;
        for (int i = 0; i < 2048; ++i) {
            char t = 0, dl = 0;
            long w = 0;
            if (!get123fmt(&t, &w, &dl)) break;
        }
    }
    r.opened = true;
    drive::close_input(&fp, r);
    fz::check(r.fault, "format");
}

std::string clean(const std::string &s, bool keep_ft)
{
    std::string o;
    o.reserve(s.size());
    for (char c : s)
        if (c != '\0' && c != ddfb::UT && (keep_ft || c != ddfb::FT)) o += c;
    return o;
}

void build_and_browse(const std::string &text, const std::string &data, size_t size)
{
    using namespace ddfb;
    std::string fmt = clean(text, false);
    std::string fdata = data;
    if (fdata.empty() || fdata.back() != ddfb::FT) fdata += ddfb::FT;
    std::string file = record(ddr_leader('2'), {ddr_0001(),
                                                {"FMT1", desc("1600;&", "FORMAT", "A!B!C", fmt)},
                                                {"ARR1", desc("2600;&", "ARRAY", "", fmt)}});
    file += record(dr_leader(), {dr_0001(1), {"FMT1", fdata}});
    file += record(dr_leader(), {dr_0001(2), {"ARR1", fdata}, {"FMT1", fdata}});
    const char *p = fz::scratch_path(".built");
    fz::put_file(p, file.data(), file.size());
    drive::Run a = drive::browse_subfields(p, false, 1 + (long)(size % 23));
    fz::check(a.fault, "format/browse");
    drive::Run b = drive::browse_fields(p, false, 1 + (long)(size % 29));
    fz::check(b.fault, "format/fields");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string in(reinterpret_cast<const char *>(data), size);
    size_t nl = in.find('\n');
    std::string text = in.substr(0, nl);
    std::string rest = nl == std::string::npos ? std::string() : in.substr(nl + 1);
    parse_and_iterate(text.c_str()); // the parser sees the text up to a NUL
    build_and_browse(text, rest, size);
    return 0;
}
