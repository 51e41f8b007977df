// Delivers the next whole field of a file opened for reading, in its file
// form (array descriptor, values and delimiters, FT), loading the next data
// record when the current one is used up. Like snprintf, the full length is
// reported in *str_len while at most rd_size - 1 bytes and a NUL are copied.
#include <cstring>

#include "dr/read/read123.h"
#include "dr/values/values123.h"
#include "files/files123.h"
#include "base/err123.h"
#include "base/mem123.h"

namespace {

// A failed read: only the close is defined afterwards. The reason is noted
// unless the load that failed noted its own.
ERR123_COLD int fail(fm *f, long mark, long code)
{
    f->sf_fmt = SF_FAILED;
    if (f->err_n != mark) return 0;
    return err123read(f, code);
}

int read_field(fm *f, char *tag, char *leadid, char *rd_str, long rd_size, long *str_len, int *status)
{
    FILE *fp = f->fp;
    const long mark = f->err_n;
    int st = STAT_FAIL;
    // After a failed read only the close is defined, as for the subfield
    // reader (the record may be partly built); such calls deliver nothing,
    // with STAT_FAIL.
    if (f->sf_fmt == SF_FAILED) return err123fail(f, F123_E_FAILED);
    // The subfield last delivered is no longer on hand.
    f->sf_fmt = SF_NONE;
    // Records are only loaded from files being read; the pending record of
    // a file being written is not a source of fields.
    if (f->open_mode != 'r') return err123fail(f, F123_E_MODE);
    if (f->dd_hd == nullptr) return fail(f, mark, F123_E_NODDR);
    // Whole fields are made from complete value lists: a record that the
    // subfield view loaded without them is decomposed now.
    if (!dr123complete(f)) return fail(f, mark, F123_E_FIELD);

    if (f->cur_dr != nullptr) f->cur_dr = f->cur_dr->next;
    while (f->cur_dr == nullptr) {
        // The file has ended only where a record would begin: at the end of
        // the stream or at an end-of-file mark. A record that breaks off
        // inside is a damaged file, and is reported as a failure, so that a
        // cut file does not pass for a complete one.
        int end = STAT_FAIL;
        if (!set123stat_fm(f, &end)) return fail(f, mark, F123_E_IO);
        if (end == STAT_EOF) {
            // Not a failure of the file: every further call says the same.
            if (status != nullptr) *status = STAT_EOF;
            return 0;
        }
        long before = std::ftell(fp);
        if (!dr123load(f, DR123_LISTS)) return fail(f, mark, F123_E_RECORD);
        st = STAT_BEG_REC;
        if (status != nullptr) *status = st;
        f->cur_dr = f->dr_hd ? f->dr_hd->next : nullptr;
        // Records without fields (interchange level 3) are passed over, as
        // the subfield reader does; one that took no byte of the file would
        // come again for ever, so it ends the read.
        if (f->cur_dr == nullptr && std::ftell(fp) <= before) return fail(f, mark, F123_E_RECORD);
    }
    dr *field = f->cur_dr;

    long cap = rd_size > 0 ? rd_size - 1 : 0;
    long len = 0;
    const long failed_before = mem123_failed;
    if (!enc123fld(f, field, f->compress ? 1 : 0, rd_str, cap, &len))
        return fail(f, mark, mem123_failed != failed_before ? F123_E_NOMEM : F123_E_TOOLONG);
    if (rd_size > 0) rd_str[len < cap ? len : cap] = '\0';

    if (tag != nullptr) {
        std::memcpy(tag, field->tag, sizeof field->tag);
        tag[F123_TAGSZ - 1] = '\0';
    }
    if (leadid != nullptr) *leadid = f->rl_hd ? f->rl_hd->lead_id : ' ';
    f->sf_state_dr = SDR_DONE;

    if (field->next != nullptr) {
        if (st != STAT_BEG_REC) st = STAT_MID;
    } else {
        int eof = st;
        if (!set123stat_fm(f, &eof)) return fail(f, mark, F123_E_IO);
        st = (eof == STAT_EOF) ? STAT_EOF : STAT_END_REC;
    }
    if (status != nullptr) *status = st;
    if (str_len != nullptr) *str_len = len;
    return 1;
}

} // namespace

int rd123fld(FILE *fp, char *tag, char *leadid, char *rd_str, long rd_size, long *str_len,
             int *status)
{
    if (status != nullptr) *status = STAT_FAIL;
    if (str_len != nullptr) *str_len = 0;
    if (rd_str == nullptr) rd_size = 0;
    if (rd_size > 0) rd_str[0] = '\0';
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    return read_field(cur_fm, tag, leadid, rd_str, rd_size, str_len, status);
}
