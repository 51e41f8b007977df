// End-to-end tests of what the browse writes and never destroys: reports
// written aside and renamed into place (links at the name replaced, never
// followed; a full disk leaves what was there), no report on an input of
// the run, names for many inputs of one report name, catalogue paths kept
// inside the catalogue's folder, interrupts, names escaped on the console,
// and the system's reason for every open and write failure. Each case runs
// the binary as a user would and compares the whole scratch tree after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ddfbuild.h"
#include "runbin.h"
#include "sample.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome vantaro(const std::vector<std::string> &args, const std::string &cwd, runbin::Options o = {})
{
    o.cwd = cwd;
    o.strict_leaks = true;
    std::vector<std::string> argv = {VANTARO_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    runbin::Result r = runbin::run(argv, o);
    return Outcome{r.status, r.out, r.err};
}

// Every entry below `root` (links not followed) with what it is: a file's
// bytes, "-> target" for a symbolic link, "<dir>", "<fifo>", "<other>".
std::map<std::string, std::string> tree(const std::string &root)
{
    std::map<std::string, std::string> t;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).string(); // links not resolved
        const fs::file_status st = e.symlink_status();
        if (fs::is_symlink(st)) {
            t[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (fs::is_directory(st)) {
            t[rel] = "<dir>";
        } else if (fs::is_fifo(st)) {
            t[rel] = "<fifo>";
        } else if (fs::is_regular_file(st)) {
            // A large file by its size and a hash, so that a failure stays readable.
            const std::string bytes = ddfb::read_file(e.path().string());
            t[rel] = bytes.size() <= 4096 ? bytes
                                          : "<" + std::to_string(bytes.size()) + " bytes, hash " +
                                                std::to_string(std::hash<std::string>()(bytes)) + ">";
        } else {
            t[rel] = "<other>";
        }
    }
    return t;
}

const std::string EOF_BANNER = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n"
                               "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n"
                               "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";

// Whether `bytes` is a whole text report of the input `name` (as given),
// or with `json` a whole JSON report of it.
bool whole_report(const std::string &bytes, const std::string &name, bool json)
{
    if (json) {
        const std::string head = "{\"type\":\"ddr\",\"file\":\"" + name + "\"";
        return bytes.rfind(head, 0) == 0 && bytes.size() > 2 && bytes.back() == '\n' &&
               bytes.find("{\"type\":\"end\",", bytes.rfind('\n', bytes.size() - 2)) != std::string::npos;
    }
    const std::string head = "\n\nSDTS Report\n\n\nInput DDF file:  " + name + "\n\n";
    return bytes.rfind(head, 0) == 0 && bytes.size() > EOF_BANNER.size() &&
           bytes.compare(bytes.size() - EOF_BANNER.size(), EOF_BANNER.size(), EOF_BANNER) == 0;
}

class Outputs : public ::testing::Test, protected ddfb::ScratchFiles {
protected:
    Outputs() : ddfb::ScratchFiles("outputs") {}
    const std::string sample = ddfb::sample_tr01le01();
};

std::string why(int err) { return std::strerror(err); }

// Writes `bytes` to `rel` inside the folder `at`, making the folders it needs.
void put_at(const std::string &at, const std::string &rel, const std::string &bytes)
{
    const fs::path p = fs::path(at) / rel;
    fs::create_directories(p.parent_path());
    ddfb::write_file(p.string(), bytes);
}

// ---- the cases as a user meets them --------------------------------------------

// A run of one case: its files, its command in the case's folder, and what
// the tree holds after it. Every entry not in `made` must be as it was;
// every one in `made` a whole report of the input it names ("json:" before
// the name: a JSON report). `setup` makes the case's files in its folder.
struct Case {
    const char *what;
    std::function<void(const std::string &sub)> setup;
    std::vector<std::string> args;
    int status;
    std::map<std::string, std::string> made;
    std::vector<std::string> err; // lines that standard error holds, in order
    long cap = 0;                 // a cap on the size of every file the run writes (a full disk)
};

TEST_F(Outputs, NoFileChangedButTheIntendedReports)
{
    const std::string s = sample;
    auto file = [s](const std::string &rel) { return [s, rel](const std::string &sub) { put_at(sub, rel, s); }; };
    auto link = [](const std::string &target, const std::string &at) {
        return [target, at](const std::string &sub) { fs::create_symlink(target, sub + "/" + at); };
    };
    const std::string precious = "precious data, not a report\n";
    const std::vector<Case> cases = {
        // Inputs of one run, in both orders: neither is written over.
        {"an input that is another input's report", [&](const std::string &sub) {
             file("f/B.DDF")(sub);
             file("f/B.txt")(sub);
         },
         {"-q", "f/B.DDF", "f/B.txt"}, 1, {},
         {"vantaro: f/B.DDF: ERROR OPENING FILE f/B.txt (f/B.txt is another input of this run)",
          "vantaro: f/B.txt: ERROR REPORT FILE f/B.txt IS THE INPUT FILE"}},
        {"the same inputs the other way round", [&](const std::string &sub) {
             file("f/B.DDF")(sub);
             file("f/B.txt")(sub);
         },
         {"-q", "f/B.txt", "f/B.DDF"}, 1, {},
         {"vantaro: f/B.txt: ERROR REPORT FILE f/B.txt IS THE INPUT FILE",
          "vantaro: f/B.DDF: ERROR OPENING FILE f/B.txt (f/B.txt is another input of this run)"}},
        {"a hard link to another input", [&](const std::string &sub) {
             file("A.DDF")(sub);
             file("other.DDF")(sub);
             fs::create_hard_link(sub + "/other.DDF", sub + "/A.txt");
         },
         {"-q", "A.DDF", "other.DDF"}, 1, {{"other.txt", "other.DDF"}},
         {"vantaro: A.DDF: ERROR OPENING FILE A.txt (A.txt is another input of this run)"}},
        {"a catalogue listing a file named as the catalogue's report and as another's",
         [&](const std::string &sub) {
             put_at(sub, "set/C.DDF", ddfb::catalogue_module({{"C.txt", "BIN"}, {"B.DDF", "BIN"}, {"B.txt", "BIN"}}));
             file("set/C.txt")(sub);
             file("set/B.DDF")(sub);
             file("set/B.txt")(sub);
         },
         {"-q", "--catalog", "set/C.DDF"}, 1, {},
         {"vantaro: set/C.DDF: ERROR OPENING FILE set/C.txt (set/C.txt is another input of this run)",
          "vantaro: set/C.txt: ERROR REPORT FILE set/C.txt IS THE INPUT FILE",
          "vantaro: set/B.DDF: ERROR OPENING FILE set/B.txt (set/B.txt is another input of this run)",
          "vantaro: set/B.txt: ERROR REPORT FILE set/B.txt IS THE INPUT FILE"}},
        {"a collision name that is an input", [&](const std::string &sub) {
             file("e/Y.000")(sub);
             file("e/Y.001")(sub);
             file("e/Y.001.txt")(sub);
         },
         {"-q", "e/Y.000", "e/Y.001", "e/Y.001.txt"}, 0,
         {{"e/Y.txt", "e/Y.000"}, {"e/Y.001.2.txt", "e/Y.001"}, {"e/Y.001.txt.txt", "e/Y.001.txt"}}, {}},

        // Links at the report's name are replaced, never followed.
        {"a symbolic link at the report's name", [&](const std::string &sub) {
             file("A.DDF")(sub);
             put_at(sub, "precious.dat", precious);
             link("precious.dat", "A.txt")(sub);
         },
         {"-q", "A.DDF"}, 0, {{"A.txt", "A.DDF"}}, {}},
        {"a symbolic link at the JSON report's name", [&](const std::string &sub) {
             file("A.DDF")(sub);
             put_at(sub, "precious.dat", precious);
             link("precious.dat", "A.jsonl")(sub);
         },
         {"-q", "--json", "A.DDF"}, 0, {{"A.jsonl", "json:A.DDF"}}, {}},
        {"a dangling link: its target is not made", [&](const std::string &sub) {
             file("A.DDF")(sub);
             link("nothere.dat", "A.txt")(sub);
             link("nothere.dat", "A.jsonl")(sub);
         },
         {"-q", "A.DDF"}, 0, {{"A.txt", "A.DDF"}}, {}},
        {"a hard link at the report's name", [&](const std::string &sub) {
             file("B.DDF")(sub);
             put_at(sub, "p4.dat", precious);
             fs::create_hard_link(sub + "/p4.dat", sub + "/B.txt");
         },
         {"-q", "B.DDF"}, 0, {{"B.txt", "B.DDF"}}, {}},
        {"a link in -d's folder", [&](const std::string &sub) {
             file("A.DDF")(sub);
             put_at(sub, "precious.dat", precious);
             fs::create_directory(sub + "/out");
             link("../precious.dat", "out/A.txt")(sub);
         },
         {"-q", "-d", "out", "A.DDF"}, 0, {{"out/A.txt", "A.DDF"}}, {}},
        {"a link at -o's path", [&](const std::string &sub) {
             file("A.DDF")(sub);
             put_at(sub, "precious.dat", precious);
             link("precious.dat", "rep")(sub);
         },
         {"-q", "--json", "-o", "rep", "A.DDF"}, 0, {{"rep", "json:A.DDF"}}, {}},
        {"a full disk through a link: link and target stay", [&](const std::string &sub) {
             file("A.DDF")(sub);
             put_at(sub, "precious.dat", precious);
             link("precious.dat", "A.txt")(sub);
         },
         {"-q", "A.DDF"}, 1, {}, {"vantaro: A.DDF: ERROR WRITING REPORT FILE A.txt (" + why(EFBIG) + ")"}, 1024},
        {"a full disk under an older report", [&](const std::string &sub) {
             file("A.DDF")(sub);
             put_at(sub, "A.jsonl", "an older report\n");
         },
         {"-q", "--json", "A.DDF"}, 1, {}, {"vantaro: A.DDF: ERROR WRITING REPORT FILE A.jsonl (" + why(EFBIG) + ")"},
         1024},

        // The system's reason for what cannot be opened.
        {"a missing input", [&](const std::string &) {}, {"-q", "nofile.DDF"}, 1, {},
         {"vantaro: nofile.DDF: ERROR OPENING FILE nofile.DDF (" + why(ENOENT) + ")"}},
        {"a folder as input", [&](const std::string &) {}, {"-q", "."}, 1, {},
         {"vantaro: .: ERROR OPENING FILE . (" + why(EISDIR) + ")"}},
        {"-d of a missing folder", file("A.DDF"), {"-q", "-d", "missing", "A.DDF"}, 1, {},
         {"vantaro: A.DDF: ERROR OPENING FILE missing/A.txt (" + why(ENOENT) + ")"}},
        {"-d of a file", file("A.DDF"), {"-q", "-d", "A.DDF", "A.DDF"}, 1, {},
         {"vantaro: A.DDF: ERROR OPENING FILE A.DDF/A.txt (" + why(ENOTDIR) + ")"}},
        {"-o of a folder", [&](const std::string &sub) {
             file("A.DDF")(sub);
             fs::create_directory(sub + "/adir");
         },
         {"-q", "-o", "adir", "A.DDF"}, 1, {}, {"vantaro: A.DDF: ERROR OPENING FILE adir (" + why(EISDIR) + ")"}},

        // Catalogues: every path stays inside the catalogue's folder.
        {"a catalogue escaping through a linked folder", [&](const std::string &sub) {
             put_at(sub, "set/CATD.DDF",
                   ddfb::catalogue_module({{"linkdir/O2.DDF", "BIN"}, {"up/outdir/O2.DDF", "BIN"},
                                           {"abs/O2.DDF", "BIN"}, {"alias/A.DDF", "BIN"}, {"L.DDF", "BIN"}}));
             file("outdir/O2.DDF")(sub);
             file("set/sub/A.DDF")(sub);
             file("set/sub/B.DDF")(sub);
             link("../outdir", "set/linkdir")(sub);
             link("sub/../..", "set/up")(sub);
             link(sub + "/outdir", "set/abs")(sub);
             link("sub", "set/alias")(sub);
             link("sub/../sub/B.DDF", "set/L.DDF")(sub);
         },
         {"-q", "--catalog", "set/CATD.DDF"}, 1,
         {{"set/CATD.txt", "set/CATD.DDF"}, {"set/sub/A.txt", "set/alias/A.DDF"}, {"set/L.txt", "set/L.DDF"}},
         {"vantaro: set/CATD.DDF: ERROR CATALOGUE PATH linkdir/O2.DDF LEAVES THE CATALOGUE'S FOLDER (through the "
          "link set/linkdir)",
          "vantaro: set/CATD.DDF: ERROR CATALOGUE PATH up/outdir/O2.DDF LEAVES THE CATALOGUE'S FOLDER (through the "
          "link set/up)",
          "vantaro: set/CATD.DDF: ERROR CATALOGUE PATH abs/O2.DDF LEAVES THE CATALOGUE'S FOLDER (through the "
          "link set/abs)"}},
        {"a catalogue member's report folder is the member's", [&](const std::string &sub) {
             put_at(sub, "set/CATD.DDF", ddfb::catalogue_module({{"in/A.DDF", "BIN"}}));
             file("set/in/A.DDF")(sub);
             put_at(sub, "precious.dat", precious);
             link("../../precious.dat", "set/in/A.txt")(sub);
         },
         {"-q", "--catalog", "set/CATD.DDF"}, 0, {{"set/CATD.txt", "set/CATD.DDF"}, {"set/in/A.txt", "set/in/A.DDF"}},
         {}},

        // Many inputs of one report name.
        {"three inputs of one report name", [&](const std::string &sub) {
             for (const char *d : {"a", "b", "c"}) file(std::string(d) + "/X.DDF")(sub);
             fs::create_directory(sub + "/out");
         },
         {"-q", "-d", "out", "a/X.DDF", "b/X.DDF", "c/X.DDF"}, 0,
         {{"out/X.txt", "a/X.DDF"}, {"out/X.DDF.txt", "b/X.DDF"}, {"out/X.DDF.2.txt", "c/X.DDF"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sub = dir + "/" + std::to_string(&c - cases.data());
        fs::create_directory(sub);
        c.setup(sub);
        const auto before = tree(sub);
        runbin::Options o;
        o.file_size_cap = c.cap;
        Outcome r = vantaro(c.args, sub, o);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        std::string want_err;
        for (const std::string &l : c.err) want_err += l + "\n";
        EXPECT_EQ(r.err, want_err);
        auto after = tree(sub);
        for (const auto &m : c.made) {
            SCOPED_TRACE(m.first);
            const bool json = m.second.rfind("json:", 0) == 0;
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(sub + "/" + m.first))) << "a file of its own";
            EXPECT_TRUE(whole_report(after[m.first], json ? m.second.substr(5) : m.second, json)) << after[m.first];
            after.erase(m.first);
        }
        auto expected = before;
        for (const auto &m : c.made) expected.erase(m.first);
        EXPECT_EQ(after, expected) << "nothing else changed, no temporary file left";
    }
}

// -o through a link to the program's own standard output or error (as
// /dev/stdout is) writes through that descriptor, in its mode (here
// appending), and leaves the link; a link to any other file is replaced.
TEST_F(Outputs, LinkToStandardOutputIsWrittenThrough)
{
    put("A.DDF", sample);
    const Outcome alone = vantaro({"-q", "-o", "-", "A.DDF"}, dir);
    ASSERT_TRUE(whole_report(alone.out, "A.DDF", false));
    fs::create_symlink("/proc/self/fd/1", dir + "/to-stdout");
    fs::create_symlink("/proc/self/fd/2", dir + "/to-stderr");
    const ddfb::Scratch elsewhere("held");
    const std::string held = elsewhere / "out";
    for (const char *link : {"to-stdout", "to-stderr"}) {
        SCOPED_TRACE(link);
        ddfb::write_file(held, "before\n");
        const auto before = tree(dir);
        runbin::Options o;
        o.stdout_to = held;
        o.stdout_append = true;
        Outcome r = vantaro({"-q", "-o", link, "A.DDF"}, dir, o);
        EXPECT_EQ(r.status, 0);
        if (std::string(link) == "to-stdout") {
            EXPECT_EQ(ddfb::read_file(held), "before\n" + alone.out);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err, alone.out);
        }
        EXPECT_EQ(tree(dir), before);
    }
}

// A folder the report cannot be made in: the system's reason (root may
// write anywhere, so this runs only without its privileges).
TEST_F(Outputs, ReadOnlyFolder)
{
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    put("ro/A.DDF", sample);
    put("ro/A.txt", "an older report\n");
    fs::permissions(dir + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = tree(dir);
    Outcome r = vantaro({"ro/A.DDF"}, dir);
    fs::permissions(dir + "/ro", fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\nERROR OPENING FILE ro/A.txt"), std::string::npos);
    EXPECT_EQ(r.err, "\nvantaro: ro/A.DDF: " + why(EACCES) + "\n");
    EXPECT_EQ(tree(dir), before);
}

// Three hundred transfers of one module name browsed into one folder: each
// report has a name of its own, by the rule the README gives.
TEST_F(Outputs, ThreeHundredInputsOfOneReportName)
{
    std::vector<std::string> args = {"-q", "-d", "out"};
    for (int i = 0; i < 300; ++i) args.push_back(put("t" + std::to_string(i) + "/TR01LE01.DDF", sample).substr(dir.size() + 1));
    fs::create_directory(dir + "/out");
    Outcome r = vantaro(args, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> want;
    for (int i = 0; i < 300; ++i) {
        const std::string name = i == 0 ? "TR01LE01.txt" : i == 1 ? "TR01LE01.DDF.txt"
                                                                  : "TR01LE01.DDF." + std::to_string(i) + ".txt";
        want[name] = args[3 + static_cast<size_t>(i)];
    }
    const auto out = tree(dir + "/out");
    EXPECT_EQ(out.size(), 300u);
    for (const auto &w : want) {
        SCOPED_TRACE(w.first);
        ASSERT_EQ(out.count(w.first), 1u);
        EXPECT_TRUE(whole_report(out.at(w.first), w.second, false));
    }
}

// ---- names that reach the terminal -------------------------------------------

// Control bytes of file names and catalogue entries are shown escaped on the
// console and on standard error; the report keeps the name's bytes; a JSON
// report names a file that is not UTF-8 also by its bytes.
TEST_F(Outputs, ControlBytesInNamesAreEscaped)
{
    const std::string title = "E\x1b]0;owned\x07.DDF", clear = "N\x1b[2J\n.DDF";
    put(title, sample);
    Outcome r = vantaro({title, clear}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos);
    EXPECT_NE(r.out.find("\n  E\\x1b]0;owned\\x07.DDF \nFile E\\x1b]0;owned\\x07.DDF opened for read ..."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nERROR OPENING FILE N\\x1b[2J\\n.DDF"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "\nvantaro: N\\x1b[2J\\n.DDF: " + why(ENOENT) + "\n");
    EXPECT_TRUE(whole_report(read("E\x1b]0;owned\x07.txt"), title, false)) << "the report keeps the bytes";

    // Catalogue entries, and -q's lines.
    put("CATD.DDF", ddfb::catalogue_module({{"M\x1b[2J.DDF", "BIN"}, {"T\x9b" "1m.TXT", "A\x1b"}}));
    r = vantaro({"-q", "--catalog", "CATD.DDF"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vantaro: CATD.DDF: listed file M\\x1b[2J.DDF is missing (" + why(ENOENT) + ")\n");
    r = vantaro({"--catalog", "CATD.DDF"}, dir);
    EXPECT_NE(r.out.find("\nSkipped T\\x9b1m.TXT: IMPL A\\x1b, not BIN"), std::string::npos) << r.out;

    // Not UTF-8: "file" has U+FFFD for the byte, "file_hex" the bytes.
    put("L\xe9.DDF", sample);
    r = vantaro({"-q", "--json", "-o", "-", "L\xe9.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("{\"type\":\"ddr\",\"file\":\"L\xef\xbf\xbd.DDF\",\"file_hex\":\"4ce92e444446\",", 0), 0u)
        << r.out.substr(0, 80);
    EXPECT_NE(r.out.find("{\"type\":\"end\",\"file\":\"L\xef\xbf\xbd.DDF\",\"file_hex\":\"4ce92e444446\",\"records\":3}"),
              std::string::npos);
}

// ---- interrupts ------------------------------------------------------------------

// The temporary file beside the report, once it holds some of the report.
bool report_aside(const std::string &folder)
{
    for (const auto &e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        std::error_code ec;
        if (n[0] == '.' && n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0 && fs::file_size(e.path(), ec) > 0)
            return true;
    }
    return false;
}

// SIGINT, SIGTERM and SIGHUP sent while a large file is browsed: the
// report aside is removed, an older report stays, one line says so, and
// the run ends by the signal.
TEST_F(Outputs, InterruptsMidBrowse)
{
    const std::string big = ddfb::sample_repeated(40000); // some 12 MB, a report of about 90 MB
    put("big.DDF", big);
    put("big.txt", "an older report\n");
    const auto before = tree(dir);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        runbin::Options o;
        bool sent = false;
        const std::string folder = dir;
        o.meanwhile = [&](int pid) {
            for (int waited = 0; waited < 30000 && !sent; ++waited) {
                if (report_aside(folder)) {
                    kill(pid, sig);
                    sent = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        Outcome r = vantaro({"big.DDF"}, dir, o);
        ASSERT_TRUE(sent) << "the report aside was never seen";
        EXPECT_EQ(r.status, 128 + sig);
        const std::string name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
        EXPECT_EQ(r.err, "\nvantaro: big.DDF: interrupted by " + name + "; the report was not written\n");
        EXPECT_EQ(tree(dir), before);
    }
}

// An interactive run and a run whose standard output is a pipe: stopped
// while the program waits on a full pipe, or by the reader going away
// (SIGPIPE); the report aside goes either way.
TEST_F(Outputs, InterruptsOfInteractiveAndPipedRuns)
{
    put("big.DDF", ddfb::sample_repeated(2000));
    const std::string pipe = scratch.subdir("pipe") + "/console";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto before = tree(dir);
    struct Run {
        const char *what;
        std::vector<std::string> args;
        int sig;           // sent while the run waits on the pipe; 0: the pipe's reader goes away
        std::string err;
    };
    const std::vector<Run> runs = {
        {"-i, SIGINT", {"-i", "big.DDF"}, SIGINT, "\nvantaro: big.DDF: interrupted by SIGINT; the report was not written\n"},
        {"-i, reader gone", {"-i", "big.DDF"}, 0, "\nvantaro: big.DDF: interrupted by SIGPIPE; the report was not written\n"},
        {"-o -, reader gone", {"-o", "-", "big.DDF"}, 0, "vantaro: big.DDF: interrupted by SIGPIPE\n"},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.what);
        runbin::Options o;
        o.stdout_to = pipe;
        o.stdin_text = std::string(100000, '\n'); // Enter after every record
        bool read_some = false;
        o.meanwhile = [&](int pid) {
            const int fd = open(pipe.c_str(), O_RDONLY);
            if (fd < 0) return;
            char b[4096];
            long got = 0;
            while (got < 20000) {
                const ssize_t n = ::read(fd, b, sizeof b);
                if (n <= 0) break;
                got += n;
            }
            read_some = got >= 20000;
            // Let the run fill the pipe and wait on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (run.sig != 0) {
                kill(pid, run.sig);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            close(fd);
        };
        Outcome r = vantaro(run.args, dir, o);
        ASSERT_TRUE(read_some);
        EXPECT_EQ(r.status, 128 + (run.sig != 0 ? run.sig : SIGPIPE));
        EXPECT_EQ(r.err, run.err);
        EXPECT_EQ(tree(dir), before);
    }
}

} // namespace
