// Tests of the record writer: zero-padded numbers, the leader computation,
// truncation of written files, and data records written through the write
// path (DDR given as text, fields added in their file form).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "f123.h"
#include "writer_fixtures.h"

namespace {

// Gives back the bytes w123int puts in a file. The string is built from the count fread returns,
// so digits beyond the asked width show up too.
std::string w123int_text(long v, long width)
{
    FILE *fp = std::tmpfile();
    EXPECT_NE(fp, nullptr);
    EXPECT_EQ(w123int(fp, v, width), 1);
    // C requires a repositioning call between writing and reading on one update stream; rewind
    // does that and also flushes the digits.
    std::rewind(fp);
    char buf[64] = {0};
    size_t n = std::fread(buf, 1, sizeof buf - 1, fp);
    std::fclose(fp);
    return std::string(buf, n);
}

// The width is a minimum: 1234 in width 3 keeps its four digits, and 0 in width 0 still yields one
// digit.
TEST(W123int, PadsToWidthAndNeverCuts)
{
    struct Case {
        long v, width;
        const char *out;
    } cases[] = {
        {7, 3, "007"}, {1234, 3, "1234"}, {5, 0, "5"}, {0, 5, "00000"}, {0, 0, "0"},
        {46, 5, "00046"}, {12, 20, "00000000000000000012"},
    };
    for (const Case &c : cases) EXPECT_EQ(w123int_text(c.v, c.width), c.out) << c.v << " " << c.width;
}

TEST(W123int, RefusedWriteIsReported)
{
    FILE *fp = std::fopen("/dev/full", "wb");
    if (fp == nullptr) GTEST_SKIP() << "no /dev/full";
    // Unbuffered, so the device's refusal reaches the write itself.
    std::setvbuf(fp, nullptr, _IONBF, 0);
    EXPECT_EQ(w123int(fp, 7, 3), 0);
    std::fclose(fp);
}

// A pending record built by hand on a detached management record.
struct HandRecord {
    fm rec{};
    dl ddr{};
    rl lead{};
    dr head{};
    std::vector<dr> fields;
    // Taken before the constructor body replaces cur_fm, so the destructor can put the earlier
    // record back. The object holds pointers into itself and must not be copied.
    fm *saved = cur_fm;

    // The vector gets its final size here, because the list links the addresses of its elements
    // and growth would leave them dangling.
    HandRecord(const std::vector<std::pair<std::string, long>> &tag_len, long ddr_s_tag = 4)
        : fields(tag_len.size())
    {
        ddr.s_tag = ddr_s_tag;
        rec.dl_hd = &ddr;
        rec.rl_hd = &lead;
        rec.dr_hd = &head;
        lead.lead_id = 'D';
        // The head carries no field of its own; the first real entry hangs off head.next.
        dr *prev = &head;
        long pos = 0;
        for (size_t i = 0; i < tag_len.size(); ++i) {
            // The entries start zeroed, so copying at most F123_TAGSZ - 1 bytes always leaves a
            // closing NUL.
            std::strncpy(fields[i].tag, tag_len[i].first.c_str(), F123_TAGSZ - 1);
            fields[i].fd_len = tag_len[i].second;
            // Positions are running sums of the lengths: 3 and 6 give positions 0 and 3.
            fields[i].fd_pos = pos;
            pos += tag_len[i].second;
            prev->next = &fields[i];
            prev = &fields[i];
        }
        cur_fm = &rec;
    }
    ~HandRecord() { cur_fm = saved; }
};

TEST(Cmp123drlead, TwoFieldExample)
{
    // An entry takes 4 + 1 + 1 bytes, so the base is 24 for the leader, 12 for two entries and 1
    // for the terminator, 37; the fields' 9 bytes make 46.
    HandRecord h({{"0001", 3}, {"ABCD", 6}});
    ASSERT_EQ(cmp123drlead(), 1);
    EXPECT_EQ(h.lead.s_fdlen, 1);
    EXPECT_EQ(h.lead.s_fdpos, 1);
    EXPECT_EQ(h.lead.s_tag, 4);
    EXPECT_EQ(h.lead.da_base, 37);
    EXPECT_EQ(h.lead.rec_len, 46);
}

TEST(Cmp123drlead, EntrySizes)
{
    {
        // The length 10 needs two digits while the last position, 9, needs one, hence entries of 4
        // + 2 + 1 bytes.
        HandRecord h({{"0001", 9}, {"ABCD", 10}});
        ASSERT_EQ(cmp123drlead(), 1);
        EXPECT_EQ(h.lead.s_fdlen, 2);
        EXPECT_EQ(h.lead.s_fdpos, 1);
        EXPECT_EQ(h.lead.da_base, 2 * 7 + 25);
    }
    {
        HandRecord h({{"0001", 5}}); // one field: position 0 takes one digit
        ASSERT_EQ(cmp123drlead(), 1);
        EXPECT_EQ(h.lead.s_fdpos, 1);
        EXPECT_EQ(h.lead.rec_len, 4 + 1 + 1 + 25 + 5);
    }
    {
        HandRecord h({{"0001", 3}, {"ABCD", 123456}});
        ASSERT_EQ(cmp123drlead(), 1);
        EXPECT_EQ(h.lead.s_fdlen, 6);
        EXPECT_EQ(h.lead.s_fdpos, 1);
        // The computed length is the real one, 47 + 123459 = 123506, although it no longer fits
        // five digits.
        EXPECT_EQ(h.lead.rec_len, h.lead.da_base + 3 + 123456);
    }
}

TEST(Cmp123drlead, RefusesWhatCannotBeWritten)
{
    { HandRecord h({{"0001", 3}, {"ABCD", 6}}, 3); EXPECT_EQ(cmp123drlead(), 0) << "tag size differs from the DDR's"; }
    { HandRecord h({{"0001", 3}, {"ABC", 6}}); EXPECT_EQ(cmp123drlead(), 0) << "a tag shorter than the others"; }
    { HandRecord h({{"0001", 1000000000L}}); EXPECT_EQ(cmp123drlead(), 0) << "ten-digit length"; }
    { HandRecord h({}); EXPECT_EQ(cmp123drlead(), 0) << "no field"; }
    {
        // 10000 entries of 10 bytes would need a six-digit base address.
        std::vector<std::pair<std::string, long>> many(10000, {"ABCD", 5});
        // The last field starts at 9999 * 5 = 49995, five digits, so the base comes to 100025.
        HandRecord h(many);
        EXPECT_EQ(cmp123drlead(), 0);
    }
}

// ---- truncation -------------------------------------------------------

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    // With i * 7 alone the bytes would repeat every 256, and a block copied from the wrong place
    // could look right. The second term breaks this: byte 0 is 0, byte 128000 is 253.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

TEST(Ch123size, CutsInPlaceAndReopensForUpdate)
{
    const std::string dir = ddfb::scratch_dir("trunc");
    const std::string content = pattern(300000);
    for (long keep : {0L, 128000L, 128001L, 299999L, 300000L}) {
        const std::string path = dir + "/f.ddf";
        FILE *fp = wrfx::open_w(path);
        ASSERT_NE(fp, nullptr);
        ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), fp), content.size());
        // The call may replace the stream, so it takes the pointer's address, and copies of the
        // old pointer must not be used afterwards.
        ASSERT_EQ(ch123size(&fp, keep), 1) << keep;
        ASSERT_NE(fp, nullptr);
        ASSERT_EQ(get123level(fp), 1) << "the record holds the new stream";
        EXPECT_EQ(cur_fm->fp, fp);
        EXPECT_EQ(std::ftell(fp), 0) << keep;
        EXPECT_EQ(ddfb::read_file(path), content.substr(0, static_cast<size_t>(keep))) << keep;
        // Opened for update: readable from the start, and writable.
        if (keep > 0) {
            EXPECT_EQ(std::fgetc(fp), static_cast<unsigned char>(content[0]));
        }
        // Needed between the read above and the write below, and it puts the new byte behind the
        // kept ones.
        std::fseek(fp, 0, SEEK_END);
        EXPECT_EQ(std::fputc('Z', fp), 'Z');
        // Without the flush, the separate read of the file would miss the byte still in the
        // buffer.
        EXPECT_EQ(std::fflush(fp), 0);
        EXPECT_EQ(ddfb::read_file(path).size(), static_cast<size_t>(keep) + 1);
        ASSERT_EQ(end123file(&fp), 1);
    }
}

