// The public start and end of a data record: a field being built value by
// value is closed first (it belongs to the record), then the record room
// ends (in write mode: writes) the record, or starts the next one.
#include "dr/record/record123.h"
#include "writer/writer123.h"
#include "base/err123.h"

namespace {

// Closes the open field and writes the pending record of a file being
// written; 0 when either fails (the record then stays).
int finish(fm *f)
{
    if (f->wf_hd != nullptr && !end123fld_fm(f)) return 0;
    if (f->open_mode == 'w' && f->dr_hd != nullptr && !stc123empty_fm(f) && !uld123rec_fm(f)) return 0;
    return 1;
}

} // namespace

int end123rec(FILE *fp)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *f = cur_fm;
    return finish(f) && end123rec_fm(f);
}

int beg123rec(FILE *fp)
{
    if (!get123level(fp)) return 0;
    fm *f = cur_fm;
    return finish(f) && beg123rec_fm(f);
}
