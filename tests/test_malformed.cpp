// Broken files derived from valid fixtures (cut short, directories pointing
// past the end, digits replaced by letters, terminators removed or doubled,
// huge counts and widths, mutated formats and labels) must each end in a
// complete read or a clean failure: no crash, no sanitizer finding, no
// buffer written past its size, nothing left open.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "drive123.h"
#include "ddfbuild.h"
#include "malformed.h"
#include "runbin.h"

#if defined(__SANITIZE_ADDRESS__)
#define MAL_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAL_LSAN 1
#endif
#endif
#ifdef MAL_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(Malformed, FixturesReadCompletely)
{
    std::string dir = ddfb::scratch_dir("malfix");
    for (const mal::Sample &s : mal::fixtures()) {
        std::string path = dir + "/" + s.name + ".ddf";
        ddfb::write_file(path, s.bytes);
        drive::Run a = drive::browse_subfields(path.c_str());
        EXPECT_TRUE(a.complete) << s.name << " subfields stopped at " << a.stage << " after " << a.items;
        EXPECT_EQ(a.fault, "") << s.name;
        drive::Run b = drive::browse_fields(path.c_str());
        EXPECT_TRUE(b.complete) << s.name << " fields stopped at " << b.stage << " after " << b.items;
        EXPECT_EQ(b.fault, "") << s.name;
        EXPECT_EQ(drive::browse_interleaved(path.c_str()).fault, "") << s.name;
        // a valid file copied through the writer reads back exactly
        drive::Run c = drive::copy_round_trip(path.c_str(), (dir + "/copy.ddf").c_str(), (dir + "/copy2.ddf").c_str(),
                                              drive::COPY_EXACT);
        EXPECT_EQ(c.fault, "") << s.name;
        EXPECT_TRUE(c.complete) << s.name << ": copy stopped at " << c.stage;
        std::remove(path.c_str());
    }
}

TEST(Malformed, EveryBrokenFileEndsCleanly)
{
    std::string dir = ddfb::scratch_dir("mal");
    std::string path = dir + "/broken.ddf", copy1 = dir + "/copy.ddf", copy2 = dir + "/copy2.ddf";
    std::set<std::string> distinct;
    long complete = 0, failed = 0, reported = 0;
    for (const mal::Sample &s : mal::fixtures()) {
        for (const mal::Mutant &m : mal::derive(s.bytes)) {
            if (!distinct.insert(m.bytes).second) continue;
            ddfb::write_file(path, m.bytes);
            drive::Run a = drive::browse_subfields(path.c_str(), false, 1 + (long)(distinct.size() % 19));
            drive::Run b = drive::browse_fields(path.c_str(), false, 1 + (long)(distinct.size() % 23));
            // every tenth also through two readers of the same file at once
            if (distinct.size() % 10 == 0 && a.fault.empty()) a = drive::browse_interleaved(path.c_str());
            // every tenth that reads to its end also copied twice through the
            // writer (a copy need not read like its original: see the
            // regression input fields-copy-grows-by-a-nul)
            if (distinct.size() % 10 == 5 && a.complete && a.fault.empty())
                a.fault = drive::copy_round_trip(path.c_str(), copy1.c_str(), copy2.c_str()).fault;
            (a.complete ? complete : failed)++;
            if ((!a.fault.empty() || !b.fault.empty()) && reported++ < 20) {
                ADD_FAILURE() << s.name << ", " << m.what << ": " << (a.fault.empty() ? b.fault : a.fault);
            }
        }
#ifdef MAL_LSAN
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leak while reading files derived from " << s.name;
#endif
    }
    std::remove(path.c_str());
    std::printf("[ malformed ] %zu distinct broken files: %ld read to the end, %ld failed cleanly\n",
                distinct.size(), complete, failed);
    EXPECT_EQ(reported, 0);
    EXPECT_GE(distinct.size(), 3000u);
}

