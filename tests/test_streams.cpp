// End-to-end tests of the inputs that are not plain files: standard input
// and FIFOs read as streams (every real file through a pipe gives its
// file's report; memory stays at one record), gzip files (every real file),
// zip archives of an exchange set and of SDTS transfers browsed as their
// folders, damaged gzip streams and archives refused without a crash; and
// the GNU forms of the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "runbin.h"
#include "sample.h"

namespace fs = std::filesystem;
using ddfb::FT;
using ddfb::UT;

namespace {

runbin::Result vantaro(const std::vector<std::string> &args, const std::string &cwd, const std::string &input = "")
{
    return runbin::run_in(VANTARO_BIN, args, cwd, input);
}

// A run that opens a zip archive: libzip reads the members' times through
// the C library's time zone, whose cache the C library holds for good, so
// only memory that nothing holds at exit counts as a leak.
runbin::Result vantaro_zip(const std::vector<std::string> &args, const std::string &cwd)
{
    return runbin::run_in(VANTARO_BIN, args, cwd, "", false);
}

// A shell command line run in cwd (for pipes).
runbin::Result shell(const std::string &line, const std::string &cwd)
{
    return runbin::run_in("/bin/sh", {"-c", line}, cwd);
}

std::string replaced(std::string s, const std::string &from, const std::string &to)
{
    if (from.empty()) return s;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

void write_gzip(const std::string &path, const std::string &bytes)
{
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
}

// A zip archive of the given members (name, bytes), deflated.
void write_zip(const std::string &path, const std::vector<std::pair<std::string, std::string>> &members,
               bool stored = false)
{
    int err = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto &m : members) {
        zip_source_t *src = zip_source_buffer(z, m.second.data(), m.second.size(), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t i = zip_file_add(z, m.first.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        if (stored) {
            ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0), 0);
        }
    }
    ASSERT_EQ(zip_close(z), 0);
}

class Streams : public ::testing::Test, protected ddfb::ScratchFiles {
protected:
    Streams() : ddfb::ScratchFiles("streams") {}
    const std::string sample = ddfb::sample_tr01le01();
};

} // namespace

// Every real file through a pipe and gzipped gives the report, errors and
// status of the file read by name (the name it is shown by aside); every
// fourth also as JSON Lines through a pipe. So do the inputs the stream
// reader's fuzz target found (tests/regress/stream-*).
TEST_F(Streams, RealFilesPipedAndGzipped)
{
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(fs::path(VANTARO_SOURCE_DIR) / "tests" / "regress"))
        if (e.path().filename().string().rfind("stream-", 0) == 0) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    const std::vector<std::string> real = runbin::files_below(VANTARO_TESTDATA);
    if (real.empty()) std::printf("no real files at %s: the regression inputs alone\n", VANTARO_TESTDATA);
    files.insert(files.end(), real.begin(), real.end());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string &name = files[i];
        SCOPED_TRACE(name);
        for (const char *form : {"", "--json"}) {
            if (*form && i % 4 != 0) continue;
            std::vector<std::string> args = {"-q", "-o", "-"};
            if (*form) args.push_back(form);
            std::vector<std::string> by_name = args;
            by_name.push_back(name);
            const runbin::Result want = vantaro(by_name, dir);
            ASSERT_EQ(want.signal, 0);

            const runbin::Result piped = shell("cat " + runbin::shell_quote(name) + " | " +
                                                   runbin::shell_quote(VANTARO_BIN) + " -q " + form + " -",
                                               dir);
            EXPECT_EQ(piped.status, want.status);
            EXPECT_TRUE(piped.out == replaced(want.out, name, "-")) << "piped report differs";
            EXPECT_EQ(piped.err, replaced(want.err, name, "-"));
            if (*form) continue;

            const std::string gz = dir + "/" + fs::path(name).filename().string() + ".gz";
            write_gzip(gz, ddfb::read_file(name));
            std::vector<std::string> zipped = args;
            zipped.push_back(gz);
            const runbin::Result unzipped = vantaro(zipped, dir);
            EXPECT_EQ(unzipped.status, want.status);
            EXPECT_TRUE(unzipped.out == replaced(want.out, name, gz)) << "gzip report differs";
            EXPECT_EQ(unzipped.err, replaced(want.err, name, gz));
            fs::remove(gz);
        }
    }
}

