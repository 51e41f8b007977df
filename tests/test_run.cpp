// End-to-end tests of the browse run: the vantaro binary is run in a
// scratch directory and its console output, exit status and report file
// are compared byte for byte with the system's texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "runbin.h"
#include "sample.h"

namespace fs = std::filesystem;

namespace {

// ---- the system's texts ---------------------------------------------------

const std::string BANNER = "\n\n         ##### VANTARO #####"
                           "\n\n    FIPS 173 (SDTS) Browse Utility"
                           "\n\nEnter input SDTS file name: ";
std::string echo(const std::string &name) { return "\n  " + name + " "; }
std::string leader_facts(const std::string &name, const std::string &level, const std::string &ice,
                         const std::string &ccs)
{
    return "\nFile " + name + " opened for read ..." + "\n     Interchange level = " + level +
           "\n     Inline code extension string = " + ice + "\n     Code character set string = " + ccs;
}
const std::string REPORT_PROMPT = "\n\nEnter output report file name: ";
const std::string COLUMNS = "\nField Subfield Format Length Data"
                            "\n----- -------- ------ ------ ----\n";
std::string open_error(const std::string &name) { return "\nERROR OPENING FILE " + name; }
std::string input_is_report(const std::string &name) { return "\nERROR REPORT FILE " + name + " IS THE INPUT FILE"; }
std::string report_header(const std::string &name)
{
    return "\n\nSDTS Report\n\n"
           "\nInput DDF file:  " +
           name + "\n\n" + "\nField Subfield Format Length Data" + "\n----- -------- ------ ------ ----\n";
}

// The console up to the report prompt, for the bundled sample's leader.
std::string console_to_prompt(const std::string &name)
{
    return BANNER + echo(name) + leader_facts(name, "3", "E", " ! ") + REPORT_PROMPT;
}

// ---- running the binary ------------------------------------------------------

struct Result {
    int status = -1; // exit status; 128 + signal when killed
    std::string out, err;
};

// How a run's process is set up beyond its arguments.
struct RunOptions {
    std::string stdout_to;  // a file for standard output instead of one read back (then out stays empty)
    long file_size_cap = 0; // > 0: no file of the run may grow past this many bytes (SIGXFSZ ignored)
};

// Runs vantaro with the arguments in the directory `cwd`, stdin empty. In
// the sanitizer build the run also fails on memory the library still holds
// at exit through its globals (an input not closed through the library):
// globals are then not counted as roots of reachable memory. A run that
// has not ended after a minute is killed.
Result run_vantaro(const std::vector<std::string> &args, const std::string &cwd, const RunOptions &opt = {})
{
    runbin::Options o;
    o.cwd = cwd;
    o.stdout_to = opt.stdout_to;
    o.file_size_cap = opt.file_size_cap;
    o.strict_leaks = true;
    std::vector<std::string> argv = {VANTARO_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    runbin::Result run = runbin::run(argv, o);
    Result r;
    r.status = run.status;
    r.out = run.out;
    r.err = run.err;
    return r;
}

// The names in a directory.
std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

class Browse : public ::testing::Test, protected ddfb::ScratchFiles {
protected:
    Browse() : ddfb::ScratchFiles("run") {}
    const std::string sample = ddfb::sample_tr01le01();
};

// A report of the bundled sample: the header for `name`, the subfield
// lines, and the end-of-file banner.
void expect_report(const std::string &report, const std::string &name)
{
    const std::string head = report_header(name);
    ASSERT_GE(report.size(), head.size()) << report;
    EXPECT_EQ(report.substr(0, head.size()), head);
    const std::string dollars = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
    const std::string eof_banner = dollars + "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n" + dollars;
    ASSERT_GE(report.size(), head.size() + eof_banner.size()) << report;
    EXPECT_EQ(report.substr(report.size() - eof_banner.size()), eof_banner);
    EXPECT_NE(report.find("\n0001 ", head.size()), std::string::npos) << "subfield lines follow the header";
}

// ---- the run on the sample ---------------------------------------------------

TEST_F(Browse, ConsoleAndReportHeaderByteForByte)
{
    put("TR01LE01.DDF", sample);
    Result r = run_vantaro({"TR01LE01.DDF"}, dir);
    EXPECT_EQ(r.out, console_to_prompt("TR01LE01.DDF") + COLUMNS);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(fs::exists(dir + "/TR01LE01.txt"));
    expect_report(read("TR01LE01.txt"), "TR01LE01.DDF");
    EXPECT_EQ(read("TR01LE01.DDF"), sample);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"TR01LE01.DDF", "TR01LE01.txt"}));
}