// Fields beyond the size of the library's work areas (128000 bytes), whole
// and cut short: each read must end complete or with a clean failure.
TEST(Malformed, FieldsLargerThanTheWorkArea)
{
    using namespace ddfb;
    const std::string F(1, ddfb::FT), U(1, ddfb::UT);
    std::string text(130000, 't');
    std::string digits(120000, '7');
    // a record longer than 99999 bytes states its length as 0
    ddfb::Leader big = dr_leader();
    big.rec_len = "00000";
    std::vector<std::pair<std::string, std::string>> files;
    // labelled text without formats, one value longer than the work area
    files.push_back({"text", record(ddr_leader('2'), {ddr_0001(), {"TEXT", desc("1600;&", "TEXT", "BODY", "")}}) +
                                 record(big, {dr_0001(1), {"TEXT", text + F}})});
    // one formatted value longer than the work area
    files.push_back({"wide", record(ddr_leader('2'), {ddr_0001(), {"WIDE", desc("1600;&", "WIDE", "BODY", "(A)")}}) +
                                 record(big, {dr_0001(1), {"WIDE", text + F}})});
    // an array of 300 by 400 one-digit values
    files.push_back({"array", record(ddr_leader('2'), {ddr_0001(), {"GRID", desc("2600;&", "GRID", "2,300,400", "(I(1))")}}) +
                                  record(big, {dr_0001(1), {"GRID", digits + F}})});
    // the same array with its dimensions in the data
    files.push_back({"dims", record(ddr_leader('2'), {ddr_0001(), {"GRID", desc("2600;&", "GRID", "", "(I(1))")}}) +
                                 record(big, {dr_0001(1), {"GRID", "2" + U + "300" + U + "400" + U + digits + F}})});
    std::string dir = ddfb::scratch_dir("malbig");
    for (const auto &f : files) {
        const std::string &b = f.second;
        for (size_t cut : {b.size(), b.size() - 1, b.size() / 2, (size_t)200}) {
            std::string path = dir + "/" + f.first + ".ddf";
            ddfb::write_file(path, b.substr(0, cut));
            drive::Run a = drive::browse_subfields(path.c_str());
            EXPECT_EQ(a.fault, "") << f.first << " cut at " << cut;
            drive::Run c = drive::browse_fields(path.c_str());
            EXPECT_EQ(c.fault, "") << f.first << " cut at " << cut;
            if (cut == b.size())
                std::printf("[ malformed ] %s: %s after %ld subfields, %s after %ld fields\n", f.first.c_str(),
                            a.complete ? "complete" : ("stopped at " + a.stage).c_str(), a.items,
                            c.complete ? "complete" : ("stopped at " + c.stage).c_str(), c.items);
        }
    }
}

struct BinRun {
    int code = -1; // exit status, -1 when killed by a signal
    std::string console, report, errors;
};

BinRun run_vantaro(const std::string &dir, const std::string &bytes)
{
    ddfb::write_file(dir + "/in.ddf", bytes);
    std::remove((dir + "/in.txt").c_str());
    // a sanitizer finding in the child shows as exit status 86
    runbin::Options opt;
    opt.cwd = dir;
    opt.env = {"ASAN_OPTIONS=exitcode=86:detect_leaks=1", "UBSAN_OPTIONS=halt_on_error=1:exitcode=86"};
    runbin::Result run = runbin::run({VANTARO_BIN, "in.ddf"}, opt);
    BinRun r;
    if (run.status >= 0 && run.signal == 0) r.code = run.status;
    r.console = run.out;
    r.errors = run.err;
    FILE *f = std::fopen((dir + "/in.txt").c_str(), "rb");
    if (f != nullptr) {
        std::fclose(f);
        r.report = ddfb::read_file(dir + "/in.txt");
    }
    return r;
}

bool ends_with_error_line(const std::string &console)
{
    for (const char *e : {"\nERROR OPENING FILE ", "\n*** ERROR READING DDR ***", "\nERROR READING DATA RECORD SUBFIELD",
                          "\nERROR CHECKING DATA RECORD SUBFIELD"})
        if (console.find(e) != std::string::npos) return true;
    return false;
}

TEST(Malformed, BrowseUtilityOnASample)
{
    std::string dir = ddfb::scratch_dir("malbin");
    const std::string eof_banner = "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
    BinRun ok = run_vantaro(dir, mal::fixtures()[0].bytes);
    ASSERT_EQ(ok.code, 0) << ok.errors;
    // The valid fixture reads to its end: the check of the broken files
    // below relies on the banner.
    ASSERT_NE(ok.report.find(eof_banner), std::string::npos) << "no end-of-file banner for a valid file:\n" << ok.report;

    long runs = 0, reported = 0;
    std::set<std::string> distinct;
    for (const mal::Sample &s : mal::fixtures()) {
        std::vector<mal::Mutant> ms = mal::derive(s.bytes);
        for (size_t i = 0; i < ms.size(); i += 53) {
            if (!distinct.insert(ms[i].bytes).second) continue;
            BinRun r = run_vantaro(dir, ms[i].bytes);
            ++runs;
            bool clean = (r.code == 0 && r.report.find(eof_banner) != std::string::npos) ||
                         (r.code == 1 && ends_with_error_line(r.console));
            if (!clean && reported++ < 10)
                ADD_FAILURE() << s.name << ", " << ms[i].what << ": exit " << r.code << "\n" << r.errors;
        }
    }
    std::printf("[ malformed ] %ld broken files through the browse utility\n", runs);
    EXPECT_EQ(reported, 0);
}

} // namespace
