// Field descriptions: empty-unit marking, tag pairs, array descriptors and
// label sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "f123.h"
#include "base/mem123.h"

namespace {

const std::string FTS(1, '\x1e');
const std::string UTS(1, '\x1f');
const std::string SEPS(1, '\xff');

using Sets = std::vector<std::vector<std::string>>;

// A management record with a DDR leader, a file title record and one field
// description.
class Desc : public ::testing::Test {
protected:
    fm rec{};
    dl lead{};
    cr title{};
    dd fld{};
    fm *saved = nullptr;

    void SetUp() override
    {
        saved = cur_fm;
        lead.s_tag = 4;
        rec.dl_hd = &lead;
        rec.cr_hd = &title;
        rec.cur_dd = &fld;
        cur_fm = &rec;
    }
    void TearDown() override
    {
        for (tl *t = title.tag_l; t != nullptr;) {
            tl *n = t->next;
            mem123put(t);
            t = n;
        }
        fld.dim_lptr = del123dim(fld.dim_lptr);
        fld.labels = del123labs(fld.labels);
        cur_fm = saved;
        mem123_fail_at = 0;
    }

    // Label sets as texts; "<>" stands for an empty label.
    Sets sets() const
    {
        Sets out;
        if (fld.labels == nullptr) return out;
        EXPECT_EQ(fld.labels->label, nullptr);
        for (sl *s = fld.labels->nxt_lset; s != nullptr; s = s->nxt_lset) {
            std::vector<std::string> one;
            for (sl *l = s; l != nullptr; l = l->nxt_lab) one.push_back(l->label ? l->label : "<>");
            out.push_back(one);
        }
        return out;
    }

    std::vector<long> dims() const
    {
        std::vector<long> out;
        if (fld.dim_lptr == nullptr) return out;
        EXPECT_EQ(fld.dim_lptr->len, 0);
        for (dm *d = fld.dim_lptr->nxt; d != nullptr; d = d->nxt) out.push_back(d->len);
        return out;
    }

    std::vector<std::pair<std::string, std::string>> pairs() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        if (title.tag_l == nullptr) return out;
        for (tl *t = title.tag_l->next; t != nullptr; t = t->next) out.emplace_back(t->tag_1, t->tag_2);
        return out;
    }
};

std::string marked(const std::string &in)
{
    char *s = mem123dup(in.c_str());
    EXPECT_EQ(cki123nfld(&s), 1);
    std::string out(s);
    mem123put(s);
    return out;
}

std::vector<std::string> units(const std::string &in)
{
    char *s = mem123dup(in.c_str());
    EXPECT_EQ(cki123nfld(&s), 1);
    std::vector<std::string> out;
    char *cur = s;
    long n = 0;
    while (char *t = str123tok(&cur, DEL_STR, &n)) out.push_back(t);
    mem123put(s);
    return out;
}

TEST(Normalise, MarksEmptyUnits)
{
    EXPECT_EQ(marked(FTS), SEPS + FTS);
    EXPECT_EQ(marked("NAME" + UTS + UTS + FTS), "NAME" + UTS + SEPS + UTS + SEPS + FTS);
    EXPECT_EQ(marked(UTS + "A" + FTS), SEPS + UTS + "A" + FTS);
    EXPECT_EQ(marked(UTS + UTS + FTS), SEPS + UTS + SEPS + UTS + SEPS + FTS);
    // An FT followed by another delimiter, and a UT at the very end, get no
    // placeholder.
    EXPECT_EQ(marked("A" + FTS + UTS), "A" + FTS + UTS);
    EXPECT_EQ(marked("A" + UTS), "A" + UTS);
    EXPECT_EQ(marked(""), "");
    EXPECT_EQ(marked("A" + UTS + "B" + FTS), "A" + UTS + "B" + FTS);
}

