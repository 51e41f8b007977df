// End-to-end tests of the selected reports and the summary: --tag and
// --records give the full JSON report's lines filtered by jq (real files
// and the sample), their text the full text report's lines of what they
// select; --stats counts what the full JSON report holds; the options'
// errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "runbin.h"
#include "sample.h"

namespace fs = std::filesystem;

namespace {

runbin::Result sh(const std::string &line, const std::string &cwd) { return runbin::run_in("/bin/sh", {"-c", line}, cwd); }

bool have_jq() { return std::system("jq --version >/dev/null 2>&1") == 0; }

std::string q(const std::string &s) { return runbin::shell_quote(s); }
const std::string BIN = runbin::shell_quote(VANTARO_BIN);

// The inputs: the sample and every `step`th real file (of every kind, in
// the order of their paths).
std::vector<std::string> inputs(const std::string &dir, size_t step)
{
    std::vector<std::string> some = {dir + "/TR01LE01.DDF"};
    const std::vector<std::string> files = runbin::files_below(VANTARO_TESTDATA);
    for (size_t i = 0; i < files.size(); i += step)
        if (fs::file_size(files[i]) < (4 << 20)) some.push_back(files[i]);
    return some;
}

// jq's summary of counts: records, fields per tag with their subfields per
// label, values per format, each sorted.
const char *const FROM_REPORT =
    "[.[]|select(.type==\"record\")] as $r | {records: ($r|length), fields: ([$r[].fields[]] | group_by(.tag) | "
    "map({tag: .[0].tag, count: length, labels: ([.[].subfields[].label] | group_by(.) | map({label: .[0], count: "
    "length}))})), formats: ([$r[].fields[].subfields[].format] | group_by(.) | map({format: .[0], values: length}))}";
const char *const FROM_STATS =
    ".[0] | {records: .records, fields: (.fields | sort_by(.tag) | map({tag: .tag, count: .count, labels: (.subfields "
    "| sort_by(.label) | map({label: .label, count: .count}))})), formats: (.formats | sort_by(.format) | "
    "map({format: .format, values: .values}))}";

class Select : public ::testing::Test, protected ddfb::ScratchFiles {
protected:
    Select() : ddfb::ScratchFiles("select") { put("TR01LE01.DDF", ddfb::sample_tr01le01()); }
};

} // namespace

// --tag and --records: the full report's record lines in the range, with the
// fields of those tags (records kept when none of their fields is selected),
// the ddr line as in the full report; and the text report's lines of them.
TEST_F(Select, TagsAndRecordsAreTheFullReportFiltered)
{
    if (!have_jq()) GTEST_SKIP() << "no jq";
    int compared = 0;
    for (const std::string &f : inputs(dir, 7)) {
        SCOPED_TRACE(f);
        const runbin::Result full = sh(BIN + " -q --json -o - " + q(f), dir);
        if (full.status != 0) continue;
        // The tag of the first record's last field, and the record identifier's.
        const runbin::Result t = sh(BIN + " -q --json -o - " + q(f) +
                                        " | jq -r 'select(.type==\"record\" and .number==1) | .fields[-1].tag'",
                                    dir);
        std::string tag = t.out.substr(0, t.out.find('\n'));
        if (tag.empty()) continue;
        struct Case {
            std::string records, first, last;
        };
        for (const Case &c : {Case{"2-4", "2", "4"}, Case{"3-", "3", "1e18"}, Case{"1", "1", "1"}}) {
            SCOPED_TRACE(c.records);
            const std::string tags = tag == "0001" ? "0001" : tag + ",0001";
            const std::string filter = "select(.type==\"record\" and .number>=" + c.first + " and .number<=" + c.last +
                                       ") | .fields |= map(select(.tag==\"" + tag + "\" or .tag==\"0001\"))";
            const runbin::Result want =
                sh(BIN + " -q --json -o - " + q(f) + " | jq -c " + q("select(.type==\"ddr\"), (" + filter + ")"), dir);
            const runbin::Result got = sh(BIN + " -q --json -o - --tag " + tags + " --records " + c.records + " " + q(f) +
                                              " | jq -c 'select(.type==\"ddr\" or .type==\"record\")'",
                                          dir);
            ASSERT_EQ(want.status, 0);
            EXPECT_EQ(got.status, 0);
            EXPECT_TRUE(got.out == want.out) << "the selected JSON report differs";
            ++compared;
        }
        // The text: exactly the full report's lines of those tags in the range.
        const runbin::Result full_text = sh(BIN + " -q -o - " + q(f) + " | grep -E " + q("^(" + tag + " |0001 )"), dir);
        const runbin::Result text = sh(BIN + " -q -o - --tag=" + tag + ",0001 " + q(f) + " | grep -E " + q("^(" + tag + " |0001 )"), dir);
        EXPECT_EQ(text.out, full_text.out);
    }
    EXPECT_GT(compared, 3);
}

