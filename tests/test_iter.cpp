// Format iterator, repetition stack, label odometer and tag lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dr_fixtures.h"
#include "f123.h"
#include "base/mem123.h"

namespace {

struct SeqCase {
    const char *format;
    int calls;
    const char *expected;
};

// The sequences of the iterator: format order, counts, and the wrap-around
// to the last parenthesised group of the top level.
const SeqCase kSequences[] = {
    {"(A)", 4, "A,A,A,A"},
    {"(3A)", 5, "A,A,A,A,A"},
    {"(A(5),I(3))", 6, "A(5),I(3),A(5),I(3),A(5),I(3)"},
    {"(A,3I)", 9, "A,I,I,I,A,I,I,I,A"},
    {"(A,2(I,R))", 11, "A,I,R,I,R,I,R,I,R,I,R"},
    {"(A,2(I,R),B(8))", 12, "A,I,R,I,R,B(8),I,R,I,R,I,R"},
    {"(2(A,I),3(R))", 11, "A,I,A,I,R,R,R,R,R,R,R"},
    {"(3(A,I))", 8, "A,I,A,I,A,I,A,I"},
    {"((A,I))", 5, "A,I,A,I,A"},
    {"(A(,),B(32))", 4, "A(,),B(32),A(,),B(32)"},
    {"(A,2(I,2(R,B)),C)", 15, "A,I,R,B,R,B,I,R,B,R,B,C,I,R,B"},
    {"(A,(I,R),2D)", 8, "A,I,R,D,D,I,R,I"},
    {"(A(2),B(12),I(6))", 4, "A(2),B(12),I(6),A(2)"},
    // One element in one group repeats without walking the tree; the
    // shapes next to it must still walk.
    {"(A(1))", 5, "A(1),A(1),A(1),A(1),A(1)"},
    {"(B(8))", 3, "B(8),B(8),B(8)"},
    {"((A))", 4, "A,A,A,A"},
    {"(2(A))", 5, "A,A,A,A,A"},
    {"(A(1),B(8))", 5, "A(1),B(8),A(1),B(8),A(1)"},
};

TEST(FormatIterator, SequencesFollowCountsAndWrapAround)
{
    for (const SeqCase &c : kSequences) {
        fc *t = drfx::tree(c.format);
        EXPECT_EQ(drfx::run_formats(t, c.calls), c.expected) << c.format;
        del123fmt(t);
    }
}

// The same sequences over the trees that the format controls parser builds.
TEST(FormatIterator, SequencesOverParsedTrees)
{
    for (const SeqCase &c : kSequences) {
        dd d{};
        drfx::ScratchFm s;
        s.rec.cur_dd = &d;
        ASSERT_TRUE(load123fmt(c.format)) << c.format;
        ASSERT_NE(d.fmt_rt, nullptr) << c.format;
        EXPECT_EQ(drfx::run_formats(d.fmt_rt, c.calls), c.expected) << c.format;
        d.fmt_rt = del123fmt(d.fmt_rt);
    }
}

long nodes(const fc *n)
{
    long k = 0;
    // Iterative walk over left and right links.
    std::vector<const fc *> todo{n};
    while (!todo.empty()) {
        const fc *c = todo.back();
        todo.pop_back();
        if (c == nullptr) continue;
        ++k;
        todo.push_back(c->left);
        todo.push_back(c->right);
    }
    return k;
}

// Whatever tree the parser makes of a text, every call returns, and the
// stack never holds more entries than the tree has nodes.
TEST(FormatIterator, AnyParsedTreeIsWalkedSafely)
{
    const char alphabet[] = "((()),,AIB0123 ";
    unsigned seed = 12345;
    int parsed = 0;
    const int texts = 3000;
    for (int k = 0; k < texts; ++k) {
        std::string text = "(";
        seed = seed * 1103515245u + 12345u;
        int n = 1 + static_cast<int>((seed >> 16) % 14);
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        text += ")";
        dd d{};
        drfx::ScratchFm s;
        s.rec.cur_dd = &d;
        if (!load123fmt(text.c_str())) {
            // Only zero counts are refused: with them made 1 the text parses.
            d.fmt_rt = del123fmt(d.fmt_rt);
            const std::string fixed = drfx::without_zero_counts(text);
            ASSERT_NE(fixed, text) << "refused without a zero count";
            EXPECT_EQ(load123fmt(fixed.c_str()), 1) << fixed;
            d.fmt_rt = del123fmt(d.fmt_rt);
            continue;
        }
        // Every text here starts with a parenthesis: a tree is built.
        ASSERT_NE(d.fmt_rt, nullptr) << text;
        ++parsed;
        long limit = nodes(d.fmt_rt);
        s.rec.cur_fc = d.fmt_rt;
        s.rec.cur_fcr = d.fmt_rt;
        for (int c = 0; c < 60; ++c) {
            char t, de;
            long w;
            if (!get123fmt(&t, &w, &de)) break;
            long depth = 0;
            for (rs *r = s.rec.rs_hd; r != nullptr; r = r->nxt) ++depth;
            ASSERT_LE(depth, limit) << text;
        }
        long r;
        while (pop123rs(&r)) {
        }
        d.fmt_rt = del123fmt(d.fmt_rt);
    }
    EXPECT_GT(parsed, texts / 2);
}

// Deep nesting is walked without recursion and the stack stays matched with
// the tree: after many passes the stack depth is still one per open group.
TEST(FormatIterator, StackDepthStaysBoundedOverManyPasses)
{
    fc *t = drfx::tree("(A,2(I,3(R,B)),C)");
    drfx::ScratchFm s;
    s.rec.cur_fc = t;
    s.rec.cur_fcr = t;
    char ty, de;
    long w;
    for (int k = 0; k < 10000; ++k) ASSERT_TRUE(get123fmt(&ty, &w, &de));
    int depth = 0;
    for (rs *r = s.rec.rs_hd; r != nullptr; r = r->nxt) ++depth;
    EXPECT_LE(depth, 4); // 2(...), its first-member wrapper, 3(...), its wrapper
    del123fmt(t);
}

// A one-element format delivered many times stands where a full walk leaves
// it: on the element, one count of 1 for each of its two groups. The next
// field's format then starts from an emptied stack.
TEST(FormatIterator, OneElementFormatKeepsTheWalkState)
{
    fc *t = drfx::tree("(I(6))");
    drfx::ScratchFm s;
    s.rec.cur_fc = t;
    s.rec.cur_fcr = t;
    char ty = 0, de = 0;
    long w = 0;
    for (int k = 0; k < 1000; ++k) {
        ASSERT_TRUE(get123fmt(&ty, &w, &de));
        ASSERT_EQ(ty, 'I');
        ASSERT_EQ(w, 6);
        ASSERT_EQ(s.rec.cur_fc, t->left->left);
        ASSERT_EQ(s.rec.cur_fcr, t);
        ASSERT_NE(s.rec.rs_hd, nullptr);
        ASSERT_NE(s.rec.rs_hd->nxt, nullptr);
        ASSERT_EQ(s.rec.rs_hd->rep_num, 1);
        ASSERT_EQ(s.rec.rs_hd->nxt->rep_num, 1);
        ASSERT_EQ(s.rec.rs_hd->nxt->nxt, nullptr);
    }
    fc *next = drfx::tree("(A,2I)");
    s.rec.cur_fc = next;
    s.rec.cur_fcr = next;
    std::string seen;
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(get123fmt(&ty, &w, &de));
        seen += ty;
    }
    EXPECT_EQ(seen, "AIIA");
    del123fmt(next);
    del123fmt(t);
}

