// Notes the reasons of failures in the file's management record (see
// err123.h); err123code and its companions report them.
#include "base/err123.h"

long err123last = F123_OK;

int err123fail(fm *f, long code)
{
    err123last = code;
    if (f != nullptr) {
        f->err = code;
        ++f->err_n;
    }
    return 0;
}

int err123read(fm *f, long code)
{
    if (f != nullptr) {
        f->err_rec = f->rec_num;
        f->err_pos = f->rec_num > 0 ? f->rec_pos : 0;
    }
    return err123fail(f, code);
}
