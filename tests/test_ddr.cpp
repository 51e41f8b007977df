// DDR loader: leader and directory checks, the field kinds, the tag check,
// the DDR text handed to the caller, and the real files of the corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ddr_fixtures.h"
#include "base/mem123.h"

using ddfb::Field;

namespace {

// Both are std::string rather than char, so that they can be joined to string literals with + in
// the field tables below.
const std::string FTS(1, '\x1e');
const std::string UTS(1, '\x1f');

// Rewrites the length of directory entry i (0-based) of a DDR built with
// 4-character tags.
std::string set_len(std::string file, int i, const std::string &len)
{
    // Leader bytes 20 and 21 hold, as one digit each, the width of the length and of the position
    // in a directory entry.
    size_t ls = static_cast<size_t>(file[20] - '0');
    size_t ps = static_cast<size_t>(file[21] - '0');
    // The directory starts right after the 24-byte leader, and the length follows the tag. With
    // both widths at 2, entry 2 starts at 24 + 2 * 8 = 40 and its length is at 44.
    size_t at = 24 + static_cast<size_t>(i) * (4 + ls + ps) + 4;
    // The new text must have the old width, or every later byte would shift and the test would
    // fail for another reason than the length. ASSERT cannot be used here because the function
    // returns a value.
    EXPECT_EQ(len.size(), ls);
    file.replace(at, ls, len);
    return file;
}

// Holds one open file at a time. load() closes the file before it and opens the next, so a test
// may load many in a loop, and TearDown closes the last one. A test that opens a file by hand
// stores it in fp to get the same cleanup.
class Ddr : public ::testing::Test {
protected:
    FILE *fp = nullptr;
    std::string file;
    // Written as a copy of a temporary because a member initializer cannot use parentheses, and
    // braces would ask for a vector with a single element.
    std::vector<char> buf = std::vector<char>(1 << 16);
    int status = -1;

    void TearDown() override
    {
        // The failure counter is global, so it is disarmed first. Left set by a test that stopped
        // early, it could strike in the close or in the next test.
        mem123_fail_at = 0;
        if (fp != nullptr) {
            EXPECT_EQ(end123file(&fp), 1);
        }
    }

    // Writes the file, opens it and reads its DDR; returns the result.
    int load(const std::string &bytes)
    {
        // Lets one test call load() repeatedly without leaking the file of the round before.
        if (fp != nullptr) end123file(&fp);
        file = bytes;
        fp = ddrfx::open_read(ddrfx::put_file(bytes));
        EXPECT_NE(fp, nullptr);
        // -1 is neither of the results the tests expect from the loader, 0 and 1, so a failed open
        // cannot pass for a rejected DDR.
        if (fp == nullptr) return -1;
        return rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status);
    }
    fm *rec() const
    {
        // cur_fm is a global, so the level query is made on fp first to have it refer to this
        // file. find_dd takes only a tag and no file, hence tests call rec() or get123level before
        // it.
        EXPECT_EQ(get123level(fp), 1);
        return cur_fm;
    }
};

