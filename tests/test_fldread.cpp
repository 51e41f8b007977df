// Tests of the field reader's re-encoding: values back into their file form,
// with packed bit strings, delimiters, array descriptors and fixed widths.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dr_fixtures.h"
#include "dr/values/values123.h"
#include "writer_fixtures.h"

namespace {

using Row = std::vector<std::optional<std::string>>;

// One description and one field with hand-made value rows, on a detached
// management record.
struct Enc {
    // Stands in for the management record: head and desc are chained onto its rec below, and run()
    // encodes through cur_fm, so no file has to be open.
    drfx::ScratchFm s;
    dd head{};
    dd desc{};
    dr field{};

    // A nullopt in a row is a null value with length 0, an empty formats string leaves the
    // description without a format tree, and empty dims leave the field without an array
    // descriptor.
    Enc(const std::string &formats, const std::vector<Row> &rows, std::vector<long> dims = {})
    {
        std::strcpy(desc.tag, "ABCD");
        std::strcpy(field.tag, "ABCD");
        std::strcpy(desc.fd_cntrl, "1600;&");
        head.next = &desc;
        // The description list starts with an empty header node; desc, the only real description,
        // hangs behind it and shares its tag with the field.
        s.rec.dd_hd = &head;
        if (!formats.empty()) desc.fmt_rt = drfx::tree(formats);
        // Entries as the decomposition makes them: the bytes kept are the
        // text given, the length delivered its text up to the first NUL.
        field.values = static_cast<dv *>(mem123get(sizeof(dv)));
        // Both cursors are passed by address and live across the calls, so each value is added
        // behind the one before it.
        dv *row = nullptr, *tail = nullptr;
        for (const Row &r : rows) {
            bool first = true;
            for (const auto &v : r) {
                // The two lengths differ only if the text holds a NUL: "A\0Z" gives n = 3 kept
                // bytes but len = 1 delivered.
                long n = v ? static_cast<long>(v->size()) : 0;
                long len = v ? static_cast<long>(strnlen(v->data(), v->size())) : 0;
                // The flag is 1 for the first value of a row, which starts that row, and 0 for the
                // values that continue it.
                EXPECT_EQ(dv123add(field.values, &row, &tail, first ? 1 : 0, v ? v->data() : nullptr, n, nullptr, len), 1);
                first = false;
            }
        }
        if (!dims.empty()) {
            field.num_dim = static_cast<long>(dims.size());
            // The dimension list also begins with an empty header node, so the extents sit in the
            // nodes behind it; {2, 3} gives num_dim = 2 and two such nodes.
            field.dim_lptr = static_cast<dm *>(mem123get(sizeof(dm)));
            dm *p = field.dim_lptr;
            for (long d : dims) {
                p->nxt = static_cast<dm *>(mem123get(sizeof(dm)));
                p = p->nxt;
                p->len = d;
            }
        }
    }
    ~Enc()
    {
        // Only what hangs off desc and field was allocated separately; the head, desc and field
        // structures are members and must not be freed.
        del123fmt(desc.fmt_rt);
        del123drvals(field.values);
        del123dim(field.dim_lptr);
    }
    // The encoded field, or "FAIL".
    std::string run(int compress, long cap = 1 << 20, long *full = nullptr)
    {
        // A cap of 0 passes a null buffer, which asks for the length alone; the one-byte vector
        // just keeps the local storage non-empty.
        std::vector<char> buf(static_cast<size_t>(cap > 0 ? cap : 1));
        long len = -1;
        if (!enc123fld(cur_fm, &field, compress, cap > 0 ? buf.data() : nullptr, cap, &len)) return "FAIL";
        if (full) *full = len;
        // len is the full encoded length and may exceed cap, so the result is clipped to what the
        // buffer can hold.
        return std::string(buf.data(), static_cast<size_t>(len < cap ? len : cap));
    }
};

// FT ends each complete field expected below; UT separates values that have neither a fixed width
// nor a delimiter of their own.
const std::string FT(1, '\x1e');
const std::string UT(1, '\x1f');
// Builds strings from byte values, zero and those above 0x7F included, which a plain literal would
// make awkward.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

TEST(EncodeField, BitStringsPackOnlyWhenCompressed)
{
    Enc e("(B(4),B(8))", {{bytes({0xA0}), bytes({0xC3})}});
    // The 4 bits A followed by the 8 bits C3 make AC 3, and the last half byte is filled with
    // zeros to 30. Uncompressed, each value keeps its own bytes.
    EXPECT_EQ(wrfx::show(e.run(1)), wrfx::show(bytes({0xAC, 0x30}) + FT));
    EXPECT_EQ(wrfx::show(e.run(0)), wrfx::show(bytes({0xA0, 0xC3}) + FT));

    Enc two("(B(4),B(4))", {{bytes({0xA0}), bytes({0x50})}});
    // Two 4-bit values fill one byte exactly, so no padding follows.
    EXPECT_EQ(wrfx::show(two.run(1)), wrfx::show(bytes({0xA5}) + FT));
    EXPECT_EQ(wrfx::show(two.run(0)), wrfx::show(bytes({0xA0, 0x50}) + FT));

    // A trailing B(12) leaves a partial byte of 4 valid bits, counted whole;
    // the bits behind the last valid one are 0 even if the value had more.
    Enc tail("(B(12))", {{bytes({0xAB, 0xCF})}});
    long full = 0;
    EXPECT_EQ(wrfx::show(tail.run(1, 1 << 10, &full)), wrfx::show(bytes({0xAB, 0xC0}) + FT));
    // Two data bytes, the partial one included, plus the field terminator.
    EXPECT_EQ(full, 3);

    // Packing across several bytes: 4 + 12 + 8 bits.
    Enc three("(B(4),B(12),B(8))", {{bytes({0xA0}), bytes({0xBC, 0xD0}), bytes({0xEF})}});
    EXPECT_EQ(wrfx::show(three.run(1)), wrfx::show(bytes({0xAB, 0xCD, 0xEF}) + FT));
}

TEST(EncodeField, PartialByteClosesBeforeOtherValues)
{
    // A text value or a self-measuring bit string starts on a byte boundary.
    Enc text("(B(4),A(2),B(4))", {{bytes({0xF0}), std::string("xy"), bytes({0x30})}});
    // The first 4 bits are filled up to F0 before the text, and the last B(4) opens a new byte
    // instead of using the free half of the first.
    EXPECT_EQ(wrfx::show(text.run(1)), wrfx::show(bytes({0xF0}) + "xy" + bytes({0x30}) + FT));
    Enc self("(B(4),B)", {{bytes({0xF0}), std::string("216") + bytes({0x12, 0x34})}});
    // The value carries its own length: 2 says that two digits follow, and 16 is the number of
    // bits, here the two bytes 12 34.
    EXPECT_EQ(wrfx::show(self.run(1)), wrfx::show(bytes({0xF0}) + "216" + bytes({0x12, 0x34}) + FT));
}

TEST(EncodeField, TextValuesAndTheirSeparators)
{
    // Each case gives a format, its rows and the exact bytes. A variable-length value is followed
    // by its delimiter, except that the terminator alone closes a last value that is not null.
    // Fixed-width values and bits need none, even where the next row begins.
    struct Case {
        const char *name;
        std::string formats;
        std::vector<Row> rows;
        std::string out;
    } cases[] = {
        {"fixed widths need no separator", "(A(2),I(3),A)", {{std::string("AB"), std::string("123"), std::string("xyz")}},
         "AB123xyz" + FT},
        {"delimited values", "(A,A,A)", {{std::string("AB"), std::string("123"), std::string("xyz")}},
         "AB" + UT + "123" + UT + "xyz" + FT},
        {"no format controls", "", {{std::string("x"), std::string("y")}}, "x" + UT + "y" + FT},
        {"own delimiter", "(A(,),A(,))", {{std::string("a"), std::string("b")}}, "a,b" + FT},
        {"null values, the last with its delimiter", "(A,A,A)", {{std::nullopt, std::string("x"), std::nullopt}},
         UT + "x" + UT + UT + FT},
        {"rows", "(A,I)", {{std::string("a"), std::string("1")}, {std::string("b"), std::string("2")}},
         "a" + UT + "1" + UT + "b" + UT + "2" + FT},
        {"rows of fixed widths", "(A(1),I(2))", {{std::string("a"), std::string("01")}, {std::string("b"), std::string("02")}},
         "a01b02" + FT},
        {"rows ending in bits", "(A,B(8))", {{std::string("a"), bytes({1})}, {std::string("b"), bytes({2})}},
         "a" + UT + bytes({1}) + "b" + UT + bytes({2}) + FT},
        {"no values", "(A,A)", {}, FT},
    };
    for (const Case &c : cases) {
        Enc e(c.formats, c.rows);
        // The case name is streamed so that a failure shows which table entry broke.
        EXPECT_EQ(wrfx::show(e.run(1)), wrfx::show(c.out)) << c.name;
    }
}

TEST(EncodeField, FixedWidthTextComesBackFromItsKeptBytes)
{
    // Every byte a fixed-width value was cut from is written back, NUL
    // bytes and what stands behind them included.
    Enc kept("(A(3),A(3))", {{std::string("A\0Z", 3), std::string("CD\0", 3)}});
    // The explicit lengths matter: without them the literals would end at their first NUL and the
    // kept bytes would be lost.
    EXPECT_EQ(wrfx::show(kept.run(1)), wrfx::show(std::string("A\0ZCD\0", 6) + FT));
    // An entry holding fewer bytes than its width is padded back to it
    // with NUL bytes; otherwise the values after it would move.
    Enc e("(A(3),I(2))", {{std::string("A"), std::string("12")}});
    EXPECT_EQ(wrfx::show(e.run(1)), wrfx::show(std::string("A\0\0", 3) + "12" + FT));
    Enc n("(A(2),I(2))", {{std::nullopt, std::string("12")}});
    // A null value in a fixed-width place becomes a full width of NUL bytes, not a delimiter.
    EXPECT_EQ(wrfx::show(n.run(1)), wrfx::show(std::string("\0\0", 2) + "12" + FT));
    // The last value one byte short of its width was cut short by the
    // terminator in its last place, and is written so.
    Enc cut("(A(3),A(3))", {{std::string("ABC"), std::string("DE")}});
    // DE stays two bytes because nothing follows it that could move, unlike the short first value
    // above, which is padded.
    EXPECT_EQ(wrfx::show(cut.run(1)), wrfx::show("ABCDE" + FT));
}

TEST(EncodeField, ArrayDescriptorComesFirst)
{
    Enc e("", {{std::string("a"), std::string("b")}, {std::string("c"), std::string("d")}, {std::string("e"), std::string("f")}},
          {2, 3});
    // The descriptor is the number of dimensions, 2, then the extents 2 and 3; the 2 x 3 = 6
    // values follow in row order.
    EXPECT_EQ(wrfx::show(e.run(1)),
              wrfx::show("2" + UT + "2" + UT + "3" + UT + "a" + UT + "b" + UT + "c" + UT + "d" + UT + "e" + UT + "f" + FT));
    Enc empty("(I)", {}, {2, 1});
    // With no values the descriptor still keeps the delimiter behind its last extent, so a UT
    // stands directly before the terminator.
    EXPECT_EQ(wrfx::show(empty.run(1)), wrfx::show("2" + UT + "2" + UT + "1" + UT + FT));
}

TEST(EncodeField, MeasuresWhatDoesNotFit)
{
    Enc e("(A,A,A)", {{std::string("AB"), std::string("123"), std::string("xyz")}});
    long full = 0;
    // A short buffer is no failure: the first 3 bytes arrive and the full length is still
    // reported, 2 + 1 + 3 + 1 + 3 + 1 = 11.
    EXPECT_EQ(e.run(1, 3, &full), "AB" + UT);
    EXPECT_EQ(full, 11);
    long len = -1;
    ASSERT_EQ(enc123fld(cur_fm, &e.field, 1, nullptr, 0, &len), 1);
    EXPECT_EQ(len, 11);
}

// ---- whole fields read from files ------------------------------------------

std::string field_file()
{
    // ARR1 has no format text and no labels, so its data has to begin with its own array
    // descriptor.
    std::vector<ddfb::Field> ddr = {
        ddfb::ddr_0001(),
        {"FXD1", ddfb::desc("1600;&", "FIXED", "C!N!T", "(A(2),I(3),A)")},
        {"DLM1", ddfb::desc("1600;&", "DELIMITED", "C!N!T", "(A,A,A)")},
        {"ARR1", ddfb::desc("2600;&", "ARRAY", "", "")},
    };
    std::string out = ddfb::record(ddfb::ddr_leader('2'), ddr);
    out += ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1),
                                               {"FXD1", "AB123xyz" + FT},
                                               {"DLM1", "AB" + UT + "123" + UT + "xyz" + FT},
                                               {"ARR1", "2" + UT + "2" + UT + "3" + UT + "a" + UT + "b" + UT + "c" + UT + "d" + UT + "e" + UT + "f" + FT}});
    // The second record holds only two fields, which puts FXD1 last in the file, while in the
    // first record it stands in the middle.
    out += ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(2), {"FXD1", "CD456uvw" + FT}});
    return out;
}