TEST(FormatIterator, FirstCallOfAFieldEmptiesALeftOverStack)
{
    fc *t = drfx::tree("(A,I)");
    drfx::ScratchFm s;
    ASSERT_TRUE(push123rs(7));
    ASSERT_TRUE(push123rs(8));
    s.rec.cur_fc = t;
    s.rec.cur_fcr = t;
    char ty = 0, de = 0;
    long w = 0;
    ASSERT_TRUE(get123fmt(&ty, &w, &de));
    EXPECT_EQ(ty, 'A');
    int depth = 0;
    for (rs *r = s.rec.rs_hd; r != nullptr; r = r->nxt) ++depth;
    EXPECT_EQ(depth, 2); // the root and the wrapper of A: nothing of 7 and 8
    del123fmt(t);
}

// Counts of 0 (which the parser can produce) run their group once, so the
// iteration always reaches an element and the stack matches the tree.
TEST(FormatIterator, ZeroCountsRunOnceWithoutLoopingOrMismatch)
{
    fc *t = drfx::tree("(A,2(I,R))");
    t->left->right->rep_no = 0; // the 2(...) group
    EXPECT_EQ(drfx::run_formats(t, 9), "A,I,R,I,R,I,R,I,R"); // once, then the wrap
    del123fmt(t);

    fc *z = drfx::tree("(0A)");
    EXPECT_EQ(drfx::run_formats(z, 3), "A,A,A");
    del123fmt(z);

    fc *nz = drfx::tree("(A,2(0I,R),B)");
    nz->left->right->left->rep_no = 0; // count 0 on the first member of 2(...)
    EXPECT_EQ(drfx::run_formats(nz, 8), "A,I,R,I,R,B,A,I");
    del123fmt(nz);
}

