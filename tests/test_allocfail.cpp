// Allocation-failure sweep: for every N, the library's Nth allocation fails
// (once, and from N on), over the browse of several fixtures and over
// writing a copy of each. Every run must
// end either with the complete and identical result of the run without a
// failure, or with a clean failure whose output so far is a prefix of it:
// no crash, no leak, no failure passed off as success. A run in which the
// failing allocation was made must end in a failure, the read that met it
// leaving a failure status and never the end of the file, and the reason
// F123_E_NOMEM.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "drive123.h"
#include "write_input.h"
#include "ddfbuild.h"
#include "malformed.h"
#include "base/mem123.h"

#if defined(__SANITIZE_ADDRESS__)
#define AF_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AF_LSAN 1
#endif
#endif
#ifdef AF_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

bool starts_with(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The statuses a read may leave when it fails for want of memory: the DDR
// reader and the field reader set STAT_FAIL (the field reader STAT_BEG_REC
// when the record was loaded by the same call); the subfield reader reports
// such a failure by its result alone and keeps the status it had set, the
// start of a record or a field or a value within one. STAT_EOF would tell
// the caller the file has ended.
bool failure_status(const std::string &call, int status)
{
    if (call == "rd123ddrec") return status == STAT_FAIL;
    if (call == "rd123fld") return status == STAT_FAIL || status == STAT_BEG_REC;
    return status == STAT_FAIL || status == STAT_MID || status == STAT_BEG_REC || status == STAT_BEG_FLD;
}

struct Sweep {
    long runs = 0, last_n = 0;
};

// Runs `browse` with the Nth allocation failing, for N = 1, 2, ... until a
// run makes fewer than N allocations.
template <class F> Sweep sweep(const std::string &name, F browse)
{
    Sweep sw;
    drive::strict_refetch() = true;
    mem123_fail_at = 0;
    mem123_fail_sticky = 0;
    drive::Run ref = browse();
    drive::strict_refetch() = false;
    EXPECT_TRUE(ref.complete) << name << ": the reference run stopped at " << ref.stage;
    EXPECT_EQ(ref.fault, "") << name;
    for (int sticky = 0; sticky <= 1; ++sticky) {
        for (long n = 1;; ++n) {
            mem123_fail_at = n;
            mem123_fail_sticky = sticky;
            long before = mem123_count;
            drive::Run r = browse();
            long made = mem123_count - before;
            mem123_fail_at = 0;
            mem123_fail_sticky = 0;
            ++sw.runs;
            std::string at = name + ", allocation " + std::to_string(n) + (sticky ? " on" : " once");
            EXPECT_EQ(r.fault, "") << at;
            if (r.complete)
                EXPECT_EQ(r.transcript, ref.transcript) << at << ": a complete run differs from the reference";
            else
                EXPECT_TRUE(starts_with(ref.transcript, r.transcript)) << at << ": output before the failure is wrong";
            if (made >= n) {
                // The failure happened: the call that met it returned 0, and
                // a read left a failure status, never the end of the file.
                EXPECT_FALSE(r.complete) << at << ": a failed allocation was passed off as success";
                if (r.end_status != -1) {
                    EXPECT_TRUE(failure_status(r.end_call, r.end_status))
                        << at << ": the failed " << r.end_call << " left status " << r.end_status;
                }
                // Its reason is the want of memory, not a fault of the file.
                EXPECT_EQ(r.end_code, F123_E_NOMEM) << at << ": the run stopped at " << r.stage << " ("
                                                    << r.end_call << ") with " << err123text(r.end_code);
            }
            if (made < n) {
                // the run needed fewer than n allocations: the sweep is over
                if (n - 1 > sw.last_n) sw.last_n = n - 1;
                break;
            }
            if (::testing::Test::HasFailure()) break;
        }
    }
    drive::strict_refetch() = true;
#ifdef AF_LSAN
    // one leak check per sweep (a check per run would dominate the time);
    // the process exit checks again
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << name << ": leak";
#endif
    return sw;
}

class AllocFail : public ::testing::TestWithParam<std::string> {};

mal::Sample fixture(const std::string &name)
{
    for (const mal::Sample &s : mal::fixtures())
        if (s.name == name) return s;
    return {name, ""};
}

TEST_P(AllocFail, SubfieldBrowse)
{
    mal::Sample s = fixture(GetParam());
    ASSERT_FALSE(s.bytes.empty());
    std::string path = ddfb::scratch_dir("alloc") + "/" + s.name + ".ddf";
    ddfb::write_file(path, s.bytes);
    Sweep sw = sweep(s.name + " subfields", [&] { return drive::browse_subfields(path.c_str(), true, 8); });
    std::printf("[ allocfail ] %s subfields: allocations 1 to %ld, %ld runs\n", s.name.c_str(), sw.last_n, sw.runs);
    EXPECT_GT(sw.last_n, 0);
}

TEST_P(AllocFail, FieldBrowse)
{
    mal::Sample s = fixture(GetParam());
    ASSERT_FALSE(s.bytes.empty());
    std::string path = ddfb::scratch_dir("alloc") + "/" + s.name + ".ddf";
    ddfb::write_file(path, s.bytes);
    Sweep sw = sweep(s.name + " fields", [&] { return drive::browse_fields(path.c_str(), true, 8); });
    std::printf("[ allocfail ] %s fields: allocations 1 to %ld, %ld runs\n", s.name.c_str(), sw.last_n, sw.runs);
    EXPECT_GT(sw.last_n, 0);
}

// The write of a fixture's copy (its DDR, then every field of every record)
// with the Nth allocation failing. A write that fails must fail cleanly; its
// close is then tried again without failures and must succeed. Whatever was
// written reads back cleanly, and a write reported complete reads back as
// the reference does.
TEST_P(AllocFail, Write)
{
    mal::Sample s = fixture(GetParam());
    ASSERT_FALSE(s.bytes.empty());
    std::string dir = ddfb::scratch_dir("allocw");
    std::string path = dir + "/" + s.name + ".ddf";
    wrin::Plan plan = wrin::plan(wrin::copy_input(s.bytes));
    mem123_fail_at = 0;
    mem123_fail_sticky = 0;
    drive::strict_refetch() = true;
    drive::Run w0 = wrin::write_plan(path.c_str(), plan);
    ASSERT_TRUE(w0.complete) << s.name << ": the reference write failed";
    ASSERT_EQ(w0.fault, "");
    drive::Run ref = drive::browse_subfields(path.c_str(), true);
    ASSERT_TRUE(ref.complete) << s.name << ": the reference copy does not read back";

    long runs = 0, last = 0;
    for (int sticky = 0; sticky <= 1 && !HasFailure(); ++sticky) {
        for (long n = 1; !HasFailure(); ++n) {
            drive::strict_refetch() = false;
            mem123_fail_at = n;
            mem123_fail_sticky = sticky;
            long before = mem123_count;
            drive::Run w = wrin::write_plan(path.c_str(), plan);
            long made = mem123_count - before;
            mem123_fail_at = 0;
            mem123_fail_sticky = 0;
            ++runs;
            std::string at = s.name + " write, allocation " + std::to_string(n) + (sticky ? " on" : " once");
            if (w.left_open != nullptr) {
                EXPECT_EQ(end123file(&w.left_open), 1) << at << ": the close fails again without failures";
                EXPECT_TRUE(fm_hd == nullptr || fm_hd->next == nullptr) << at;
            }
            drive::strict_refetch() = true;
            EXPECT_EQ(w.fault, "") << at;
            drive::Run back = drive::browse_subfields(path.c_str(), true);
            EXPECT_EQ(back.fault, "") << at << ": reading back";
            if (w.complete && w.left_open == nullptr) {
                EXPECT_EQ(back.transcript, ref.transcript) << at << ": a write reported complete reads back differently";
            }
            if (made < n) {
                last = n - 1;
                break;
            }
        }
    }
    drive::strict_refetch() = true;
#ifdef AF_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << s.name << " write: leak";
#endif
    std::printf("[ allocfail ] %s write: allocations 1 to %ld, %ld runs\n", s.name.c_str(), last, runs);
    EXPECT_GT(last, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AllocFail,
                         ::testing::Values("sample", "mixed", "array_data", "binary", "labels", "reuse", "groups"));

} // namespace
