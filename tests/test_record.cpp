// The data record loader and lifecycle: leaders and their checks, leader
// reuse, the directory and its tag check, the record position list, and
// starting and ending records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddfbuild.h"
#include "dr_fixtures.h"
#include "f123.h"
#include "base/mem123.h"

namespace {

using ddfb::fld;
// Byte 0x1e is the ISO 8211 field terminator, needed where a test writes a field's data by hand.
const std::string F = "\x1e";
const std::string U = "\x1f";

// The order of these entries is the order the loader holds a record's tags to, so swapping T1AA
// and T2BB would turn the outcomes in TagOrder around.
const std::vector<drfx::FieldDesc> kDescs = {
    {"0001", "0100", "", "", {}},
    {"T1AA", "1600", "", "(A)", {}},
    {"T2BB", "1600", "", "(A)", {}},
};

// The data is stored as it stands, so it has to bring its own terminator, as "abc" + F does.
ddfb::Field f(const std::string &tag, const std::string &data) { return ddfb::Field{tag, data}; }

// Loads one record of the file; 1/0 as ld123rec.
int load(drfx::HandFile &h)
{
    // ld123rec takes no stream, so get123level goes first with h.fp; a 0 from it counts as a
    // failed load.
    if (!get123level(h.fp)) return 0;
    return ld123rec();
}

// Collects the tags in list order. The head node stands before the first field and is skipped, so
// a record of two fields gives two tags, and a record without a list gives none.
std::vector<std::string> tags(const fm *rec)
{
    std::vector<std::string> t;
    for (dr *d = rec->dr_hd ? rec->dr_hd->next : nullptr; d != nullptr; d = d->next) t.push_back(d->tag);
    return t;
}

TEST(RecordLoader, LeaderAndDirectoryChecks)
{
    struct Case {
        const char *name;
        std::string bytes;
        char level;
        bool ok;
    };
    std::vector<ddfb::Field> fields{ddfb::dr_0001(1), f("T1AA", fld({"x"}))};
    // Edits the leader before the record is built, for values the leader states outright; the
    // cases below it patch single bytes of a finished record instead.
    auto with = [&](void (*edit)(ddfb::Leader &)) {
        ddfb::Leader l = ddfb::dr_leader('D');
        edit(l);
        return ddfb::record(l, fields);
    };
    std::string good = ddfb::record(ddfb::dr_leader('D'), fields);
    std::string blank_id = good;
    // Offsets into the 24-byte leader: 6 is the leader identifier, 20 the size of the field
    // length, 21 the size of the field position and 23 the size of the tag.
    blank_id[6] = ' ';
    std::string len_zero_size = good;
    len_zero_size[20] = '0';
    std::string pos_letter = good;
    pos_letter[21] = 'x';
    std::string tag8 = good;
    tag8[23] = '8';
    std::string tag3 = good;
    tag3[23] = '3';
    // A base address of 36 leaves 36 - 24 - 1 = 11 bytes of directory between the leader and the
    // directory's terminator, which is no whole number of entries. A record length of 30 ends the
    // record before its field area could begin.
    const Case cases[] = {
        {"good", good, '2', true},
        {"leader identifier blank", blank_id, '2', false},
        {"size of field length 0", len_zero_size, '2', false},
        {"size of field position not a digit", pos_letter, '2', false},
        {"size of tag 8", tag8, '2', false},
        {"size of tag other than the DDR's", tag3, '2', false},
        {"directory not a whole number of entries",
         with([](ddfb::Leader &l) { l.da_base = "00036"; }), '2', false},
        {"record length below the base address", with([](ddfb::Leader &l) { l.rec_len = "00030"; }), '2', false},
        {"stream ends inside the field area", good.substr(0, good.size() - 1), '2', false},
        {"stream ends inside the leader", good.substr(0, 10), '2', false},
    };
    for (const Case &c : cases) {
        drfx::HandFile h("lead.ddf", c.bytes, kDescs, c.level);
        EXPECT_EQ(load(h), c.ok ? 1 : 0) << c.name;
    }
}

// A record that claims a field area far beyond the file is refused before
// the area is allocated, and the reader sees the end of the file as it would
// after a short read.
TEST(RecordLoader, AreaBeyondTheFile)
{
    ddfb::Leader l = ddfb::dr_leader('D');
    // With no length in the leader, the size comes from the directory, so the entry patched below
    // is what claims the area. Nine length digits make room for 900000000.
    l.rec_len = "00000";
    l.len_size = 9;
    l.pos_size = 1;
    std::string r = ddfb::record(l, {ddfb::dr_0001(1)});
    r.replace(r.find("0001") + 4, 9, "900000000");
    drfx::HandFile h("huge.ddf", r, kDescs, '2');
    EXPECT_EQ(drfx::read_all(h.fp), "0/4");
}

TEST(RecordLoader, RecordLengthZeroIsComputedFromTheDirectory)
{
    // Last entry: length 4, position 2, base address 24 + 2 * 10 + 1 = 45.
    ddfb::Leader l = ddfb::dr_leader('D');
    l.rec_len = "00000";
    l.len_size = 3;
    l.pos_size = 3;
    std::string r = ddfb::record(l, {ddfb::dr_0001(1), f("T1AA", "abc" + F)});
    drfx::HandFile h("len0.ddf", r, kDescs, '2');
    ASSERT_EQ(load(h), 1);
    // The zero from the leader is replaced by the end of the last field: 45 + 2 + 4 = 51.
    EXPECT_EQ(h.rec->rl_hd->rec_len, 4 + 2 + 45);
    EXPECT_EQ(h.rec->rl_hd->da_base, 45);
}

TEST(RecordLoader, TagOrder)
{
    // At level 2 a tag may repeat but not step back in the DDR's order, and a record needs a
    // field; level 3 accepts both the reversed order and the empty record.
    struct Case {
        std::vector<ddfb::Field> fields;
        char level;
        bool ok;
    } cases[] = {
        {{ddfb::dr_0001(1), f("T1AA", fld({"a"})), f("T1AA", fld({"b"})), f("T2BB", fld({"c"}))}, '2', true},
        {{ddfb::dr_0001(1), f("T2BB", fld({"a"})), f("T1AA", fld({"b"}))}, '2', false},
        {{ddfb::dr_0001(1), f("T2BB", fld({"a"})), f("T1AA", fld({"b"}))}, '3', true},
        {{f("T1AA", fld({"a"})), ddfb::dr_0001(1)}, '1', false},
        {{f("T1AA", fld({"a"})), ddfb::dr_0001(1)}, '3', true},
        {{}, '2', false},
        {{}, '3', true},
    };
    for (const auto &c : cases) {
        drfx::HandFile h("tags.ddf", ddfb::record(ddfb::dr_leader('D'), c.fields), kDescs, c.level);
        EXPECT_EQ(load(h), c.ok ? 1 : 0) << c.fields.size() << " fields, level " << c.level;
        if (c.ok) {
            EXPECT_EQ(tags(h.rec).size(), c.fields.size());
        }
    }
}

TEST(RecordLoader, LeaderReuseFromAnRRecord)
{
    std::vector<ddfb::Field> first{ddfb::dr_0001(1), f("T1AA", fld({"ab"}))};
    std::string bytes = ddfb::record(ddfb::dr_leader('D'), first);
    // The two areas after this record have no leader or directory and are cut up by this one's
    // entries, so their fields must keep the same lengths: one digit for 0001, two letters for
    // T1AA.
    bytes += ddfb::record(ddfb::dr_leader('R'), {ddfb::dr_0001(2), f("T1AA", fld({"cd"}))});
    bytes += ddfb::area({ddfb::dr_0001(3), f("T1AA", fld({"ef"}))});
    bytes += ddfb::area({ddfb::dr_0001(4), f("T1AA", fld({"gh"}))});
    drfx::HandFile h("reuse.ddf", bytes, kDescs, '2');
    EXPECT_EQ(drfx::read_all(h.fp), "2:1 3:ab 2:2 3:cd 2:3 3:ef 2:4 4:gh");
    EXPECT_EQ(h.rec->nld, 1);
    EXPECT_EQ(h.rec->rl_hd->lead_id, 'R');
    ASSERT_NE(h.rec->nld_rp, nullptr);
    // dr_start points past the leader, at the directory, hence the 24 added to the size of the
    // first record.
    long r_start = static_cast<long>(ddfb::record(ddfb::dr_leader('D'), first).size()) + 24;
    EXPECT_EQ(h.rec->nld_rp->dr_start, r_start);
    EXPECT_EQ(tags(h.rec), (std::vector<std::string>{"0001", "T1AA"}));
}

TEST(RecordLoader, ReuseWithAnEmptyFieldAreaIsRefused)
{
    // A reused leader whose field area has no bytes would be read for ever.
    ddfb::Leader l = ddfb::dr_leader('R');
    std::string r = ddfb::record(l, {});
    // Level 3 lets the record without fields load once. The ten bytes after it make sure the
    // second load is refused for the empty area and not for the end of the file.
    drfx::HandFile h("reuse0.ddf", r + "0123456789", kDescs, '3');
    ASSERT_EQ(load(h), 1);
    EXPECT_EQ(load(h), 0);
}

TEST(RecordLoader, PositionListStaysSmallAndNotesTheEnd)
{
    std::string bytes;
    for (long id = 1; id <= 50; ++id) bytes += ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(id)});
    drfx::HandFile h("positions.ddf", bytes, kDescs, '2');
    for (int k = 0; k < 50; ++k) ASSERT_EQ(load(h), 1);
    // The load past the last record fails, yet it has already moved cur_rp to where a 51st
    // directory would start, which the last check relies on.
    EXPECT_EQ(load(h), 0);
    int n = 0;
    for (rp *p = h.rec->rec_loc_hd; p != nullptr; p = p->next) ++n;
    EXPECT_LE(n, 3);
    EXPECT_EQ(h.rec->cur_rp->dr_start, static_cast<long>(bytes.size()) + 24);
}

