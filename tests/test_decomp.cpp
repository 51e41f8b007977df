// Decomposition of data record fields into value lists: the seven methods,
// dimension lists, primary dimensions and the end-of-field tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dr_fixtures.h"
#include "f123.h"
#include "base/mem123.h"

namespace {

// The byte that closes a field; in the cases below it also turns up inside a field, where a
// fixed-width value may hold it as data.
const std::string F = "\x1e";
// The byte between delimited values, and also between the items of a dimension list at the head of
// array data.
const std::string U = "\x1f";

using Rows = std::vector<std::vector<std::string>>;

// One table row: a field description, the bytes to decompose and the expected outcome. The name is
// printed on a mismatch, since the cases run in a loop and it alone tells which one failed.
struct Case {
    const char *name;
    drfx::FieldDesc desc;
    // May run past the field, so that a case can show that bytes of a following field stay
    // untouched.
    std::string area;
    long fd_len; // -1: the whole area
    bool ok;
    // Counts the closing terminator too: "ABCDE" and its terminator make 6.
    long consumed; // checked when ok
    // One inner vector per row; "~" stands for an empty value.
    Rows rows;     // checked when ok
};

const std::vector<Case> &cases()
{
    // The first extent sets the row length. In "array from the data" the items 2, 2, 3 mean two
    // dimensions of extents 2 and 3, so six values make three rows of two. With labels, the last
    // set decides: "A*B!C!D!E" gives rows of four. Delimited data may leave the last row short,
    // but fixed widths that run out in mid-row at the field's end fail, as "ABCDEF" does with A(2)
    // and two labels. Strings holding NUL bytes need an explicit length, or the literal would be
    // cut at the first NUL.
    static const std::vector<Case> c = {
        {"whole field", {"TEXT", "", "", "", {}}, "ABCDE" + F, 6, true, 6, {{"ABCDE"}}},
        {"whole field of only its terminator", {"TEXT", "", "", "", {}}, F, 1, true, 1, {{"~"}}},
        {"split at delimiters", {"VALS", "0000", "", "", {}}, "12" + U + U + "34" + F, -1, true, 7, {{"12", "34"}}},
        {"array from the data", {"ARRY", "2000", "", "", {}},
         "2" + U + "2" + U + "3" + U + "a" + U + "b" + U + "c" + U + "d" + U + "e" + U + "f" + F, -1, true, 18,
         {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"array shaped by the description", {"ARRY", "2000", "", "", {3, 1}}, "a" + U + "b" + U + "c" + U + "d" + F,
         -1, true, 8, {{"a", "b", "c"}, {"d"}}},
        {"dimension count 1", {"ARRY", "2000", "", "", {}}, "1" + U + "5" + U + "a" + F, -1, false, 0, {}},
        {"dimension item of 6 characters", {"ARRY", "2000", "", "", {}},
         "000002" + U + "1" + U + "1" + U + "a" + F, -1, false, 0, {}},
        {"dimension items of 5 characters", {"ARRY", "2000", "", "", {}},
         "00002" + U + "00001" + U + "00002" + U + "a" + U + "b" + F, -1, true, 22, {{"a"}, {"b"}}},
        {"dimension list cut by the terminator", {"ARRY", "2000", "", "(A)", {}}, "3" + U + "2" + F + "2" + U, -1,
         false, 0, {}},
        {"dimension list that ends the field", {"ARRY", "2000", "", "(A)", {}},
         "2" + U + "1" + U + "1" + F + "NEXT" + F, 6, true, 6, {}},
        {"formatted vector, fixed widths", {"FVEC", "1600", "", "(A(3),I(2))", {}}, "ABC12" + F, -1, true, 6,
         {{"ABC", "12"}}},
        {"formatted vector ends at the terminator", {"FVEC", "1600", "", "(A,A,A)", {}}, "x" + U + "y" + F, -1,
         true, 4, {{"x", "y"}}},
        {"unit terminator before the terminator ends the field", {"FVEC", "1600", "", "(A,A,A)", {}},
         "x" + U + F, -1, true, 3, {{"x"}}},
        {"fixed width cut short by the terminator ends the field", {"FVEC", "1600", "", "(A(2))", {}},
         "ABC" + F + "XY" + F, 4, true, 4, {{"AB", "C"}}},
        {"cut short in the middle of a row ends the field", {"ROWS", "1600", "P!Q!R", "(3A(2))", {}},
         "ABC" + F + "XYZW" + F, 4, true, 4, {{"AB", "C"}}},
        {"fixed widths end at the area's end", {"FVEC", "1600", "", "(A(2))", {}}, "ABCD", -1, true, 4,
         {{"AB", "CD"}}},
        {"row of fixed widths whose data ends early", {"ROWS", "2600", "P!Q", "(A(2))", {}}, "ABCDEF" + F, -1,
         false, 0, {}},
        {"rows of fixed widths", {"ROWS", "2600", "P!Q", "(A(2))", {}}, "ABCDEFGH" + F, -1, true, 9,
         {{"AB", "CD"}, {"EF", "GH"}}},
        {"labelled text, three labels", {"LABS", "1600", "X!Y!Z", "", {}},
         "1" + U + "2" + U + "3" + U + "4" + F, -1, true, 8, {{"1", "2", "3"}, {"4"}}},
        {"array labels: second set decides", {"LABS", "2600", "A*B!C!D!E", "", {}},
         "1" + U + "2" + U + "3" + U + "4" + U + "5" + F, -1, true, 10, {{"1", "2", "3", "4"}, {"5"}}},
        {"array with one label and no second set", {"LABS", "2600", "A", "", {}}, "1" + F, -1, false, 0, {}},
        {"elementary field with a label and a format", {"ELEM", "0100", "X", "(A)", {}}, "v" + F, -1, true, 2,
         {{"v"}}},
        {"labels head without sets is read as no labels", {"NOLB", "1600", "", "(A(1))", {}}, "ab" + F, -1, true,
         3, {{"a", "b"}}},
        {"formatted array from the data", {"FARR", "2600", "", "(I(1))", {}},
         "2" + U + "2" + U + "2" + U + "1234" + F, -1, true, 11, {{"1", "2"}, {"3", "4"}}},
        {"primary dimension 0 with formats", {"FARR", "2600", "", "(A)", {0, 3}}, "a" + F, -1, false, 0, {}},
        {"primary dimension 0 without formats", {"ARRY", "2000", "", "", {0, 3}}, "a" + U + "b" + F, -1, true, 4,
         {{"a"}, {"b"}}},
        {"NUL bytes do not end the values that follow", {"VALS", "0000", "", "", {}},
         std::string("a\0b", 3) + U + "c" + F, -1, true, 6, {{"a", "c"}}},
        {"NUL bytes in labelled text", {"LABS", "1600", "X!Y", "", {}}, std::string("1\0", 2) + U + "2" + F, -1,
         true, 5, {{"1", "2"}}},
        {"directory length 0", {"TEXT", "", "", "", {}}, "AB" + F, 0, false, 0, {}},
        {"directory length past the area", {"VALS", "0000", "", "", {}}, "AB" + F, 9, false, 0, {}},
        {"delimiter run into the next field stops at this field's end", {"FVEC", "1600", "", "(A(,),A(,))", {}},
         "ab" + F + "c,d" + F, 3, true, 3, {{"ab"}}},
    };
    return c;
}

// Decomposes each case's field and compares outcome, bytes consumed and rows.
void check(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        drfx::FieldDesc fdesc = c.desc;
        drfx::Decomp d = drfx::decompose(fdesc, c.area, c.fd_len);
        EXPECT_EQ(d.ok, c.ok) << c.name;
        // A case expected to fail carries 0 and no rows merely as fillers, so these are compared
        // only when success was both expected and reported.
        if (c.ok && d.ok) {
            EXPECT_EQ(d.consumed, c.consumed) << c.name;
            EXPECT_EQ(d.rows, c.rows) << c.name;
        }
    }
}

TEST(Decomposition, MethodsAndEndOfFieldTests)
{
    check(cases());
}

// A field's extent is its directory length: a terminator byte before the
// field's last byte is data of a fixed-width value, and a delimited value
// closed by its own delimiter with only the terminator behind it ends the
// field where it completes a row of the labels (or there are none), and
// is followed by one empty value where it does not.
TEST(Decomposition, FieldsEndWhereTheirDirectorySays)
{
    const std::string F1 = F;
    // Widths are measured against the field's length. With A(3), "abcde" and its terminator leave
    // exactly three bytes for the second value, which becomes "de"; with A(4), "AB" and its
    // terminator are only three bytes, so the read fails. For a delimiter followed by the
    // terminator, compare the last rows: with two labels, "c" fills only the first column and an
    // empty value follows, while the array without labels simply ends at "c". Between two
    // delimiters a formatted field keeps an empty value, unlike the unformatted "split at
    // delimiters" case above.
    const std::vector<Case> cases = {
        {"terminator byte as an A(1) value in mid-field", {"PIXL", "1600", "", "(A(1))", {}},
         "a" + F + "b" + F, -1, true, 4, {{"a", F1, "b"}}},
        {"terminator byte inside an A(3) value", {"FVEC", "1600", "", "(A(3))", {}}, "a" + F + "bcde" + F, -1,
         true, 7, {{"a" + F1 + "b", "cde"}}},
        {"A(3) cut short by the terminator at the field's last byte", {"FVEC", "1600", "", "(A(3))", {}},
         "abcde" + F, -1, true, 6, {{"abc", "de"}}},
        {"A(4) reaching past the terminator at the field's end", {"FVEC", "1600", "", "(A(4))", {}}, "AB" + F, -1,
         false, 0, {}},
        {"pixels that fill the field without a terminator", {"PIXL", "1600", "", "(A(1))", {}},
         "a" + F + "cd" + "NEXT" + F, 4, true, 4, {{"a", F1, "c", "d"}}},
        {"UT FT after a delimited value, delimited format next", {"FVEC", "1600", "", "(A,A)", {}},
         "x" + U + "y" + U + F, -1, true, 5, {{"x", "y"}}},
        {"UT FT after a delimited value, fixed width next", {"FVEC", "1600", "", "(A(3),I)", {}},
         "ABC12" + U + F, -1, true, 7, {{"ABC", "12"}}},
        {"UT FT after a delimited value, bit string next", {"FVEC", "1600", "", "(A,B(8))", {}},
         "x" + U + F, -1, true, 3, {{"x"}}},
        {"UT FT at a row's end", {"ROWS", "1600", "P!Q", "(A,A)", {}}, "a" + U + "b" + U + "c" + U + "d" + U + F,
         -1, true, 9, {{"a", "b"}, {"c", "d"}}},
        {"UT FT in mid-row", {"ROWS", "1600", "P!Q", "(A,A)", {}}, "a" + U + "b" + U + "c" + U + F, -1, true, 7,
         {{"a", "b"}, {"c", "~"}}},
        {"UT FT in a row of an array", {"ARRY", "2000", "", "(A)", {}},
         "2" + U + "2" + U + "2" + U + "a" + U + "b" + U + "c" + U + F, -1, true, 13, {{"a", "b"}, {"c"}}},
        {"empty delimited value in mid-field is a value", {"FVEC", "1600", "", "(A,A,A)", {}},
         "x" + U + U + "z" + F, -1, true, 5, {{"x", "~", "z"}}},
    };
    check(cases);
}

TEST(Decomposition, LabelHeadWithoutSets)
{
    // Built by hand: a label structure that holds no set.
    drfx::ScratchFm s;
    // The list starts with a head entry; the description itself is the entry after it.
    dd *head = drfx::make_dd_list({{"NOLB", "1600", "", "(A(1))", {}}});
    dd *d = head->next;
    d->labels = static_cast<sl *>(mem123get(sizeof(sl)));
    s.rec.dd_hd = head;
    s.rec.cur_dd = d;
    dr field{};
    std::strcpy(field.tag, "NOLB");
    // Two data bytes and the terminator; the NUL that ends the array literal is outside the field.
    field.fd_len = 3;
    s.rec.cur_dr = &field;
    char area[] = "ab\x1e";
    char *cur = area;
    ASSERT_TRUE(load123fld(&cur, area + 3, 1));
    // The value list also starts with a head, so the first row hangs from nxt_vset.
    ASSERT_NE(field.values->nxt_vset, nullptr);
    EXPECT_STREQ(field.values->nxt_vset->value, "a");
    long pdm = -1;
    // Loading accepts the empty label head as no labels, but asking for the primary dimension
    // directly must fail on it.
    EXPECT_FALSE(ret123pdm(&pdm));
    field.values = del123drvals(field.values);
    // The record outlives the list, as it is destroyed at the end of the scope, so it must let go
    // of the pointer before the list is freed.
    s.rec.dd_hd = nullptr;
    drfx::free_dd_list(head);
}

// Fills a stretch of the stack with ones, so that state read before it is
// set shows in what follows.
__attribute__((noinline)) void dirty_stack()
{
    // Nothing reads the array, so volatile is what keeps the compiler from dropping the writes.
    // Being kept out of line gives the function a frame of its own, in stack space that the next
    // call can reuse.
    volatile unsigned char b[8192];
    for (auto &c : b) c = 0xff;
}

// Copies the rows into strings and then releases the list, so it can be called only once per
// result. It starts after the head, follows nxt_vset from row to row and nxt_val along a row, and
// writes a null value as "~". A field without values gives no rows.
Rows rows_of(dr &field)
{
    Rows out;
    if (field.values != nullptr)
        for (dv *r = field.values->nxt_vset; r != nullptr; r = r->nxt_vset) {
            std::vector<std::string> row;
            for (dv *v = r; v != nullptr; v = v->nxt_val) row.push_back(v->value ? v->value : "~");
            out.push_back(row);
        }
    // Storing the result back keeps the field from pointing at freed entries, so the next
    // operation can use the same field.
    field.values = del123drvals(field.values);
    return out;
}

// The public row operations that no read path calls build the rows the
// field loader builds, whatever their stack held before.
TEST(Decomposition, PublicRowOperations)
{
    drfx::ScratchFm s;
    dd *head = drfx::make_dd_list({{"LABS", "1600", "A!B", "(A,I)", {}}});
    s.rec.dd_hd = head;
    s.rec.cur_dd = head->next;
    std::string area = "x" + U + "12" + U + "y" + U + "34" + F;
    dr field{};
    std::strcpy(field.tag, "LABS");
    field.fd_len = static_cast<long>(area.size());
    s.rec.cur_dr = &field;
    long pdm = 0;
    // The single set "A!B" has two labels, hence rows of two.
    ASSERT_TRUE(ret123pdm(&pdm));
    EXPECT_EQ(pdm, 2);
    // ret123fv is called directly here, so the test itself puts both format cursors on the root of
    // the format list.
    s.rec.cur_fc = s.rec.cur_fcr = head->next->fmt_rt;
    char *cur = &area[0];
    // Must come right before the call under test, since other calls in between could overwrite the
    // ones left on the stack.
    dirty_stack();
    ASSERT_TRUE(ret123fv(&cur, &area[0] + area.size(), pdm, field.fd_len, 0));
    EXPECT_EQ(cur, &area[0] + area.size());
    EXPECT_EQ(rows_of(field), (Rows{{"x", "12"}, {"y", "34"}}));

    // The literal is split because a hex escape takes in all hex digits that follow: "\x1f2" would
    // be read as one escape. The text has no field terminator and ends at its NUL.
    char text[] = "1\x1f" "2\x1f" "3";
    dirty_stack();
    // Three values in rows of two leave a short last row.
    ASSERT_TRUE(ret123dv(text, 2));
    EXPECT_EQ(rows_of(field), (Rows{{"1", "2"}, {"3"}}));
    s.rec.dd_hd = nullptr;
    s.rec.cur_dd = nullptr;
    drfx::free_dd_list(head);
}

TEST(Decomposition, DimensionListInTheFieldEntry)
{
    // Three dimensions with extents 1, 2 and 3, so each row holds one value. The extents allow for
    // six values, yet two are accepted.
    drfx::Decomp d = drfx::decompose({"ARRY", "2000", "", "", {}},
                                     "3" + U + "1" + U + "2" + U + "3" + U + "a" + U + "b" + F);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.num_dim, 3);
    EXPECT_EQ(d.dims, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(d.rows, (Rows{{"a"}, {"b"}}));
}

TEST(Decomposition, BitStrings)
{
    // A bit string ending one byte before the field's end takes that byte as
    // the terminator, whatever its value, and leaves the next field alone.
    drfx::Decomp a = drfx::decompose({"BITS", "1600", "", "(B(16))", {}}, std::string("\x1e\x1e\x00ZZ", 5), 3, 2);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.consumed, 3);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.first_raw, "\x1e\x1e");

    // Packed: 4, 4 and 8 bits over AB CD.
    drfx::Decomp p = drfx::decompose({"BITS", "1600", "", "(B(4),B(4),B(8))", {}}, "\xab\xcd" + F);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.consumed, 3);
    // Each value starts at the high bit of its own byte and is filled with zero bits: 0xab splits
    // into 0xa0 and 0xb0, while the 8-bit value 0xcd stays whole.
    EXPECT_EQ(p.rows, (Rows{{"\xa0", "\xb0", "\xcd"}}));

    // Self-measuring: 2 digits of bit count 16, then two bytes.
    drfx::Decomp m = drfx::decompose({"BITS", "1600", "", "(B)", {}}, "216\x41\x42" + F, -1, 5);
    ASSERT_TRUE(m.ok);
    // One byte for the digit count, two digits, two data bytes and the terminator. The raw value
    // below keeps the "216" in front of its data.
    EXPECT_EQ(m.consumed, 6);
    EXPECT_EQ(m.first_raw, "216AB");
}