TEST_F(Browse, AnExistingReportIsReplaced)
{
    put("TR01LE01.DDF", sample);
    put("TR01LE01.txt", std::string(10000, 'x'));
    Result r = run_vantaro({"TR01LE01.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    expect_report(read("TR01LE01.txt"), "TR01LE01.DDF");
}

TEST_F(Browse, LeaderFactsAsProbed)
{
    // Other leader values reach the console as they stand in the leader.
    std::string ddf = sample;
    ddf[5] = '1';
    ddf[7] = 'A';
    ddf.replace(17, 3, "XYZ");
    put("L1.DDF", ddf);
    Result r = run_vantaro({"L1.DDF"}, dir);
    EXPECT_EQ(r.out.substr(0, BANNER.size() + echo("L1.DDF").size() + leader_facts("L1.DDF", "1", "A", "XYZ").size()),
              BANNER + echo("L1.DDF") + leader_facts("L1.DDF", "1", "A", "XYZ"));
}

// ---- open errors ---------------------------------------------------------------

TEST_F(Browse, InputThatCannotBeOpened)
{
    std::string bad_level = sample;
    bad_level[5] = '4';
    std::string ccs_cut = sample;
    ccs_cut[17] = '\x1e';
    // Not regular files: refused before anything is read, and without waiting
    // for a writer (a run that hangs is killed and fails the case).
    struct Case {
        const char *what;
        std::string name;
        enum { NONE, FILE, DIR, FIFO, FIFO_WITH_WRITER, DEVICE } kind;
        std::string bytes;
        std::string reason; // the library's or the system's reason on standard error
    };
    const std::string leader = "descriptive record: a leader cannot be read or holds invalid values";
    const std::string not_regular = "not a regular file";
    const std::vector<Case> cases = {
        {"missing file", "NONE.DDF", Case::NONE, "", std::strerror(ENOENT)},
        {"interchange level 4", "BAD.DDF", Case::FILE, bad_level, leader},
        {"terminator in the character set", "CCS.DDF", Case::FILE, ccs_cut, leader},
        {"shorter than a leader probe", "SHORT.DDF", Case::FILE, sample.substr(0, 19), leader},
        {"empty file", "EMPTY.DDF", Case::FILE, "", leader},
        {"a directory", "DIR.DDF", Case::DIR, "", std::strerror(EISDIR)},
        {"a FIFO without a writer", "FIFO.DDF", Case::FIFO, "", not_regular},
        {"a FIFO with a writer", "FIFOW.DDF", Case::FIFO_WITH_WRITER, "", not_regular},
        {"a character device (through a link)", "DEV.DDF", Case::DEVICE, "", not_regular},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string sub = dir + "/" + std::to_string(&c - cases.data());
        fs::create_directory(sub);
        const std::string path = sub + "/" + c.name;
        int writer = -1;
        if (c.kind == Case::FILE) ddfb::write_file(path, c.bytes);
        if (c.kind == Case::DIR) fs::create_directory(path);
        if (c.kind == Case::FIFO || c.kind == Case::FIFO_WITH_WRITER) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        if (c.kind == Case::FIFO_WITH_WRITER) {
            writer = open(path.c_str(), O_RDWR); // holds the FIFO open for writing, never blocks
            ASSERT_GE(writer, 0);
        }
        if (c.kind == Case::DEVICE) fs::create_symlink("/dev/null", path);
        std::vector<std::string> before = listing(sub);
        Result r = run_vantaro({c.name}, sub);
        if (writer >= 0) close(writer);
        EXPECT_EQ(r.out, BANNER + echo(c.name) + open_error(c.name));
        EXPECT_EQ(r.err, "\nvantaro: " + c.name + ": " + c.reason + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(listing(sub), before); // no report created
        if (c.kind == Case::FILE) {
            EXPECT_EQ(ddfb::read_file(path), c.bytes);
        }
    }
}

TEST_F(Browse, ReportThatCannotBeCreated)
{
    // A directory, and a FIFO without a reader (refused at once rather than
    // waiting for one), in the report's place; the system's reason below the
    // console's line.
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "directory");
        const std::string sub = dir + (fifo ? "/fifo" : "/dir");
        fs::create_directory(sub);
        ddfb::write_file(sub + "/R.DDF", sample);
        if (fifo) {
            ASSERT_EQ(mkfifo((sub + "/R.txt").c_str(), 0600), 0);
        } else {
            fs::create_directory(sub + "/R.txt");
        }
        Result r = run_vantaro({"R.DDF"}, sub);
        // The input is still closed through the library (checked by the
        // sanitizer build's leak check).
        EXPECT_EQ(r.out, console_to_prompt("R.DDF") + open_error("R.txt"));
        EXPECT_EQ(r.err, std::string("\nvantaro: R.DDF: ") + std::strerror(fifo ? ENXIO : EISDIR) + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fs::is_fifo(sub + "/R.txt"), fifo);
        if (!fifo) {
            EXPECT_TRUE(fs::is_empty(sub + "/R.txt"));
        }
        EXPECT_EQ(ddfb::read_file(sub + "/R.DDF"), sample);
        EXPECT_EQ(listing(sub), (std::vector<std::string>{"R.DDF", "R.txt"}));
    }
}

// ---- report names ----------------------------------------------------------------

// Every entry below a directory, by its path relative to it, with what it
// holds: a file's bytes, "<dir>" for a directory, "-> target" for a link.
std::map<std::string, std::string> tree(const std::string &root)
{
    std::map<std::string, std::string> t;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        if (e.is_symlink()) {
            t[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            t[rel] = "<dir>";
        } else {
            t[rel] = ddfb::read_file(e.path().string());
        }
    }
    return t;
}

// The report lies in its input's directory, named after the base name
// alone: the folders' names, '.' or not, never shape it. Each case's decoy
// is a file where a name cut at the first '.' of the whole path would
// have put the report; it, and every other file, stays as it was.
TEST_F(Browse, ReportNameDerivation)
{
    struct Case {
        const char *what;
        std::string cwd;    // relative to the scratch directory
        std::string input;  // as given on the command line
        std::string at;     // where the input lies, relative to the scratch directory
        std::string report; // where the report must appear, relative to the scratch directory
        std::string decoy;  // an unrelated file, relative to the scratch directory ("" none)
    };
    const std::string longname(150, 'N');
    std::string deep; // a path of several hundred characters
    for (int i = 0; i < 6; ++i) deep += std::string(50, static_cast<char>('a' + i)) + "/";
    const std::string abs = dir + "/c12/p.q/F.DDF"; // the scratch directory's own path may hold '.'
    const std::vector<Case> cases = {
        {"usual name", "c1", "TR01CATD.DDF", "c1/TR01CATD.DDF", "c1/TR01CATD.txt", ""},
        {"up to the first '.'", "c2", "A.B.C", "c2/A.B.C", "c2/A.txt", ""},
        {"no '.'", "c3", "NODOT", "c3/NODOT", "c3/NODOT.txt", ""},
        {"ends in '.'", "c4", "END.", "c4/END.", "c4/END.txt", ""},
        {"folder with '.' beside a file of its first part", "c5", "proj.v1/X.DDF", "c5/proj.v1/X.DDF",
         "c5/proj.v1/X.txt", "c5/proj.txt"},
        {"./X.DDF", "c6", "./X.DDF", "c6/X.DDF", "c6/X.txt", "c6/.txt"},
        {"../d/X.DDF", "c7", "../d7/X.DDF", "d7/X.DDF", "d7/X.txt", "c7/.txt"},
        {"'.' in every folder and in the base name", "c8", "a.b/c.d/X.Y.Z", "c8/a.b/c.d/X.Y.Z", "c8/a.b/c.d/X.txt",
         "c8/a.txt"},
        {"base name without '.' in a folder with '.'", "c9", "v.2/NODOT", "c9/v.2/NODOT", "c9/v.2/NODOT.txt",
         "c9/v.txt"},
        {"plain folder", "c10", "sub/F.DDF", "c10/sub/F.DDF", "c10/sub/F.txt", ""},
        {"base name beginning with '.'", "c11", "sub/.F", "c11/sub/.F", "c11/sub/.txt", ""},
        {"absolute path", "c12", abs, "c12/p.q/F.DDF", "c12/p.q/F.txt", "c12/p.txt"},
        {"150-character name", "c13", longname + ".DDF", "c13/" + longname + ".DDF", "c13/" + longname + ".txt", ""},
        {"150-character name without '.'", "c14", longname, "c14/" + longname, "c14/" + longname + ".txt", ""},
        {"path of 300 characters", "c15", deep + "F.DDF", "c15/" + deep + "F.DDF", "c15/" + deep + "F.txt", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(dir + "/" + c.cwd);
        put(c.at, sample);
        if (!c.decoy.empty()) put(c.decoy, "an unrelated file\n");
        std::map<std::string, std::string> expected = tree(dir);
        Result r = run_vantaro({c.input}, dir + "/" + c.cwd);
        EXPECT_EQ(r.out, console_to_prompt(c.input) + COLUMNS);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        ASSERT_TRUE(fs::is_regular_file(dir + "/" + c.report));
        expect_report(read(c.report), c.input);
        expected[c.report] = read(c.report);
        EXPECT_EQ(tree(dir), expected); // nothing else was created or changed
    }
}

TEST_F(Browse, NameAfterDoubleDash)
{
    put("-x.DDF", sample);
    Result r = run_vantaro({"--", "-x.DDF"}, dir);
    EXPECT_EQ(r.out, console_to_prompt("-x.DDF") + COLUMNS);
    EXPECT_EQ(r.status, 0);
    expect_report(read("-x.txt"), "-x.DDF");
}

// ---- the report never replaces its input ----------------------------------------

TEST_F(Browse, ReportNameThatIsTheInputIsRefused)
{
    struct Case {
        const char *what;
        std::string input;  // given on the command line
        std::string report; // the derived name
    };
    const std::vector<Case> cases = {
        {"input named A.txt", "A.txt", "A.txt"},
        {"input named .txt", ".txt", ".txt"},
        {"report name is a symbolic link to the input", "S.DDF", "S.txt"},
        {"input is a symbolic link named L.txt", "L.txt", "L.txt"},
        {"report name is a hard link to the input", "H.DDF", "H.txt"},
        {"same file under another name", "./.txt", "./.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string sub = dir + "/" + std::to_string(&c - cases.data());
        fs::create_directory(sub);
        const std::string w = c.what;
        std::string real = sub + "/" + c.input;
        if (w.find("report name is a symbolic") == 0) {
            ddfb::write_file(real, sample);
            fs::create_symlink(c.input, sub + "/" + c.report);
        } else if (w.find("input is a symbolic") == 0) {
            real = sub + "/real.DDF";
            ddfb::write_file(real, sample);
            fs::create_symlink("real.DDF", sub + "/" + c.input);
        } else if (w.find("hard link") != std::string::npos) {
            ddfb::write_file(real, sample);
            fs::create_hard_link(real, sub + "/" + c.report);
        } else {
            ddfb::write_file(real, sample);
        }
        std::vector<std::string> before = listing(sub);
        Result r = run_vantaro({c.input}, sub);
        EXPECT_EQ(r.out, console_to_prompt(c.input) + input_is_report(c.report));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(ddfb::read_file(real), sample); // untouched
        EXPECT_EQ(listing(sub), before);
    }
}

// ---- output that cannot be written --------------------------------------------

// Standard output on a full device: the run fails with a message on
// standard error, whatever it printed. A browse's report is still whole.
TEST_F(Browse, StandardOutputThatCannotBeWritten)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    put("TR01LE01.DDF", sample);
    RunOptions full;
    full.stdout_to = "/dev/full";
    const std::vector<std::vector<std::string>> runs = {{"TR01LE01.DDF"}, {"--help"}, {"-h"}, {"--version"}};
    for (const std::vector<std::string> &args : runs) {
        SCOPED_TRACE(args[0]);
        Result r = run_vantaro(args, dir, full);
        EXPECT_EQ(r.status, 1);
        const std::string msg = "vantaro: write error on standard output: ";
        EXPECT_EQ(r.err.rfind(msg, 0), 0u) << r.err;
        EXPECT_GT(r.err.size(), msg.size() + 1) << "the message names the reason";
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
    expect_report(read("TR01LE01.txt"), "TR01LE01.DDF");
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"TR01LE01.DDF", "TR01LE01.txt"}));
}

