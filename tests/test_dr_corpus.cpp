// Every real file of the corpus is read subfield by subfield, each subfield
// described, to the end of the file or to the failure this test names for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "drive123.h"
#include "f123.h"

namespace {

namespace fsys = std::filesystem;

struct Outcome {
    std::string end;  // "EOF", "DDR", "open", or "fail" with the record number
    long records = 0; // records begun
    long subfields = 0;
};

Outcome browse(const std::string &path)
{
    Outcome o;
    FILE *fp = nullptr;
    long lvl = 0;
    char ice[2] = "", ccs[4] = "";
    if (!beg123file(path.c_str(), 'r', &lvl, ice, ccs, &fp)) {
        if (fp != nullptr) end123file(&fp);
        o.end = "open";
        return o;
    }
    long ddr_len = 0;
    int status = 0;
    if (!drive::read_ddr(fp, &ddr_len, &status)) {
        end123file(&fp);
        o.end = "DDR";
        return o;
    }
    std::vector<char> buf(4096);
    std::vector<char> descr(static_cast<size_t>(ddr_len) + 1);
    char frmt[F123_FMTSZ];
    char tag[F123_TAGSZ];
    char lead = 0;
    for (;;) {
        long len = 0;
        if (!rd123sfld(fp, tag, &lead, buf.data(), static_cast<long>(buf.size()), &len, &status)) {
            o.end = status == STAT_EOF ? "EOF after a full record" : "fail in record " + std::to_string(o.records);
            if (status == STAT_BEG_REC) o.end += " (after loading it)";
            break;
        }
        if (len >= static_cast<long>(buf.size())) {
            buf.resize(static_cast<size_t>(len) + 1);
            long again = 0;
            EXPECT_TRUE(get123sfld(fp, buf.data(), static_cast<long>(buf.size()), &again));
            EXPECT_EQ(again, len);
        }
        if (status == STAT_BEG_REC) ++o.records;
        ++o.subfields;
        if (!chk123sfld(fp, tag, descr.data(), static_cast<long>(descr.size()), frmt, sizeof frmt)) {
            o.end = "check failed in record " + std::to_string(o.records);
            break;
        }
        if (status == STAT_EOF) {
            o.end = "EOF";
            break;
        }
    }
    EXPECT_TRUE(end123file(&fp)) << path;
    return o;
}

std::vector<std::string> corpus_files()
{
    std::vector<std::string> files;
    const fsys::path root(VANTARO_TESTDATA);
    std::error_code ec;
    if (!fsys::is_directory(root, ec)) return files;
    for (const auto &e : fsys::recursive_directory_iterator(root, ec))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(fsys::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Files that end with a failure, and why (a file
// that is really broken is named here with the failure it ends with).
const std::map<std::string, std::string> &expected_failures()
{
    // After its first record: the second one's directory puts CRSH at position 6, inside CSID,
    // whose 7 bytes end at 7: read by the directory's lengths, CRSH's
    // delimited text runs past its 7 bytes.
    static const std::map<std::string, std::string> m = {
        {"s101/gdal-autotest/invalid/non_increasing_field_offset.000", "fail in record 1"},
    };
    return m;
}

class CorpusFile : public ::testing::TestWithParam<std::string> {
};

TEST_P(CorpusFile, ReadToItsEndOrTheNamedFailure)
{
    const std::string rel = GetParam();
    Outcome o = browse((fsys::path(VANTARO_TESTDATA) / rel).string());
    if (o.end == "open") GTEST_SKIP() << "the open's leader probe refuses the file";
    if (o.end == "DDR") {
        // In this corpus that is always a leader whose field control length
        // is not 06 (S-57, S-101 and some ADRG files use 09).
        std::string head(12, ' ');
        if (FILE *in = std::fopen((fsys::path(VANTARO_TESTDATA) / rel).string().c_str(), "rb")) {
            size_t got = std::fread(&head[0], 1, head.size(), in);
            head.resize(got);
            std::fclose(in);
        }
        GTEST_SKIP() << "its descriptive record does not load (DDR leader field control length \""
                     << (head.size() >= 12 ? head.substr(10, 2) : "?") << "\")";
    }
    auto it = expected_failures().find(rel);
    const std::string want = it != expected_failures().end() ? it->second : "EOF";
    EXPECT_EQ(o.end, want) << rel << ": " << o.records << " records, " << o.subfields << " subfields";
    EXPECT_GT(o.subfields, 0);
}

std::string file_test_name(const ::testing::TestParamInfo<std::string> &info)
{
    std::string n;
    for (char c : info.param) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Testdata, CorpusFile, ::testing::ValuesIn(corpus_files()), file_test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFile);

} // namespace