// Standard input by "-" and --stdin; its report on standard output, or
// named stdin.txt in -d's folder; a FIFO given by name is refused as before,
// and read as a stream with --stdin.
TEST_F(Streams, StandardInputAndFifos)
{
    put("A.DDF", sample);
    const runbin::Result want = vantaro({"-q", "-o", "-", "A.DDF"}, dir);
    ASSERT_EQ(want.status, 0);
    const std::string as_stdin = replaced(want.out, "A.DDF", "-");
    for (const auto &args : std::vector<std::vector<std::string>>{{"-q", "-"}, {"-q", "--stdin"}, {"-"}}) {
        const runbin::Result r = shell("cat A.DDF | " + runbin::shell_quote(VANTARO_BIN) + " " + args[0] +
                                           (args.size() > 1 ? " " + args[1] : ""),
                                       dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, as_stdin) << "the report alone, on standard output";
    }
    const std::string out = scratch.subdir("out");
    runbin::Result r = vantaro({"-q", "-d", out, "-"}, dir, sample);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ddfb::read_file(out + "/stdin.txt"), as_stdin);
    r = vantaro({"-q", "--json", "--dir=" + out, "-"}, dir, sample);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(out + "/stdin.jsonl"));

    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    r = vantaro({"-q", "-o", "-", "fifo"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vantaro: fifo: ERROR OPENING FILE fifo (not a regular file)\n");
    r = shell("cat A.DDF > fifo & " + runbin::shell_quote(VANTARO_BIN) + " -q --stdin fifo; s=$?; wait; exit $s", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, replaced(want.out, "A.DDF", "fifo"));
    // -i takes its commands from standard input.
    r = vantaro({"-i", "-"}, dir, sample);
    EXPECT_EQ(r.status, 2);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Peak memory (KiB) of one run of vantaro with `args`, its standard input
// fed from `input` through a pipe when given.
long peak_kib(const std::vector<std::string> &args, const std::string *input)
{
    int p[2];
    if (pipe(p) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[0], 0);
        close(p[0]);
        close(p[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char *> argv;
        std::string bin = VANTARO_BIN;
        argv.push_back(&bin[0]);
        std::vector<std::string> copy = args;
        for (std::string &a : copy) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(p[0]);
    signal(SIGPIPE, SIG_IGN);
    if (input != nullptr) {
        size_t at = 0;
        while (at < input->size()) {
            ssize_t n = write(p[1], input->data() + at, std::min<size_t>(1 << 16, input->size() - at));
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
    }
    close(p[1]);
    int st = 0;
    struct rusage ru {};
    if (wait4(pid, &st, 0, &ru) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
    return ru.ru_maxrss;
}

} // namespace

// A stream holds the descriptive record and one record at a time: a file of
// 40 MB with one record of 4 MB (2048 fields) among records of 2 KB takes, through a pipe,
// no more than the file read by name and about two copies of that record.
TEST_F(Streams, PipeKeepsOneRecord)
{
    std::vector<ddfb::Field> ddr = {
        {"0000", std::string("0000;&") + "BIG" + UT + "0001DATA" + FT},
        ddfb::ddr_0001(),
        {"DATA", ddfb::desc("1000;&", "DATA", "TEXT", "(A)")},
    };
    std::string file = ddfb::record(ddfb::ddr_leader('2'), ddr);
    const std::string small(2000, 'x');
    for (long i = 1; i <= 20000; ++i) {
        file += ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(i), {"DATA", small + FT}});
        if (i == 10000) {
            ddfb::Leader big = ddfb::dr_leader('D');
            big.rec_len = "00000";
            std::vector<ddfb::Field> many = {ddfb::dr_0001(0)};
            for (int k = 0; k < 2048; ++k) many.push_back({"DATA", small + FT});
            file += ddfb::record(big, many);
        }
    }
    put("BIG.DDF", file);
    const runbin::Result whole = vantaro({"-q", "-o", "/dev/null", "BIG.DDF"}, dir);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const long by_name = peak_kib({"-q", "-o", "-", dir + "/BIG.DDF"}, nullptr);
    const long piped = peak_kib({"-q", "-"}, &file);
    ASSERT_GT(by_name, 0);
    ASSERT_GT(piped, 0);
    EXPECT_LT(piped, by_name + 3 * 4096 + 2048) << "by name " << by_name << " KiB, piped " << piped << " KiB";
}
#endif

// A zipped exchange set and zipped SDTS transfers browse as their folders:
// the same reports by the same names, the same errors.
TEST_F(Streams, ZippedSetsAsTheirFolders)
{
    const fs::path root = VANTARO_TESTDATA;
    struct Set {
        fs::path folder;
        std::string catalogue, prefix;
    };
    const std::vector<Set> sets = {
        {root / "s57/iho-s64-2.1.1", "CATALOG.031", "ENC_ROOT/"},
        {root / "sdts-dem/STDS_1107834_truncated", "1107CATD.DDF", ""},
        {root / "sdts-dlg/D3607551_rd0s_1_sdts_truncated", "TR01CATD.DDF", "TRANSFER/"},
    };
    int done = 0;
    for (const Set &s : sets) {
        if (!fs::is_regular_file(s.folder / s.catalogue)) continue;
        SCOPED_TRACE(s.folder.string());
        ++done;
        std::vector<std::pair<std::string, std::string>> members;
        for (const auto &e : fs::directory_iterator(s.folder))
            members.push_back({s.prefix + e.path().filename().string(), ddfb::read_file(e.path().string())});
        const std::string zip = dir + "/set" + std::to_string(done) + ".zip";
        write_zip(zip, members);
        const std::string a = scratch.subdir("folder"), b = scratch.subdir("zip");
        const runbin::Result want = vantaro({"-q", "-d", a, "--catalog", (s.folder / s.catalogue).string()}, dir);
        const runbin::Result got = vantaro_zip({"-q", "--dir", b, "--catalog", zip}, dir);
        EXPECT_EQ(got.status, want.status);
        const std::string from = s.folder.string() + "/", to = zip + "/" + s.prefix;
        EXPECT_EQ(got.err, replaced(want.err, from, to));
        std::map<std::string, std::string> ra, rb;
        for (const auto &e : fs::directory_iterator(a))
            ra[e.path().filename().string()] = replaced(ddfb::read_file(e.path().string()), from, to);
        for (const auto &e : fs::directory_iterator(b))
            rb[e.path().filename().string()] = ddfb::read_file(e.path().string());
        EXPECT_GT(ra.size(), 1u);
        EXPECT_TRUE(ra == rb) << ra.size() << " reports from the folder, " << rb.size() << " from the archive";
    }
    if (done == 0) GTEST_SKIP() << "no exchange set or transfers at " << root;
}

// Damaged gzip streams and archives: cut and with bits flipped (in places
// the browse reads: a file read to its end also reads the gzip trailer, one
// ended by an end marker too),
// each gives an error and status 1, never a crash (the sanitizer build checks every
// access); an archive without a catalogue, or whose catalogue lies outside
// it, is refused at its open with the reason.
TEST_F(Streams, DamagedGzipAndZip)
{
    std::string cell = sample;
    for (int i = 0; i < 200; ++i) cell += sample.substr(static_cast<size_t>(std::stoi(sample.substr(0, 5))));
    put("A.DDF", sample);
    write_gzip(dir + "/whole.gz", cell);
    const std::string gz = read("whole.gz");
    write_zip(dir + "/whole.zip", {{"ENC_ROOT/CATALOG.031", cell}, {"ENC_ROOT/A.DDF", sample}});
    const std::string zip = read("whole.zip");
    std::vector<std::pair<std::string, std::string>> bad;
    for (size_t cut : {size_t(3), size_t(12), gz.size() / 2, gz.size() - 4}) bad.push_back({"c.gz", gz.substr(0, cut)});
    for (size_t at : {size_t(1), size_t(12), gz.size() / 2, gz.size() - 6}) {
        std::string b = gz;
        b[at] = static_cast<char>(b[at] ^ 0x24);
        bad.push_back({"f.gz", b});
    }
    // A file ended by an end marker (0x1A) is still read to its stream's
    // end: a stored member whose CRC is wrong (in both of its headers) is
    // found out only there.
    write_zip(dir + "/marked.zip", {{"ENC_ROOT/CATALOG.031", cell + "\x1a"}}, true);
    std::string marked = read("marked.zip");
    for (size_t at : {size_t(14), marked.find("PK\x01\x02") + 16}) marked[at] = static_cast<char>(marked[at] ^ 0x24);
    bad.push_back({"m.zip", marked});
    for (size_t cut : {size_t(10), zip.size() / 3, zip.size() / 2, zip.size() - 10}) bad.push_back({"c.zip", zip.substr(0, cut)});
    for (size_t at : {size_t(20), size_t(40), zip.size() / 3, zip.size() / 2}) {
        std::string b = zip;
        b[at] = static_cast<char>(b[at] ^ 0x24);
        bad.push_back({"f.zip", b});
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i].first + " #" + std::to_string(i));
        put(bad[i].first, bad[i].second);
        const bool is_zip = bad[i].first.find(".zip") != std::string::npos;
        std::vector<std::string> args = {"-q", "-o", "-"};
        if (is_zip) args.push_back("--catalog");
        args.push_back(bad[i].first);
        const runbin::Result r = is_zip ? vantaro_zip(args, dir) : vantaro(args, dir);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("vantaro: "), std::string::npos);
    }

    write_zip(dir + "/none.zip", {{"README.TXT", "text"}, {"../ENC_ROOT/CATALOG.031", sample}});
    runbin::Result r = vantaro_zip({"-q", "-o", "-", "--catalog", "none.zip"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vantaro: none.zip: ERROR OPENING FILE none.zip (no catalogue in the archive (CATALOG.031 or a "
                     "CATD module))\n");
    EXPECT_EQ(r.out, "");
}

// The GNU forms: bundled short options, --opt=value, long forms, "--"; each
// usage error names what is missing or wrong.
TEST_F(Streams, GnuOptionSyntax)
{
    put("A.DDF", sample);
    put("-A.DDF", sample);
    const runbin::Result want = vantaro({"-q", "-o", "-", "A.DDF"}, dir);
    ASSERT_EQ(want.status, 0);
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"-qo", "-", "A.DDF"}, {"-qo-", "A.DDF"}, {"--output=-", "-q", "A.DDF"}, {"A.DDF", "--quiet", "--output", "-"}}) {
        const runbin::Result r = vantaro(args, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, want.out);
    }
    runbin::Result r = vantaro({"-q", "-o", "-", "--", "-A.DDF"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, replaced(want.out, "A.DDF", "-A.DDF"));

    const std::vector<std::pair<std::vector<std::string>, std::string>> errors = {
        {{"-d", "A.DDF"}, "no FILE given (-d took A.DDF as its folder)"},
        {{"-o", "A.DDF"}, "no FILE given (-o took A.DDF as its path)"},
        {{"-o"}, "-o needs a path (or - for standard output)"},
        {{"--output"}, "--output needs a path (or - for standard output)"},
        {{"A.DDF", "--dir"}, "--dir needs a folder"},
        {{"--catalog"}, "--catalog needs a catalogue"},
        {{"--json=yes", "A.DDF"}, "option --json takes no value"},
        {{"--bogus=1", "A.DDF"}, "unknown option --bogus"},
        {{"-qz", "A.DDF"}, "unknown option -z"},
        {{}, "no FILE given"},
    };
    for (const auto &e : errors) {
        SCOPED_TRACE(e.second);
        r = vantaro(e.first, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "vantaro: " + e.second);
        EXPECT_NE(r.err.find("usage: vantaro"), std::string::npos);
    }
}

// The progress line: on a terminal (a pseudo-terminal of `script`), after
// the first second, rewritten in place and cleared at the end; never with
// -q, never when standard error is no terminal.
TEST_F(Streams, ProgressOnATerminalOnly)
{
    if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script (util-linux)";
    std::vector<ddfb::Field> ddr = {
        {"0000", std::string("0000;&") + "SLOW" + UT + "0001DATA" + FT},
        ddfb::ddr_0001(),
        {"DATA", ddfb::desc("1000;&", "DATA", "TEXT", "(A)")},
    };
    std::string file = ddfb::record(ddfb::ddr_leader('2'), ddr);
    for (long i = 1; i <= 40000; ++i) file += ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(i), {"DATA", "x" + std::string(1, FT)}});
    put("SLOW.DDF", file);
    // Half of it at once, the rest after a pause: the run takes over a second.
    const size_t half_at = file.size() / 2;
    const std::string feed = "(head -c " + std::to_string(half_at) + " SLOW.DDF; sleep 1.5; tail -c +" +
                             std::to_string(half_at + 1) + " SLOW.DDF)";
    const std::string bin = runbin::shell_quote(VANTARO_BIN);
    auto on_terminal = [&](const std::string &opts) {
        return shell("script -qec " + runbin::shell_quote(feed + " | " + bin + " " + opts + " -o out.txt -") +
                         " /dev/null",
                     dir);
    };
    runbin::Result r = on_terminal("");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\rvantaro: -: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" records, "), std::string::npos);
    EXPECT_NE(r.out.find(" MB/s\033[K"), std::string::npos);
    EXPECT_NE(r.out.rfind("\r\033[K"), std::string::npos) << "cleared at the end";
    EXPECT_EQ(read("out.txt"), replaced(vantaro({"-q", "-o", "-", "SLOW.DDF"}, dir).out, "SLOW.DDF", "-"));

    r = on_terminal("-q");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(" records, "), std::string::npos) << "none with -q";

    r = shell(feed + " | " + bin + " -o out.txt -", dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "none when standard error is no terminal";
}