// Every allocation of a decomposition may fail: the call fails and nothing
// leaks (the sanitizer build checks the leaks).
TEST(Decomposition, AllocationFailures)
{
    const drfx::FieldDesc descs_in[] = {
        {"ROWS", "1600", "X!Y", "(A,I(1))", {}},
        {"ARRY", "2000", "", "", {}},
        {"VALS", "0000", "", "", {}},
        {"TEXT", "", "", "", {}},
        {"ARRY", "2000", "", "(A)", {}},
    };
    // Paired with descs_in by index; a new entry needs a partner there and a higher bound in the
    // loop over k.
    const std::string areas[] = {
        "a" + U + "1b" + U + "2" + F,
        "2" + U + "1" + U + "2" + U + "a" + U + "b" + F,
        "a" + U + "b" + F,
        // the field as one value
        "abc" + F,
        // a dimension list that ends the field: an empty value list
        "2" + U + "1" + U + "1" + F,
    };
    for (int k = 0; k < 5; ++k) {
        long clean_from = 0; // the first run that met no failure
        // Run n makes the n-th allocation of the load fail. The bound has to exceed the number of
        // allocations a load makes, or no run is clean and the check after the loop fails.
        for (long n = 1; n < 40; ++n) {
            // Everything is built anew for each run, so that nothing left by a failed load reaches
            // the next one.
            drfx::ScratchFm s;
            dd *head = drfx::make_dd_list({descs_in[k]});
            s.rec.dd_hd = head;
            s.rec.cur_dd = head->next;
            dr field{};
            std::strcpy(field.tag, descs_in[k].tag.c_str());
            field.fd_len = static_cast<long>(areas[k].size());
            s.rec.cur_dr = &field;
            std::string buf = areas[k];
            char *cur = &buf[0];
            // Set only after the fixtures are built, so that the count covers the allocations of
            // load123fld alone.
            mem123_fail_at = n;
            int ok = load123fld(&cur, &buf[0] + buf.size(), 1);
            // The counter is back at 0 once the failure has struck; any other value means the load
            // needed fewer than n allocations.
            bool hit = mem123_fail_at == 0;
            // Clears a count that was not used up, which would otherwise fail some later
            // allocation.
            mem123_fail_at = 0;
            if (!hit) {
                EXPECT_TRUE(ok);
                if (clean_from == 0) clean_from = n;
            } else {
                EXPECT_FALSE(ok) << descs_in[k].tag << ", allocation " << n;
            }
            // Released after failed loads too, since a load may stop with part of its lists
            // attached to the field.
            field.values = del123drvals(field.values);
            field.dim_lptr = del123dim(field.dim_lptr);
            s.rec.dd_hd = nullptr;
            drfx::free_dd_list(head);
        }
        // A value of 0 means that every run met a failure, and 1 that the load allocated nothing,
        // so that no failure was ever tried.
        EXPECT_GT(clean_from, 1) << descs_in[k].tag;
    }
}

} // namespace
