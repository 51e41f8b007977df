// S-57 update files applied (vantaro --updates, --write-cell): every
// instruction on every control field at the first, a middle and the last
// element and one past the end; attribute pairs replaced, added and deleted;
// every failure of an update file (the cell kept as after the file before,
// exit 1, the reason); re-issues, cancellations, the series of files; the
// merged cell's record order, DSID and DSSI read back from the written file;
// its report against the browse of the written cell; and, where GDAL's
// ogrinfo is installed, a real cell with its updates against GDAL's reading.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "s57build.h"
#include "ddfbuild.h"
#include "f123.h"
#include "runbin.h"
#include "s57/s57cell.h"

using namespace ddfb;
namespace fs = std::filesystem;
using namespace s57fx;

namespace {

// ---- reading the written cell back through the library ----------------------------

struct Cell {
    // Stays false unless reading reached the end of the file, so a cell that breaks off part way
    // still holds the records read so far but is marked unusable.
    bool ok = false;
    // Data records in file order. The descriptive record is read past and not kept, so a
    // comparison of two cells says nothing about it.
    std::vector<Rec> records;
};

// Reads the cell field by field: open, leader, descriptive record and level must come in this
// order before the first data field can be read. A failure in one of these steps closes the file
// and returns an empty cell with ok false.
Cell read_cell(const std::string &path)
{
    Cell c;
    FILE *fp = nullptr;
    long level = 0;
    char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
    // The library's calls return zero on failure. The file pointer may have been set before the
    // failure, so it is closed if it is not null.
    if (!beg123file(path.c_str(), 'r', &level, ice, ccs, &fp)) {
        if (fp != nullptr) end123file(&fp);
        return c;
    }
    long len = 0;
    int status = 0;
    // One 64 KiB buffer takes the descriptive record first and is then reused for the fields,
    // which is why their bytes are copied out before the next read.
    std::vector<char> buf(1 << 16);
    if (!get123ddlen(fp, &len) || !rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status) ||
        !get123level(fp)) {
        end123file(&fp);
        return c;
    }
    cur_fm->compress = 1;
    char tag[F123_TAGSZ];
    char leadid = ' ';
    for (;;) {
        // A failed read with STAT_EOF is a normal end of the file; with another status the loop
        // also ends, but ok stays false.
        if (!rd123fld(fp, tag, &leadid, buf.data(), static_cast<long>(buf.size()), &len, &status)) {
            c.ok = status == STAT_EOF;
            break;
        }
        // A new record must be opened before the field is stored, because back() below needs a
        // record to exist. The first field of a file supplies the first one.
        if (status == STAT_BEG_REC) c.records.emplace_back();
        // The length is passed explicitly because the fields are binary: a zero byte inside an
        // RCID would otherwise end the string early.
        c.records.back().push_back({tag, std::string(buf.data(), static_cast<size_t>(len))});
        // The end can also be reported together with the last field, so the field is stored first
        // and the loop is left here without another read.
        if (status == STAT_EOF) {
            c.ok = true;
            break;
        }
    }
    end123file(&fp);
    return c;
}

// The cell as one text: tags and bytes of every field, record by record.
std::string flat(const Cell &c)
{
    // Two cells can then be compared with one EXPECT_EQ, which covers the number and order of
    // records, the order of fields and their bytes.
    std::string s;
    for (const Rec &r : c.records) {
        for (const Field &f : r) s += f.tag + ":" + f.data;
        s += "\n";
    }
    return s;
}

// The record of the cell whose identifier field begins with the bytes of `id`
// (RCNM and RCID), or null.
const Rec *find_record(const Cell &c, const Field &id)
{
    // Field 0 of a record as read is 0001, so the identifier is field 1, and a record with fewer
    // than two fields cannot match. The five bytes compared are one of RCNM and four of RCID; the
    // version and instruction after them are ignored. The pointer leads into the cell and is valid
    // only as long as the cell is.
    for (const Rec &r : c.records)
        if (r.size() > 1 && r[1].tag == id.tag && r[1].data.compare(0, 5, id.data, 0, 5) == 0) return &r;
    return nullptr;
}

// Gives the first field with the tag, or null. The pointer leads into the record passed in, so the
// record must outlive it.
const Field *find_field(const Rec &r, const std::string &tag)
{
    for (const Field &f : r)
        if (f.tag == tag) return &f;
    return nullptr;
}

// Comparing this list checks the place of a field as well as its presence.
std::vector<std::string> tags(const Rec &r)
{
    std::vector<std::string> t;
    for (const Field &f : r) t.push_back(f.tag);
    return t;
}

// ---- running the binary -----------------------------------------------------------

class S57 : public ::testing::Test, protected ScratchFiles {
protected:
    S57() : ScratchFiles("s57") {}

