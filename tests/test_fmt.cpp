// Format controls parser: the trees built from format texts, node for node.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dr_fixtures.h"
#include "f123.h"
#include "base/mem123.h"

namespace {

// One node as the tables show it: ids count the nodes in creation order
// (1 is the root); 0 means no node.
struct Row {
    long rep;
    char type;
    long width;
    char delim;
    int left, right, back;
};

// A management record and one field description to parse into.
class Fmt : public ::testing::Test {
protected:
    fm rec{};
    dd fld{};
    fm *saved = nullptr;

    void SetUp() override
    {
        saved = cur_fm;
        rec.cur_dd = &fld;
        cur_fm = &rec;
    }
    void TearDown() override
    {
        fld.fmt_rt = del123fmt(fld.fmt_rt);
        cur_fm = saved;
        mem123_fail_at = 0;
        mem123_fail_sticky = 0;
    }

    // The tree in creation order: the parser creates every node before its
    // left subtree and its left subtree before its right neighbour.
    std::vector<Row> rows() const
    {
        std::vector<const fc *> order;
        std::vector<const fc *> stack;
        if (fld.fmt_rt) stack.push_back(fld.fmt_rt);
        while (!stack.empty()) {
            const fc *n = stack.back();
            stack.pop_back();
            order.push_back(n);
            if (n->right) stack.push_back(n->right);
            if (n->left) stack.push_back(n->left);
        }
        std::map<const fc *, int> id;
        for (size_t i = 0; i < order.size(); ++i) id[order[i]] = static_cast<int>(i) + 1;
        auto idof = [&](const fc *p) { return p ? id.at(p) : 0; };
        std::vector<Row> out;
        for (const fc *n : order)
            out.push_back(Row{n->rep_no, n->d_type, n->width, n->u_delim, idof(n->left), idof(n->right),
                              idof(n->back)});
        return out;
    }

    void expect_tree(const char *text, const std::vector<Row> &want)
    {
        SCOPED_TRACE(text);
        fld.fmt_rt = del123fmt(fld.fmt_rt);
        ASSERT_EQ(load123fmt(text), 1);
        std::vector<Row> got = rows();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("N" + std::to_string(i + 1));
            EXPECT_EQ(got[i].rep, want[i].rep);
            EXPECT_EQ(got[i].type, want[i].type);
            EXPECT_EQ(got[i].width, want[i].width);
            EXPECT_EQ(got[i].delim, want[i].delim);
            EXPECT_EQ(got[i].left, want[i].left);
            EXPECT_EQ(got[i].right, want[i].right);
            EXPECT_EQ(got[i].back, want[i].back);
        }
    }

    // Two texts give the same tree.
    void expect_same(const char *a, const char *b)
    {
        SCOPED_TRACE(std::string(a) + " vs " + b);
        fld.fmt_rt = del123fmt(fld.fmt_rt);
        ASSERT_EQ(load123fmt(b), 1);
        std::vector<Row> want = rows();
        expect_tree(a, want);
    }
};

TEST_F(Fmt, WorkedExampleTrees)
{
    expect_tree("(A(5),I(10))", {
                                    {1, 0, 0, 0, 2, 0, 0},
                                    {1, 0, 0, 0, 3, 4, 1},
                                    {0, 'A', 5, 0, 0, 0, 2},
                                    {0, 'I', 10, 0, 0, 0, 2},
                                });
    expect_tree("(A,3I(5))", {
                                 {1, 0, 0, 0, 2, 0, 0},
                                 {1, 0, 0, 0, 3, 4, 1},
                                 {0, 'A', 0, 0, 0, 0, 2},
                                 {3, 0, 0, 0, 5, 0, 2},
                                 {0, 'I', 5, 0, 0, 0, 4},
                             });
    expect_tree("(A(2),2(I(5),R(3)))", {
                                           {1, 0, 0, 0, 2, 0, 0},
                                           {1, 0, 0, 0, 3, 4, 1},
                                           {0, 'A', 2, 0, 0, 0, 2},
                                           {2, 0, 0, 0, 5, 0, 2},
                                           {1, 0, 0, 0, 6, 7, 4},
                                           {0, 'I', 5, 0, 0, 0, 5},
                                           {0, 'R', 3, 0, 0, 0, 5},
                                       });
    expect_tree("((A,I))", {
                               {1, 0, 0, 0, 2, 0, 0},
                               {1, 0, 0, 0, 3, 0, 1},
                               {1, 0, 0, 0, 4, 5, 2},
                               {0, 'A', 0, 0, 0, 0, 3},
                               {0, 'I', 0, 0, 0, 0, 3},
                           });
    expect_tree("(A(,),B(32))", {
                                    {1, 0, 0, 0, 2, 0, 0},
                                    {1, 0, 0, 0, 3, 4, 1},
                                    {0, 'A', 0, ',', 0, 0, 2},
                                    {0, 'B', 32, 0, 0, 0, 2},
                                });
}

TEST_F(Fmt, CursorRestsOnTheRoot)
{
    ASSERT_EQ(load123fmt("(A(2),2(I(5),R(3)))"), 1);
    EXPECT_EQ(rec.cur_fc, fld.fmt_rt);
}