TEST_F(Ddr, LoadsEveryKindOfField)
{
    // Each entry stands for one shape of description: with and without labels, format, name or
    // terminator. The order matters, as the loop over the directory further down compares it entry
    // by entry.
    std::vector<Field> fields = {
        {"0000", ddfb::fld({"0000;&TITLE", "0001010001000200"})},
        ddfb::ddr_0001(),
        {"0002", "0000;&USER AUGMENTED" + FTS},
        {"ATID", ddfb::desc("1600;&", "ATTRIBUTE ID", "MODN!RCID", "(A(4),I(6))")},
        {"ARRY", ddfb::desc("2600;&", "MATRIX", "2,3,4", "(R)")},
        {"VECT", ddfb::desc("1600;&", "VECTOR", "2,3,4", "(I)")},
        {"ELEM", ddfb::fld({"0100;&ELEMENTARY", "(I(6))"})},
        {"NOLB", ddfb::desc("1600;&", "NO LABELS", "", "(A)")},
        {"NOFM", ddfb::fld({"1600;&NO FORMAT", "X!Y"})},
        {"EMPT", "0100;&" + FTS},
        {"ENAM", ddfb::desc("1600;&", "", "*A", "(2(I,R))")},
        {"BARE", "1600;&"},
    };
    // A data record follows the DDR, so the read has to stop at the record's end and report
    // STAT_END_REC. With the DDR alone in the file the status would be STAT_EOF.
    std::string bytes = ddfb::record(ddfb::ddr_leader('2'), fields) +
                        ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1)});
    ASSERT_EQ(load(bytes), 1);
    std::string ddr = ddrfx::ddr_of(bytes);
    EXPECT_EQ(status, STAT_END_REC);
    // Building the string from a bare pointer also checks the closing NUL, since the comparison
    // fails if text runs on behind the DDR.
    EXPECT_EQ(std::string(buf.data()), ddr);
    // The file is left at the first byte of the data record, ready for the next read.
    EXPECT_EQ(std::ftell(fp), static_cast<long>(ddr.size()));

    fm *r = rec();
    EXPECT_EQ(r->sf_state_dd, SDD_WHOLE);
    EXPECT_EQ(r->cur_dd, r->dd_hd);
    EXPECT_EQ(r->nld, 0);
    const dl *l = r->dl_hd;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->rec_len, static_cast<long>(ddr.size()));
    EXPECT_EQ(l->ilevel, 2);
    EXPECT_EQ(l->lead_id, 'L');
    EXPECT_EQ(l->fd_cntrl_l, 6);
    EXPECT_EQ(l->s_tag, 4);
    EXPECT_STREQ(l->ccs_ind, "   ");

    const dd *head = r->dd_hd;
    // The list starts with a placeholder that has an empty tag and -1 for length and position. The
    // first real field is head->next.
    EXPECT_STREQ(head->tag, "");
    EXPECT_EQ(head->fd_len, -1);
    EXPECT_EQ(head->fd_pos, -1);
    EXPECT_EQ(head->name, nullptr);

    ASSERT_NE(r->cr_hd, nullptr);
    EXPECT_STREQ(r->cr_hd->f_title, "TITLE");
    EXPECT_STREQ(r->cr_hd->u_afd, "0000;&USER AUGMENTED");
    ASSERT_NE(r->cr_hd->tag_l, nullptr);
    // This list has a leading node too, so the first pair is at next. "0001010001000200" is cut
    // into tags of four characters: 0001 with 0100, then 0100 with 0200.
    const tl *p = r->cr_hd->tag_l->next;
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->tag_1, "0001");
    EXPECT_STREQ(p->tag_2, "0100");
    ASSERT_NE(p->next, nullptr);
    EXPECT_STREQ(p->next->tag_1, "0100");
    EXPECT_STREQ(p->next->tag_2, "0200");
    EXPECT_EQ(p->next->next, nullptr);

    // Directory order, lengths and positions.
    long pos = 0;
    // Positions count from the start of the field area, so each one is the sum of the lengths
    // before it. Lengths include the terminator where there is one: EMPT has 6 + 1 = 7 bytes, BARE
    // only 6.
    const dd *d = head->next;
    for (const Field &f : fields) {
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->tag, f.tag.c_str());
        EXPECT_EQ(d->fd_len, static_cast<long>(f.data.size()));
        EXPECT_EQ(d->fd_pos, pos);
        pos += static_cast<long>(f.data.size());
        d = d->next;
    }
    EXPECT_EQ(d, nullptr);

    const dd *f0 = ddrfx::find_dd("0000");
    EXPECT_STREQ(f0->fd_cntrl, "0000;&");
    // The title of the file control field goes to cr_hd->f_title and not to the name of its
    // description.
    EXPECT_EQ(f0->name, nullptr);
    const dd *f1 = ddrfx::find_dd("0001");
    EXPECT_STREQ(f1->name, "DDF RECORD IDENTIFIER");
    EXPECT_EQ(f1->fmt_rt, nullptr);
    const dd *f2 = ddrfx::find_dd("0002");
    // For tag 0002 the controls are not split off. They stay at the front of the text in u_afd, as
    // checked above.
    EXPECT_STREQ(f2->fd_cntrl, "");
    EXPECT_EQ(f2->name, nullptr);

    const dd *atid = ddrfx::find_dd("ATID");
    EXPECT_STREQ(atid->fd_cntrl, "1600;&");
    EXPECT_STREQ(atid->name, "ATTRIBUTE ID");
    EXPECT_EQ(ddrfx::label_text(atid->labels), "MODN!RCID");
    EXPECT_EQ(ddrfx::fmt_text(atid->fmt_rt), "(A(4),I(6))");
    EXPECT_EQ(atid->dim_lptr, nullptr);

    // Digits and commas in a field of code 2: an array descriptor.
    const dd *arry = ddrfx::find_dd("ARRY");
    EXPECT_EQ(arry->labels, nullptr);
    // In "2,3,4" the first number is the count of dimensions and the others are their extents, 3
    // and 4. The extents are found from the second node on.
    EXPECT_EQ(arry->num_dim, 2);
    EXPECT_EQ(arry->prim_dms, 3);
    ASSERT_NE(arry->dim_lptr, nullptr);
    ASSERT_NE(arry->dim_lptr->nxt, nullptr);
    EXPECT_EQ(arry->dim_lptr->nxt->len, 3);
    EXPECT_EQ(arry->dim_lptr->nxt->nxt->len, 4);
    EXPECT_EQ(ddrfx::fmt_text(arry->fmt_rt), "(R)");
    // The same unit under any other code: one label.
    const dd *vect = ddrfx::find_dd("VECT");
    EXPECT_EQ(vect->dim_lptr, nullptr);
    EXPECT_EQ(vect->num_dim, 0);
    EXPECT_EQ(ddrfx::label_text(vect->labels), "2,3,4");

    const dd *elem = ddrfx::find_dd("ELEM");
    // With code 0 there is no label unit, so the unit after the name is taken as the format.
    EXPECT_STREQ(elem->name, "ELEMENTARY");
    EXPECT_EQ(elem->labels, nullptr);
    EXPECT_EQ(ddrfx::fmt_text(elem->fmt_rt), "(I(6))");

    const dd *nolb = ddrfx::find_dd("NOLB");
    EXPECT_STREQ(nolb->name, "NO LABELS");
    // An empty label unit still counts as a unit: the labels stay null, but "(A)" is read from the
    // third place and not mistaken for a label.
    EXPECT_EQ(nolb->labels, nullptr);
    EXPECT_EQ(ddrfx::fmt_text(nolb->fmt_rt), "(A)");
    const dd *nofm = ddrfx::find_dd("NOFM");
    EXPECT_EQ(ddrfx::label_text(nofm->labels), "X!Y");
    EXPECT_EQ(nofm->fmt_rt, nullptr);

    // Only a terminator after the controls: no name, and the next field is
    // read from its own first byte.
    const dd *empt = ddrfx::find_dd("EMPT");
    EXPECT_EQ(empt->name, nullptr);
    EXPECT_EQ(empt->fmt_rt, nullptr);
    const dd *enam = ddrfx::find_dd("ENAM");
    // A name unit that is empty but closed by a unit terminator gives an empty string, while EMPT
    // above, with no units, gives null. Callers have to tell the two apart.
    ASSERT_NE(enam->name, nullptr);
    EXPECT_STREQ(enam->name, "");
    EXPECT_EQ(ddrfx::label_text(enam->labels), "*A");
    EXPECT_EQ(ddrfx::fmt_text(enam->fmt_rt), "(2(I,R))");
    // Controls only, no terminator: nothing else.
    const dd *bare = ddrfx::find_dd("BARE");
    EXPECT_STREQ(bare->fd_cntrl, "1600;&");
    EXPECT_EQ(bare->name, nullptr);
    EXPECT_EQ(bare->labels, nullptr);
    EXPECT_EQ(bare->fmt_rt, nullptr);
}

