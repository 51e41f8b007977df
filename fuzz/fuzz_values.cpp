// Fuzz target: the public value-row operations that no read path calls,
// ret123dv (rows from unformatted text), ret123fv (rows by the format tree)
// and the length-bounded row builder under them, over a field described
// from the input. They must never crash, and must build the same rows as
// the field loader (load123fld) builds for the same field where both
// decompose it by the same method:
//  - labels and formats: ret123fv with the labels' primary dimension;
//  - labels without formats: ret123dv over the text up to the terminator;
//  - neither, vector controls: the row builder over the field's bytes.
// Input: the format text up to the first line feed, the label text up to the
// second, one byte of settings (data structure code, compression, a primary
// dimension of its own), then the field's bytes.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "dr/values/values123.h"
#include "dr_fixtures.h"
#include "fuzz_util.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows of the field's value list ("~" an empty value), then released.
Rows take_rows(dr &field)
{
    Rows out;
    if (field.values != nullptr)
        for (dv *r = field.values->nxt_vset; r != nullptr; r = r->nxt_vset) {
            std::vector<std::string> row;
            for (dv *v = r; v != nullptr; v = v->nxt_val) row.push_back(v->value ? v->value : "~");
            out.push_back(row);
        }
    field.values = del123drvals(field.values);
    field.dim_lptr = del123dim(field.dim_lptr);
    field.num_dim = 0;
    return out;
}

// The iterators' state left by one decomposition, cleared for the next as
// the record loader clears it before each field (the packed bits too).
void reset(fm &rec, dd *desc)
{
    rec.bit_cnt = 0;
    rec.bit_bin = 0;
    long r = 0;
    while (pop123rs(&r)) {
    }
    free123lab();
    rec.cur_fc = desc->fmt_rt;
    rec.cur_fcr = desc->fmt_rt;
    rec.cur_dd = desc;
}

// A decomposition's outcome on standard error, for a finding.
void show(const Rows &rows, bool ok, long at)
{
    std::fprintf(stderr, "ok %d, %ld bytes:", ok, at);
    for (const auto &row : rows) {
        std::fprintf(stderr, " [");
        for (const std::string &v : row) std::fprintf(stderr, " \"%s\"", v.c_str());
        std::fprintf(stderr, " ]");
    }
    std::fprintf(stderr, "\n");
}

std::string cut(std::string &rest)
{
    size_t nl = rest.find('\n');
    std::string head = rest.substr(0, nl);
    rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
    return head;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string rest(reinterpret_cast<const char *>(data), size);
    const std::string formats = cut(rest);
    const std::string labels = cut(rest);
    const unsigned char set = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
    if (!rest.empty()) rest.erase(0, 1);
    if (formats.size() > 400 || labels.size() > 400 || rest.size() > 8192) return 0;
    const char codes[] = {'1', '2', '0', '3'};
    const int comprssd = (set >> 2) & 1;
    const long own_pdm = (set >> 3) & 7;

    drfx::ScratchFm s;
    dd *head = drfx::make_dd_list({{"FLDA", std::string(1, codes[set & 3]) + "600", "", "", {}}});
    dd *desc = head->next;
    s.rec.dd_hd = head;
    s.rec.cur_dd = desc;
    // The descriptions come from the library's own parsers; a text they
    // refuse leaves the field without them.
    if (!load123fmt(formats.c_str())) desc->fmt_rt = del123fmt(desc->fmt_rt);
    s.rec.cur_dd = desc;
    if (!load123lab(labels.c_str())) desc->labels = del123labs(desc->labels);
    s.rec.cur_dd = desc;
    const bool has_labels = desc->labels != nullptr && desc->labels->nxt_lset != nullptr;
    const bool has_formats = desc->fmt_rt != nullptr;

    dr field{};
    std::strcpy(field.tag, "FLDA");
    field.fd_len = static_cast<long>(rest.size());
    s.rec.cur_dr = &field;
    std::vector<char> buf(rest.begin(), rest.end());
    buf.push_back('\0');
    char *const area = buf.data();
    char *const end = area + rest.size();

    // The loader's rows, for the comparisons below.
    reset(s.rec, desc);
    char *cur = area;
    const bool loaded = load123fld(&cur, end, comprssd) == 1;
    const long loaded_at = static_cast<long>(cur - area);
    const Rows by_loader = take_rows(field);

    long pdm = 0;
    reset(s.rec, desc);
    const bool have_pdm = has_labels && ret123pdm(&pdm);

    // ret123fv, with the loader's primary dimension where it has one and
    // with one of the input's own.
    if (has_formats) {
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0 && !(has_labels && have_pdm)) continue;
            reset(s.rec, desc);
            // as the loader does: the labels' primary dimension first
            long p = own_pdm;
            if (pass == 0 && !ret123pdm(&p)) fz::check("ret123pdm failed the second time", "values");
            char *at = area;
            const long fld_len = comprssd ? field.fd_len : static_cast<long>(end - at);
            const bool ok = ret123fv(&at, end, p, fld_len, comprssd) == 1;
            const Rows rows = take_rows(field);
            if (at < area || at > end) fz::check("ret123fv moved its cursor out of the field", "values");
            if (pass == 0 && (ok != loaded || (ok && (rows != by_loader || at - area != loaded_at)))) {
                show(by_loader, loaded, loaded_at);
                show(rows, ok, static_cast<long>(at - area));
                fz::check("ret123fv builds other rows than the loader for a labelled, formatted field", "values");
            }
        }
    }

    // ret123dv over the text up to the terminator, and over the whole text.
    const char *ft = static_cast<const char *>(std::memchr(area, '\x1e', rest.size()));
    if (ft != nullptr) {
        std::string text(static_cast<const char *>(area), static_cast<size_t>(ft - area));
        const bool plain = text.find('\0') == std::string::npos;
        reset(s.rec, desc);
        const bool ok = ret123dv(&text[0], has_labels && have_pdm ? pdm : own_pdm) == 1;
        const Rows rows = take_rows(field);
        if (has_labels && have_pdm && !has_formats && plain && field.fd_len <= GLB_STR_SIZE &&
            (ok != loaded || (ok && rows != by_loader)))
            fz::check("ret123dv builds other rows than the loader for labelled text", "values");
    }
    reset(s.rec, desc);
    (void)ret123dv(area, own_pdm);
    take_rows(field);

    // The length-bounded row builder: the field's bytes, NUL bytes included.
    reset(s.rec, desc);
    const bool ok = dv123rows(&s.rec, area, field.fd_len, LONG_MAX) == 1;
    const Rows rows = take_rows(field);
    const char code = desc->fd_cntrl[0];
    if (!has_labels && !has_formats && (code == '0' || code == '1') && field.fd_len > 0 &&
        (ok != loaded || (ok && rows != by_loader)))
        fz::check("dv123rows builds other rows than the loader's split of a vector field", "values");

    reset(s.rec, desc);
    s.rec.cur_dr = nullptr;
    s.rec.dd_hd = nullptr;
    s.rec.cur_dd = nullptr;
    drfx::free_dd_list(head);
    return 0;
}