// A report that could not be written to its end never takes its name, so
// that no cut report passes for a whole one (an older report of that name
// stays as it was); a report that ends with one of the system's error lines
// is whole and is put in place. A file size cap on the run
// (with SIGXFSZ ignored, so the write fails with EFBIG) stands for a full
// disk: it needs no privileges and no device of its own, and the console
// stays far below it.
TEST_F(Browse, ReportThatCannotBeWrittenToItsEndIsRemoved)
{
    std::string bad_ddr = sample;
    bad_ddr[6] = 'X'; // the DDR's leader identifier must be L; the leader probe does not read it
    // The sample's second record cut short within its fields.
    const size_t first_dr = std::stoul(sample.substr(0, 5));
    const size_t second_dr = first_dr + std::stoul(sample.substr(first_dr, 5));
    const std::string cut_dr = sample.substr(0, second_dr + 40);
    // The last record given no directory entry (base address 25): the file
    // ends behind a record without fields.
    const size_t third_dr = second_dr + std::stoul(sample.substr(second_dr, 5));
    std::string last_empty = sample;
    last_empty.replace(third_dr + 12, 5, "00025");
    const long cap = 1024; // the sample's report has more than 2000 bytes
    struct Case {
        const char *what;
        std::string bytes;
        bool old_report; // a report of that name is there before the run
        long cap;
        const char *report_ends; // null: no new report after the run
        std::string console_ends;
        std::string err; // standard error: the library's reason below an error line
    };
    const std::string write_error = "\nERROR WRITING REPORT FILE R.txt";
    const std::string too_large = std::string("\nvantaro: R.DDF: ") + std::strerror(EFBIG) + "\n";
    const std::vector<Case> cases = {
        {"cut short", sample, false, cap, nullptr, COLUMNS + write_error, too_large},
        {"cut short, an old report of that name", sample, true, cap, nullptr, COLUMNS + write_error, too_large},
        {"DDR that cannot be read", bad_ddr, false, 0, "\n*** ERROR READING DDR ***",
         COLUMNS + "\n*** ERROR READING DDR ***",
         "\nvantaro: R.DDF: descriptive record: a leader cannot be read or holds invalid values\n"},
        {"subfield that cannot be read", cut_dr, false, 0, "\nERROR READING DATA RECORD SUBFIELD",
         "\nERROR READING DATA RECORD SUBFIELD",
         "\nvantaro: R.DDF: data record 2 (at byte " + std::to_string(second_dr) +
             "): a data record breaks off or its field area is cut short\n"},
        {"last record without fields", last_empty, false, 0, "\nERROR READING DATA RECORD SUBFIELD",
         "\nERROR READING DATA RECORD SUBFIELD",
         "\nvantaro: R.DDF: data record 3 (at byte " + std::to_string(third_dr) + "): no field or subfield is at hand\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sub = dir + "/" + std::to_string(&c - cases.data());
        fs::create_directory(sub);
        ddfb::write_file(sub + "/R.DDF", c.bytes);
        if (c.old_report) ddfb::write_file(sub + "/R.txt", std::string(100, 'o'));
        RunOptions opt;
        opt.file_size_cap = c.cap;
        Result r = run_vantaro({"R.DDF"}, sub, opt);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        ASSERT_GE(r.out.size(), c.console_ends.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.console_ends.size()), c.console_ends);
        EXPECT_EQ(ddfb::read_file(sub + "/R.DDF"), c.bytes);
        if (c.report_ends == nullptr && c.old_report) {
            EXPECT_EQ(listing(sub), (std::vector<std::string>{"R.DDF", "R.txt"}));
            EXPECT_EQ(ddfb::read_file(sub + "/R.txt"), std::string(100, 'o'));
        } else if (c.report_ends == nullptr) {
            EXPECT_EQ(listing(sub), std::vector<std::string>{"R.DDF"});
        } else {
            ASSERT_TRUE(fs::is_regular_file(sub + "/R.txt"));
            const std::string report = ddfb::read_file(sub + "/R.txt"), tail = c.report_ends;
            EXPECT_EQ(report.rfind(report_header("R.DDF"), 0), 0u);
            ASSERT_GE(report.size(), tail.size());
            EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
        }
    }
}

