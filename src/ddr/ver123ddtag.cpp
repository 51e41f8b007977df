// Checks the tags of the loaded description list: control tags 0 to 9 come
// first, each once and in ascending order, 0001 is present, and no tag is
// repeated. Level 3 descriptions pass unchecked.
#include <algorithm>
#include <cstring>

#include "f123.h"
#include "base/mem123.h"
#include "base/util123.h"
#include "files/files123.h"
#include "ddr/ddr123.h"

int ver123ddtag_fm(fm *f)
{
    if (f == nullptr || f->dl_hd == nullptr || f->dd_hd == nullptr) return 0;
    if (f->dl_hd->ilevel == 3) return 1;

    bool control[10] = {false};
    bool other_seen = false;
    size_t count = 0;
    for (dd *d = f->dd_hd->next; d != nullptr; d = d->next) {
        ++count;
        long v = tag123val(d->tag);
        if (v >= 0 && v <= 9) {
            if (other_seen) return 0;
            for (long k = v; k < 10; ++k)
                if (control[k]) return 0;
            control[v] = true;
        } else {
            other_seen = true;
        }
    }
    if (!control[1]) return 0;

    // Repeated tags: sorted, equal tags stand side by side.
    const char **tags = static_cast<const char **>(mem123get(count * sizeof(const char *)));
    if (tags == nullptr) return 0;
    size_t i = 0;
    for (dd *d = f->dd_hd->next; d != nullptr; d = d->next) tags[i++] = d->tag;
    std::sort(tags, tags + count, [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    int ok = 1;
    for (i = 1; i < count; ++i)
        if (std::strcmp(tags[i - 1], tags[i]) == 0) ok = 0;
    mem123put(tags);
    return ok;
}

int ver123ddtag(void) { return cur_fm != nullptr && ver123ddtag_fm(cur_fm); }