    // Runs in the scratch folder, so file names can be passed relative to it and come back
    // unchanged in the messages, which the tests compare in full.
    runbin::Result vantaro(const std::vector<std::string> &args)
    {
        runbin::Options o;
        o.cwd = dir;
        o.strict_leaks = true;
        std::vector<std::string> argv = {VANTARO_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        return runbin::run(argv, o);
    }

    // The cell merged into out/CELL.000 (made afresh) by a quiet run.
    runbin::Result merge(std::vector<std::string> extra = {})
    {
        // A cell left by the run before would otherwise be read by merged() as the result of a run
        // that wrote nothing.
        fs::remove_all(dir + "/out");
        fs::create_directories(dir + "/out");
        // The cell goes to out/CELL.000 and its report to out/CELL.txt. Extra arguments are put
        // before the input name.
        std::vector<std::string> args = {"-q", "--updates", "--write-cell", "out", "-d", "out"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("CELL.000");
        return vantaro(args);
    }

    // Reads what the latest merge() wrote. If nothing was written, the result is an empty cell
    // with ok false.
    Cell merged() { return read_cell(dir + "/out/CELL.000"); }
};

std::string num_text(long n) { return std::to_string(n); }

// ---- each instruction on each control field -------------------------------------

TEST_F(S57, EveryInstructionOnEveryControlFieldAtItsEdges)
{
    struct Target {
        const char *ctl, *tag;
        Field id; // the record: each holds three elements of the field
    };
    // SGCC appears twice because it controls whichever coordinate field the record has: SG2D in
    // the edge 130/1 and SG3D in the node 110/1.
    const Target targets[] = {
        {"FSPC", "FSPT", frid(1)},
        {"FFPC", "FFPT", frid(1)},
        {"VRPC", "VRPT", vrid(130, 1)},
        {"SGCC", "SG2D", vrid(130, 1)},
        {"SGCC", "SG3D", vrid(110, 1)},
    };
    struct Step {
        // Instruction 1 inserts before the element at the index, 2 deletes it and 3 replaces it;
        // the index counts from 1. With three elements an insert may use 1 to 4, where 4 appends,
        // while a delete or a replacement may use 1 to 3.
        unsigned op, index;
        std::vector<unsigned> want; // empty: the update fails
    };
    // Elements 1 2 3 in the cell; 100 the update's.
    const Step steps[] = {
        {1, 1, {100, 1, 2, 3}}, {1, 2, {1, 100, 2, 3}}, {1, 3, {1, 2, 100, 3}}, {1, 4, {1, 2, 3, 100}}, {1, 5, {}},
        {2, 1, {2, 3}},         {2, 2, {1, 3}},         {2, 3, {1, 2}},         {2, 4, {}},
        {3, 1, {100, 2, 3}},    {3, 2, {1, 100, 3}},    {3, 3, {1, 2, 100}},    {3, 4, {}},
    };
    // The base is written once. The steps below replace CELL.001 alone, so they all start from the
    // same three elements.
    put("CELL.000", file_of(cell_ddr(false), base_records()));
    ASSERT_EQ(merge().status, 0);
    // The base as the program writes it without an update. A failing step must give exactly these
    // records again.
    const Cell before = merged();
    ASSERT_TRUE(before.ok);
    for (const Target &t : targets)
        for (const Step &s : steps) {
            SCOPED_TRACE(std::string(t.ctl) + " instruction " + num_text(s.op) + " at " + num_text(s.index));
            std::vector<Field> fields = {control(t.ctl, s.op, s.index, 1)};
            // A delete carries no elements; one that does is a failure of its own, tested further
            // down.
            if (s.op != 2) fields.push_back(elements(t.tag, {100}));
            // Filled with the byte offset of each record of the update. at[0] is the DSID record
            // and at[1] the modify, which the messages call record 2.
            std::vector<long> at;
            put("CELL.001", update_of("1", {modify_of(t.id, fields)}, &at));
            runbin::Result r = merge();
            const Cell c = merged();
            // This holds for the failing steps too, since a refused update still leaves the base
            // to be written.
            ASSERT_TRUE(c.ok);
            const Rec *rec = find_record(c, t.id);
            ASSERT_NE(rec, nullptr);
            if (s.want.empty()) {
                EXPECT_EQ(r.status, 1);
                // RCNM is a raw byte, and 130 would come out as -126 through a signed char, hence
                // the cast before it is printed.
                const std::string name = t.id.tag == std::string("FRID") ? "RCNM 100 RCID 1"
                                                                         : "RCNM " + num_text(static_cast<unsigned char>(t.id.data[0])) + " RCID 1";
                // The whole of standard error is compared, so an extra message fails the test as
                // well. The last line gives the number and date of the base, because the update
                // did not count.
                EXPECT_EQ(r.err, "vantaro: CELL.001: record 2 (at byte " + num_text(at[1]) + "), " + name + ": " + t.ctl +
                                     ": index " + num_text(s.index) + " and count 1 out of range of the 3 elements of " +
                                     t.tag + "; the cell stands as before this file\nCELL.000: UPDN 0, ISDT 20200101\n");
                EXPECT_EQ(flat(c), flat(before));
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                // Here the last line gives UPDN 1 and the date of the update, taken over because
                // the file was applied.
                EXPECT_EQ(r.err, "CELL.001: 0 inserted, 0 deleted, 1 modified\nCELL.000: UPDN 1, ISDT 20200202\n");
                const Field *f = find_field(*rec, t.tag);
                ASSERT_NE(f, nullptr);
                // The comparison is of raw bytes, so the order of the elements and the end of the
                // field are checked along with their values.
                EXPECT_EQ(f->data, elements(t.tag, s.want).data);
                // The version follows the update's; no control field is kept.
                EXPECT_EQ(static_cast<int>((*rec)[1].data[t.id.tag == std::string("FRID") ? 9 : 5]), 2);
                EXPECT_EQ(find_field(*rec, t.ctl), nullptr);
            }
        }
}

// One update carries four modifies of four records. They must all succeed, since one failure would
// discard the whole file.
TEST_F(S57, ElementFieldsMadeAndDroppedWhole)
{
    put("CELL.000", file_of(cell_ddr(false), base_records()));
    // Every element deleted drops the field; an insert into a record that
    // has none makes the field, in its place in field order; SGCC takes
    // the coordinates the record has (SG3D), or else the update's.
    put("CELL.001", update_of("1", {
                                       modify_of(frid(1), {control("FSPC", 2, 1, 3)}),
                                       modify_of(frid(2), {control("FFPC", 1, 1, 2), elements("FFPT", {5, 6})}),
                                       modify_of(vrid(110, 1), {control("SGCC", 1, 4, 1), elements("SG3D", {9})}),
                                       modify_of(vrid(120, 1), {control("VRPC", 1, 1, 1), elements("VRPT", {4})}),
                                   }));
    runbin::Result r = merge();
    EXPECT_EQ(r.status, 0) << r.err;
    const Cell c = merged();
    ASSERT_TRUE(c.ok);
    // Feature 1 had three FSPT elements and the update deleted indexes 1 to 3, so the field goes,
    // while its FFPT stays untouched.
    EXPECT_EQ(tags(*find_record(c, frid(1))), (std::vector<std::string>{"0001", "FRID", "FOID", "ATTF", "NATF", "FFPT"}));
    const Rec &f2 = *find_record(c, frid(2));
    // Feature 2 had FSPT but no FFPT. The new FFPT must stand before FSPT and not simply at the
    // end of the record.
    EXPECT_EQ(tags(f2), (std::vector<std::string>{"0001", "FRID", "FOID", "FFPT", "FSPT"}));
    EXPECT_EQ(find_field(f2, "FFPT")->data, elements("FFPT", {5, 6}).data);
    // Index 4 with three elements present is an append: 1 2 3 becomes 1 2 3 9.
    EXPECT_EQ(find_field(*find_record(c, vrid(110, 1)), "SG3D")->data, elements("SG3D", {1, 2, 3, 9}).data);
    EXPECT_EQ(tags(*find_record(c, vrid(120, 1))), (std::vector<std::string>{"0001", "VRID", "VRPT", "SG2D"}));
}

// ---- attribute fields ------------------------------------------------------------

TEST_F(S57, AttributePairsReplacedAddedAndDeleted)
{
    using Pairs = std::vector<std::pair<unsigned, std::string>>;
    // Each case applies one attribute field to one record. The pairs are an attribute code and its
    // value, and the expected pairs are given in the order they must have in the cell.
    struct Case {
        const char *what;
        Field id;
        const char *tag;
        Pairs update;
        Pairs want; // empty: the field is dropped
    };
    // A value that is this single byte removes the pair. It differs from an empty value, which is
    // stored as a value.
    const std::string del = "\x7f";
    // Feature 1 starts with ATTF 1=a, 2=b and NATF 3=x. A replaced pair keeps its place and a new
    // one goes to the end, so 5=e gives 1=a, 2=b, 5=e. A delete of code 7, which is not there, is
    // ignored and does not fail the update.
    const Case cases[] = {
        {"replace", frid(1), "ATTF", {{2, "B"}}, {{1, "a"}, {2, "B"}}},
        {"add", frid(1), "ATTF", {{5, "e"}}, {{1, "a"}, {2, "b"}, {5, "e"}}},
        {"delete", frid(1), "ATTF", {{1, del}}, {{2, "b"}}},
        {"empty value is a value", frid(1), "ATTF", {{1, ""}}, {{1, ""}, {2, "b"}}},
        {"all deleted drop the field", frid(1), "ATTF", {{1, del}, {2, del}}, {}},
        {"a delete of a pair not there", frid(1), "ATTF", {{7, del}, {2, "c"}}, {{1, "a"}, {2, "c"}}},
        {"field made", frid(2), "ATTF", {{4, "d"}}, {{4, "d"}}},
        {"UCS-2 replace", frid(1), "NATF", {{3, "yz"}}, {{3, "yz"}}},
        {"UCS-2 add", frid(1), "NATF", {{6, "w"}}, {{3, "x"}, {6, "w"}}},
        {"UCS-2 delete", frid(1), "NATF", {{3, del}}, {}},
        {"vector replace and add", vrid(110, 1), "ATTV", {{1, "n2"}, {2, "m"}}, {{1, "n2"}, {2, "m"}}},
    };
    put("CELL.000", file_of(cell_ddr(false), base_records()));
    // CELL.001 is overwritten for each case and the base is not, so no case sees the result of
    // another.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        put("CELL.001", update_of("1", {modify_of(k.id, {attrs(k.tag, k.update)})}));
        runbin::Result r = merge();
        EXPECT_EQ(r.status, 0) << r.err;
        const Cell c = merged();
        ASSERT_TRUE(c.ok);
        const Rec *rec = find_record(c, k.id);
        ASSERT_NE(rec, nullptr);
        const Field *f = find_field(*rec, k.tag);
        // A field without pairs must be gone from the record, not left behind empty.
        if (k.want.empty()) {
            EXPECT_EQ(f, nullptr);
        } else {
            ASSERT_NE(f, nullptr);
            // The expected bytes come from the same builder as the update, which takes the tag, so
            // NATF is compared in its own encoding.
            EXPECT_EQ(f->data, attrs(k.tag, k.want).data);
        }
    }
    // A field made by an update stands in field order: FRID FOID ATTF ... FSPT.
    put("CELL.001", update_of("1", {modify_of(frid(2), {attrs("ATTF", {{4, "d"}})})}));
    ASSERT_EQ(merge().status, 0);
    EXPECT_EQ(tags(*find_record(merged(), frid(2))), (std::vector<std::string>{"0001", "FRID", "FOID", "ATTF", "FSPT"}));
}

// ---- failures --------------------------------------------------------------------------

TEST_F(S57, AFailingFileLeavesTheCellAsAfterTheFileBefore)
{
    // The cases are second updates, built to fail for one reason each, on top of a first update
    // that succeeds.
    struct Case {
        const char *what;
        // A function and not a finished string, because building the file also fills in the
        // offsets that the expected message quotes.
        std::function<std::string(std::vector<long> &)> second; // the file .002, offsets of its records
        long record;                                            // the failing record (0: the message is `reason` alone)
        const char *reason;
    };
    // The first update has raised feature 1 to version 2, while the other records are at version
    // 1. Some cases put a good insert of 120/2 before the failing record, so they also show that
    // changes already made from the same file are undone.
    const Case cases[] = {
        {"modify of a name not in the cell",
         [](std::vector<long> &at) { return update_of("2", {modify_of(frid(9), {attrs("ATTF", {{1, "q"}})})}, &at); }, 2,
         "RCNM 100 RCID 9: modify of a record not in the cell"},
        {"delete of a name not in the cell",
         [](std::vector<long> &at) { return update_of("2", {{vrid(130, 9, 2, 2)}}, &at); }, 2,
         "RCNM 130 RCID 9: delete of a record not in the cell"},
        {"insert of a name in the cell",
         [](std::vector<long> &at) { return update_of("2", {{vrid(120, 2)}, {vrid(130, 1)}}, &at); }, 3,
         "RCNM 130 RCID 1: insert of a record that is in the cell already"},
        {"modify of a version that does not follow",
         [](std::vector<long> &at) {
             // Version 2 with instruction 3, a modify. Feature 1 is already at version 2 after
             // CELL.001, so only 3 would follow.
             return update_of("2", {{frid(1, 42, 2, 3), attrs("ATTF", {{1, "q"}})}}, &at);
         },
         2, "RCNM 100 RCID 1: version 2 does not follow the cell's version 2"},
        {"delete of a version that does not follow",
         [](std::vector<long> &at) { return update_of("2", {{vrid(130, 1, 3, 2)}}, &at); }, 2,
         "RCNM 130 RCID 1: version 3 does not follow the cell's version 1"},
        {"elements that do not match their count",
         [](std::vector<long> &at) {
             // The control field announces two elements from index 1, which is within the range of
             // the three present, but a single one is supplied.
             return update_of("2", {modify_of(vrid(130, 1), {control("SGCC", 3, 1, 2), elements("SG2D", {5})})}, &at);
         },
         2, "RCNM 130 RCID 1: SG2D: 1 elements for a count of 2"},
        {"a delete that carries elements",
         [](std::vector<long> &at) {
             // Index and count are valid here, so the elements carried along with the delete are
             // the one thing left to refuse.
             return update_of("2", {modify_of(vrid(130, 1), {control("VRPC", 2, 1, 1), elements("VRPT", {5})})}, &at);
         },
         2, "RCNM 130 RCID 1: VRPT: a delete carries 1 elements"},
        {"index 0",
         [](std::vector<long> &at) {
             // Indexes start at 1, so 0 is out of range at the low end; the test of the edges
             // above covers the high end.
             return update_of("2", {modify_of(vrid(130, 1), {control("VRPC", 2, 0, 1)})}, &at);
         },
         2, "RCNM 130 RCID 1: VRPC: index 0 and count 1 out of range of the 3 elements of VRPT"},
        {"an element field without its control field",
         [](std::vector<long> &at) { return update_of("2", {modify_of(frid(2), {elements("FSPT", {5})})}, &at); }, 2,
         "RCNM 100 RCID 2: FSPT without its control field"},
        {"an attribute field cut inside its ATTL",
         [](std::vector<long> &at) {
             // One byte before the terminator is half of an attribute code, which takes two.
             return update_of("2", {modify_of(frid(2, 300), {{"ATTF", std::string("\x01") + FTS}})}, &at);
         },
         2, "RCNM 100 RCID 2: ATTF: an ATTL cut short"},
        {"coordinates that are not whole elements",
         [](std::vector<long> &at) {
             // An SG2D element is two coordinates of four bytes each, so three bytes cannot be a
             // whole number of elements.
             return update_of("2", {modify_of(vrid(130, 1), {control("SGCC", 1, 1, 1), {"SG2D", "abc" + FTS}})}, &at);
         },
         2, "RCNM 130 RCID 1: SG2D: 3 bytes are not whole elements of 8"},
        {"coordinates of the other dimension",
         [](std::vector<long> &at) {
             // SGCC serves both coordinate fields, so the tag has to be checked against what the
             // record already holds; edge 130/1 has SG2D.
             return update_of("2", {modify_of(vrid(130, 1), {control("SGCC", 1, 1, 1), elements("SG3D", {5})})}, &at);
         },
         2, "RCNM 130 RCID 1: SG3D: the record's coordinates are SG2D"},
        {"an unknown instruction",
         [](std::vector<long> &at) { return update_of("2", {{vrid(130, 1, 2, 4)}}, &at); }, 2,
         "RCNM 130 RCID 1: unknown update instruction RUIN 4"},
        {"an inserted field the base does not describe",
         [](std::vector<long> &at) {
             // The update's DDR describes XTRA; the base's does not.
             std::vector<Rec> recs = {{dsid("40", "2", "20200303", "        ", 2), dssi()}, {vrid(120, 2)},
                                      {vrid(110, 5), {"XTRA", "x" + UTS + FTS}}};
             // The file is well formed by its own descriptive record and reads without trouble.
             // The failure comes when 110/5 is inserted, as the written cell keeps the base's
             // description of the fields.
             return file_of(cell_ddr(true, true, {{"XTRA", desc("1600;&   ", "extra", "X", "(A)")}}), recs, &at);
         },
         3, "RCNM 110 RCID 5: field XTRA is not described by the base's descriptive record"},
        {"a DSID of another edition",
         [](std::vector<long> &at) { return update_of("2", {{vrid(120, 2)}}, &at, "41"); }, 1,
         "DSID: edition EDTN 41 where the base's is 40"},
        {"a DSID whose issue date holds a field terminator",
         [](std::vector<long> &at) { return update_of("2", {{vrid(120, 2)}}, &at, "40", "2020" + FTS + "303"); }, 1,
         "DSID: no readable DSID field"},
        {"an update number out of sequence",
         [](std::vector<long> &at) { return update_of("3", {{vrid(120, 2)}}, &at); }, 1,
         "DSID: update number UPDN 3 where 2 is due"},
        {"a record the library cannot read",
         [](std::vector<long> &at) {
             // Four bytes are cut from the end, so the last record is shorter than its leader
             // says. The two records before it can still be read, yet nothing of the file may be
             // kept.
             std::string f = update_of("2", {{vrid(120, 2)}, {vrid(120, 3)}}, &at);
             return f.substr(0, f.size() - 4);
         },
         0, "record 3 (at byte @3): a data record breaks off or its field area is cut short"},
    };
    put("CELL.000", file_of(cell_ddr(false), base_records()));
    // Applied successfully in every case below; it makes the state the cell must fall back to.
    const std::string first = update_of("1", {modify_of(frid(1), {attrs("ATTF", {{2, "B"}})})});
    const std::string third = update_of("3", {{vrid(120, 7)}});
    put("CELL.001", first);
    ASSERT_EQ(merge().status, 0);
    // These bytes are the reference for the cases below: the written cell and its report when
    // CELL.001 is the last update there is.
    const std::string after_first = read("out/CELL.000");
    const std::string report_after_first = read("out/CELL.txt");
    // Put in place after the reference run, which would otherwise find a gap at 002. It could
    // follow a good second update, so its absence from the result shows that the series stops at
    // the failure.
    put("CELL.003", third);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<long> at;
        put("CELL.002", k.second(at));
        runbin::Result r = merge();
        EXPECT_EQ(r.status, 1);
        std::string reason = k.reason;
        // The offset is known only once the file is built, so the reason holds the mark @3,
        // replaced here by the start of the third record, at[2].
        const std::string::size_type mark = reason.find("@3");
        if (mark != std::string::npos) reason.replace(mark, 2, num_text(at[2]));
        // Records are numbered from 1 in messages and from 0 in the vector. A case with record 0
        // carries the place in its own reason, since that message has a colon after the offset
        // where the others have a comma and the record's name.
        const std::string where =
            k.record > 0 ? "record " + num_text(k.record) + " (at byte " + num_text(at[static_cast<size_t>(k.record - 1)]) + "), "
                         : std::string();
        // The run ends with status 1, but the line of the first update is still there and the last
        // line stands at UPDN 1: the failure takes back one file, not the merge.
        EXPECT_EQ(r.err, "CELL.001: 0 inserted, 0 deleted, 1 modified\nvantaro: CELL.002: " + where + reason +
                             "; the cell stands as before this file\nCELL.000: UPDN 1, ISDT 20200202\n");
        // The cell and its report are the ones after CELL.001; CELL.003 is
        // not applied.
        EXPECT_EQ(read("out/CELL.000"), after_first);
        EXPECT_EQ(read("out/CELL.txt"), report_after_first);
    }
}