// ---- command line --------------------------------------------------------------

TEST_F(Browse, CommandLine)
{
    put("TR01LE01.DDF", sample);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *out_begins; // null: stdout must be empty
        const char *err_has;    // null: stderr must be empty
    };
    const std::vector<Case> cases = {
        {{}, 2, nullptr, "usage: vantaro"},
        {{"-h"}, 0, "usage: vantaro", nullptr},
        {{"--help"}, 0, "usage: vantaro", nullptr},
        {{"--version"}, 0, "vantaro ", nullptr},
        {{"-z"}, 2, nullptr, "usage: vantaro"},
        {{"--bogus", "TR01LE01.DDF"}, 2, nullptr, "usage: vantaro"},
        {{"TR01LE01.DDF", "TR01LE01.DDF"}, 2, nullptr, "usage: vantaro"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args) line += " " + a;
        SCOPED_TRACE("vantaro" + line);
        Result r = run_vantaro(c.args, dir);
        EXPECT_EQ(r.status, c.status);
        if (c.out_begins) {
            EXPECT_EQ(r.out.rfind(c.out_begins, 0), 0u) << r.out;
            EXPECT_EQ(r.out.back(), '\n');
        } else {
            EXPECT_EQ(r.out, "");
        }
        if (c.err_has) {
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        // None of these runs browses anything.
        EXPECT_EQ(listing(dir), std::vector<std::string>{"TR01LE01.DDF"});
    }
}

// ---- the bundled sample --------------------------------------------------------

TEST_F(Browse, BundledSampleComesFromTheBuilder)
{
    const std::string committed = ddfb::read_file(std::string(VANTARO_SOURCE_DIR) + "/samples/TR01LE01.DDF");
    EXPECT_EQ(committed, sample);

    // And the tool that writes it produces the same bytes now.
    runbin::Options o;
    o.cwd = dir;
    runbin::Result made = runbin::run({MKSAMPLE_BIN, "made.DDF"}, o);
    ASSERT_EQ(made.signal, 0);
    ASSERT_EQ(made.status, 0);
    EXPECT_EQ(read("made.DDF"), committed);

    // Its leader carries what the console shows for it.
    ASSERT_GE(committed.size(), 24u);
    EXPECT_EQ(committed[5], '3');
    EXPECT_EQ(committed[7], 'E');
    EXPECT_EQ(committed.substr(17, 3), " ! ");
}

} // namespace