TEST_F(Ddr, LevelOneNamesAreWholeFields)
{
    // At level 1 the fields carry no field controls, so their text starts at the first byte. Only
    // the file control field is still split into title and tag pairs.
    std::vector<Field> fields = {
        {"0000", "TITLE ONE" + UTS + "00010100" + FTS},
        {"0001", "DDF RECORD IDENTIFIER" + FTS},
        {"0002", "AUGMENTED" + FTS},
        {"DATA", "DATA FIELD" + UTS + "(A)" + FTS},
    };
    std::string bytes = ddfb::record(ddfb::ddr_leader('1'), fields);
    ASSERT_EQ(load(bytes), 1);
    // No data record follows here, so a successful load ends with STAT_EOF.
    EXPECT_EQ(status, STAT_EOF);
    fm *r = rec();
    EXPECT_EQ(r->dl_hd->fd_cntrl_l, 0);
    EXPECT_STREQ(r->cr_hd->f_title, "TITLE ONE");
    EXPECT_STREQ(r->cr_hd->tag_l->next->tag_1, "0001");
    EXPECT_STREQ(r->cr_hd->u_afd, "AUGMENTED");
    EXPECT_STREQ(ddrfx::find_dd("0001")->name, "DDF RECORD IDENTIFIER");
    const dd *data = ddrfx::find_dd("DATA");
    // The unit terminator stays inside the name, because at this level a data field's description
    // is not split into units. The hex escape ends at the parenthesis, which is not a hex digit.
    EXPECT_STREQ(data->name, "DATA FIELD\x1f(A)");
    EXPECT_STREQ(data->fd_cntrl, "");
    EXPECT_EQ(data->fmt_rt, nullptr);
}

TEST_F(Ddr, TitleUnitsAndFileControlTags)
{
    // An empty title unit leaves no title; a tag such as 00AB is the file
    // control field.
    std::vector<Field> fields = {
        {"00AB", ddfb::fld({"0000;&", "00010100"})},
        ddfb::ddr_0001(),
    };
    ASSERT_EQ(load(ddfb::record(ddfb::ddr_leader('2'), fields)), 1);
    fm *r = rec();
    ASSERT_NE(r->cr_hd, nullptr);
    EXPECT_EQ(r->cr_hd->f_title, nullptr);
    ASSERT_NE(r->cr_hd->tag_l, nullptr);
    EXPECT_STREQ(r->cr_hd->tag_l->next->tag_2, "0100");
    EXPECT_EQ(r->cr_hd->u_afd, nullptr);
}

TEST_F(Ddr, RecordLengthZeroIsComputed)
{
    ddfb::Leader lead = ddfb::ddr_leader('2');
    // With zero as record length the loader must work out the end of the DDR from the directory:
    // field area start plus position and length.
    lead.rec_len = "00000";
    std::string ddr = ddfb::record(lead, {{"0000", "0000;&T" + FTS}, ddfb::ddr_0001()});
    // The data record behind the DDR shows that the computed length stops at the DDR's own end and
    // not at the end of the file.
    ASSERT_EQ(load(ddr + ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1)})), 1);
    long len = 0;
    ASSERT_EQ(get123ddlen(fp, &len), 1);
    EXPECT_EQ(len, static_cast<long>(ddr.size()));
    EXPECT_EQ(std::string(buf.data()), ddr);
    EXPECT_EQ(status, STAT_END_REC);

    // A length computed from a field position beyond the file is refused
    // (a caller would size its buffer by it).
    lead.pos_size = 9;
    std::string far = ddfb::record(lead, {{"0000", "0000;&T" + FTS}, ddfb::ddr_0001()});
    // Two entries of 4 + 2 + 9 = 15 bytes end at offset 54, so the nine digits of the second
    // position start at 45. The old value is 8, the size of the field before it: seven characters
    // and the terminator.
    size_t last_pos = 24 + 2 * (4 + 2 + 9) - 9;
    ASSERT_EQ(far.substr(last_pos, 9), "000000008");
    far.replace(last_pos, 9, "900000000");
    EXPECT_EQ(load(far), 0);
    // The length query must refuse as well, since it is the call whose answer a caller would
    // allocate from.
    EXPECT_EQ(get123ddlen(fp, &len), 0);
}

TEST_F(Ddr, SecondReadDoesNotParseAgain)
{
    std::string bytes = ddrfx::level2_file({{"ATID", ddfb::desc("1600;&", "A", "X", "(A)")}});
    ASSERT_EQ(load(bytes), 1);
    fm *r = rec();
    // The addresses of a node and of a format tree are kept. If the second read had parsed again,
    // the lists would hold new nodes, or the same ones twice.
    dd *first = r->dd_hd->next;
    fc *tree = ddrfx::find_dd("ATID")->fmt_rt;
    std::string text(buf.data());
    // Moves the file away from the DDR, so the second read has to return to the start by itself.
    // Clearing the buffer and status likewise shows that both are filled anew.
    std::fseek(fp, 0, SEEK_END);
    std::memset(buf.data(), 0, buf.size());
    status = -1;
    ASSERT_EQ(rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status), 1);
    EXPECT_EQ(std::string(buf.data()), text);
    EXPECT_EQ(status, STAT_END_REC);
    EXPECT_EQ(std::ftell(fp), static_cast<long>(text.size()));
    EXPECT_EQ(r->dd_hd->next, first);
    EXPECT_EQ(ddrfx::find_dd("ATID")->fmt_rt, tree);
}