TEST(Ch123size, PastTheEndFailsAndLeavesTheFile)
{
    const std::string dir = ddfb::scratch_dir("trunc");
    const std::string path = dir + "/f.ddf";
    const std::string content = pattern(1000);
    FILE *fp = wrfx::open_w(path);
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), fp), content.size());
    FILE *before = fp;
    EXPECT_EQ(ch123size(&fp, 1001), 0);
    EXPECT_EQ(ch123size(&fp, -1), 0);
    EXPECT_EQ(fp, before) << "the stream stays open";
    EXPECT_EQ(ddfb::read_file(path), content);
    // Closing at this position would trim the file to nothing, hence the seek to the end before
    // the close.
    EXPECT_EQ(std::ftell(fp), 0) << "rewound";
    // Still usable: the close trims at the position reached (here 1000).
    std::fseek(fp, 0, SEEK_END);
    ASSERT_EQ(end123file(&fp), 1);
    EXPECT_EQ(ddfb::read_file(path), content);
}

TEST(Ch123size, CloseTrimsAnOverwrittenFile)
{
    const std::string dir = ddfb::scratch_dir("trunc");
    const std::string path = dir + "/f.ddf";
    FILE *fp = wrfx::open_w(path);
    ASSERT_NE(fp, nullptr);
    std::fputs("0123456789", fp);
    // The position, not the highest byte written, decides the size: closing at 4 keeps bytes 0 to
    // 3.
    std::fseek(fp, 4, SEEK_SET);
    ASSERT_EQ(end123file(&fp), 1);
    EXPECT_EQ(ddfb::read_file(path), "0123");
}

TEST(Ch123size, FullDeviceIsReported)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_TRUE(wrfx::in_child([] {
        FILE *fp = wrfx::open_w("/dev/full");
        if (fp == nullptr) return false;
        std::fputs("0123456789", fp); // buffered: the device refuses it at the flush
        // Ten bytes were written, so the requested size is in range and the refused flush is what
        // makes the call fail.
        return ch123size(&fp, 10) == 0;
    }));
    EXPECT_TRUE(wrfx::in_child([] {
        FILE *fp = wrfx::open_w("/dev/full");
        if (fp == nullptr) return false;
        std::fputs("0123456789", fp);
        return end123file(&fp) == 0; // the close's trim meets the refusal
    }));
}

} // namespace