// Covers both ends of one rule: an update cannot remove or change the record that holds the DSID,
// and a cell whose DSID cannot be read back is not written.
TEST_F(S57, TheDsidRecordStaysAndAWrittenCellIsACellAgain)
{
    // A base whose DSID record is also named by a vector record identifier:
    // an update that deletes or modifies that record fails whole, and the
    // cell stands as the base.
    std::vector<long> at;
    // The first record has a VRID before its DSID, so an update can address it as 110/9 like a
    // vector record.
    std::vector<Rec> base = {{vrid(110, 9), dsid("40", "0"), dssi()}, {vrid(120, 1), elements("SG2D", {7})}};
    put("CELL.000", file_of(cell_ddr(false), base));
    const std::string as_base = read("CELL.000");
    struct Case {
        const char *what;
        Rec record;
        std::string reason;
    } cases[] = {
        {"a delete", {vrid(110, 9, 2, 2)}, "delete of the record of the DSID field"},
        {"a modify", modify_of(vrid(110, 9), {attrs("ATTV", {{1, "x"}})}), "modify of the record of the DSID field"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Both cases share the vector, and at[1] must be the second record of the file just built.
        at.clear();
        put("CELL.001", update_of("1", {k.record}, &at));
        runbin::Result r = merge();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "vantaro: CELL.001: record 2 (at byte " + num_text(at[1]) + "), RCNM 110 RCID 9: " + k.reason +
                             "; the cell stands as before this file\nCELL.000: UPDN 0, ISDT 20200101\n");
        Cell c = merged();
        ASSERT_TRUE(c.ok);
        // Both records of the base are still there, and the first still has its DSID and DSSI
        // behind the VRID.
        ASSERT_EQ(c.records.size(), 2u);
        EXPECT_EQ(tags(c.records[0]), (std::vector<std::string>{"0001", "VRID", "DSID", "DSSI"}));
    }
    // The merge writes into the folder out, so the input must have the bytes it had at the start.
    EXPECT_EQ(read("CELL.000"), as_base);

    // A cell whose DSID would not read back from the file written (a field
    // terminator among its dates) is not written: the write fails with the
    // reason, and no file is left.
    s57::File f;
    // This is the library's cell, not the struct of the same name at the top, which holds records
    // as read back.
    s57::Cell cell;
    std::string why;
    // The base with the doubly named record is replaced by the ordinary one for the calls into the
    // library.
    put("CELL.000", file_of(cell_ddr(false), base_records()));
    // The order is fixed: read_file parses the file, take_base makes the cell from it, and
    // write_cell writes that cell out.
    ASSERT_TRUE(s57::read_file(dir + "/CELL.000", f, why)) << why;
    ASSERT_TRUE(s57::take_base(f, cell, why)) << why;
    const std::string out = dir + "/written.000";
    // The unchanged cell is written first. This shows that the change made below causes the
    // failure, and leaves a file at the same path.
    ASSERT_TRUE(s57::write_cell(cell, out, why)) << why;
    ASSERT_TRUE(fs::exists(out));
    // A reference, so the edit below changes the cell itself. dsid_index is the place of the DSID
    // field among the fields of the first record.
    std::string &d = cell.records.front().fields[static_cast<size_t>(cell.dsid_index)].bytes;
    // The terminator replaces the fourth character of the date, so a reader would end the field
    // there, before the values that follow.
    d[cell.dsid.uadt_at + 3] = ddfb::FT;
    EXPECT_FALSE(s57::write_cell(cell, out, why));
    EXPECT_EQ(why, "the cell as written holds no readable DSID field in its first record");
    // The file of the first, successful write is gone too: a failed write does not leave an older
    // cell under the name.
    EXPECT_FALSE(fs::exists(out));
}