TEST_F(Ddr, BufferTooSmallIsNeverOverrun)
{
    std::string bytes = ddrfx::level2_file({});
    std::string ddr = ddrfx::ddr_of(bytes);
    // Opened by hand, because load() would read the DDR at once with the large buffer and hide
    // what the length query does alone.
    file = bytes;
    fp = ddrfx::open_read(ddrfx::put_file(bytes));
    ASSERT_NE(fp, nullptr);
    long len = 0;
    ASSERT_EQ(get123ddlen(fp, &len), 1);
    EXPECT_EQ(len, static_cast<long>(ddr.size()));
    // The descriptions are loaded by the length query.
    EXPECT_NE(rec()->dd_hd->next, nullptr);

    // The buffer is larger than the size given to the loader, and the marker bytes make a write at
    // any index visible, also behind the stated end.
    std::vector<char> small(static_cast<size_t>(len) + 8, '#');
    // A size of exactly len is one byte short, as the text needs room for its closing NUL. The
    // call fails without writing even a part of it.
    EXPECT_EQ(rd123ddrec(fp, small.data(), len, &status), 0);
    EXPECT_EQ(status, STAT_FAIL);
    for (size_t i = 0; i < small.size(); ++i) ASSERT_EQ(small[i], '#') << i;
    EXPECT_EQ(rd123ddrec(fp, nullptr, 0, &status), 0);
    // Sized from the length, the same call succeeds.
    ASSERT_EQ(rd123ddrec(fp, small.data(), len + 1, &status), 1);
    EXPECT_EQ(std::string(small.data()), ddr);
    // The text fills indices 0 to len - 1 and the NUL sits at len, so the byte at len + 1 must
    // still be the marker.
    EXPECT_EQ(small[static_cast<size_t>(len) + 1], '#');
    EXPECT_EQ(status, STAT_END_REC);
}

TEST_F(Ddr, LeaderChecks)
{
    struct Case {
        const char *what;
        // Text for leader bytes 5 to 11: the level digit, the leader identifier, and in the last
        // two places the field control length.
        std::string p5_11;
        std::string p17_19;
        // The four digits give the width of the length, the width of the position, a reserved
        // digit and the size of the tag, as the failing cases below show one at a time.
        std::string map;
        int ok;
    };
    // Level and field control length are checked as a pair: level 1 needs 00, levels 2 and 3 take
    // 06 or 09. The same 06 that passes at level 2 fails at level 1.
    const Case cases[] = {
        {"level 2", "2L   06", "   ", "", 1},
        {"level 3", "3L   06", "   ", "", 1},
        {"level 1 without controls", "1L   00", "   ", "", 1},
        {"level 1 with controls", "1L   06", "   ", "", 0},
        {"level 2 without controls", "2L   00", "   ", "", 0},
        {"level 3 with 09", "3LE1 09", " ! ", "", 1},
        {"level 2 with 09", "2L   09", "   ", "", 1},
        {"level 1 with 09", "1L   09", "   ", "", 0},
        {"level 3 with 07", "3L   07", "   ", "", 0},
        {"leader identifier", "2D   06", "   ", "", 0},
        {"terminator ends the character set", "2L   06", "  \x1e", "", 1},
        {"field length size 0", "2L   06", "   ", "0404", 0},
        {"field position size 0", "2L   06", "   ", "4004", 0},
        {"tag size 0", "2L   06", "   ", "4400", 0},
        {"tag size 8", "2L   06", "   ", "4408", 0},
        {"tag size 9", "2L   06", "   ", "4409", 0},
        {"entry map not digits", "2L   06", "   ", "4 44", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ddfb::Leader lead = ddfb::ddr_leader('2');
        lead.p5_11 = c.p5_11;
        lead.p17_19 = c.p17_19;
        lead.map = c.map;
        std::vector<Field> fields = {{"0000", "0000;&T" + FTS}, ddfb::ddr_0001()};
        // With a control length of 09 three more bytes come before the name, so the fields get
        // three blanks after "0000;&" and "0100;&".
        if (c.p5_11.substr(5) == "09") fields = {{"0000", "0000;&   T" + FTS}, {"0001", "0100;&   ID" + FTS}};
        // Comes after the 09 line on purpose: the case of level 1 with 09 matches both, and fields
        // without controls must win.
        if (c.p5_11[0] == '1') fields = {{"0000", "T" + FTS}, {"0001", "ID" + FTS}};
        EXPECT_EQ(load(ddfb::record(lead, fields)), c.ok);
        if (!c.ok) {
            // A rejected leader is not attached.
            EXPECT_EQ(rec()->dl_hd, nullptr);
            EXPECT_EQ(status, STAT_FAIL);
        }
    }
}

TEST_F(Ddr, TerminatorInsideLeaderItem)
{
    // The open's probe skips these positions; the loader's reads refuse them.
    std::string bytes = ddrfx::level2_file({});
    // One offset in each numeric item: record length (bytes 0 to 4), field control length (10 and
    // 11), base address (12 to 16) and entry map (20 to 23).
    for (size_t at : {size_t(2), size_t(10), size_t(14), size_t(20)}) {
        SCOPED_TRACE(at);
        std::string bad = bytes;
        bad[at] = '\x1e';
        EXPECT_EQ(load(bad), 0);
        EXPECT_EQ(status, STAT_FAIL);
    }
}

TEST_F(Ddr, TruncatedDdrReportsEndOfFile)
{
    std::string bytes = ddrfx::level2_file({{"ATID", ddfb::desc("1600;&", "A", "X", "(A)")}});
    std::string ddr = ddrfx::ddr_of(bytes);
    // The cuts fall just behind the 24-byte leader, halfway, and three bytes before the end.
    // Wherever the bytes run out, the status must be end of file and not a plain failure.
    for (size_t cut : {size_t(30), ddr.size() / 2, ddr.size() - 3}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(load(ddr.substr(0, cut)), 0);
        EXPECT_EQ(status, STAT_EOF);
    }
}

TEST_F(Ddr, FieldLengthsAreChecked)
{
    std::vector<Field> fields = {{"ATID", ddfb::desc("1600;&", "ATTRIBUTES", "X!Y", "(A,I)")}};
    std::string good = ddrfx::level2_file(fields);
    ASSERT_EQ(load(good), 1);
    size_t ls = static_cast<size_t>(good[20] - '0');
    // The replacement lengths below are two characters wide, so the test stops here if the builder
    // chooses another width.
    ASSERT_EQ(ls, 2u);
    struct Case {
        const char *what;
        std::string bytes;
    };
    // Entry 2 is the ATID field, behind the fields 0000 and 0001. A length of 5 cannot hold the 6
    // bytes of field controls.
    const Case cases[] = {
        {"negative", set_len(good, 2, "-5")},
        {"shorter than the field controls", set_len(good, 2, "05")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.bytes), 0);
        EXPECT_EQ(status, STAT_FAIL);
    }
    // Running past the end of the file is the end of the file.
    EXPECT_EQ(load(set_len(good.substr(0, good.size() - 40), 2, "99")), 0);
    EXPECT_EQ(status, STAT_EOF);
    // Past the end by a nine-digit length: refused before anything of that
    // size is read or allocated.
    ddfb::Leader lead = ddfb::ddr_leader('2');
    // Nine digits are needed to write the huge length below into the entry.
    lead.len_size = 9;
    std::string big = ddfb::record(lead, {{"0000", "0000;&T" + FTS}, ddfb::ddr_0001(), fields[0]});
    // The unchanged file loads, so the failure that follows comes from the length value and not
    // from the wide entries.
    EXPECT_EQ(load(big), 1);
    EXPECT_EQ(load(set_len(big, 2, "999999999")), 0);
    EXPECT_EQ(status, STAT_EOF);
    // Exactly the field controls: accepted, the field has nothing more.
    std::string bare = ddfb::record(ddfb::ddr_leader('2'),
                                    {{"0000", "0000;&T" + FTS}, ddfb::ddr_0001(), {"BARE", "1600;&"}});
    // BARE has a length of 6, equal to the field controls. This is the smallest length accepted at
    // level 2, one more than the 05 refused above.
    EXPECT_EQ(load(bare), 1);
}