// Opens a file and reads past its data description record, which must happen before any field can
// be read; the tests then call next() or the library on fp.
struct Reader {
    FILE *fp = nullptr;
    explicit Reader(const std::string &bytes, const std::string &name = "f.ddf")
    {
        fp = wrfx::open_r(drfx::put_file(name, bytes));
        long len = 0;
        int status = 0;
        if (fp == nullptr || !get123ddlen(fp, &len)) return;
        std::vector<char> ddr(static_cast<size_t>(len) + 1);
        // The buffer is one byte larger than the record length, and that larger size is what the
        // call is given.
        rd123ddrec(fp, ddr.data(), len + 1, &status);
    }
    ~Reader()
    {
        if (fp != nullptr) end123file(&fp);
    }
    // "tag leadid status bytes", or "0 status" when nothing was delivered.
    std::string next(long size = 256)
    {
        // The string is built from the reported full length, so size must be at least the length
        // of the field read.
        std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 1));
        char tag[F123_TAGSZ] = "";
        char id = 0;
        long len = -1;
        int status = -1;
        if (!rd123fld(fp, tag, &id, size > 0 ? buf.data() : nullptr, size, &len, &status))
            return "0 " + std::to_string(status);
        return std::string(tag) + " " + id + " " + std::to_string(status) + " " +
               wrfx::show(std::string(buf.data(), static_cast<size_t>(len)));
    }
};

