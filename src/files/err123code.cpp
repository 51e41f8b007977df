// Tells why the last failed operation on a file failed: a reason code
// (F123_E_*), F123_OK when nothing has failed on it. For a null stream, the
// reason of the library's last failure on any file, which is also where the
// failures without a file (an open that did not succeed) leave theirs.
#include "f123.h"
#include "base/err123.h"

int err123code(FILE *fp)
{
    if (fp == nullptr) return static_cast<int>(err123last);
    fm *saved = cur_fm;
    int found = get123level(fp);
    fm *f = cur_fm;
    cur_fm = saved;
    if (!found) return F123_E_NOFILE;
    return static_cast<int>(f->err);
}