TEST(Normalise, OneTokenPerUnit)
{
    EXPECT_EQ(units(FTS), std::vector<std::string>({SEPS}));
    EXPECT_EQ(units("NAME" + UTS + UTS + FTS), std::vector<std::string>({"NAME", SEPS, SEPS}));
    EXPECT_EQ(units("NAME" + UTS + UTS + "(A)" + FTS), std::vector<std::string>({"NAME", SEPS, "(A)"}));
    EXPECT_EQ(units("NAME" + UTS + "X!Y" + FTS), std::vector<std::string>({"NAME", "X!Y"}));
}

TEST(Normalise, AllocationFailureKeepsTheText)
{
    char *s = mem123dup("A\x1f\x1f\x1e");
    char *before = s;
    mem123_fail_at = 1;
    EXPECT_EQ(cki123nfld(&s), 0);
    mem123_fail_at = 0;
    EXPECT_EQ(s, before);
    EXPECT_STREQ(s, "A\x1f\x1f\x1e");
    mem123put(s);
}

TEST_F(Desc, TagPairs)
{
    using P = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string unit;
        P want;
    };
    const Case cases[] = {
        {"0001010001000200", P{{"0001", "0100"}, {"0100", "0200"}}},
        // A fifth tag: its pair has an empty second tag.
        {"00010100010002000300", P{{"0001", "0100"}, {"0100", "0200"}, {"0300", ""}}},
        // A second tag cut short keeps its characters.
        {"000101", P{{"0001", "01"}}},
        // The unit ends inside a first tag: that part, and an empty second.
        {"0001010003", P{{"0001", "0100"}, {"03", ""}}},
        {"", P{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        ASSERT_EQ(load123tagp(c.unit.c_str()), 1);
        ASSERT_NE(title.tag_l, nullptr);
        EXPECT_EQ(pairs(), c.want);
    }
    // Other tag sizes.
    lead.s_tag = 3;
    ASSERT_EQ(load123tagp("000001001002"), 1);
    EXPECT_EQ(pairs(), (P{{"000", "001"}, {"001", "002"}}));
    lead.s_tag = 7;
    ASSERT_EQ(load123tagp("AAAAAAABBBBBBB"), 1);
    EXPECT_EQ(pairs(), (P{{"AAAAAAA", "BBBBBBB"}}));
}

TEST_F(Desc, TagPairsNeedTitleAndLeader)
{
    rec.cr_hd = nullptr;
    EXPECT_EQ(load123tagp("00010100"), 0);
    rec.cr_hd = &title;
    lead.s_tag = 0;
    EXPECT_EQ(load123tagp("00010100"), 0);
    lead.s_tag = 4;
    mem123_fail_at = 2; // the head is made, the first pair is not
    EXPECT_EQ(load123tagp("00010100"), 0);
    mem123_fail_at = 0;
    ASSERT_NE(title.tag_l, nullptr);
    EXPECT_TRUE(pairs().empty());
}

TEST(ArrayDescriptor, OnlyDigitsAndCommas)
{
    EXPECT_EQ(is123adscr("2,3,4"), 1);
    EXPECT_EQ(is123adscr(""), 1);
    EXPECT_EQ(is123adscr("2;3"), 0);
    EXPECT_EQ(is123adscr(SEP_STR), 0);
    EXPECT_EQ(is123adscr("\xb2,3"), 0);
    EXPECT_EQ(is123adscr("X!Y"), 0);
}

TEST_F(Desc, ArrayDescriptors)
{
    struct Case {
        const char *unit;
        int ok;
        std::vector<long> extents;
    };
    const Case cases[] = {
        {"3,1,2,3", 1, {1, 2, 3}},
        {"2,3,4,5", 1, {3, 4}},
        {"2,,4", 1, {0, 4}},
        {"2,3", 0, {}},
        {"1,5", 0, {}},
        {"0", 0, {}},
        {"", 0, {}},
        // Numbers longer than five characters are read whole.
        {"0000002,1234567,00000000000000000009", 1, {1234567, 9}},
        {"2,2147483647,1", 1, {2147483647, 1}},
        // Numbers beyond 32 bits fail the descriptor.
        {"2,2147483648,1", 0, {}},
        {"99999999999,1,1", 0, {}},
        // A count far above the extents given fails when the unit runs out.
        {"2147483647,1,2", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        fld.dim_lptr = del123dim(fld.dim_lptr);
        fld.num_dim = 0;
        fld.prim_dms = 0;
        EXPECT_EQ(get123adscr(c.unit), c.ok);
        EXPECT_EQ(rec.cur_dm, nullptr);
        if (c.ok) {
            EXPECT_EQ(dims(), c.extents);
            EXPECT_EQ(fld.num_dim, static_cast<long>(c.extents.size()));
            EXPECT_EQ(fld.prim_dms, c.extents.front());
        } else {
            EXPECT_EQ(fld.num_dim, 0);
        }
    }
}

TEST_F(Desc, ArrayDescriptorAllocationFailure)
{
    for (long n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        fld.dim_lptr = del123dim(fld.dim_lptr);
        mem123_fail_at = n;
        EXPECT_EQ(get123adscr("3,1,2,3"), 0);
        mem123_fail_at = 0;
    }
    fld.dim_lptr = del123dim(fld.dim_lptr);
    mem123_fail_at = 7;
    EXPECT_EQ(get123adscr("3,1,2,3"), 1);
}

TEST_F(Desc, LabelSets)
{
    struct Case {
        const char *unit;
        Sets want;
    };
    const Case cases[] = {
        {"X!Y!Z", {{"X", "Y", "Z"}}},
        {"A!B*C!D!E", {{"A", "B"}, {"C", "D", "E"}}},
        {"A!B*C!D", {{"A", "B"}, {"C", "D"}}},
        {"*X!Y", {{"<>"}, {"X", "Y"}}},
        {"A!!B", {{"A", "<>", "B"}}},
        {"A**B", {{"A"}, {"<>"}, {"B"}}},
        {"A!", {{"A", "<>"}}},
        {"!A", {{"<>", "A"}}},
        {"A*!B", {{"A"}, {"<>", "B"}}},
        {"A!*B", {{"A", "<>"}, {"B"}}},
        {"*", {{"<>"}, {"<>"}}},
        {"!", {{"<>", "<>"}}},
        {"ELEVATION", {{"ELEVATION"}}},
        {"MODN!RCID!OBRP ", {{"MODN", "RCID", "OBRP "}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        fld.labels = del123labs(fld.labels);
        ASSERT_EQ(load123lab(c.unit), 1);
        EXPECT_EQ(sets(), c.want);
        EXPECT_EQ(rec.cur_sl, fld.labels);
    }
    fld.labels = del123labs(fld.labels);
    EXPECT_EQ(load123lab(""), 1);
    EXPECT_EQ(fld.labels, nullptr);
}

TEST_F(Desc, LabelAllocationFailureKeepsWhatWasBuilt)
{
    // Allocations: marked text, header, then per label an entry and its text.
    // What stays attached after a failure is the head with the labels made
    // whole before it (a label whose text failed is not kept), and the
    // label cursor stands on the head.
    const Sets kept[] = {
        {},               // 1: the marked text: nothing is built
        {},               // 2: the head
        {},               // 3: A's entry
        {},               // 4: A's text
        {{"A"}},          // 5: B's entry
        {{"A"}},          // 6: B's text
        {{"A", "B"}},     // 7: C's entry
        {{"A", "B"}},     // 8: C's text
    };
    for (long n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        fld.labels = del123labs(fld.labels);
        mem123_fail_at = n;
        EXPECT_EQ(load123lab("A!B*C"), 0);
        mem123_fail_at = 0;
        EXPECT_EQ(fld.labels != nullptr, n >= 3);
        EXPECT_EQ(sets(), kept[n - 1]);
        if (fld.labels != nullptr) {
            EXPECT_EQ(rec.cur_sl, fld.labels);
        }
    }
    fld.labels = del123labs(fld.labels);
    mem123_fail_at = 9;
    EXPECT_EQ(load123lab("A!B*C"), 1);
    EXPECT_EQ(sets(), (Sets{{"A", "B"}, {"C"}}));
}

} // namespace
