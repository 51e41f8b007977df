// End-to-end tests of the browse's options for scripts: several files in
// turn, -o PATH and -o - (standard output holds exactly the reports), -q
// (errors alone, one line each on standard error), -d and the name of a
// report another input of the run already has, --ddr, and --catalog on a
// fixture catalogue (paths that are absolute or climb out refused, a
// missing file named, IMPL other than BIN skipped) and on the real SDTS
// transfers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "jsonread.h"
#include "runbin.h"
#include "sample.h"

namespace fs = std::filesystem;
using ddfb::FT;
using ddfb::UT;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome vantaro(const std::vector<std::string> &args, const std::string &cwd, const std::string &input = "")
{
    runbin::Result r = runbin::run_in(VANTARO_BIN, args, cwd, input);
    return Outcome{r.status, r.out, r.err};
}

// Every entry below a directory by its path relative to it, with its bytes
// ("<dir>" for a directory).
std::map<std::string, std::string> tree(const std::string &dir)
{
    std::map<std::string, std::string> m;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        m[rel] = e.is_directory() ? "<dir>" : ddfb::read_file(e.path().string());
    }
    return m;
}

// A second small module beside the sample: one record of two text fields.
std::string other_module()
{
    std::vector<ddfb::Field> ddr = {
        {"0000", std::string("0000;&") + "OTHER" + UT + "0001ATTR" + FT},
        ddfb::ddr_0001(),
        {"ATTR", ddfb::desc("1600;&", "ATTRIBUTES", "NAME!CODE", "(A,I)")},
    };
    std::string out = ddfb::record(ddfb::ddr_leader('2'), ddr);
    out += ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1), {"ATTR", ddfb::fld({"Main St", "42"})}});
    return out;
}

// A file whose DDR cannot be read: the sample cut inside its directory; and
// the library's reason for it, as the one-line error gives it.
std::string bad_ddr() { return ddfb::sample_tr01le01().substr(0, 60); }
const std::string NOENT = std::strerror(ENOENT);
const std::string BAD_WHY = " (descriptive record: the descriptive record cannot be read or is malformed)";

class Scripting : public ::testing::Test, protected ddfb::ScratchFiles {
protected:
    Scripting() : ddfb::ScratchFiles("script") {}
    const std::string sample = ddfb::sample_tr01le01();

    // The report and console of `name` browsed alone, as `vantaro NAME` gives
    // them (the report is removed again).
    std::pair<std::string, std::string> alone(const std::string &name, const std::string &report)
    {
        Outcome r = vantaro({name}, dir);
        std::string rep = read(report);
        fs::remove(dir + "/" + report);
        return {rep, r.out};
    }
};

// ---- several files, -o -, -q -------------------------------------------------------