TEST(FormatIterator, MissingCursorsAndBrokenLinksFail)
{
    drfx::ScratchFm s;
    char ty;
    long w;
    char de;
    EXPECT_FALSE(get123fmt(&ty, &w, &de));
    fc *t = drfx::tree("(A,I)");
    s.rec.cur_fc = t->left->left; // an element of a tree whose root is not the iteration root
    s.rec.cur_fcr = nullptr;
    EXPECT_FALSE(get123fmt(&ty, &w, &de));
    // Climbing from an element without a stack entry for its group fails
    // instead of popping what is not there.
    fc *other = drfx::tree("(B)");
    s.rec.cur_fc = t->left->right; // I, last member
    s.rec.cur_fcr = other;          // a root the climb never meets
    EXPECT_FALSE(get123fmt(&ty, &w, &de));
    s.rec.cur_fc = t->left->right;
    s.rec.cur_fcr = t;
    EXPECT_FALSE(get123fmt(&ty, &w, &de)); // empty stack when leaving a group
    del123fmt(t);
    del123fmt(other);
}

TEST(FormatIterator, PushFailureIsReported)
{
    fc *t = drfx::tree("(2(A))");
    drfx::ScratchFm s;
    s.rec.cur_fc = t;
    s.rec.cur_fcr = t;
    mem123_fail_at = 2; // the second push
    char ty;
    long w;
    char de;
    EXPECT_FALSE(get123fmt(&ty, &w, &de));
    mem123_fail_at = 0;
    del123fmt(t);
}

TEST(RepetitionStack, PushAndPopInLastInFirstOutOrder)
{
    drfx::ScratchFm s;
    long r = 99;
    EXPECT_FALSE(pop123rs(&r));
    EXPECT_EQ(r, 99);
    ASSERT_TRUE(push123rs(3));
    ASSERT_TRUE(push123rs(5));
    EXPECT_TRUE(pop123rs(&r));
    EXPECT_EQ(r, 5);
    EXPECT_TRUE(pop123rs(&r));
    EXPECT_EQ(r, 3);
    EXPECT_FALSE(pop123rs(&r));
    mem123_fail_at = 1;
    EXPECT_FALSE(push123rs(1));
    mem123_fail_at = 0;
    EXPECT_EQ(s.rec.rs_hd, nullptr);
}