TEST_F(Ddr, DirectoryMustHoldWholeEntries)
{
    std::string good = ddrfx::level2_file({});
    ASSERT_EQ(load(good), 1);
    // Leader bytes 12 to 16 hold the base address of the field area. The directory lies between
    // byte 24 and the terminator just before that address.
    long base = std::stol(good.substr(12, 5));
    // An entry takes 4 tag bytes plus at least one digit each for length and position, so a shift
    // by 1 or 5 cannot add or remove a whole entry.
    for (long delta : {-1L, 1L, 5L}) {
        SCOPED_TRACE(delta);
        std::string bad = good;
        char da[6];
        std::snprintf(da, sizeof da, "%05ld", base + delta);
        bad.replace(12, 5, da);
        EXPECT_EQ(load(bad), 0);
    }
    // A base address of 25 or less gives no entries (and so no 0001 field).
    std::string none = good;
    // 25 is the leader of 24 bytes plus the directory terminator, which leaves no room for
    // entries.
    none.replace(12, 5, "00025");
    EXPECT_EQ(load(none), 0);
    EXPECT_EQ(rec()->dd_hd->next, nullptr);
}

TEST_F(Ddr, TagCheck)
{
    struct Case {
        std::vector<std::string> tags;
        int ok12; // result at levels 1 and 2; level 3 always passes
    };
    // The cases spell out the rules: 0001 must be present and come before other tags except 0000,
    // the control tags must ascend and stand before the data tags, and no tag may occur twice. A
    // gap is fine, as in 0001 followed by 0010.
    const Case cases[] = {
        {{"0000", "0001", "0002", "ATID", "FRID"}, 1},
        {{"0001", "ATID"}, 1},
        {{"0000", "ATID", "0001"}, 0},
        {{"0000", "0002", "0001"}, 0},
        {{"0001", "0001", "ATID"}, 0},
        {{"0000", "0001", "ATID", "ATID"}, 0},
        {{"0000", "ATID"}, 0},
        {{"0001", "0010", "ATID"}, 1},
        {{"0001", "0003", "0002"}, 0},
        {{"0001", "ABCD", "0009"}, 0},
    };
    for (char level : {'1', '2', '3'}) {
        for (const Case &c : cases) {
            std::string what = std::string("level ") + level + ":";
            for (const std::string &t : c.tags) what += " " + t;
            SCOPED_TRACE(what);
            std::vector<Field> fields;
            for (const std::string &t : c.tags) {
                // The data follows the level, with no controls at level 1. Otherwise the load
                // could fail on the field contents before the tag order decides the result.
                std::string data = level == '1' ? "NAME" + FTS : "0100;&NAME" + FTS;
                if (t == "0000") data = level == '1' ? "T" + FTS : "0000;&T" + FTS;
                fields.push_back({t, data});
            }
            // Level 3 is expected to accept even the tag lists that levels 1 and 2 refuse.
            int want = level == '3' ? 1 : c.ok12;
            EXPECT_EQ(load(ddfb::record(ddfb::ddr_leader(level), fields)), want);
            if (!want) {
                // The descriptions were built; a second read loads them again
                // rather than taking a failed load as done.
                EXPECT_NE(rec()->dd_hd->next, nullptr);
                EXPECT_EQ(rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status), 0);
            }
        }
    }
}