TEST_F(Fmt, CountedGroupsInside)
{
    // (A,2(I,2(R,R)),B): the inner groups hang below their counts, B follows
    // the outer counted group.
    expect_tree("(A,2(I,2(R,R)),B)", {
                                         {1, 0, 0, 0, 2, 0, 0},
                                         {1, 0, 0, 0, 3, 4, 1},
                                         {0, 'A', 0, 0, 0, 0, 2},
                                         {2, 0, 0, 0, 5, 11, 2},
                                         {1, 0, 0, 0, 6, 7, 4},
                                         {0, 'I', 0, 0, 0, 0, 5},
                                         {2, 0, 0, 0, 8, 0, 5},
                                         {1, 0, 0, 0, 9, 10, 7},
                                         {0, 'R', 0, 0, 0, 0, 8},
                                         {0, 'R', 0, 0, 0, 0, 8},
                                         {0, 'B', 0, 0, 0, 0, 4},
                                     });
}

TEST_F(Fmt, IrregularTextsAbsorbed)
{
    expect_same("(A, I)", "(A,I)");
    expect_same("(A,,I)", "(A,I)");
    expect_same("(AB)", "(A)");
    expect_same("(B24,I6)", "(B,I)");
    // A blank inside the width parentheses is the delimiter; the width stays.
    expect_tree("(A( 5))", {{1, 0, 0, 0, 2, 0, 0}, {1, 0, 0, 0, 3, 0, 1}, {0, 'A', 5, ' ', 0, 0, 2}});
    expect_tree("(A(5,))", {{1, 0, 0, 0, 2, 0, 0}, {1, 0, 0, 0, 3, 0, 1}, {0, 'A', 5, ',', 0, 0, 2}});
    expect_tree("(a)", {{1, 0, 0, 0, 2, 0, 0}, {1, 0, 0, 0, 3, 0, 1}, {0, 'a', 0, 0, 0, 0, 2}});
    expect_tree("(12A)", {{1, 0, 0, 0, 2, 0, 0}, {12, 0, 0, 0, 3, 0, 1}, {0, 'A', 0, 0, 0, 0, 2}});
    // The second comma sets the count to 1 before the digit is added.
    expect_tree("(A,,2I)", {
                               {1, 0, 0, 0, 2, 0, 0},
                               {1, 0, 0, 0, 3, 4, 1},
                               {0, 'A', 0, 0, 0, 0, 2},
                               {12, 0, 0, 0, 5, 0, 2},
                               {0, 'I', 0, 0, 0, 0, 4},
                           });
    // Bytes of 0x80 and above are neither letters nor digits.
    expect_same("(A,\xc9I)", "(A,I)");
    // An unbalanced closing parenthesis climbs no higher than the root.
    expect_same("(A))", "(A)");
    // A missing closing parenthesis leaves the tree as far as it was built.
    expect_same("((A,I)", "((A,I))");
}

TEST_F(Fmt, GroupWithoutCountAfterComma)
{
    // Opens the group as the other states do: the same tree as with count 1,
    // and R stays inside the root.
    expect_same("(A,(I,I),R)", "(A,1(I,I),R)");
    expect_tree("(A,(I,I),R)", {
                                   {1, 0, 0, 0, 2, 0, 0},
                                   {1, 0, 0, 0, 3, 4, 1},
                                   {0, 'A', 0, 0, 0, 0, 2},
                                   {1, 0, 0, 0, 5, 8, 2},
                                   {1, 0, 0, 0, 6, 7, 4},
                                   {0, 'I', 0, 0, 0, 0, 5},
                                   {0, 'I', 0, 0, 0, 0, 5},
                                   {0, 'R', 0, 0, 0, 0, 4},
                               });
}

TEST_F(Fmt, TextAfterTheOutermostGroupIsIgnored)
{
    expect_same("(A)(5)", "(A)");
    expect_same("(A(3))(5,)", "(A(3))");
    expect_same("(A),(B)", "(A)");
    // Width parentheses after the root's first member climb to the root too
    // (the group node keeps the delimiter written in them).
    expect_tree("(I()(,),I)", {{1, 0, 0, 0, 2, 0, 0}, {1, 0, 0, ',', 3, 0, 1}, {0, 'I', 0, 0, 0, 0, 2}});
    EXPECT_EQ(rec.cur_fc, fld.fmt_rt);
    EXPECT_EQ(rec.cur_fc, fld.fmt_rt);
    EXPECT_EQ(fld.fmt_rt->right, nullptr);
}

