// Delivers the next subfield of a file in file order into a caller's
// buffer: the subfield view's next subfield, its value copied with snprintf
// semantics.
#include "dr/read/read123.h"
#include "base/err123.h"

int rd123sfld(FILE *fp, char *tag, char *leadid, char *rd_str, long rd_size, long *str_len, int *status)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *f = cur_fm;
    if (tag == nullptr || leadid == nullptr || str_len == nullptr || status == nullptr)
        return err123fail(f, F123_E_ARG);
    if (rd_str == nullptr) rd_size = 0;
    if (rd_size > 0) rd_str[0] = '\0';
    *str_len = 0;
    f123view *v = nullptr;
    int ok = vw123next(f, &v);
    *status = v != nullptr ? v->status : STAT_FAIL;
    if (!ok) return 0;
    std::memcpy(tag, v->tag, F123_TAGSZ);
    *leadid = v->leadid;
    put123bytes(rd_str, rd_size, v->value, v->size);
    *str_len = v->len;
    return 1;
}
