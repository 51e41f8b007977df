// Gives a file opened for writing its descriptive record: the DDR's raw
// text is written at the start of the file and then read back through the
// DDR loader, which builds the field descriptions and the complete DDR
// leader from it. The stream is left just behind the DDR, where the first
// data record goes.
//
// Reading the text back from the file (rather than parsing a memory copy)
// keeps one loader for both modes and proves that what was written is a
// DDR the reader accepts. The loader keeps the leader record of a file in
// write mode; so that the loaded leader replaces the one the open made
// (level, indicators and a tag size of 0), that one is detached for the
// load and released only once the loaded leader is in place. The text's
// own leader wins over what the open was given. A file gets one DDR: once
// given, a second call fails; a refused one may be followed by another.
#include "f123.h"
#include "base/err123.h"
#include "base/mem123.h"
#include "writer/writer123.h"
#include "ddr/ddr123.h"

int wr123ddrec_fm(fm *rec, const char *string, long str_len)
{
    FILE *fp = rec->fp;
    if (rec->open_mode != 'w') return err123fail(rec, F123_E_MODE);
    if (string == nullptr || str_len < 24) return err123fail(rec, F123_E_ARG);
    if (rec->dd_hd != nullptr || rec->dr_hd != nullptr || rec->cur_rp != rec->rec_loc_hd)
        return err123fail(rec, F123_E_HASDDR);

    std::rewind(fp);
    if (std::fwrite(string, 1, static_cast<size_t>(str_len), fp) != static_cast<size_t>(str_len))
        return err123fail(rec, F123_E_IO);
    if (std::fflush(fp) != 0) return err123fail(rec, F123_E_IO);
    std::rewind(fp);

    const long failed_before = mem123_failed;
    dl *opened = rec->dl_hd;
    rec->dl_hd = nullptr;
    int ok = ld123ddrec_fm(rec);
    // The loader reads the DDR strictly in sequence, so its position tells
    // whether the text held exactly one DDR: trailing bytes would sit in
    // front of the first data record and make the file unreadable.
    ok = ok && rec->dl_hd != nullptr && std::ftell(fp) == str_len;
    ok = ok && (rec->dl_hd->rec_len == 0 || rec->dl_hd->rec_len == str_len);
    ok = ok && std::fseek(fp, str_len, SEEK_SET) == 0;
    if (ok) {
        mem123put(opened);
        return 1;
    }
    // A refused DDR leaves the file as if none had been given: descriptions
    // erased, the open's leader back, the stream at the start. The caller
    // may give another (its text overwrites this one; the close trims what
    // would stand behind the last record).
    int status = STAT_FAIL;
    er123ddrec_fm(rec, &status);
    if (rec->dd_hd == nullptr) {
        if (rec->dl_hd != nullptr) mem123put(rec->dl_hd);
        rec->dl_hd = opened;
    } else if (rec->dl_hd == nullptr) {
        rec->dl_hd = opened;
    } else {
        mem123put(opened);
    }
    std::rewind(fp);
    return err123fail(rec, mem123_failed != failed_before ? F123_E_NOMEM : F123_E_DDR);
}

int wr123ddrec(FILE *fp, const char *string, long str_len)
{
    if (!get123level(fp)) return err123fail(nullptr, F123_E_NOFILE);
    return wr123ddrec_fm(cur_fm, string, str_len);
}