// A value that holds a NUL byte (the first data record's first value): the
// selected JSON report gives it as the full report does, with all its bytes.
TEST_F(Select, AValueHoldingANulIsAsInTheFullReport)
{
    std::string bytes = ddfb::sample_tr01le01();
    const size_t ddr = std::stoul(bytes.substr(0, 5));
    const size_t area = ddr + std::stoul(bytes.substr(ddr + 12, 5));
    ASSERT_LT(area, bytes.size());
    bytes[area] = '\0';
    put("NUL.DDF", bytes);
    auto record_one = [&](const std::string &options) {
        const runbin::Result r = sh(BIN + " -q --json -o - " + options + " NUL.DDF", dir);
        EXPECT_EQ(r.status, 0) << options;
        const size_t at = r.out.find("{\"type\":\"record\",\"file\":\"NUL.DDF\",\"number\":1,");
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    const std::string full = record_one("");
    ASSERT_NE(full.find("\"hex\":\"00\""), std::string::npos) << full;
    EXPECT_EQ(record_one("--records 1"), full);
    EXPECT_EQ(record_one("--records 1-2 --tag 0001,LE01,SADR,ATID"), full);
}

// --stats: the counts of the full JSON report, one JSON object; the text
// table names the records and the end.
TEST_F(Select, StatsCountWhatTheReportHolds)
{
    if (!have_jq()) GTEST_SKIP() << "no jq";
    int compared = 0;
    for (const std::string &f : inputs(dir, 3)) {
        SCOPED_TRACE(f);
        const runbin::Result want = sh(BIN + " -q --json -o - " + q(f) + " | jq -s -c " + q(FROM_REPORT), dir);
        const runbin::Result stats = sh(BIN + " -q --json -o - --stats " + q(f), dir);
        const runbin::Result full = sh(BIN + " -q --json -o - " + q(f) + " | tail -n 1 | jq -r .type", dir);
        if (full.out != "end\n") {
            // A file whose report ends with an error: the summary says where.
            EXPECT_EQ(stats.status, 1);
            EXPECT_NE(stats.out.find("\"end\":{\"type\":\"error\""), std::string::npos);
            continue;
        }
        EXPECT_EQ(stats.status, 0);
        EXPECT_EQ(std::count(stats.out.begin(), stats.out.end(), '\n'), 1) << "one object";
        const runbin::Result got = sh(BIN + " -q --json -o - --stats " + q(f) + " | jq -s -c " + q(FROM_STATS), dir);
        EXPECT_EQ(got.out, want.out);
        ++compared;
    }
    EXPECT_GT(compared, 0);

    const runbin::Result text = sh(BIN + " -q -o - --stats TR01LE01.DDF", dir);
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Records:       3\n"), std::string::npos);
    EXPECT_NE(text.out.find("End:           END OF FILE\n"), std::string::npos);
    EXPECT_NE(text.out.find("SADR      3         67\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("B(32)          16\n"), std::string::npos);
}

// A summary of a file cut in its second record names the error, the record
// and its offset; --records stops reading after the last record selected (a
// file cut after it still gives a complete selection); the head says what
// was selected; malformed values are usage errors.
// The inputs the selections' fuzz target found (tests/regress/select-*):
// --records 1- is the full report, text and JSON (less its selection line).
TEST_F(Select, RegressionInputsSelectAsTheFullReport)
{
    const fs::path regress = fs::path(VANTARO_SOURCE_DIR) / "tests" / "regress";
    for (const auto &e : fs::directory_iterator(regress)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("select-", 0) != 0) continue;
        SCOPED_TRACE(name);
        put(name, ddfb::read_file(e.path().string()));
        for (const char *json : {"", "--json "}) {
            const runbin::Result full = sh(BIN + " -q -o - " + json + q(name) + " | tail -n +2", dir);
            const runbin::Result all =
                sh(BIN + " -q -o - " + json + "--records 1- " + q(name) +
                       " | tail -n +2 | sed '/^Selected: /d; /^{\"type\":\"selection\"/d'",
                   dir);
            EXPECT_EQ(all.out, full.out);
        }
    }
}

TEST_F(Select, EndsErrorsAndHeads)
{
    const std::string sample = ddfb::sample_tr01le01();
    put("CUT.DDF", sample.substr(0, sample.size() - 30));
    runbin::Result r = sh(BIN + " -q -o - --stats CUT.DDF", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("End:           ERROR READING DATA RECORD SUBFIELD in data record 3 (at byte "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("vantaro: CUT.DDF: ERROR READING DATA RECORD SUBFIELD"), std::string::npos);

    r = sh(BIN + " -q -o - --records 1-2 CUT.DDF", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nSelected: records 1-2\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n##### Stopped after record 2 #####\n"), std::string::npos);
    r = sh(BIN + " -q --json -o - --records 2 --tag SADR CUT.DDF | tail -n 1", dir);
    EXPECT_EQ(r.out, "{\"type\":\"end\",\"file\":\"CUT.DDF\",\"records\":2,\"stopped\":true}\n");
    r = sh(BIN + " -q -o - --tag SADR,ATID --records 2-3 TR01LE01.DDF | grep Selected", dir);
    EXPECT_EQ(r.out, "Selected: fields SADR,ATID; records 2-3\n");

    // A file of its DDR alone reads to its end, as its full report does.
    put("DDR.DDF", sample.substr(0, static_cast<size_t>(std::stoi(sample.substr(0, 5)))));
    for (const char *sel : {"--records 1-", "--records 2-3", "--tag SADR", "--stats"}) {
        SCOPED_TRACE(sel);
        r = sh(BIN + " -q -o - " + sel + " DDR.DDF", dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string(sel) == "--stats" ? "End:           END OF FILE" : "END OF FILE"),
                  std::string::npos)
            << r.out;
        r = sh(BIN + " -q --json -o - " + sel + " DDR.DDF | tail -n 1", dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"end\""), std::string::npos) << r.out;
    }

    for (const char *bad : {"--records 0", "--records 3-2", "--records x", "--records 2-x", "--tag ,",
                            "--tag ''", "--stats --tag SADR", "-i --stats", "--ddr --records 1"}) {
        SCOPED_TRACE(bad);
        r = sh(BIN + " " + bad + " TR01LE01.DDF", dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: vantaro"), std::string::npos);
    }
}