TEST(RecordLoader, BeginEndAndEmptiness)
{
    drfx::HandFile h("life.ddf", ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1)}), kDescs, '2');
    // Ending when no record is held does nothing.
    EXPECT_EQ(end123rec(h.fp), 1);
    EXPECT_EQ(h.rec->dr_hd, nullptr);
    ASSERT_EQ(beg123rec(h.fp), 1);
    // stc123empty takes no argument and looks at the current file, so the global has to point at
    // this one first.
    cur_fm = h.rec;
    EXPECT_EQ(stc123empty(), 1);
    ASSERT_EQ(load(h), 1);
    EXPECT_EQ(stc123empty(), 0);
    EXPECT_EQ(h.rec->sf_state_dr, SDR_FIELD);
    // A fresh load leaves the cursor on the head node, before the first field.
    EXPECT_EQ(h.rec->cur_dr, h.rec->dr_hd);
    EXPECT_EQ(end123rec(h.fp), 1);
    EXPECT_EQ(h.rec->dr_hd, nullptr);
    EXPECT_EQ(h.rec->rl_hd, nullptr);
    EXPECT_EQ(h.rec->cur_dv, nullptr);
    EXPECT_EQ(end123rec(nullptr), 0);
}

TEST(RecordLoader, AllocationFailuresLeaveNothingBehindTheClose)
{
    std::string bytes = ddfb::record(ddfb::dr_leader('D'),
                                     {ddfb::dr_0001(1), f("T1AA", fld({"a", "b"})), f("T2BB", fld({"c"}))});
    long clean_from = 0; // the first run that met no failure
    for (long n = 1; n < 30; ++n) {
        drfx::HandFile h("alloc.ddf", bytes, kDescs, '2');
        // Set only after the file is open, so that n counts allocations of the load alone. It
        // reads 0 once the chosen allocation has been refused.
        mem123_fail_at = n;
        int ok = load(h);
        bool hit = mem123_fail_at == 0;
        // Disarmed before the close, which must not meet a failure of its own.
        mem123_fail_at = 0;
        if (!hit) {
            EXPECT_EQ(ok, 1);
            // Stays 0 if even n = 29 still hits a failure, so the final check also proves that the
            // loop reached past the load's last allocation.
            if (clean_from == 0) clean_from = n;
        } else {
            // The failure is reported: no record is left ready for reading.
            EXPECT_EQ(ok, 0) << "allocation " << n;
            EXPECT_NE(h.rec->sf_state_dr, SDR_FIELD) << "allocation " << n;
        }
        // The close has to succeed on a half-loaded record too.
        EXPECT_EQ(h.close(), 1);
    }
    // Every allocation of the load was made to fail once.
    EXPECT_GT(clean_from, 1);
}

TEST(RecordLoader, WriteModeRecordWithoutValuesWritesNothing)
{
    std::string path = drfx::put_file("w.ddf", "");
    FILE *fp = nullptr;
    long lvl = 2;
    char ice[2] = " ", ccs[4] = "   ";
    ASSERT_TRUE(beg123file(path.c_str(), 'w', &lvl, ice, ccs, &fp));
    ASSERT_TRUE(beg123rec(fp));
    EXPECT_TRUE(end123rec(fp)); // no values: the writer is not called
    // A file being written has no records for the subfield reader.
    char tag[F123_TAGSZ], lead, buf[8];
    long len = 0;
    // Starts at 9 so that the check for STAT_FAIL shows the refused read did set it.
    int status = 9;
    EXPECT_FALSE(rd123sfld(fp, tag, &lead, buf, sizeof buf, &len, &status));
    EXPECT_EQ(status, STAT_FAIL);
    EXPECT_TRUE(end123file(&fp));
    // Neither the empty record nor the close may put a byte in the file.
    EXPECT_EQ(ddfb::read_file(path), "");
}

} // namespace