// ---- the series of files --------------------------------------------------------------

TEST_F(S57, TheSeriesOfFiles)
{
    // A base with a given update number, the update files beside it, and the exact messages
    // expected. The merge must end with status 0 in each of these cases.
    struct Case {
        const char *what;
        std::string base_updn;
        std::vector<std::pair<std::string, std::string>> files;
        std::string err;
        std::vector<Field> in_cell, not_in_cell; // nothing is written when both are empty
    };
    // An update that would fail if it were applied.
    const auto failing = [](const std::string &n) { return update_of(n, {{vrid(130, 9, 2, 2)}}); };
    // Files made by failing() show that they were left alone: applying one would print its reason
    // and end with status 1. In the first case the base is at update 2, so 1 and 2 are skipped and
    // 3 is the next one due.
    const Case cases[] = {
        {"a re-issue skips the updates it contains",
         "2",
         {{"CELL.001", failing("1")},
          {"CELL.002", failing("2")},
          {"CELL.003", update_of("3", {{vrid(120, 2)}}, nullptr, "40", "20200303")}},
         "CELL.001: skipped: the base contains update 1\nCELL.002: skipped: the base contains update 2\n"
         "CELL.003: 1 inserted, 0 deleted, 0 modified\nCELL.000: UPDN 3, ISDT 20200303\n",
         {vrid(120, 2)},
         {}},
        {"a cancellation ends the cell",
         "0",
         {{"CELL.001", update_of("1", {{vrid(120, 2)}})},
          {"CELL.002", update_of("2", {}, nullptr, "0")},
          {"CELL.003", failing("3")}},
         "CELL.001: 1 inserted, 0 deleted, 0 modified\nCELL.000: cancelled by update 2\n"
         "CELL.000: a cancelled cell is neither reported nor written\n",
         {},
         {}},
        {"a missing number ends the series; the other case of the name is found",
         "0",
         {{"cell.001", update_of("1", {{vrid(120, 2)}})}, {"CELL.003", update_of("3", {{vrid(120, 3)}})}},
         "cell.001: 1 inserted, 0 deleted, 0 modified\nCELL.000: no update 002: the series ends there; "
         "CELL.003 and later are not applied\nCELL.000: UPDN 1, ISDT 20200202\n",
         {vrid(120, 2)},
         {vrid(120, 3)}},
        {"records of other kinds are named and not applied",
         "0",
         {{"CELL.001", update_of("1", {{dspm()}, {vrid(120, 2)}})}},
         "CELL.001: record 2: DSPM not applied\nCELL.001: 1 inserted, 0 deleted, 0 modified\n"
         "CELL.000: UPDN 1, ISDT 20200202\n",
         {vrid(120, 2)},
         {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Files of the case before would join this series, for example a leftover CELL.003. The
        // folder out is not a regular file and is left for merge() to clear.
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file()) fs::remove(e.path());
        std::vector<Rec> base = base_records();
        // In the records as built, the DSID is the first field of the first record; field 0001
        // comes before it only in the file.
        base[0][0] = dsid("40", k.base_updn);
        put("CELL.000", file_of(cell_ddr(false), base));
        for (const auto &f : k.files) put(f.first, f.second);
        runbin::Result r = merge();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, k.err);
        if (k.in_cell.empty() && k.not_in_cell.empty()) {
            // A cancelled cell leaves neither a cell nor a report behind.
            EXPECT_TRUE(fs::is_empty(dir + "/out"));
            continue;
        }
        const Cell c = merged();
        ASSERT_TRUE(c.ok);
        for (const Field &id : k.in_cell) EXPECT_NE(find_record(c, id), nullptr);
        for (const Field &id : k.not_in_cell) EXPECT_EQ(find_record(c, id), nullptr);
    }
}

