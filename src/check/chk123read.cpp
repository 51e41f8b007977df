// chk123read - the conformance check's read through the library: the file
// opened, its descriptive record read and every subfield delivered and
// described, exactly as the browse reads it, so that the check finds an
// error where, and only where, the browse stops. On the way it looks at
// the values that the library takes by a tolerance.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "check/chkint123.h"
#include "f123.h"

namespace {

// Notes where the read stopped: the library's record and offset, else the
// record counted here.
void stop(FILE *fp, chk123lib &r, long counted)
{
    r.failed = true;
    r.code = err123code(fp);
    long rec = 0, at = 0;
    if (fp != nullptr && err123where(fp, &rec, &at)) {
        r.record = rec < 0 ? 0 : rec;
        r.offset = at;
    } else {
        r.record = counted;
        r.offset = -1;
    }
}

// A self-measuring bit string (format text "B") whose prefix counts no bits.
bool zero_bits(const char *v, long n)
{
    if (n < 1 || v[0] < '0' || v[0] > '9') return false;
    long k = v[0] - '0';
    if (n < 1 + k) return false;
    for (long i = 0; i < k; ++i)
        if (v[1 + i] != '0') return false;
    return true;
}

} // namespace

void chk123read(const std::string &file, chk123lib &r)
{
    // Only a regular file is read, as by the browse.
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        r.opened = false;
        r.failed = true;
        r.record = 0;
        r.offset = 0;
        r.code = F123_E_OPEN;
        return;
    }
    FILE *fp = nullptr;
    long level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    if (!beg123file(file.c_str(), 'R', &level, ice, ccs, &fp)) {
        r.opened = fp != nullptr;
        stop(fp, r, 0);
        r.record = 0;
        if (fp == nullptr) r.code = F123_E_OPEN;
        if (fp != nullptr) end123file(&fp);
        return;
    }
    // The buffers of the browse: the DDR's length and more; a value that
    // does not fit is fetched again into a larger one.
    std::vector<char> str, descr;
    long ddr_len = 0, str_len = 0;
    int status = 0;
    bool ddr = get123ddlen(fp, &ddr_len) && ddr_len >= 0;
    if (ddr) {
        str.resize((size_t)std::max(ddr_len + 1, 5000L));
        descr.resize((size_t)std::max(ddr_len + 2, 100L));
        ddr = rd123ddrec(fp, str.data(), (long)str.size(), &status) != 0;
    }
    if (!ddr) {
        stop(fp, r, 0);
        r.record = 0;
    } else {
        char frmts[F123_FMTSZ > 100 ? F123_FMTSZ : 100] = "";
        char tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
        char leadid = ' ';
        long records = 0, field = -1;
        bool new_record = true, new_field = true;
        for (;;) {
            bool got = rd123sfld(fp, tag, &leadid, str.data(), (long)str.size(), &str_len, &status) != 0;
            if (got && str_len >= (long)str.size()) {
                str.resize((size_t)str_len + 1);
                got = get123sfld(fp, str.data(), (long)str.size(), &str_len) != 0;
            }
            if (!got) {
                stop(fp, r, new_record ? records + 1 : records);
                break;
            }
            if (new_record) {
                ++records;
                field = -1;
                new_record = false;
                new_field = true;
            }
            if (new_field || status == STAT_BEG_FLD) {
                ++field;
                new_field = false;
            }
            if (!chk123sfld(fp, tag, descr.data(), (long)descr.size(), frmts, sizeof frmts)) {
                stop(fp, r, records);
                break;
            }
            if (frmts[0] == 'B' && frmts[1] == '\0' && zero_bits(str.data(), str_len)) {
                chk123val v;
                v.record = records;
                v.field = field;
                v.f.sev = CHK_WARNING;
                v.f.rule = "value.bits-zero";
                v.f.record = records;
                v.f.offset = -1;
                v.f.tag = chk123shown(reinterpret_cast<const unsigned char *>(tag), std::strlen(tag));
                v.f.label = chk123shown(reinterpret_cast<const unsigned char *>(descr.data()), std::strlen(descr.data()));
                v.f.text = "a self-measuring bit string of zero bits";
                r.vals.push_back(v);
            }
            if (status == STAT_END_FLD) new_field = true;
            if (status == STAT_END_REC) new_record = true;
            if (status == STAT_EOF) break;
        }
    }
    end123file(&fp);
}
