// fuzz_body - the report body of an open input written into memory, as the
// browse writes it (text or JSON Lines), for the targets that compare reports.
#ifndef FUZZ_BODY_H
#define FUZZ_BODY_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "f123.h"
#include "report/browse123.h"

namespace fz {

// The body of fp's report (br123body), named `name`; *ok: the report was
// completed. `interactive` as for br123body. fp stays open.
inline std::string report_body(FILE *fp, const std::string &name, bool json, int interactive, bool *ok)
{
    char *p = nullptr;
    size_t n = 0;
    FILE *mem = open_memstream(&p, &n);
    char buf[4096];
    rep123out out;
    js123out js;
    br123error err;
    int order = 0;
    g123order(&order);
    bool done;
    if (json) {
        js123start(&js, mem, name.c_str());
        done = br123body(fp, name, order, interactive, nullptr, &js, &err);
        js123end(&js);
    } else {
        rep123start(&out, mem, buf, sizeof buf);
        done = br123body(fp, name, order, interactive, &out, nullptr, &err);
        rep123end(&out);
    }
    std::fclose(mem);
    std::string text(p, n);
    std::free(p);
    if (ok != nullptr) *ok = done;
    return text;
}

} // namespace fz

#endif