// ---- the merged cell ----------------------------------------------------------------------

TEST_F(S57, RecordOrderDsidAndDssiOfTheWrittenCell)
{
    put("CELL.000", file_of(cell_ddr(false), base_records()));
    // The inserts arrive out of order on purpose of the check: a new record goes after the last
    // one whose RCNM is not greater than its own. So 110/2 lands between 110/1 and the edges
    // although it comes third here.
    put("CELL.001", update_of("1", {
                                       {vrid(130, 2)},      // after the last edge
                                       {frid(3, 500)},      // at the end
                                       {vrid(110, 2)},      // after the last isolated node
                                       {vrid(140, 1)},      // no face yet: after the last edge
                                       {frid(4, 400)},      // at the end, after feature 3
                                       {vrid(120, 1, 2, 2)} // the only connected node goes
                                   }));
    // The two dates differ, so a mix-up of ISDT and UADT would show. Deleting feature 2, of class
    // 300, brings the meta count to 0. The connected nodes stay at 1, as 120/1 went with the first
    // update and 120/5 comes with this one.
    std::vector<Rec> second = {{dsid("40", "2", "20200303", "20200301", 2), dssi()}, {vrid(120, 5)}, {frid(2, 300, 2, 2)}};
    put("CELL.002", file_of(cell_ddr(true), second));
    runbin::Result r = merge();
    EXPECT_EQ(r.status, 0) << r.err;
    const Cell c = merged();
    ASSERT_TRUE(c.ok);
    std::vector<std::string> order;
    for (size_t i = 0; i < c.records.size(); ++i) {
        const Rec &rec = c.records[i];
        // Field 0001 numbers every record by its place.
        EXPECT_EQ(rec[0].data, bin(i + 1, 2) + FTS);
        // The first byte is RCNM and the second the low byte of RCID, which comes first in the
        // field. That is enough to tell the records apart, as the numbers used here are below 256.
        const std::string &b = rec[1].data;
        order.push_back(rec[1].tag + " " + num_text(static_cast<unsigned char>(b[0])) + " " +
                        num_text(static_cast<unsigned char>(b[1])));
    }
    // 120/5 goes after the last 110: no connected node is left.
    EXPECT_EQ(order, (std::vector<std::string>{"DSID 10 1", "DSPM 20 1", "VRID 110 1", "VRID 110 2", "VRID 120 5",
                                               "VRID 130 1", "VRID 130 2", "VRID 140 1", "FRID 100 1", "FRID 100 3",
                                               "FRID 100 4"}));
    // DSID: the base's, with UPDN, UADT and ISDT of the last update.
    Field want = dsid("40", "2", "20200303", "20200301");
    // Compared as a whole, so the edition and the remaining subfields must still be those of the
    // base.
    EXPECT_EQ(c.records[0][1].data, want.data);
    // DSSI recounted: meta 0, cartographic 1, geo 1, collection 1; nodes 2,
    // connected 1, edges 2, faces 1.
    EXPECT_EQ(c.records[0][2].data, dssi({0, 1, 1, 1, 2, 1, 2, 1}).data);

    // A base without vector records below the inserted one's RCNM: after DSPM.
    put("CELL.000", file_of(cell_ddr(false), {{dsid("40", "0"), dssi()}, {dspm()}, {frid(1)}}));
    // The edge is inserted before the node, and the node must still end up in front of it.
    put("CELL.001", update_of("1", {{vrid(130, 1)}, {vrid(110, 1)}}));
    // The second update of the first half would otherwise be taken as the next of this series.
    fs::remove(dir + "/CELL.002");
    ASSERT_EQ(merge().status, 0);
    const Cell d = merged();
    // Three records of the base and two inserted: DSID, DSPM, 110/1, 130/1 and the feature.
    ASSERT_EQ(d.records.size(), 5u);
    EXPECT_EQ(d.records[2][1].data, vrid(110, 1).data);
    EXPECT_EQ(d.records[3][1].data, vrid(130, 1).data);
    EXPECT_EQ(d.records[4][1].tag, "FRID");
}

