// micro - micro-benchmarks of the browse's inner steps: the report line
// writer against plain formatted output, the library's number helpers, and
// (once the data record reader is in the library) decomposing and walking
// one field of 1 000 to 1 000 000 values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "f123.h"
#include "report/report123.h"

namespace {

// ---- Report lines -----------------------------------------------------------
// The report line writer of the browse (src/report123.*) against the plain
// formatted output of the same lines, and the library's number helpers.

FILE *devnull()
{
    static FILE *fp = [] {
        FILE *f = std::fopen("/dev/null", "w");
        if (f != nullptr) std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
        return f;
    }();
    return fp;
}

std::string bytes_of(long n)
{
    std::string s(static_cast<size_t>(n), '\0');
    for (long i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<char>((i * 37 + 11) & 0xff);
    return s;
}

// A text in an array of at least 16 bytes, as the browse's buffers hold it
// (the writer reads 16 bytes of each text).
struct Text {
    std::vector<char> b;
    explicit Text(const std::string &s) : b(s.size() + 17, '\0') { std::memcpy(b.data(), s.data(), s.size()); }
    const char *p() const { return b.data(); }
};

// The writer with the browse's buffer size, writing to /dev/null.
struct Writer {
    std::vector<char> buf = std::vector<char>(1 << 20);
    rep123out out;
    Writer() { rep123start(&out, devnull(), buf.data(), buf.size()); }
    ~Writer() { rep123end(&out); }
};

// Hex bytes the formatted way: one fprintf("%2.2x") per byte.
void BM_HexFprintf(benchmark::State &st)
{
    std::string b = bytes_of(st.range(0));
    FILE *fp = devnull();
    for (auto _ : st) {
        for (char c : b) std::fprintf(fp, "%2.2x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
BENCHMARK(BM_HexFprintf)->Arg(4)->Arg(64)->Arg(4096);

// A binary line of n bytes through the report line writer.
void BM_LineHex(benchmark::State &st)
{
    Writer w;
    std::string b = bytes_of(st.range(0));
    char tag[16] = "SADR";
    Text lab("X"), fmt("B"), val(b);
    for (auto _ : st) rep123line(&w.out, tag, lab.p(), fmt.p(), val.p(), st.range(0), 1, nullptr);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
BENCHMARK(BM_LineHex)->Arg(4)->Arg(64)->Arg(4096);

const long NUMS[8] = {4, 6, 10, 1, -1520000, 3612400, 2147483647, -2};

// "%12ld" through snprintf.
void BM_NumSnprintf(benchmark::State &st)
{
    char buf[24];
    size_t i = 0;
    for (auto _ : st) {
        int n = std::snprintf(buf, sizeof buf, "%12ld", NUMS[i++ & 7]);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_NumSnprintf);

// The library's integer-to-text and byte-order helpers, once per value.
void BM_i123toa(benchmark::State &st)
{
    char buf[16];
    size_t i = 0;
    for (auto _ : st) {
        i123toa(NUMS[i++ & 7], buf);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_i123toa);

void BM_s123tol(benchmark::State &st)
{
    std::string b = bytes_of(32);
    long v = 0;
    size_t i = 0;
    for (auto _ : st) {
        s123tol(b.data() + (i++ & 7) * 4, &v, 1);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_s123tol);

// A whole text line and a whole binary line of the report, first with one
// fprintf per piece as the line layout reads, then through the report line
// writer. Read through volatile pointers so that the lengths are not worked
// out at compile time, as they cannot be in the browse.
const char *volatile TAG = "LE01";
const char *volatile LAB = "RCID";
const char *volatile FMT = "I(6)";
const char *volatile VAL = "     1";
const char *volatile BTAG = "SADR";
const char *volatile BLAB = "X";
const char *volatile BFMT = "B(32)";

void BM_LineFprintf(benchmark::State &st)
{
    FILE *fp = devnull();
    std::string bin = bytes_of(4);
    bool binary = st.range(0) != 0;
    for (auto _ : st) {
        if (binary) {
            std::fprintf(fp, "\n%-5s %-8s %-6s %6ld Binary: ", BTAG, BLAB, BFMT, 4L);
            for (char c : bin) std::fprintf(fp, "%2.2x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            std::fprintf(fp, " (hex)");
            long li = 0;
            s123tol(bin.data(), &li, 1);
            std::fprintf(fp, " %12ld (decimal)", li);
        } else {
            std::fprintf(fp, "\n%-5s %-8s %-6s %6ld %s", TAG, LAB, FMT, 6L, VAL);
        }
    }
    st.SetLabel(binary ? "binary B(32)" : "text I(6)");
}
BENCHMARK(BM_LineFprintf)->Arg(0)->Arg(1);

void BM_LineWriter(benchmark::State &st)
{
    Writer w;
    bool binary = st.range(0) != 0;
    char tag[16] = {0};
    std::strcpy(tag, binary ? BTAG : TAG);
    Text lab(binary ? BLAB : LAB), fmt(binary ? BFMT : FMT), val(binary ? bytes_of(4) : std::string(VAL));
    long len = binary ? 4 : 6;
    for (auto _ : st) rep123line(&w.out, tag, lab.p(), fmt.p(), val.p(), len, 1, nullptr);
    st.SetLabel(binary ? "binary B(32)" : "text I(6)");
}
BENCHMARK(BM_LineWriter)->Arg(0)->Arg(1);

#ifdef VANTARO_BENCH_READER

// ---- One big field through the library ------------------------------------

// A file with one record whose field holds `n` one-character values, in the
// style of a raster image module; made once per size.
struct BigFiles {
    std::map<long, std::string> files;
    std::string dir;
    ~BigFiles()
    {
        for (auto &f : files) std::remove(f.second.c_str());
        if (!dir.empty()) std::remove(dir.c_str());
    }
} big_files;

const std::string &big_field_file(long n)
{
    auto it = big_files.files.find(n);
    if (it != big_files.files.end()) return it->second;
    if (big_files.dir.empty()) big_files.dir = ddfb::scratch_dir("micro");
    std::vector<ddfb::Field> ddr = {
        {"0000", std::string("0000;&BIG FIELD") + ddfb::FT},
        ddfb::ddr_0001(),
        {"PIXL", ddfb::desc("2000;&", "IMAGE PIXELS", "*PIX", "(A(1))")},
    };
    std::string pix(static_cast<size_t>(n), 'a');
    for (long i = 0; i < n; ++i) pix[static_cast<size_t>(i)] = static_cast<char>('0' + (i * 7) % 64);
    pix += ddfb::FT;
    ddfb::Leader lead = ddfb::dr_leader('D');
    std::vector<ddfb::Field> rec = {ddfb::dr_0001(1), {"PIXL", pix}};
    if (ddfb::record(lead, rec).size() > 99999) lead.rec_len = "00000";
    std::string path = big_files.dir + "/big" + std::to_string(n) + ".ddf";
    ddfb::write_file(path, ddfb::record(ddfb::ddr_leader(), ddr) + ddfb::record(lead, rec));
    return big_files.files[n] = path;
}

struct Reader {
    FILE *fp = nullptr;
    std::vector<char> str = std::vector<char>(5000);
    bool open(const std::string &path)
    {
        long level = 0;
        char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
        int status = 0;
        return beg123file(path.c_str(), 'R', &level, ice, ccs, &fp) &&
               rd123ddrec(fp, str.data(), static_cast<long>(str.size()), &status);
    }
    ~Reader()
    {
        if (fp != nullptr) end123file(&fp);
    }
};

// Loading the record: the first rd123sfld reads and decomposes the whole
// record (both fields); the value list is what the rest of a browse walks.
void BM_LoadBigField(benchmark::State &st)
{
    const std::string &path = big_field_file(st.range(0));
    for (auto _ : st) {
        Reader r;
        char tag[F123_TAGSZ];
        char leadid;
        long len = 0;
        int status = 0;
        if (!r.open(path) || !rd123sfld(r.fp, tag, &leadid, r.str.data(), 5000, &len, &status)) {
            st.SkipWithError("the field could not be loaded");
            break;
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
BENCHMARK(BM_LoadBigField)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

// Loading and delivering every value with rd123sfld and chk123sfld, as the
// browse does: the time per value should not grow with the field.
void BM_WalkBigField(benchmark::State &st)
{
    const std::string &path = big_field_file(st.range(0));
    for (auto _ : st) {
        Reader r;
        char tag[F123_TAGSZ], frmt[F123_FMTSZ], descr[256];
        char leadid;
        long len = 0;
        int status = 0;
        if (!r.open(path)) {
            st.SkipWithError("the file could not be opened");
            break;
        }
        long n = 0;
        while (status != STAT_EOF) {
            if (!rd123sfld(r.fp, tag, &leadid, r.str.data(), 5000, &len, &status) ||
                !chk123sfld(r.fp, tag, descr, sizeof descr, frmt, sizeof frmt)) {
                st.SkipWithError("a subfield could not be read");
                break;
            }
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
BENCHMARK(BM_WalkBigField)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
