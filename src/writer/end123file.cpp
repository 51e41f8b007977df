// Finishes a file and closes it: writes out a pending record (one that
// cannot be written is dropped and the close reports 0), trims a file
// opened for writing, releases the reader's state, and has the files room
// release every description, close the stream and release the management
// record.
#include "dr/record/record123.h"
#include "files/files123.h"
#include "writer/writer123.h"
#include "base/err123.h"

int end123file(FILE **fp)
{
    if (fp == nullptr) return err123fail(nullptr, F123_E_ARG);
    if (!get123level(*fp)) return err123fail(nullptr, F123_E_NOFILE);
    fm *rec = cur_fm;

    // A pending record that cannot be written (one under leader reuse that
    // leaves entries of the reused directory unfilled, a refused write, no
    // memory) would otherwise keep the file open for good, since every later
    // close would try it again. It is dropped instead: the file is cut back
    // to where the record began, the close goes on, and the result is 0.
    int lost = 0;
    long rec_start = rec->open_mode == 'w' ? std::ftell(*fp) : -1;
    if (!end123rec(*fp)) {
        if (rec->open_mode != 'w' || rec_start < 0 || std::fseek(*fp, rec_start, SEEK_SET) != 0) return 0;
        del123drflds(rec->dr_hd, 0);
        if (!end123rec(*fp)) return 0;
        lost = 1;
    }
    // The reason a dropped record could not be written outlives the file's
    // record as the library's last failure.
    long lost_why = rec->err;

    if (rec->open_mode == 'w') {
        long pos = std::ftell(*fp);
        if (pos < 0) return 0;
        if (!ch123size(fp, pos)) return err123fail(rec, F123_E_IO);
        rec->fp = *fp;
    }
    dr123statedrop(rec);
    return end123file_fm(rec, fp, lost, lost_why);
}