TEST_F(Fmt, RejectedTexts)
{
    struct Case {
        const char *text;
        bool keeps_tree; // the partial tree stays attached to the field
    };
    const Case cases[] = {
        {"A,I)", false},
        {"(A,I", false},
        {"(A,I) ", false},
        {")", false},
        {"(", false},
        // A written count of 0 (before an element or a group).
        {"(0A)", true},
        {"(A,2(0I,R),B)", true},
        {"(A,00(I))", true},
        // Counts and widths beyond 32 bits.
        {"(2147483648A)", true},
        {"(A(99999999999))", true},
        {"(A,3000000000(I))", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        fld.fmt_rt = del123fmt(fld.fmt_rt);
        EXPECT_EQ(load123fmt(c.text), 0);
        EXPECT_EQ(fld.fmt_rt != nullptr, c.keeps_tree);
    }
}

TEST_F(Fmt, LargestNumbersAccepted)
{
    expect_tree("(2147483647A(2147483647))", {
                                                 {1, 0, 0, 0, 2, 0, 0},
                                                 {2147483647, 0, 0, 0, 3, 0, 1},
                                                 {0, 'A', 2147483647, 0, 0, 0, 2},
                                             });
    // Leading zeros are no overflow.
    expect_tree("(0000000000003A)", {{1, 0, 0, 0, 2, 0, 0}, {3, 0, 0, 0, 3, 0, 1}, {0, 'A', 0, 0, 0, 0, 2}});
}

TEST_F(Fmt, EmptyOrBlankTextBuildsNothing)
{
    EXPECT_EQ(load123fmt(""), 1);
    EXPECT_EQ(load123fmt("   "), 1);
    EXPECT_EQ(fld.fmt_rt, nullptr);
    // Leading blanks before the parenthesis are skipped.
    expect_same("  (A)", "(A)");
}

TEST_F(Fmt, AllocationFailureKeepsPartialTree)
{
    // Every allocation of the parse in turn.
    for (long n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        fld.fmt_rt = del123fmt(fld.fmt_rt);
        mem123_fail_at = n;
        EXPECT_EQ(load123fmt("(A,3I(5))"), 0);
        mem123_fail_at = 0;
        EXPECT_EQ(rows().size(), static_cast<size_t>(n - 1));
    }
    mem123_fail_at = 6;
    fld.fmt_rt = del123fmt(fld.fmt_rt);
    EXPECT_EQ(load123fmt("(A,3I(5))"), 1);
}

TEST_F(Fmt, ReparseReplacesTheTree)
{
    ASSERT_EQ(load123fmt("(A,I)"), 1);
    expect_tree("(R)", {{1, 0, 0, 0, 2, 0, 0}, {1, 0, 0, 0, 3, 0, 1}, {0, 'R', 0, 0, 0, 0, 2}});
}

TEST_F(Fmt, LongListAndDeepNesting)
{
    // A flat list of many elements and deep nesting build and release
    // without running out of stack.
    std::string flat = "(A";
    for (int i = 0; i < 200000; ++i) flat += ",I";
    flat += ")";
    ASSERT_EQ(load123fmt(flat.c_str()), 1);
    EXPECT_EQ(rows().size(), 200003u);
    fld.fmt_rt = del123fmt(fld.fmt_rt);
    std::string deep(100000, '(');
    deep += "A";
    deep += std::string(100000, ')');
    ASSERT_EQ(load123fmt(deep.c_str()), 1);
    EXPECT_EQ(rec.cur_fc, fld.fmt_rt);
}

TEST_F(Fmt, AnyTextGivesAConsistentTree)
{
    // Random texts over the characters the parser knows: every tree built
    // has the root's shape, and every node is reached from its back node.
    std::mt19937 rng(8211);
    const std::string alphabet = "((()))),,,AIRB 0129x";
    int parsed = 0;
    const int rounds = 20000;
    for (int round = 0; round < rounds; ++round) {
        std::string text = "(";
        size_t n = rng() % 24;
        for (size_t i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
        text += ")";
        SCOPED_TRACE(text);
        fld.fmt_rt = del123fmt(fld.fmt_rt);
        int ok = load123fmt(text.c_str());
        if (!ok) {
            // Only zero counts are refused here: the text with its counts
            // of 0 made 1 is parsed.
            const std::string fixed = drfx::without_zero_counts(text);
            ASSERT_NE(fixed, text) << "refused without a zero count";
            fld.fmt_rt = del123fmt(fld.fmt_rt);
            EXPECT_EQ(load123fmt(fixed.c_str()), 1) << fixed;
            continue;
        }
        ++parsed;
        const fc *root = fld.fmt_rt;
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->back, nullptr);
        ASSERT_EQ(root->right, nullptr);
        ASSERT_EQ(root->rep_no, 1);
        std::vector<const fc *> stack = {root};
        while (!stack.empty()) {
            const fc *c = stack.back();
            stack.pop_back();
            if (c->left) {
                ASSERT_EQ(c->left->back, c);
                stack.push_back(c->left);
            }
            if (c->right) {
                ASSERT_EQ(c->right->back, c);
                stack.push_back(c->right);
            }
        }
    }
    std::printf("[ fmt ] %d of %d random texts parsed\n", parsed, rounds);
    EXPECT_GT(parsed, rounds / 2);
}

TEST_F(Fmt, NoCurrentField)
{
    rec.cur_dd = nullptr;
    EXPECT_EQ(load123fmt("(A)"), 0);
    cur_fm = nullptr;
    EXPECT_EQ(load123fmt("(A)"), 0);
}

} // namespace