TEST(ReadField, FieldsInFileOrderWithTheirStatus)
{
    Reader r(field_file());
    ASSERT_NE(r.fp, nullptr);
    // The status after the leader id tells the position: 2 for the first field of a record, 1 for
    // one in the middle, 3 for the last, and 4 for the last field of the file. A further call
    // fails and keeps status 4.
    const std::vector<std::string> expect = {
        "0001 D 2 1\\x1E",
        "FXD1 D 1 AB123xyz\\x1E",
        "DLM1 D 1 AB\\x1F123\\x1Fxyz\\x1E",
        "ARR1 D 3 2\\x1F2\\x1F3\\x1Fa\\x1Fb\\x1Fc\\x1Fd\\x1Fe\\x1Ff\\x1E",
        "0001 D 2 2\\x1E",
        "FXD1 D 4 CD456uvw\\x1E",
        "0 4",
    };
    for (const std::string &e : expect) EXPECT_EQ(r.next(), e);
}

TEST(ReadField, SmallBuffersGetTheFullLengthAndTheFieldAgain)
{
    Reader r(field_file());
    ASSERT_NE(r.fp, nullptr);
    char buf[4];
    char tag[F123_TAGSZ];
    char id = 0;
    long len = 0;
    int status = 0;
    ASSERT_EQ(rd123fld(r.fp, tag, &id, nullptr, 0, &len, &status), 1);
    // Field 0001 is the digit 1 and its terminator. Measuring still uses the field up, as the next
    // call delivers FXD1.
    EXPECT_EQ(len, 2) << "measured without a buffer";
    ASSERT_EQ(rd123fld(r.fp, tag, &id, buf, sizeof buf, &len, &status), 1);
    EXPECT_EQ(len, 9);
    // Of the 9 bytes, three fit beside the closing NUL in the 4-byte buffer.
    EXPECT_STREQ(buf, "AB1");
    char big[16];
    // This call does not move on: it delivers the field last read, FXD1, once more, now in full.
    ASSERT_EQ(get123fld(r.fp, big, sizeof big, &len), 1);
    EXPECT_EQ(len, 9);
    EXPECT_EQ(std::string(big, 9), "AB123xyz" + FT);
    EXPECT_EQ(big[9], '\0');
}

