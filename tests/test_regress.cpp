// Replays the regression corpus tests/regress/: every input that once made a
// fuzz target crash, hang, leak or break a promise of the library. Each file
// goes through the browse path and the whole-field path; files named
// format-* also through the format parser and iterator (and the file built
// around them), write-* also through the write path; every file that reads
// to its end is also copied through the writer twice. Under the sanitizer
// build this is the real check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "drive123.h"
#include "format_input.h"
#include "write_input.h"
#include "ddfbuild.h"

namespace {

namespace fs = std::filesystem;

// Inputs whose finding is known and not yet fixed: file name and reason.
const std::map<std::string, std::string> OPEN_FINDINGS = {
};

std::vector<std::string> corpus()
{
    std::vector<std::string> names;
    fs::path dir = fs::path(VANTARO_SOURCE_DIR) / "tests" / "regress";
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.' && e.path().extension() != ".md")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.empty()) names.push_back("(none)");
    return names;
}

class Regress : public ::testing::TestWithParam<std::string> {};

TEST_P(Regress, EndsCleanly)
{
    const std::string name = GetParam();
    if (name == "(none)") GTEST_SKIP() << "the regression corpus is empty";
    std::string path = (fs::path(VANTARO_SOURCE_DIR) / "tests" / "regress" / name).string();
    std::string bytes = ddfb::read_file(path);

    for (long first : {1L, 16L, 5000L}) {
        EXPECT_EQ(drive::browse_subfields(path.c_str(), false, first).fault, "") << "subfields, buffer " << first;
        EXPECT_EQ(drive::browse_fields(path.c_str(), false, first).fault, "") << "fields, buffer " << first;
    }
    EXPECT_EQ(drive::browse_interleaved(path.c_str()).fault, "") << "two readers at once";
    {
        std::string dir = ddfb::scratch_dir("regcopy");
        EXPECT_EQ(drive::copy_round_trip(path.c_str(), (dir + "/c1.ddf").c_str(), (dir + "/c2.ddf").c_str()).fault, "")
            << "copies";
    }
    if (name.rfind("format-", 0) == 0) {
        std::string built = ddfb::scratch_dir("regress") + "/built.ddf";
        std::string text, data;
        fmtin::split(bytes, text, data);
        EXPECT_EQ(drive::format_parse(text.c_str()).fault, "") << "format parse";
        for (bool nine : {false, true}) {
            ddfb::write_file(built, fmtin::built_file(text, data, nine));
            EXPECT_EQ(drive::browse_subfields(built.c_str(), false, 3).fault, "") << "built file, subfields " << nine;
            EXPECT_EQ(drive::browse_fields(built.c_str(), false, 3).fault, "") << "built file, fields " << nine;
        }
    }
    if (name.rfind("write-", 0) == 0) {
        std::string out = ddfb::scratch_dir("regress") + "/written.ddf";
        EXPECT_EQ(wrin::write_plan(out.c_str(), wrin::plan(bytes)).fault, "") << "write";
        EXPECT_EQ(drive::browse_subfields(out.c_str(), false, 3).fault, "") << "written file, subfields";
        EXPECT_EQ(drive::browse_fields(out.c_str(), false, 3).fault, "") << "written file, fields";
    }
    auto open = OPEN_FINDINGS.find(name);
    if (open != OPEN_FINDINGS.end()) {
        // the broken promise, checked last so that the replay above still runs
        std::string dir = ddfb::scratch_dir("regcopy");
        drive::Run c = drive::copy_round_trip(path.c_str(), (dir + "/c1.ddf").c_str(), (dir + "/c2.ddf").c_str(),
                                              drive::COPY_STABLE);
        if (!c.fault.empty()) GTEST_SKIP() << open->second << " [" << c.fault << "]";
        ADD_FAILURE() << "the open finding no longer shows: move the input out of OPEN_FINDINGS";
    }
}

std::string test_name(const ::testing::TestParamInfo<std::string> &info)
{
    std::string n;
    for (char c : info.param) n += std::isalnum((unsigned char)c) ? c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Regress, ::testing::ValuesIn(corpus()), test_name);

} // namespace
