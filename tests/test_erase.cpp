// Description erasure: the steps part by part with their statuses at each
// level, whole fields, whole DDRs, and DDRs whose load stopped part-way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddr_fixtures.h"
#include "base/mem123.h"

using ddfb::Field;

namespace {

const std::string FTS(1, '\x1e');
const std::string UTS(1, '\x1f');

// One erasure step as observed: the tag of the entry worked on, what went
// ("formats", "dims", "labels", "name", "title", "pairs", "uafd", "entry";
// a removed entry takes whatever it still held) and the status.
struct Step {
    std::string tag;
    std::string gone;
    int status;
    bool operator==(const Step &o) const { return tag == o.tag && gone == o.gone && status == o.status; }
};

std::ostream &operator<<(std::ostream &os, const Step &s)
{
    return os << "{" << s.tag << ", " << s.gone << ", " << s.status << "}";
}

// The fields of the test DDR at each level.
std::vector<Field> fields_at(char level)
{
    if (level == '1') {
        return {
            {"0000", "TITLE" + UTS + "00010100" + FTS},
            {"0001", "DDF RECORD IDENTIFIER" + FTS},
            {"0002", "AUGMENTED" + FTS},
            {"STRC", "STRUCTURED" + FTS},
        };
    }
    return {
        {"0000", ddfb::fld({"0000;&TITLE", "00010100"})},
        ddfb::ddr_0001(),
        {"0002", "0000;&AUGMENTED" + FTS},
        {"ELM5", ddfb::fld({"0500;&BITS", "(B(8))"})},
        {"STRC", ddfb::desc("1600;&", "STRUCTURED", "X!Y", "(2R)")},
        {"ARRY", ddfb::desc("2600;&", "ARRAY", "2,3,4", "(I)")},
    };
}

class Erase : public ::testing::Test {
protected:
    FILE *fp = nullptr;
    std::vector<char> buf = std::vector<char>(1 << 16);
    int status = -1;

    void TearDown() override
    {
        if (fp != nullptr) {
            EXPECT_EQ(end123file(&fp), 1);
        }
    }

    fm *rec() const
    {
        EXPECT_EQ(get123level(fp), 1);
        return cur_fm;
    }

    // Opens the bytes and reads the DDR; returns the read's result.
    int load(const std::string &bytes)
    {
        fp = ddrfx::open_read(ddrfx::put_file(bytes));
        EXPECT_NE(fp, nullptr);
        if (fp == nullptr) return -1;
        return rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status);
    }

    // One er123ddsfld on the current entry, observed.
    Step step()
    {
        fm *r = rec();
        dd *d = r->cur_dd;
        std::string tag = d->tag;
        bool had[8] = {d->fmt_rt != nullptr, d->dim_lptr != nullptr, d->labels != nullptr, d->name != nullptr,
                       r->cr_hd && r->cr_hd->f_title, r->cr_hd && r->cr_hd->tag_l, r->cr_hd && r->cr_hd->u_afd,
                       true};
        int st = -1;
        EXPECT_EQ(er123ddsfld(fp, &st), 1);
        bool removed = r->cur_dd != d;
        bool has[8] = {!removed && d->fmt_rt, !removed && d->dim_lptr, !removed && d->labels, !removed && d->name,
                       r->cr_hd && r->cr_hd->f_title, r->cr_hd && r->cr_hd->tag_l, r->cr_hd && r->cr_hd->u_afd,
                       !removed};
        if (!removed && had[1] && !has[1]) {
            EXPECT_EQ(d->num_dim, 0);
            EXPECT_EQ(d->prim_dms, 0);
        }
        static const char *names[8] = {"formats", "dims", "labels", "name", "title", "pairs", "uafd", "entry"};
        std::string gone;
        for (int i = 0; i < 8; ++i) {
            if (i < 4 && removed) continue; // released with the entry
            if (had[i] && !has[i]) gone += (gone.empty() ? "" : "+") + std::string(names[i]);
        }
        return Step{tag, gone, st};
    }
};