TEST_F(Ddr, BadFormatOrDescriptorFailsTheLoad)
{
    // Each field has a single defect: a format without outer parentheses, a repeat count of zero,
    // an array descriptor with one dimension only, and a blank after the closing parenthesis.
    const std::vector<Field> cases[] = {
        {{"ATID", ddfb::desc("1600;&", "A", "X", "A,I")}},
        {{"ATID", ddfb::desc("1600;&", "A", "X", "(0A)")}},
        {{"ARRY", ddfb::desc("2600;&", "A", "1,5", "(A)")}},
        {{"ELEM", ddfb::fld({"0100;&E", "(A) "})}},
    };
    for (const auto &fields : cases) {
        SCOPED_TRACE(fields[0].data);
        EXPECT_EQ(load(ddrfx::level2_file(fields)), 0);
    }
}

TEST_F(Ddr, EveryAllocationFailureIsHandled)
{
    std::vector<Field> fields = {
        {"0002", "0000;&USER" + FTS},
        {"ATID", ddfb::desc("1600;&", "ATTRIBUTE ID", "MODN!RCID", "(A(4),I(6))")},
        {"ARRY", ddfb::desc("2600;&", "MATRIX", "2,3,4", "(R)")},
        {"ELEM", ddfb::fld({"0100;&ELEMENTARY", "(I(6))"})},
    };
    // The two leading fields are added so that the DDR passes the tag check and the last round can
    // succeed.
    std::vector<Field> all = {{"0000", ddfb::fld({"0000;&TITLE", "00010100"})}, ddfb::ddr_0001()};
    all.insert(all.end(), fields.begin(), fields.end());
    std::string path = ddrfx::put_file(ddfb::record(ddfb::ddr_leader('2'), all));
    int ok = 0;
    long n = 1;
    // Round n makes the n-th allocation of the load fail. The rounds go on until a load finishes
    // before reaching its failure point; the limit of 500 only keeps the loop finite.
    for (; n < 500 && !ok; ++n) {
        SCOPED_TRACE(n);
        fp = ddrfx::open_read(path);
        ASSERT_NE(fp, nullptr);
        // Armed after the open, so that only allocations made by the load are counted.
        mem123_fail_at = n;
        status = -1;
        ok = rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status);
        // The counter reads zero once the failure has struck. It has to be sampled before the next
        // line resets it, and the reset keeps the close below from meeting a failure.
        const bool hit = mem123_fail_at == 0;
        mem123_fail_at = 0;
        if (hit) {
            // The load met the failure: it says so, and not as an end of file.
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(status, STAT_FAIL);
        } else {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(status, STAT_EOF); // the file holds the DDR alone
        }
        // Whatever was built is released by the close (the sanitizer build
        // checks for leaks).
        ASSERT_EQ(end123file(&fp), 1);
    }
    EXPECT_EQ(ok, 1);
    // n is one past the successful round, because the increment runs before the condition. A value
    // above 20 means at least 19 separate allocations were made to fail, so the loop did not pass
    // trivially.
    EXPECT_GT(n, 20);
}

TEST_F(Ddr, DamagedDdrsNeverCrash)
{
    // Bytes of a DDR with every kind of field changed at random: each load
    // ends, with success or failure, and the close releases what it built
    // (the sanitizer build checks reads, writes and leaks).
    std::vector<Field> fields = {
        {"0000", ddfb::fld({"0000;&TITLE", "0001010001000200"})},
        ddfb::ddr_0001(),
        {"0002", "0000;&USER" + FTS},
        {"ATID", ddfb::desc("1600;&", "ATTRIBUTE ID", "MODN!RCID*X", "(A(4),2(I(6),B(3)))")},
        {"ARRY", ddfb::desc("2600;&", "MATRIX", "2,3,4", "(R)")},
        {"ELEM", ddfb::fld({"0500;&ELEMENTARY", "(B(6))"})},
    };
    const std::string good = ddfb::record(ddfb::ddr_leader('2'), fields);
    const std::string path = ddrfx::put_file(good);
    // The bytes are those the parser gives a meaning to, so damage often yields another
    // valid-looking structure. NUL and 0xff are added as characters because a NUL inside the
    // literal would end it.
    const std::string noise = std::string("0123456789(),;&!*L ") + FTS + UTS + '\0' + '\xff';
    // A fixed seed, and plain remainders instead of the library's distributions, give the same
    // damage on each run and platform, so the round number printed on failure is enough to repeat
    // it.
    std::mt19937 rng(123);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = good;
        int changes = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < changes; ++k) {
            // Four erasures remove at most 24 bytes, fewer than the DDR has, so the size is never
            // zero in this remainder.
            size_t at = rng() % bad.size();
            if (rng() % 8 == 0) {
                // Erasing moves the bytes behind it, so that lengths and positions in the
                // directory no longer match the data.
                bad.erase(at, 1 + rng() % 6);
            } else {
                bad[at] = noise[rng() % noise.size()];
            }
        }
        // About one round in ten also cuts the file short, possibly to nothing. This is done last,
        // since an empty string would break the remainders above.
        if (rng() % 10 == 0) bad.resize(rng() % bad.size());
        ddfb::write_file(path, bad);
        FILE *f = ddrfx::open_read(path);
        if (f == nullptr) continue; // the open's probe refused the leader
        int st = 0;
        // The result is ignored on purpose, as damaged bytes may still form a valid DDR.
        rd123ddrec(f, buf.data(), static_cast<long>(buf.size()), &st);
        ASSERT_EQ(end123file(&f), 1) << round;
    }
}