TEST(ReadField, MovesOnFromTheSubfieldReadersField)
{
    Reader r(field_file());
    ASSERT_NE(r.fp, nullptr);
    char buf[64], tag[F123_TAGSZ];
    char id = 0;
    long len = 0;
    int status = 0;
    // The three calls take the value of 0001 and then AB and 123 of FXD1, leaving xyz unread.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rd123sfld(r.fp, tag, &id, buf, sizeof buf, &len, &status), 1);
    EXPECT_STREQ(tag, "FXD1"); // inside FXD1, after its second value
    // The whole-field reader skips the unread xyz rather than returning the rest of FXD1.
    EXPECT_EQ(r.next(), "DLM1 D 1 AB\\x1F123\\x1Fxyz\\x1E");
    // The subfield reader in turn goes on behind DLM1, which was delivered whole.
    ASSERT_EQ(rd123sfld(r.fp, tag, &id, buf, sizeof buf, &len, &status), 1);
    EXPECT_STREQ(tag, "ARR1");
    EXPECT_STREQ(buf, "2") << "the next subfield is the array's first";
}

TEST(ReadField, CutRecordIsAFailureAndEndMarksAreTheEnd)
{
    std::string cut = field_file();
    // Takes uvw and the terminator off the last record; the first record stays complete.
    cut.resize(cut.size() - 4);
    Reader r(cut, "cut.ddf");
    ASSERT_NE(r.fp, nullptr);
    for (int i = 0; i < 4; ++i) r.next();
    // The fifth call already fails, although the bytes of 0001 lie before the cut. Status 0 marks
    // a failure, where a regular end gives 4.
    EXPECT_EQ(r.next(), "0 0") << "a record that breaks off is not the end of the file";
    EXPECT_EQ(r.next(), "0 0") << "nothing more after a failure";

    Reader m(field_file() + "^^^^", "marked.ddf");
    ASSERT_NE(m.fp, nullptr);
    for (int i = 0; i < 5; ++i) m.next();
    // The circumflexes behind the last record count as the end of the file, so its last field
    // still gets status 4.
    EXPECT_EQ(m.next(), "FXD1 D 4 CD456uvw\\x1E");
    EXPECT_EQ(m.next(), "0 4");
}

TEST(EncodeField, FieldWithoutDescriptionFails)
{
    Enc e("(A)", {{std::string("x")}});
    // The description keeps the tag ABCD, so the lookup by the field's tag finds nothing and the
    // encoder returns 0.
    std::strcpy(e.field.tag, "ZZZZ");
    EXPECT_EQ(e.run(1), "FAIL");
}

} // namespace