TEST_F(Erase, StepTableAtEachLevel)
{
    const std::vector<Step> level1 = {
        {"STRC", "entry", STAT_BEG_FLD},
        {"0002", "uafd+entry", STAT_BEG_FLD},
        {"0001", "entry", STAT_BEG_FLD},
        {"0000", "title+entry", STAT_BEG_REC},
    };
    // Levels 2 and 3 share every step but those of the file control field.
    std::vector<Step> common = {
        {"ARRY", "formats", STAT_END_FLD}, {"ARRY", "dims", STAT_MID},
        {"ARRY", "name", STAT_MID},        {"ARRY", "entry", STAT_BEG_FLD},
        {"STRC", "formats", STAT_END_FLD}, {"STRC", "labels", STAT_MID},
        {"STRC", "name", STAT_MID},        {"STRC", "entry", STAT_BEG_FLD},
        {"ELM5", "formats", STAT_END_FLD}, {"ELM5", "name", STAT_MID},
        {"ELM5", "entry", STAT_BEG_FLD},   {"0002", "uafd+entry", STAT_BEG_FLD},
        {"0001", "name", STAT_END_FLD},    {"0001", "entry", STAT_BEG_FLD},
    };
    std::vector<Step> level2 = common;
    level2.push_back({"0000", "title", STAT_END_FLD});
    level2.push_back({"0000", "entry", STAT_BEG_REC});
    std::vector<Step> level3 = common;
    level3.push_back({"0000", "pairs", STAT_END_FLD});
    level3.push_back({"0000", "title", STAT_MID});
    level3.push_back({"0000", "entry", STAT_BEG_REC});

    for (char level : {'1', '2', '3'}) {
        SCOPED_TRACE(std::string("level ") + level);
        ASSERT_EQ(load(ddfb::record(ddfb::ddr_leader(level), fields_at(level))), 1);
        fm *r = rec();
        ASSERT_EQ(r->sf_state_dd, SDD_WHOLE);
        r->open_mode = 'w';
        // Start from the last description; each removal moves to the one
        // before it.
        r->cur_dd = r->dd_hd;
        while (r->cur_dd->next != nullptr) r->cur_dd = r->cur_dd->next;
        std::vector<Step> got;
        while (rec()->cur_dd != rec()->dd_hd && got.size() < 40) got.push_back(step());
        const std::vector<Step> &want = level == '1' ? level1 : level == '2' ? level2 : level3;
        EXPECT_EQ(got, want);
        EXPECT_EQ(r->dd_hd->next, nullptr);
        EXPECT_EQ(r->sf_state_dd, SDD_WHOLE);
        // The head itself is never erased part by part.
        status = -1;
        EXPECT_EQ(er123ddsfld(fp, &status), 0);
        EXPECT_EQ(status, STAT_FAIL);
        EXPECT_EQ(er123ddfld(fp, &status), 0);
        r->open_mode = 'r';
        EXPECT_EQ(end123file(&fp), 1);
    }
}

TEST_F(Erase, WholeFieldAndWholeDdr)
{
    ASSERT_EQ(load(ddfb::record(ddfb::ddr_leader('3'), fields_at('3'))), 1);
    fm *r = rec();
    r->open_mode = 'w';
    // One whole field from the middle: the list closes over it.
    r->cur_dd = const_cast<dd *>(ddrfx::find_dd("STRC"));
    ASSERT_EQ(er123ddfld(fp, &status), 1);
    EXPECT_EQ(status, STAT_BEG_FLD);
    EXPECT_EQ(ddrfx::find_dd("STRC"), nullptr);
    EXPECT_EQ(r->cur_dd, ddrfx::find_dd("ELM5"));
    EXPECT_EQ(ddrfx::find_dd("ELM5")->next, ddrfx::find_dd("ARRY"));

    std::fseek(fp, 17, SEEK_SET);
    ASSERT_EQ(er123ddrec(fp, &status), 1);
    EXPECT_EQ(status, STAT_BEG_REC);
    EXPECT_EQ(r->dd_hd, nullptr);
    EXPECT_EQ(r->cur_dd, nullptr);
    EXPECT_EQ(r->sf_state_dd, SDD_EMPTY);
    EXPECT_EQ(std::ftell(fp), 0);
    // The title record stays for the close; its contents are gone.
    ASSERT_NE(r->cr_hd, nullptr);
    EXPECT_EQ(r->cr_hd->f_title, nullptr);
    EXPECT_EQ(r->cr_hd->tag_l, nullptr);
    EXPECT_EQ(r->cr_hd->u_afd, nullptr);
    // Read again after the erasure: the descriptions are built anew.
    r->open_mode = 'r';
    ASSERT_EQ(rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status), 1);
    EXPECT_NE(ddrfx::find_dd("STRC"), nullptr);
}

TEST_F(Erase, DdrNeverRead)
{
    ASSERT_EQ(load(ddfb::record(ddfb::ddr_leader('2'), fields_at('2'))), 1);
    EXPECT_EQ(end123file(&fp), 1);
    fp = ddrfx::open_read(ddrfx::put_file(ddfb::record(ddfb::ddr_leader('2'), fields_at('2'))));
    ASSERT_NE(fp, nullptr);
    std::fgetc(fp);
    std::fgetc(fp);
    ASSERT_EQ(er123ddrec(fp, &status), 1);
    EXPECT_EQ(status, STAT_BEG_REC);
    EXPECT_EQ(std::ftell(fp), 0);
    EXPECT_EQ(rec()->sf_state_dd, SDD_EMPTY);
}