TEST_F(Ddr, NoManagementRecord)
{
    EXPECT_EQ(rd123ddrec(nullptr, buf.data(), static_cast<long>(buf.size()), &status), 0);
    EXPECT_EQ(status, STAT_FAIL);
    long len = 0;
    EXPECT_EQ(get123ddlen(nullptr, &len), 0);
    EXPECT_EQ(beg123ddrec(nullptr), 0);
    // The two calls below take no file and work on the global record, so it is set to null for
    // them and then restored. EXPECT is used because ASSERT would leave the test before the
    // restore.
    fm *saved = cur_fm;
    cur_fm = nullptr;
    EXPECT_EQ(ld123ddrec(), 0);
    EXPECT_EQ(ver123ddtag(), 0);
    cur_fm = saved;
}

// ---- Real files -------------------------------------------------------

// Files whose DDR says field control length 09 (S-57, S-101 and the
// re-encoded ADRG ZNA9/ZNA18 products) load as the others do.
bool control_length_09(const std::string &bytes) { return bytes.size() >= 12 && bytes.substr(10, 2) == "09"; }

TEST(Corpus, EveryDdrLoadsOrFailsForItsReason)
{
    std::vector<std::string> files = ddrfx::files_below(VANTARO_TESTDATA);
    if (files.empty()) GTEST_SKIP() << "no test data";
    int loaded = 0, nine = 0;
    for (const std::string &path : files) {
        // Notes kept beside the data are not DDF files. The size test keeps the subtraction from
        // wrapping on a short path.
        if (path.size() > 3 && path.substr(path.size() - 3) == ".md") continue;
        SCOPED_TRACE(path);
        std::string bytes = ddfb::read_file(path);
        FILE *fp = ddrfx::open_read(path);
        ASSERT_NE(fp, nullptr);
        long len = 0;
        int got = get123ddlen(fp, &len);
        // One byte more than the length, for the closing NUL. If the query failed, a one-byte
        // buffer is made and the read is skipped, so that the single assertion below covers both
        // calls.
        std::vector<char> buf(got ? static_cast<size_t>(len) + 1 : 1);
        int status = -1;
        int read = got ? rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status) : 0;
        ASSERT_EQ(read, 1);
        // Given with an explicit length so that the comparison covers exactly len bytes of the
        // file, even if a NUL is among them.
        EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(len)), bytes.substr(0, static_cast<size_t>(len)));
        EXPECT_TRUE(status == STAT_END_REC || status == STAT_EOF);
        EXPECT_EQ(std::ftell(fp), len);
        ++(control_length_09(bytes) ? nine : loaded);
        EXPECT_EQ(end123file(&fp), 1);
    }
    // Minimum counts for both groups, so that a corpus that is mostly missing does not pass
    // unnoticed.
    EXPECT_GT(loaded, 40);
    EXPECT_GT(nine, 40);
}

// Opens a corpus file and loads its DDR; null when absent.
FILE *corpus(const std::string &rel)
{
    std::string path = std::string(VANTARO_TESTDATA) + "/" + rel;
    // A plain open tells a file that is absent, which returns null, from one that is there but
    // fails to load, which is recorded as a test failure.
    if (std::FILE *probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        return nullptr;
    }
    FILE *fp = ddrfx::open_read(path);
    // The buffer may go when the function returns, because the tests look at the parsed
    // descriptions and not at the text. The caller has to close the returned file.
    std::vector<char> buf(1 << 16);
    int status = 0;
    if (fp == nullptr || rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status) != 1) {
        ADD_FAILURE() << rel;
    }
    return fp;
}