TEST_F(S57, TheMergedReportIsTheBrowseOfTheWrittenCell)
{
    put("CELL.000", file_of(cell_ddr(false), base_records()));
    put("CELL.001", update_of("1", {{vrid(120, 2)}, modify_of(frid(1), {attrs("NATF", {{3, "q"}})})}));
    // The empty form stands for the plain text report, the other for JSON.
    for (const char *form : {"", "--json"}) {
        SCOPED_TRACE(form);
        // The first command merges, writes M.000 and reports in the same run; the second only
        // browses M.000. The second therefore has to run after the first.
        std::vector<std::string> a = {"-q", "--updates", "--write-cell", "M.000", "-o", "merged.rep", "CELL.000"};
        std::vector<std::string> b = {"-q", "-o", "browse.rep", "M.000"};
        // The option is left out for the plain form, since an empty argument would be passed on as
        // an argument of its own.
        if (*form != '\0') {
            a.insert(a.begin(), form);
            b.insert(b.begin(), form);
        }
        runbin::Result r = vantaro(a);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(vantaro(b).status, 0);
        EXPECT_EQ(read("merged.rep"), read("browse.rep"));
    }
    // Without --write-cell the report names the base.
    fs::remove(dir + "/M.000");
    // With the report on standard output, the lines about the updates go to standard error, so
    // r.out holds the report alone.
    runbin::Result r = vantaro({"--updates", "-o", "-", "CELL.000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "CELL.001: 1 inserted, 0 deleted, 1 modified\nCELL.000: UPDN 1, ISDT 20200202\n");
    // The same merge, this time with a written cell, for comparison with the report held in r.out.
    ASSERT_EQ(vantaro({"-q", "-o", "plain.txt", "--updates", "--write-cell", "M.000", "CELL.000"}).status, 0);
    std::string plain = read("plain.txt");
    // The two reports may differ in the name of the input and in nothing else, so the name is
    // exchanged before they are compared.
    const std::string from = "Input DDF file:  M.000", to = "Input DDF file:  CELL.000";
    ASSERT_NE(plain.find(from), std::string::npos);
    plain.replace(plain.find(from), from.size(), to);
    EXPECT_EQ(r.out, plain);
    // The console of a run without -q: the browse's, with the lines of the updates.
    r = vantaro({"--updates", "CELL.000"});
    EXPECT_EQ(r.status, 0);
    // The 54 characters are the 44 of the first line with its newline and the 10 of "CELL.000: ".
    // What follows on that line is not checked here.
    EXPECT_EQ(r.out.substr(0, 54), "CELL.001: 1 inserted, 0 deleted, 1 modified\nCELL.000: ");
    EXPECT_EQ(r.err, "");
    // Without -o the report goes to CELL.txt in the working folder, named after the base.
    EXPECT_EQ(read("CELL.txt"), plain);
}

// The refusals come first and the successful writes after them, in one folder, so the list of
// files in the middle also shows what the refused runs left behind.
TEST_F(S57, NothingIsWrittenOverAnInput)
{
    put("CELL.000", file_of(cell_ddr(false), base_records()));
    // Kept in memory so that the file on disk can be compared byte for byte after the refused
    // runs.
    const std::string upd = update_of("1", {{vrid(120, 2)}});
    put("CELL.001", upd);
    runbin::Result r = vantaro({"-q", "--updates", "--write-cell", "CELL.001", "-o", "R.txt", "CELL.000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vantaro: CELL.000: ERROR CELL FILE CELL.001 IS AN INPUT FILE\n"), std::string::npos) << r.err;
    EXPECT_EQ(read("CELL.001"), upd);
    // The same protection for the report: here -o names the update file.
    r = vantaro({"-q", "--updates", "-o", "CELL.001", "CELL.000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read("CELL.001"), upd);
    // Several cells write into a folder only.
    r = vantaro({"-q", "--updates", "--write-cell", "ONE.000", "CELL.000", "CELL.001"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir + "/ONE.000"));
    // Status 2 marks options that do not go together, --write-cell without --updates and --updates
    // with --ddr; a run that fails at its work ends with 1.
    EXPECT_EQ(vantaro({"--write-cell", "X.000", "CELL.000"}).status, 2);
    EXPECT_EQ(vantaro({"--updates", "--ddr", "CELL.000"}).status, 2);
    // No scratch file is left beside the cell or anywhere in the run's folder.
    ASSERT_EQ(vantaro({"-q", "--updates", "--write-cell", "W.000", "CELL.000"}).status, 0);
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    // R.txt comes from the first run, where the cell was refused but the report was still made.
    // W.txt takes its name from the written cell, not from CELL.000.
    EXPECT_EQ(names, (std::vector<std::string>{"CELL.000", "CELL.001", "R.txt", "W.000", "W.txt"}));
    // The cell is written aside as a report is: a link at its name is
    // replaced, never followed; a FIFO there is refused and left as it was
    // (the cell is read back for its report).
    put("KEEP.000", "keep");
    // The link's target is relative and so means KEEP.000 in the same folder.
    fs::create_symlink("KEEP.000", dir + "/L.000");
    ASSERT_EQ(vantaro({"-q", "--updates", "--write-cell", "L.000", "CELL.000"}).status, 0);
    EXPECT_EQ(read("KEEP.000"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir + "/L.000"));
    // The same merge gives the same bytes whatever the name of the cell written.
    EXPECT_EQ(read("L.000"), read("W.000"));
    // Opening a FIFO for reading waits until a writer comes, so the run has to refuse it before it
    // tries to read the cell back.
    ASSERT_EQ(mkfifo((dir + "/F.000").c_str(), 0600), 0);
    r = vantaro({"-q", "--updates", "--write-cell", "F.000", "CELL.000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR WRITING CELL FILE F.000 (not a regular file)"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir + "/F.000"));
}

// The catalogue lists itself, the base and its update. The update must be merged into the base and
// not treated as a cell of its own.
TEST_F(S57, ACatalogueTakesEveryBaseCellWithItsUpdates)
{
    // The format of CATD is two characters of RCNM, ten digits of RCID, then FILE and IMPL, which
    // have no fixed width and end with a unit terminator each.
    std::vector<Field> ddr = {
        {"0000", "0000;&   CATALOGUE" + FTS},
        {"0001", desc("0500;&   ", "ISO/IEC 8211 Record Identifier", "", "(I(5))")},
        {"CATD", desc("1600;&   ", "Catalogue directory field", "RCNM!RCID!FILE!IMPL", "(A(2),I(10),2A)")},
    };
    std::string cat = record(ddr_leader9(), ddr);
    long id = 0;
    // The padding is fixed at four spaces and nine zeros, which fills the five and ten characters
    // of the formats as long as the number has one digit, as 1 to 3 do.
    for (const char *f : {"CATALOG.031", "CELL.000", "CELL.001"})
        cat += record(dr_leader('D'), {{"0001", "    " + num_text(++id) + FTS},
                                       {"CATD", "CD" + std::string(9, '0') + num_text(id) + f + UTS + "BIN" + UTS + FTS}});
    put("CATALOG.031", cat);
    put("CELL.000", file_of(cell_ddr(false), base_records()));
    put("CELL.001", update_of("1", {{vrid(120, 2)}}));
    fs::create_directories(dir + "/out");
    runbin::Result r = vantaro({"-q", "--updates", "--write-cell", "out", "-d", "out", "--catalog", "CATALOG.031"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "CELL.001: 1 inserted, 0 deleted, 0 modified\nCELL.000: UPDN 1, ISDT 20200202\n");
    // The catalogue gets a report of its own beside that of the cell.
    EXPECT_TRUE(fs::exists(dir + "/out/CATALOG.txt"));
    EXPECT_NE(find_record(merged(), vrid(120, 2)), nullptr);
    // A report of this name would mean that the update had been browsed as a separate input.
    EXPECT_FALSE(fs::exists(dir + "/out/CELL.001.txt"));
}

// ---- a real cell against GDAL's reading of it ---------------------------------------------

// ogrinfo's lines without those that name the file and those GDAL does not
// update (the base's DSSI counts; it applies no ATTV update).
std::vector<std::string> ogr_lines(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Lines are compared by position afterwards, so both outputs must go through this filter
        // or they would no longer line up.
        if (line.find("US5WA22M") != std::string::npos || line.find("DSSI_") != std::string::npos ||
            line.find("QUAPOS") != std::string::npos || line.find("POSACC") != std::string::npos)
            continue;
        v.push_back(line);
    }
    return v;
}

// GDAL serves as an independent reader: it reads the merged cell without updates and the base with
// its updates applied, and the two readings must agree. The test is skipped where the data or
// ogrinfo is absent.
TEST_F(S57, GdalReadsTheWrittenCellAsTheBaseWithItsUpdates)
{
    const std::string base = std::string(VANTARO_TESTDATA) + "/s57/noaa-US5WA22M/US5WA22M.000";
    if (!fs::exists(base)) GTEST_SKIP() << "no " << base;
    if (std::system("ogrinfo --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ogrinfo (Debian gdal-bin)";
    fs::create_directories(dir + "/merged");
    runbin::Result r = vantaro({"-q", "--updates", "--write-cell", "merged", "-o", "merged.txt", base});
    ASSERT_EQ(r.status, 0) << r.err;
    // The messages name the updates by the path of the base, which lies outside the scratch
    // folder, so the folder has to be part of the expected text.
    const std::string dir_of = fs::path(base).parent_path().string() + "/";
    EXPECT_EQ(r.err, dir_of + "US5WA22M.001: 1 inserted, 1 deleted, 2 modified\n" + dir_of +
                         "US5WA22M.002: 1 inserted, 1 deleted, 2 modified\n" + dir_of +
                         "US5WA22M.003: 8 inserted, 0 deleted, 23 modified\n" + dir_of +
                         "US5WA22M.004: 28 inserted, 49 deleted, 610 modified\n" + base +
                         ": UPDN 4, ISDT 20200626\n");
    // These options make GDAL list the vector records as features and add the links between
    // records, so the comparison covers geometry and topology besides the attributes.
    const std::string opts = "-ro -al -oo RETURN_PRIMITIVES=ON -oo RETURN_LINKAGES=ON -oo LNAM_REFS=ON";
    // Returns the status of the shell command, zero on success. The output goes to a file in the
    // scratch folder, and the paths are quoted for the shell.
    auto ogrinfo = [&](const std::string &file, const char *updates, const char *out) {
        const std::string cmd = "ogrinfo " + opts + " -oo UPDATES=" + updates + " " + runbin::shell_quote(file) +
                                " > " + runbin::shell_quote(dir + "/" + out) + " 2>/dev/null";
        return std::system(cmd.c_str());
    };
    // IGNORE, since the updates are already merged into this file; the base below is read with
    // APPLY so that GDAL does the merging itself.
    ASSERT_EQ(ogrinfo(dir + "/merged/US5WA22M.000", "IGNORE", "merged.ogr"), 0);
    ASSERT_EQ(ogrinfo(base, "APPLY", "applied.ogr"), 0);
    const std::vector<std::string> a = ogr_lines(read("merged.ogr")), b = ogr_lines(read("applied.ogr"));
    // Two outputs that are empty or nearly so would be equal as well, so a minimum size is
    // required first.
    EXPECT_GT(a.size(), 1000u);
    // An ASSERT, because the loop below uses the same index for both lists.
    ASSERT_EQ(a.size(), b.size());
    // Counts all differing lines, while only the first five are printed, so a shift in the output
    // does not flood the log.
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && ++differ <= 5) ADD_FAILURE() << "line " << i + 1 << ": " << a[i] << " | " << b[i];
    EXPECT_EQ(differ, 0u);
    // The merged cell's report is its browse's.
    ASSERT_EQ(vantaro({"-q", "-o", "browse.txt", "merged/US5WA22M.000"}).status, 0);
    EXPECT_EQ(read("merged.txt"), read("browse.txt"));
}

} // namespace
