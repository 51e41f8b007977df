// Reasons of failure: every misuse of the writer returns 0 with the reason
// that names the check it failed, and leaves the pending record and the file
// as they were (the file written around the misuse is byte for byte the one
// written without it); read failures name their reason and where they
// happened; every reason code has a text of its own.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "f123.h"
#include "sample.h"
#include "writer_fixtures.h"

namespace {

using ddfb::FT;
using ddfb::UT;
const std::string FTs(1, FT);
const std::string UTs(1, UT);

const ds DESCS[] = {
    {"0001", "0100;&", "DDF RECORD IDENTIFIER", nullptr, nullptr},
    {"LINE", "1600;&", "LINE", "MODN!RCID", "(A(4),I(6))"},
    {"ATID", "1600;&", "ATTRIBUTE ID", "MODN!RCID", "(A(4),I(6))"},
    {"SADR", "2600;&", "SPATIAL ADDRESS", "*X!Y", "((2B(32)))"},
    {"NAME", "1600;&", "NAMES", "NAME!CLASS", "(A,A)"},
    {"NOTE", "1600;&", "NOTES", nullptr, nullptr},
};

// Where in the writing of a file a misuse comes.
enum Stage {
    BEFORE_DDR,
    IN_RECORD,
    IN_FIELD,
    IN_NOTE // in the field without formats, after its first value
};

struct Misuse {
    const char *what;
    Stage stage;
    std::function<int(FILE *)> act;
    int reason;
};

// Writes two records, the misuse (when given) at its stage; returns the
// file's bytes, or "" when the writing itself failed.
std::string write_with(const std::string &path, const Misuse *m)
{
    FILE *fp = wrfx::open_w(path);
    if (fp == nullptr) return "";
    bool ok = true;
    auto misuse = [&](Stage at) {
        if (m == nullptr || m->stage != at) return;
        long before = std::ftell(fp);
        int got = m->act(fp);
        EXPECT_EQ(got, 0) << m->what;
        EXPECT_EQ(err123code(fp), m->reason) << m->what << ": " << err123text(err123code(fp));
        EXPECT_EQ(std::ftell(fp), before) << m->what << ": the stream moved";
    };
    misuse(BEFORE_DDR);
    ok = ok && mk123ddrec(fp, "MISUSE", "0001LINELINEATID", DESCS, 6);
    for (int r = 1; r <= 2 && ok; ++r) {
        std::string id = std::to_string(r);
        ok = ok && add123fld(fp, "0001", 'D', (id + FTs).c_str(), static_cast<long>(id.size() + 1));
        ok = ok && add123fld(fp, "LINE", 'D', ("LE01     " + id + FTs).c_str(), 11);
        if (r == 1) misuse(IN_RECORD);
        ok = ok && add123sfld(fp, "ATID", "NP01", -1);
        if (r == 1) misuse(IN_FIELD);
        ok = ok && add123sfld(fp, "ATID", id.c_str(), -1) && end123fld(fp);
        ok = ok && add123sfld(fp, "NAME", "MILL CREEK", -1) && add123sfld(fp, "NAME", "STREAM", -1);
        ok = ok && add123sfld(fp, "NOTE", "x", -1);
        if (r == 1) misuse(IN_NOTE);
        ok = ok && add123sfld(fp, "NOTE", "y", -1);
        ok = ok && end123rec(fp);
    }
    EXPECT_TRUE(ok) << (m ? m->what : "no misuse") << ": " << err123text(err123code(fp));
    ok = end123file(&fp) && ok;
    return ok ? ddfb::read_file(path) : "";
}

TEST(Misuse, RefusedWithItsReasonAndNothingChanged)
{
    ddfb::Scratch dir("misuse");
    const std::string clean = write_with(dir / "CLEAN.DDF", nullptr);
    ASSERT_FALSE(clean.empty());
    const std::string sample = dir / "SAMPLE.DDF";
    ddfb::write_file(sample, ddfb::sample_tr01le01());
    auto fld = [](const char *tag, char id, const std::string &data) {
        return [=](FILE *fp) { return add123fld(fp, tag, id, data.data(), static_cast<long>(data.size())); };
    };
    auto val = [](const char *tag, const std::string &v) {
        return [=](FILE *fp) { return add123sfld(fp, tag, v.data(), static_cast<long>(v.size())); };
    };
    const std::vector<Misuse> cases = {
        {"a field before the DDR", BEFORE_DDR, fld("0001", 'D', "1" + FTs), F123_E_NODDR},
        {"a value before the DDR", BEFORE_DDR, val("0001", "1"), F123_E_NODDR},
        {"closing a field that was never opened", BEFORE_DDR, [](FILE *fp) { return end123fld(fp); }, F123_E_NOFIELD},
        {"a tag the DDR lacks", IN_RECORD, fld("XXXX", 'D', "x" + FTs), F123_E_TAG},
        {"a field without its terminator", IN_RECORD, fld("ATID", 'D', "NP01     1"), F123_E_NOFT},
        {"a fixed-width value one byte short", IN_RECORD, fld("ATID", 'D', "NP0112345" + FTs), F123_E_WIDTH},
        {"a field whose bytes do not fit its format", IN_RECORD, fld("SADR", 'D', "ab" + FTs), F123_E_FIELD},
        {"a fixed-width value one byte too long", IN_RECORD, fld("ATID", 'D', "NP011234567" + FTs), F123_E_FIELD},
        // the subfield reader fails on a field without a subfield
        {"a field that holds no value", IN_RECORD, fld("NOTE", 'D', UTs + FTs), F123_E_FIELD},
        {"a second leader identifier in one record", IN_RECORD, fld("ATID", 'R', "NP01     1" + FTs), F123_E_LEADID},
        {"a leader identifier that is none", IN_RECORD, fld("ATID", 'X', "NP01     1" + FTs), F123_E_LEADID},
        {"a field out of the DDR's order", IN_RECORD, fld("0001", 'D', "9" + FTs), F123_E_ORDER},
        {"an empty tag", IN_RECORD, fld("", 'D', "x" + FTs), F123_E_ARG},
        {"a second DDR", IN_RECORD, [](FILE *fp) { return mk123ddrec(fp, "AGAIN", nullptr, DESCS, 5); }, F123_E_HASDDR},
        {"a second DDR given whole", IN_RECORD,
         [](FILE *fp) { return wr123ddrec(fp, "000262L   06000250000000000000\x1e", 26); }, F123_E_HASDDR},
        {"a value for a tag the DDR lacks", IN_RECORD, val("XXXX", "x"), F123_E_TAG},
        {"a delimited value holding a unit terminator", IN_RECORD, val("NAME", "MILL" + UTs + "CREEK"), F123_E_VALUE},
        {"a delimited value holding a NUL", IN_RECORD, val("NAME", std::string("MILL\0", 5)), F123_E_VALUE},
        {"a binary value of three bytes for B(32)", IN_RECORD, val("SADR", "abc"), F123_E_WIDTH},
        {"a value longer than its width", IN_FIELD, val("ATID", "1234567"), F123_E_TOOLONG},
        {"a value longer than the reader takes back", IN_RECORD, val("NAME", std::string(GLB_STR_SIZE - 1, 'x')),
         F123_E_TOOLONG},
        // "x", its delimiter, these bytes and the terminator: one byte more
        // than the reader takes of a field without formats.
        {"a field without formats grown past what the reader takes back", IN_NOTE,
         val("NOTE", std::string(GLB_STR_SIZE - 2, 'z')), F123_E_TOOLONG},
        {"a field added whole while one is built", IN_FIELD, fld("NAME", 'D', "A" + UTs + "B" + FTs), F123_E_PENDING},
        {"a field added to a file being read", IN_RECORD,
         [&](FILE *) {
             FILE *in = wrfx::open_r(sample);
             int got = add123fld(in, "0001", 'D', ("1" + FTs).c_str(), 2);
             int reason = err123code(in);
             end123file(&in);
             return got == 0 && reason == F123_E_MODE ? 0 : 1;
         },
         F123_OK /* nothing failed on the written file */},
    };
    for (const Misuse &m : cases) {
        std::string got = write_with(dir / "MISUSE.DDF", &m);
        EXPECT_EQ(wrfx::show(got), wrfx::show(clean)) << m.what;
    }

    // A stream the library did not open has no record to keep a reason:
    // the library's last failure tells it.
    FILE *other = std::tmpfile();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(add123fld(other, "0001", 'D', ("1" + FTs).c_str(), 2), 0);
    EXPECT_EQ(err123code(nullptr), F123_E_NOFILE);
    EXPECT_EQ(err123code(other), F123_E_NOFILE);
    std::fclose(other);
}

TEST(Misuse, ARecordThatDoesNotFitTheReusedDirectory)
{
    // After a record with leader identifier R, every record is its field
    // area alone under that record's directory: a field of another length
    // is refused when added, and a record left short when it is written.
    ddfb::Scratch dir("reuse");
    FILE *fp = wrfx::open_w(dir / "R.DDF");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(mk123ddrec(fp, "REUSE", nullptr, DESCS, 5), 1);
    ASSERT_EQ(add123fld(fp, "0001", 'R', ("1" + FTs).c_str(), 2), 1);
    ASSERT_EQ(add123fld(fp, "LINE", 'R', ("LE01     1" + FTs).c_str(), 11), 1);
    ASSERT_EQ(end123rec(fp), 1);
    long written = std::ftell(fp);
    EXPECT_EQ(add123fld(fp, "0001", 'R', ("22" + FTs).c_str(), 3), 0);
    EXPECT_EQ(err123code(fp), F123_E_REUSE);
    ASSERT_EQ(add123fld(fp, "0001", 'R', ("2" + FTs).c_str(), 2), 1);
    EXPECT_EQ(end123rec(fp), 0) << "the LINE entry is left unfilled";
    EXPECT_EQ(err123code(fp), F123_E_REUSE);
    EXPECT_EQ(std::ftell(fp), written);
    EXPECT_EQ(end123file(&fp), 0) << "the record that cannot be written is dropped at the close";
    EXPECT_EQ(err123code(nullptr), F123_E_REUSE);
    EXPECT_EQ(fp, nullptr);
}

TEST(ReadFailure, NamesItsReasonAndWhere)
{
    const std::string sample = ddfb::sample_tr01le01();
    const long first_dr = std::stol(sample.substr(0, 5));
    const long second_dr = first_dr + std::stol(sample.substr(static_cast<size_t>(first_dr), 5));
    std::string bad_tag = sample;
    bad_tag.replace(static_cast<size_t>(second_dr) + 24 + 8, 4, "XXXX"); // second record's second entry
    std::string bad_leader = sample;
    bad_leader[static_cast<size_t>(second_dr) + 6] = 'Q';
    std::string bad_ddr = sample;
    bad_ddr[6] = 'X';
    // A base address of 25 leaves a record no directory entry: a record
    // without fields, passed over at interchange level 3. As the last
    // record it leaves no subfield for the one before it promised.
    const long third_dr = second_dr + std::stol(sample.substr(static_cast<size_t>(second_dr), 5));
    ASSERT_EQ(third_dr + std::stol(sample.substr(static_cast<size_t>(third_dr), 5)), static_cast<long>(sample.size()));
    std::string last_empty = sample;
    last_empty.replace(static_cast<size_t>(third_dr) + 12, 5, "00025");
    struct Case {
        const char *what;
        std::string bytes;
        int reason;
        long rec, at;
    } cases[] = {
        {"a DDR leader of another kind", bad_ddr, F123_E_LEADER, 0, 0},
        {"a record cut short", sample.substr(0, static_cast<size_t>(second_dr) + 30), F123_E_RECORD, 2, second_dr},
        {"a leader identifier that is none", bad_leader, F123_E_LEADER, 2, second_dr},
        {"a tag the DDR does not describe", bad_tag, F123_E_TAG, 2, second_dr},
        {"a last record without fields", last_empty, F123_E_NOFIELD, 3, third_dr},
    };
    ddfb::Scratch dir("reasons");
    for (const Case &c : cases) {
        const std::string path = dir / "R.DDF";
        ddfb::write_file(path, c.bytes);
        FILE *fp = wrfx::open_r(path);
        ASSERT_NE(fp, nullptr) << c.what;
        long len = 0;
        int status = 0;
        char buf[4096], tag[F123_TAGSZ], id = 0;
        bool failed = false;
        if (!get123ddlen(fp, &len) || !rd123ddrec(fp, buf, sizeof buf, &status)) {
            failed = true;
        } else {
            int got;
            while ((got = rd123sfld(fp, tag, &id, buf, sizeof buf, &len, &status)) != 0 && status != STAT_EOF) {
            }
            failed = got == 0; // a cut record fails with the end-of-file status
        }
        EXPECT_TRUE(failed) << c.what;
        EXPECT_EQ(err123code(fp), c.reason) << c.what << ": " << err123text(err123code(fp));
        long rec = -1, at = -1;
        EXPECT_EQ(err123where(fp, &rec, &at), 1) << c.what;
        EXPECT_EQ(rec, c.rec) << c.what;
        EXPECT_EQ(at, c.at) << c.what;
        if (c.rec > 0 && status == STAT_FAIL) {
            // Only the close is defined now, and a read says so.
            EXPECT_EQ(rd123sfld(fp, tag, &id, buf, sizeof buf, &len, &status), 0);
            EXPECT_EQ(err123code(fp), F123_E_FAILED) << c.what;
        }
        end123file(&fp);
    }

    // A whole file read to its end leaves no reason: the end is no failure,
    // also when a record without fields was passed over on the way.
    std::string middle_empty = sample;
    middle_empty.replace(static_cast<size_t>(second_dr) + 12, 5, "00025");
    for (const std::string &whole : {sample, middle_empty}) {
        const std::string path = dir / "S.DDF";
        ddfb::write_file(path, whole);
        FILE *fp = wrfx::open_r(path);
        ASSERT_NE(fp, nullptr);
        long len = 0;
        int status = 0;
        char buf[4096], tag[F123_TAGSZ], id = 0;
        ASSERT_TRUE(get123ddlen(fp, &len) && rd123ddrec(fp, buf, sizeof buf, &status));
        while (rd123sfld(fp, tag, &id, buf, sizeof buf, &len, &status) && status != STAT_EOF) {
        }
        EXPECT_EQ(status, STAT_EOF);
        EXPECT_EQ(rd123sfld(fp, tag, &id, buf, sizeof buf, &len, &status), 0);
        EXPECT_EQ(status, STAT_EOF);
        EXPECT_EQ(err123code(fp), F123_OK);
        EXPECT_EQ(err123where(fp, nullptr, nullptr), 0);
        end123file(&fp);
    }
}

TEST(ReasonText, EveryCodeHasItsOwn)
{
    std::set<std::string> seen;
    for (int code = F123_OK; code < F123_E_COUNT; ++code) {
        std::string t = err123text(code);
        EXPECT_FALSE(t.empty()) << code;
        EXPECT_TRUE(seen.insert(t).second) << code << ": " << t;
    }
    EXPECT_STREQ(err123text(F123_E_COUNT), "unknown reason code");
    EXPECT_STREQ(err123text(-1), "unknown reason code");
}

} // namespace