TEST_F(Scripting, SeveralFilesInTurnEachWithItsReport)
{
    put("A.DDF", sample);
    put("B.DDF", other_module());
    const auto a = alone("A.DDF", "A.txt"), b = alone("B.DDF", "B.txt");
    Outcome r = vantaro({"A.DDF", "B.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, a.second + b.second);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read("A.txt"), a.first);
    EXPECT_EQ(read("B.txt"), b.first);

    // A file that fails does not stop the others; the status tells.
    fs::remove(dir + "/A.txt");
    fs::remove(dir + "/B.txt");
    r = vantaro({"A.DDF", "NONE.DDF", "B.DDF"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\nERROR OPENING FILE NONE.DDF"), std::string::npos);
    EXPECT_EQ(read("A.txt"), a.first);
    EXPECT_EQ(read("B.txt"), b.first);

    // Interactively, each in turn: quitting one goes on to the next.
    r = vantaro({"-i", "A.DDF", "B.DDF"}, dir, "q\nq\n");
    EXPECT_EQ(r.status, 0);
    const std::string banner = "\n\n         ##### VANTARO #####";
    const size_t second = r.out.find(banner, 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(r.out.find("\nFile A.DDF opened for read ..."), std::string::npos);
    EXPECT_GT(r.out.find("\nFile B.DDF opened for read ..."), second);
    EXPECT_NE(r.out.find("\nATTR  NAME     A           7 Main St", second), std::string::npos) << "shown on the console";
}

TEST_F(Scripting, ReportsOnStandardOutputAndNothingElse)
{
    put("A.DDF", sample);
    put("B.DDF", other_module());
    put("BAD.DDF", bad_ddr());
    const auto a = alone("A.DDF", "A.txt"), b = alone("B.DDF", "B.txt"), bad = alone("BAD.DDF", "BAD.txt");
    const auto before = tree(dir);

    Outcome r = vantaro({"-o", "-", "A.DDF", "B.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, a.first + b.first);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tree(dir), before) << "no report file is written";

    // Errors go to standard error, one line each; the reports of the files
    // that could be read (the one cut by its error too) stay on standard
    // output.
    r = vantaro({"-o", "-", "A.DDF", "NONE.DDF", "BAD.DDF", "B.DDF"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, a.first + bad.first + b.first);
    EXPECT_EQ(r.err, "vantaro: NONE.DDF: ERROR OPENING FILE NONE.DDF (" + NOENT + ")\nvantaro: BAD.DDF: ERROR READING DDR" + BAD_WHY + "\n");
    EXPECT_EQ(tree(dir), before);

    // The JSON reports, one after the other: every line one object.
    r = vantaro({"--json", "-o", "-", "A.DDF", "B.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> order;
    size_t at = 0;
    while (at < r.out.size()) {
        size_t nl = r.out.find('\n', at);
        ASSERT_NE(nl, std::string::npos);
        jsonread::Value v;
        std::string err;
        ASSERT_TRUE(jsonread::parse(r.out.substr(at, nl - at), v, err)) << err;
        order.push_back(v["file"].text + " " + v["type"].text);
        at = nl + 1;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A.DDF ddr", "A.DDF record", "A.DDF record", "A.DDF record",
                                               "A.DDF end", "B.DDF ddr", "B.DDF record", "B.DDF end"}));
    EXPECT_EQ(tree(dir), before);
}

TEST_F(Scripting, QuietRunsShowOnlyErrors)
{
    put("A.DDF", sample);
    put("BAD.DDF", bad_ddr());
    const auto a = alone("A.DDF", "A.txt"), bad = alone("BAD.DDF", "BAD.txt");
    Outcome r = vantaro({"-q", "A.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read("A.txt"), a.first);

    r = vantaro({"-q", "BAD.DDF", "NONE.DDF", "A.DDF"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vantaro: BAD.DDF: ERROR READING DDR" + BAD_WHY + "\nvantaro: NONE.DDF: ERROR OPENING FILE NONE.DDF (" + NOENT + ")\n");
    EXPECT_EQ(read("BAD.txt"), bad.first) << "the report still ends with its error line";
    EXPECT_EQ(read("A.txt"), a.first);
}

// ---- -o PATH and -d DIR -------------------------------------------------------------

TEST_F(Scripting, ReportToAPathNeverOverTheInput)
{
    put("A.DDF", sample);
    const auto a = alone("A.DDF", "A.txt");
    Outcome r = vantaro({"-q", "-o", "out/a report", "A.DDF"}, dir);
    EXPECT_EQ(r.status, 1) << "the folder does not exist";
    EXPECT_EQ(r.err, "vantaro: A.DDF: ERROR OPENING FILE out/a report (" + NOENT + ")\n");
    fs::create_directory(dir + "/out");
    r = vantaro({"-q", "-o", "out/a report", "A.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read("out/a report"), a.first);

    // The input itself, by its name or through a link, is refused.
    fs::create_symlink("A.DDF", dir + "/link");
    for (const std::string &target : {std::string("A.DDF"), std::string("link"), std::string("./A.DDF")}) {
        SCOPED_TRACE(target);
        r = vantaro({"-o", target, "A.DDF"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\nERROR REPORT FILE " + target + " IS THE INPUT FILE"), std::string::npos);
        EXPECT_EQ(read("A.DDF"), sample);
    }
}

TEST_F(Scripting, ReportsIntoAFolderAndNamesTakenInTheRun)
{
    // A cell and its update: both reports would be CELL.txt.
    put("set/CELL.000", sample);
    put("set/CELL.001", other_module());
    fs::create_directory(dir + "/out");
    const auto a = alone("set/CELL.000", "set/CELL.txt"), b = alone("set/CELL.001", "set/CELL.txt");
    const auto set_before = tree(dir + "/set");
    Outcome r = vantaro({"-d", "out", "set/CELL.000", "set/CELL.001"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nReport file out/CELL.txt is another input's in this run: report file out/CELL.001.txt"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(tree(dir + "/out"), (std::map<std::string, std::string>{{"CELL.txt", a.first}, {"CELL.001.txt", b.first}}));
    EXPECT_EQ(tree(dir + "/set"), set_before) << "nothing is written beside the inputs";

    // Beside the inputs the same holds; a second run replaces its own reports.
    for (int run = 0; run < 2; ++run) {
        r = vantaro({"-q", "set/CELL.000", "set/CELL.001"}, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read("set/CELL.txt"), a.first);
        EXPECT_EQ(read("set/CELL.001.txt"), b.first);
    }
}

// The JSON report is named as the text report with "jsonl" for "txt",
// beside its input or in -d's folder, and holds the ddr line, one line per
// record and the end line.
TEST_F(Scripting, JsonReportNames)
{
    put("set/A.DDF", sample);
    put("B", other_module());
    fs::create_directory(dir + "/out");
    Outcome r = vantaro({"-q", "--json", "set/A.DDF", "B"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    r = vantaro({"-q", "--json", "-d", "out", "set/A.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::pair<std::string, size_t>> reports = {{"set/A.jsonl", 5}, {"B.jsonl", 3}, {"out/A.jsonl", 5}};
    for (const auto &rep : reports) {
        SCOPED_TRACE(rep.first);
        const std::string text = read(rep.first);
        std::vector<std::string> types;
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            ASSERT_NE(nl, std::string::npos);
            jsonread::Value v;
            std::string err;
            ASSERT_TRUE(jsonread::parse(text.substr(at, nl - at), v, err)) << err;
            types.push_back(v["type"].text);
            at = nl + 1;
        }
        ASSERT_EQ(types.size(), rep.second);
        EXPECT_EQ(types.front(), "ddr");
        EXPECT_EQ(types.back(), "end");
    }
    EXPECT_FALSE(fs::exists(dir + "/set/A.txt"));
}

// ---- the command line --------------------------------------------------------------

TEST_F(Scripting, UsageErrors)
{
    put("A.DDF", sample);
    put("B.DDF", other_module());
    const auto before = tree(dir);
    const std::vector<std::vector<std::string>> cases = {
        {"-o", "x", "A.DDF", "B.DDF"}, {"-o"},          {"-d"},           {"--catalog"},
        {"-o", "x", "-d", ".", "A.DDF"}, {"-i", "-q", "A.DDF"}, {"-i", "-o", "-", "A.DDF"},
        {"-i", "--json", "A.DDF"},   {"--catalog", "A.DDF", "B.DDF"}, {"--ddr", "-o", "x", "A.DDF"},
        {"A.DDF", "./A.DDF"},        {"-q"},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const std::string &a : c) line += " " + a;
        SCOPED_TRACE("vantaro" + line);
        Outcome r = vantaro(c, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: vantaro"), std::string::npos) << r.err;
        EXPECT_EQ(tree(dir), before);
    }
}

// ---- --ddr ------------------------------------------------------------------------------

TEST_F(Scripting, DescriptiveRecordAlone)
{
    put("A.DDF", sample);
    const auto before = tree(dir);
    Outcome r = vantaro({"--ddr", "A.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "DDR of A.DDF\n"
                     "Leader: record length 279, interchange level 3, leader identifier 'L', inline code extension "
                     "'E', application ' ', field control length 6, field area at 70, extended character set ' ! ', "
                     "entry sizes 2 3 4\n"
                     "File title: TR01LE01 LINE MODULE SAMPLE\n"
                     "Tag pairs: 0001-LE01 LE01-SADR LE01-ATID\n"
                     "Tag       Controls  Name / Labels / Formats\n"
                     "0000      0000;&    TR01LE01 LINE MODULE SAMPLE\n"
                     "0001      0100;&    DDF RECORD IDENTIFIER\n"
                     "LE01      1600;&    LINE\n"
                     "                    labels:  MODN!RCID!OBRP\n"
                     "                    formats: (A(4),I(6),A(2))\n"
                     "SADR      2600;&    SPATIAL ADDRESS\n"
                     "                    labels:  *X!Y\n"
                     "                    formats: ((2B(32)))\n"
                     "ATID      1600;&    ATTRIBUTE ID\n"
                     "                    labels:  MODN!RCID\n"
                     "                    formats: (A(4),I(6))\n");

    r = vantaro({"--ddr", "--json", "A.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    jsonread::Value v;
    std::string err;
    ASSERT_TRUE(jsonread::parse(r.out, v, err)) << err;
    EXPECT_EQ(v["type"].text, "ddr");
    ASSERT_EQ(v["fields"].items.size(), 5u);
    EXPECT_EQ(v["fields"].items[3]["formats"].text, "((2B(32)))");
    EXPECT_EQ(v["fields"].items[0]["tag_pairs"].items.size(), 3u);

    put("BAD.DDF", bad_ddr());
    r = vantaro({"--ddr", "BAD.DDF", "NONE.DDF"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vantaro: BAD.DDF: ERROR READING DDR" + BAD_WHY + "\nvantaro: NONE.DDF: ERROR OPENING FILE NONE.DDF (" + NOENT + ")\n");
    fs::remove(dir + "/BAD.DDF");
    EXPECT_EQ(tree(dir), before);
}

// ---- --catalog ---------------------------------------------------------------------------

TEST_F(Scripting, CatalogueAndTheFilesItNames)
{
    // The catalogue is named CATD.DDF in its own listing (the first entry).
    put("set/CATD.DDF", ddfb::catalogue_module({{"CATD.DDF", "BIN"},
                                   {"A.DDF", "BIN"},
                                   {"../x.DDF", "BIN"},
                                   {"/etc/passwd", "BIN"},
                                   {"sub\\B.DDF", "BIN"},
                                   {"README.TXT", "ASC"},
                                   {"sub/..\\..\\x.DDF", "BIN"},
                                   {"NONE.DDF", "BIN"}}));
    put("set/A.DDF", sample);
    put("set/sub/B.DDF", other_module());
    put("set/README.TXT", "text");
    // Outside the catalogue's tree, where a climbing path would lead.
    put("x.DDF", sample);
    const auto a = alone("set/A.DDF", "set/A.txt"), b = alone("set/sub/B.DDF", "set/sub/B.txt"),
               cat = alone("set/CATD.DDF", "set/CATD.txt");
    const auto before = tree(dir);

    Outcome r = vantaro({"-o", "-", "--catalog", "set/CATD.DDF"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, cat.first + a.first + b.first) << "the catalogue once, then its files in its order";
    EXPECT_EQ(r.err, "vantaro: set/CATD.DDF: ERROR CATALOGUE PATH ../x.DDF LEAVES THE CATALOGUE'S FOLDER\n"
                     "vantaro: set/CATD.DDF: ERROR CATALOGUE PATH /etc/passwd IS ABSOLUTE\n"
                     "vantaro: set/CATD.DDF: Skipped README.TXT: IMPL ASC, not BIN\n"
                     "vantaro: set/CATD.DDF: ERROR CATALOGUE PATH sub/..\\..\\x.DDF LEAVES THE CATALOGUE'S FOLDER\n"
                     "vantaro: set/CATD.DDF: listed file set/NONE.DDF is missing (" + NOENT + ")\n");
    EXPECT_EQ(tree(dir), before);

    // Reports beside their inputs, inside the tree only.
    r = vantaro({"-q", "--catalog", "set/CATD.DDF"}, dir);
    EXPECT_EQ(r.status, 1);
    auto after = tree(dir);
    for (const auto &e : before) after.erase(e.first);
    EXPECT_EQ(after, (std::map<std::string, std::string>{
                         {"set/CATD.txt", cat.first}, {"set/A.txt", a.first}, {"set/sub/B.txt", b.first}}));
    EXPECT_EQ(read("x.DDF"), sample);
}

// Each cause of a failed catalogue run alone beside a good file and a
// skipped one: the status is 1 for that cause, and 0 without one.
TEST_F(Scripting, CatalogueStatusOneCauseAtATime)
{
    put("set/A.DDF", sample);
    put("set/BAD.DDF", bad_ddr());
    put("set/README.TXT", "text");
    put("x.DDF", sample);
    const auto a = alone("set/A.DDF", "set/A.txt"), bad = alone("set/BAD.DDF", "set/BAD.txt");
    const std::string skip = "vantaro: set/CATD.DDF: Skipped README.TXT: IMPL ASC, not BIN\n";
    struct Case {
        const char *what, *entry; // the listed path, or none
        int status;
        std::string err, out; // standard error after the skip note; the reports after A's
    } cases[] = {
        {"no cause", nullptr, 0, "", ""},
        {"a path that climbs out", "../x.DDF", 1,
         "vantaro: set/CATD.DDF: ERROR CATALOGUE PATH ../x.DDF LEAVES THE CATALOGUE'S FOLDER\n", ""},
        {"an absolute path", "/etc/passwd", 1, "vantaro: set/CATD.DDF: ERROR CATALOGUE PATH /etc/passwd IS ABSOLUTE\n",
         ""},
        {"a listed file whose browse fails", "BAD.DDF", 1,
         "vantaro: set/BAD.DDF: ERROR READING DDR" + BAD_WHY + "\n", bad.first},
        {"a missing file", "NONE.DDF", 1, "vantaro: set/CATD.DDF: listed file set/NONE.DDF is missing (" + NOENT + ")\n",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> entries = {
            {"CATD.DDF", "BIN"}, {"A.DDF", "BIN"}, {"README.TXT", "ASC"}};
        if (c.entry != nullptr) entries.push_back({c.entry, "BIN"});
        put("set/CATD.DDF", ddfb::catalogue_module(entries));
        const auto cat = alone("set/CATD.DDF", "set/CATD.txt");
        Outcome r = vantaro({"-o", "-", "--catalog", "set/CATD.DDF"}, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, skip + c.err);
        EXPECT_EQ(r.out, cat.first + a.first + c.out);
    }
    EXPECT_EQ(read("x.DDF"), sample);
}

// The real SDTS transfers: the DEM's catalogue names its 17 other modules,
// all present; the DLG's names modules the folder lacks, each named on
// standard error, the others still browsed.
TEST_F(Scripting, RealTransferCatalogues)
{
    const fs::path root = VANTARO_TESTDATA;
    const fs::path dem = root / "sdts-dem/STDS_1107834_truncated";
    const fs::path dlg = root / "sdts-dlg/D3607551_rd0s_1_sdts_truncated";
    if (!fs::is_directory(dem) || !fs::is_directory(dlg)) GTEST_SKIP() << "no SDTS transfers at " << root;
    const std::string out = scratch.subdir("dem");
    Outcome r = vantaro({"-q", "-d", out, "--catalog", (dem / "1107CATD.DDF").string()}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::vector<std::string> reports;
    for (const auto &e : fs::directory_iterator(out)) reports.push_back(e.path().filename().string());
    std::sort(reports.begin(), reports.end());
    std::vector<std::string> modules;
    for (const auto &e : fs::directory_iterator(dem)) modules.push_back(e.path().stem().string() + ".txt");
    std::sort(modules.begin(), modules.end());
    EXPECT_EQ(modules.size(), 18u);
    EXPECT_EQ(reports, modules);

    const std::string out2 = scratch.subdir("dlg");
    r = vantaro({"-q", "-d", out2, "--catalog", (dlg / "TR01CATD.DDF").string()}, dir);
    EXPECT_EQ(r.status, 1);
    // What the catalogue lists (its FILE subfields, in its order, read off
    // its report by hand) that the folder lacks; the other 13 modules it
    // lists are there, each browsed, and the catalogue itself.
    std::string missing;
    for (const char *m : {"TR01CATS.DDF", "DLG3MDEF.DDF", "DLG3MDOM.DDF", "TR01DDSH.DDF", "TR01STAT.DDF",
                          "TR01DQHL.DDF", "TR01DQPA.DDF", "TR01DQAA.DDF", "TR01DQLC.DDF", "TR01DQCG.DDF"}) {
        EXPECT_FALSE(fs::exists(dlg / m)) << m;
        missing += "vantaro: " + (dlg / "TR01CATD.DDF").string() + ": listed file " + (dlg / m).string() +
                   " is missing (" + NOENT + ")\n";
    }
    const size_t present = 13;
    EXPECT_FALSE(missing.empty());
    EXPECT_EQ(r.err, missing);
    std::vector<std::string> made;
    for (const auto &e : fs::directory_iterator(out2)) made.push_back(e.path().filename().string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"TR01AHDR.txt", "TR01ARDF.txt", "TR01ARDM.txt", "TR01CATD.txt",
                                              "TR01CATX.txt", "TR01FF01.txt", "TR01IDEN.txt", "TR01IREF.txt",
                                              "TR01LE01.txt", "TR01NA01.txt", "TR01NO01.txt", "TR01NP01.txt",
                                              "TR01PC01.txt", "TR01XREF.txt"}));
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(out2), fs::directory_iterator())), present + 1);
}

// An S-57 exchange set: the catalogue (which lists itself) and its six
// cells; its text and image files are skipped with a note, which is no failure.
TEST_F(Scripting, RealExchangeSetCatalogue)
{
    const fs::path set = fs::path(VANTARO_TESTDATA) / "s57/iho-s64-2.1.1";
    if (!fs::is_regular_file(set / "CATALOG.031")) GTEST_SKIP() << "no exchange set at " << set;
    const std::string out = scratch.subdir("s57");
    Outcome r = vantaro({"-o", "-", "--catalog", (set / "CATALOG.031").string()}, dir);
    EXPECT_EQ(r.status, 0);
    const std::string cat = (set / "CATALOG.031").string();
    EXPECT_EQ(r.err, "vantaro: " + cat + ": Skipped GBCHAINS.TXT: IMPL TXT, not BIN\n"
                     "vantaro: " + cat + ": Skipped GBDEVARE.TXT: IMPL TXT, not BIN\n"
                     "vantaro: " + cat + ": Skipped GBIECTMP.TXT: IMPL TXT, not BIN\n"
                     "vantaro: " + cat + ": Skipped GBTESTPC.TIF: IMPL TIF, not BIN\n"
                     "vantaro: " + cat + ": Skipped GBX4000T.TIF: IMPL TIF, not BIN\n"
                     "vantaro: " + cat + ": Skipped README.TXT: IMPL TXT, not BIN\n");
    // The reports in catalogue order, each one as `vantaro -o - FILE` gives it.
    std::string want;
    for (const char *f : {"CATALOG.031", "GB4X0000.000", "GB5X01NE.000", "GB5X01NW.000", "GB5X01SE.000",
                          "GB5X01SW.000", "GB5X02SE.000"})
        want += vantaro({"-o", "-", (set / f).string()}, dir).out;
    EXPECT_EQ(r.out, want);
    EXPECT_NE(r.out.find("\n$$$$$ END OF FILE"), std::string::npos);
}

} // namespace