TEST(Corpus, DescriptionsMatchTheirDdrText)
{
    FILE *fp = corpus("sdts-dlg/D3607551_rd0s_1_sdts_truncated/TR01FF01.DDF");
    if (fp == nullptr) GTEST_SKIP() << "no test data";
    // 0000;&TR01FF01 | 0100;&DDF RECORD IDENTIFIER |
    // 1600;&COMPOSITE ^ MODN!RCID!OBRP ^ (A(4),I(6),A(2)) |
    // 2600;&ATTRIBUTE ID ^ *MODN!RCID ^ (A(4),I(6)) | 2600;&FOREIGN ID ...
    get123level(fp);
    EXPECT_STREQ(cur_fm->cr_hd->f_title, "TR01FF01");
    // The field holds a title and no tag pairs, so no pair list is made.
    EXPECT_EQ(cur_fm->cr_hd->tag_l, nullptr);
    EXPECT_STREQ(ddrfx::find_dd("0001")->name, "DDF RECORD IDENTIFIER");
    const dd *comp = ddrfx::find_dd("COMP");
    EXPECT_STREQ(comp->fd_cntrl, "1600;&");
    EXPECT_STREQ(comp->name, "COMPOSITE");
    EXPECT_EQ(ddrfx::label_text(comp->labels), "MODN!RCID!OBRP");
    EXPECT_EQ(ddrfx::fmt_text(comp->fmt_rt), "(A(4),I(6),A(2))");
    const dd *atid = ddrfx::find_dd("ATID");
    EXPECT_STREQ(atid->name, "ATTRIBUTE ID");
    EXPECT_EQ(ddrfx::label_text(atid->labels), "*MODN!RCID");
    // The label text begins with the asterisk, so the part before it is present but has no label.
    EXPECT_EQ(atid->labels->nxt_lset->label, nullptr);
    EXPECT_EQ(ddrfx::fmt_text(atid->fmt_rt), "(A(4),I(6))");
    EXPECT_STREQ(ddrfx::find_dd("FRID")->name, "FOREIGN ID");
    EXPECT_EQ(end123file(&fp), 1);

    fp = corpus("sdts-dlg/D3607551_rd0s_1_sdts_truncated/TR01IREF.DDF");
    // Asserted and not skipped: the first file was found, so the test data is there and this one
    // must be too.
    ASSERT_NE(fp, nullptr);
    get123level(fp);
    const dd *iref = ddrfx::find_dd("IREF");
    EXPECT_STREQ(iref->name, "INTERNAL SPATIAL REFERENCE");
    EXPECT_EQ(ddrfx::label_text(iref->labels), "MODN!RCID!SATP!XLBL!YLBL!HFMT!SFAX!SFAY!XORG!YORG!XHRS!YHRS");
    EXPECT_EQ(ddrfx::fmt_text(iref->fmt_rt), "(A,I,4A,6R)");
    EXPECT_EQ(end123file(&fp), 1);

    // SADR: 2600;&SPATIAL ADDRESS ^ *X!Y ^ ((2B(32)))
    fp = corpus("sdts-dlg/D3607551_rd0s_1_sdts_truncated/TR01LE01.DDF");
    ASSERT_NE(fp, nullptr);
    get123level(fp);
    const dd *sadr = ddrfx::find_dd("SADR");
    EXPECT_STREQ(sadr->fd_cntrl, "2600;&");
    EXPECT_EQ(ddrfx::label_text(sadr->labels), "*X!Y");
    EXPECT_EQ(ddrfx::fmt_text(sadr->fmt_rt), "((2B(32)))");
    // Both pairs of parentheses and the repeat have a level of their own in the tree. The node two
    // steps down carries the count 2, and the B leaf of width 32 is below it.
    const fc *b = sadr->fmt_rt->left->left->left;
    EXPECT_EQ(b->d_type, 'B');
    EXPECT_EQ(b->width, 32);
    EXPECT_EQ(sadr->fmt_rt->left->left->rep_no, 2);
    EXPECT_EQ(end123file(&fp), 1);

    // 0000;&1107CEL0.DDF ^^ | ... | 2600;&Cell Values ^ *ELEVATION ^ (B(16))
    fp = corpus("sdts-dem/STDS_1107834_truncated/1107CEL0.DDF");
    ASSERT_NE(fp, nullptr);
    get123level(fp);
    EXPECT_STREQ(cur_fm->cr_hd->f_title, "1107CEL0.DDF");
    EXPECT_EQ(cur_fm->cr_hd->tag_l, nullptr);
    // The spelling is that of the file itself and must not be corrected here.
    EXPECT_STREQ(ddrfx::find_dd("0001")->name, "DDF RECORD IDENTIFER");
    EXPECT_EQ(ddrfx::find_dd("0001")->fmt_rt, nullptr);
    const dd *cvls = ddrfx::find_dd("CVLS");
    EXPECT_STREQ(cvls->name, "Cell Values");
    EXPECT_EQ(ddrfx::label_text(cvls->labels), "*ELEVATION");
    EXPECT_EQ(ddrfx::fmt_text(cvls->fmt_rt), "(B(16))");
    EXPECT_EQ(ddrfx::fmt_text(ddrfx::find_dd("CELL")->fmt_rt), "(A(4),3I(5))");
    EXPECT_EQ(end123file(&fp), 1);

    // Three-character tags; the file control field 000 has blank controls:
    // "      GENERAL_INFORMATION_FILE".
    fp = corpus("adrg/SMALL_ADRG/ABCDEF01.GEN");
    ASSERT_NE(fp, nullptr);
    get123level(fp);
    // Tags have three characters in this file, so the lookups below use names such as 000 and DRF.
    EXPECT_EQ(cur_fm->dl_hd->s_tag, 3);
    EXPECT_STREQ(cur_fm->cr_hd->f_title, "GENERAL_INFORMATION_FILE");
    // Six blanks are still field controls: they are kept as they are and do not become part of the
    // title.
    EXPECT_STREQ(ddrfx::find_dd("000")->fd_cntrl, "      ");
    const dd *drf = ddrfx::find_dd("DRF");
    EXPECT_STREQ(drf->name, "DATA_SET_DESCRIPTION_FIELD");
    EXPECT_EQ(ddrfx::label_text(drf->labels), "NSH!NSV!NOZ!NOS");
    EXPECT_EQ(ddrfx::fmt_text(drf->fmt_rt), "(4I(2))");
    EXPECT_STREQ(ddrfx::find_dd("DSI")->name, "DATA_SET-ID_FIELD");
    const dd *gen = ddrfx::find_dd("GEN");
    EXPECT_EQ(ddrfx::fmt_text(gen->fmt_rt),
              "(I(1),2R(6),I(3),A(11),A(10),A(11),A(10),A(11),A(10),A(11),A(10),I(9),I(2),R(5),A(1),2I(8),A(11),"
              "A(10),A(64))");
    const dd *tim = ddrfx::find_dd("TIM");
    EXPECT_STREQ(tim->fd_cntrl, "2100;&");
    EXPECT_EQ(ddrfx::label_text(tim->labels), "*TSI");
    // Code 2 alone does not make an array descriptor. The unit "*TSI" is not made of digits and
    // commas, so it is read as labels.
    EXPECT_EQ(tim->dim_lptr, nullptr);
    EXPECT_EQ(ddrfx::fmt_text(ddrfx::find_dd("BDF")->fmt_rt), "(A(5),I(5),I(5))");
    EXPECT_EQ(end123file(&fp), 1);

    // 2200;&BOUNDING_POLYGON_COORDINATES ^ *LON!LAT ^ (2R(10))
    fp = corpus("srp/USRP_PCB0/FKUSRP01.QAL");
    ASSERT_NE(fp, nullptr);
    get123level(fp);
    const dd *rci = ddrfx::find_dd("RCI");
    EXPECT_STREQ(rci->name, "BOUNDING_POLYGON_COORDINATES");
    EXPECT_EQ(ddrfx::label_text(rci->labels), "*LON!LAT");
    EXPECT_EQ(ddrfx::fmt_text(rci->fmt_rt), "(2R(10))");
    EXPECT_EQ(ddrfx::fmt_text(ddrfx::find_dd("QSR")->fmt_rt), "(2A(1),A(12),A)");
    EXPECT_EQ(end123file(&fp), 1);
}

} // namespace