TEST_F(Erase, RefusedOutsideWriteMode)
{
    ASSERT_EQ(load(ddfb::record(ddfb::ddr_leader('2'), fields_at('2'))), 1);
    fm *r = rec();
    dd *strc = const_cast<dd *>(ddrfx::find_dd("STRC"));
    r->cur_dd = strc;
    EXPECT_EQ(er123ddsfld(fp, &status), 0);
    EXPECT_EQ(status, STAT_FAIL);
    EXPECT_NE(strc->fmt_rt, nullptr);
    // The whole erasure refuses before detaching anything: the descriptions
    // stay whole, and the close still releases them.
    r->cur_dd = r->dd_hd;
    EXPECT_EQ(er123ddrec(fp, &status), 0);
    EXPECT_EQ(status, STAT_FAIL);
    ASSERT_NE(r->dd_hd, nullptr);
    EXPECT_EQ(r->dd_hd->fd_len, -1);
    EXPECT_NE(ddrfx::find_dd("ARRY"), nullptr);
    EXPECT_EQ(er123ddsfld(nullptr, &status), 0);
    EXPECT_EQ(er123ddfld(nullptr, &status), 0);
    EXPECT_EQ(er123ddrec(nullptr, &status), 0);
}

TEST_F(Erase, EndsFromAnyState)
{
    // Whatever state a field's erasure starts from, it ends with the entry
    // removed and everything it held released.
    const long states[] = {SDD_EMPTY, SDD_CNTRL, SDD_NAME, SDD_LABELS, SDD_FORMATS, SDD_WHOLE, -7, 99};
    for (char level : {'1', '2', '3'}) {
        for (long st : states) {
            SCOPED_TRACE(std::string("level ") + level + " state " + std::to_string(st));
            ASSERT_EQ(load(ddfb::record(ddfb::ddr_leader(level), fields_at(level))), 1);
            fm *r = rec();
            r->open_mode = 'w';
            for (dd *d = r->dd_hd->next; d != nullptr;) {
                dd *n = d->next;
                r->cur_dd = d;
                r->sf_state_dd = st;
                ASSERT_EQ(er123ddfld(fp, &status), 1);
                EXPECT_TRUE(status == STAT_BEG_FLD || status == STAT_BEG_REC);
                d = n;
            }
            EXPECT_EQ(r->dd_hd->next, nullptr);
            r->open_mode = 'r';
            EXPECT_EQ(end123file(&fp), 1);
        }
    }
}

TEST_F(Erase, PartlyLoadedDdrIsReleased)
{
    // The load stops at BADF (a format without its opening parenthesis),
    // after the fields before it were built, so the state was never set to
    // whole.
    for (char level : {'2', '3'}) {
        SCOPED_TRACE(level);
        std::vector<Field> fields = fields_at(level);
        fields.insert(fields.begin() + 5, Field{"BADF", ddfb::desc("1600;&", "BAD", "X!Y", "A)")});
        ASSERT_EQ(load(ddfb::record(ddfb::ddr_leader(level), fields)), 0);
        fm *r = rec();
        EXPECT_EQ(r->sf_state_dd, SDD_EMPTY);
        EXPECT_NE(ddrfx::find_dd("STRC"), nullptr);
        EXPECT_NE(ddrfx::find_dd("ARRY"), nullptr); // listed, not yet read
        // Closing erases through er123ddrec; the sanitizer build checks that
        // nothing is left.
        EXPECT_EQ(end123file(&fp), 1);

        ASSERT_EQ(load(ddfb::record(ddfb::ddr_leader(level), fields)), 0);
        r = rec();
        r->open_mode = 'w';
        ASSERT_EQ(er123ddrec(fp, &status), 1);
        EXPECT_EQ(status, STAT_BEG_REC);
        EXPECT_EQ(r->dd_hd, nullptr);
        r->open_mode = 'r';
        EXPECT_EQ(end123file(&fp), 1);
    }
}

TEST_F(Erase, EveryPartialLoadIsReleasedByTheClose)
{
    // Stop the load at every allocation in turn; each close must release
    // all that was built (checked by the sanitizer build).
    std::string path = ddrfx::put_file(ddfb::record(ddfb::ddr_leader('3'), fields_at('3')));
    int ok = 0;
    for (long n = 1; n < 400 && !ok; ++n) {
        fp = ddrfx::open_read(path);
        ASSERT_NE(fp, nullptr);
        mem123_fail_at = n;
        status = -1;
        ok = rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status);
        const bool hit = mem123_fail_at == 0;
        mem123_fail_at = 0;
        // A load that met the failure reports it; one that did not succeeds.
        EXPECT_EQ(ok, hit ? 0 : 1) << n;
        EXPECT_EQ(status, hit ? STAT_FAIL : STAT_EOF) << n; // the file holds the DDR alone
        ASSERT_EQ(end123file(&fp), 1) << n;
    }
    EXPECT_EQ(ok, 1);
}

} // namespace