// Label text of the current combination, sets joined by '!'.
std::string combination(const fm &f)
{
    std::string out;
    bool first = true;
    for (lp *e = f.lp_hd->next; e != nullptr; e = e->next) {
        if (!first) out += '!';
        first = false;
        if (e->cur && e->cur->label) out += e->cur->label;
    }
    return out;
}

std::string odometer(const char *labels, int values)
{
    dd d{};
    d.labels = drfx::labels(labels);
    drfx::ScratchFm s;
    s.rec.cur_dd = &d;
    EXPECT_TRUE(setup123lb());
    std::string out;
    for (int k = 0; k < values; ++k) {
        lp *e = s.rec.lp_hd->next;
        if (k > 0 && e != nullptr) {
            EXPECT_TRUE(incre123lab(e->next, e->first, &e->cur));
        }
        if (k > 0) out += ' ';
        out += combination(s.rec);
    }
    free123lab();
    EXPECT_EQ(s.rec.lp_hd, nullptr);
    del123labs(d.labels);
    return out;
}

TEST(LabelCursor, OdometerWithTheFirstSetFastest)
{
    struct {
        const char *labels;
        int values;
        const char *expected;
    } cases[] = {
        {"X!Y!Z", 4, "X Y Z X"},
        {"p1!p2*q1!q2", 5, "p1!q1 p2!q1 p1!q2 p2!q2 p1!q1"},
        {"!b*q", 3, "!q b!q !q"},
        {"a*x!y!z", 4, "a!x a!y a!z a!x"},
        {"a!b*c*d!e", 5, "a!c!d b!c!d a!c!e b!c!e a!c!d"},
    };
    for (const auto &c : cases) EXPECT_EQ(odometer(c.labels, c.values), c.expected) << c.labels;
}

TEST(LabelCursor, HeadWithoutSetsGivesAnEmptyList)
{
    dd d{};
    d.labels = static_cast<sl *>(mem123get(sizeof(sl)));
    drfx::ScratchFm s;
    s.rec.cur_dd = &d;
    ASSERT_TRUE(setup123lb());
    ASSERT_NE(s.rec.lp_hd, nullptr);
    EXPECT_EQ(s.rec.lp_hd->next, nullptr);
    EXPECT_EQ(s.rec.cur_lp, s.rec.lp_hd);
    free123lab();
    d.labels = del123labs(d.labels);
    EXPECT_TRUE(incre123lab(nullptr, nullptr, nullptr));
}

TEST(LabelCursor, SetupFailureKeepsWhatWasBuiltForTheRelease)
{
    dd d{};
    d.labels = drfx::labels("a*b*c");
    drfx::ScratchFm s;
    s.rec.cur_dd = &d;
    mem123_fail_at = 3; // head, first set, then fail
    EXPECT_FALSE(setup123lb());
    mem123_fail_at = 0;
    ASSERT_NE(s.rec.lp_hd, nullptr);
    ASSERT_NE(s.rec.lp_hd->next, nullptr);
    EXPECT_EQ(s.rec.lp_hd->next->next, nullptr);
    free123lab(); // nothing leaks (checked by the sanitizer build)
    del123labs(d.labels);
}

TEST(TagLookup, WholeCaseSensitiveTags)
{
    dd head{}, a{}, b{};
    std::strcpy(a.tag, "ATTR");
    std::strcpy(b.tag, "PNTS");
    head.next = &a;
    a.next = &b;
    drfx::ScratchFm s;
    s.rec.dd_hd = &head;
    EXPECT_TRUE(ret123match("PNTS"));
    EXPECT_EQ(s.rec.cur_dd, &b);
    EXPECT_FALSE(ret123match("PNTS "));
    EXPECT_EQ(s.rec.cur_dd, nullptr);
    EXPECT_FALSE(ret123match("attr"));
    EXPECT_FALSE(ret123match(""));
    EXPECT_FALSE(ret123match(nullptr));
    s.rec.dd_hd = nullptr;
    EXPECT_FALSE(ret123match("ATTR"));
}

} // namespace
