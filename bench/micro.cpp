// micro - micro-benchmarks of the browse's inner steps: the ways of writing
// the hex bytes, numbers and columns of a report line, the library's number
// helpers, and (once the data record reader is in the library) decomposing
// and walking one field of 1 000 to 1 000 000 values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "f123.h"

namespace {

// ---- Pieces of a report line ----------------------------------------------

const char HEX[] = "0123456789abcdef";

// A sink that keeps the compiler from dropping the work: a big buffer that
// is reused from its start once full, as an output buffer would be.
struct Sink {
    std::vector<char> buf = std::vector<char>(1 << 20);
    size_t len = 0;
    char *room(size_t n)
    {
        if (len + n > buf.size()) len = 0;
        char *p = buf.data() + len;
        len += n;
        return p;
    }
};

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

// Hex bytes through a 16-entry digit table into an output buffer.
void BM_HexTable(benchmark::State &st)
{
    std::string b = bytes_of(st.range(0));
    Sink sink;
    for (auto _ : st) {
        char *p = sink.room(b.size() * 2);
        for (char c : b) {
            unsigned u = static_cast<unsigned char>(c);
            *p++ = HEX[u >> 4];
            *p++ = HEX[u & 15];
        }
        benchmark::DoNotOptimize(p);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
BENCHMARK(BM_HexTable)->Arg(4)->Arg(64)->Arg(4096);

// Hex bytes through a 256-entry table of digit pairs.
void BM_HexPairTable(benchmark::State &st)
{
    static char pairs[512];
    for (int i = 0; i < 256; ++i) {
        pairs[2 * i] = HEX[i >> 4];
        pairs[2 * i + 1] = HEX[i & 15];
    }
    std::string b = bytes_of(st.range(0));
    Sink sink;
    for (auto _ : st) {
        char *p = sink.room(b.size() * 2);
        for (char c : b) {
            std::memcpy(p, pairs + 2 * static_cast<unsigned char>(c), 2);
            p += 2;
        }
        benchmark::DoNotOptimize(p);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
BENCHMARK(BM_HexPairTable)->Arg(4)->Arg(64)->Arg(4096);

const long NUMS[8] = {4, 6, 10, 1, -1520000, 3612400, 2147483647, -2};

// "%6ld" / "%12ld" through snprintf.
void BM_NumSnprintf(benchmark::State &st)
{
    Sink sink;
    size_t i = 0;
    for (auto _ : st) {
        char *p = sink.room(24);
        int n = std::snprintf(p, 24, "%12ld", NUMS[i++ & 7]);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_NumSnprintf);

// The same right-aligned decimal by hand.
inline char *num_right(char *out, long v, int width)
{
    char tmp[24];
    char *e = tmp + sizeof tmp;
    char *q = e;
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        *--q = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) *--q = '-';
    int n = static_cast<int>(e - q);
    for (; n < width; ++n) *out++ = ' ';
    std::memcpy(out, q, static_cast<size_t>(e - q));
    return out + (e - q);
}

void BM_NumByHand(benchmark::State &st)
{
    Sink sink;
    size_t i = 0;
    for (auto _ : st) {
        char *p = num_right(sink.room(24), NUMS[i++ & 7], 12);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_NumByHand);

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
// fprintf per piece as the line layout reads, then composed in a buffer.
// Read through volatile pointers so that the lengths are not worked out at
// compile time, as they cannot be in the browse.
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

inline char *left(char *p, const char *s, size_t width)
{
    size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    p += n;
    for (; n < width; ++n) *p++ = ' ';
    return p;
}

void BM_LineComposed(benchmark::State &st)
{
    Sink sink;
    std::string bin = bytes_of(4);
    bool binary = st.range(0) != 0;
    for (auto _ : st) {
        char *p = sink.room(256);
        *p++ = '\n';
        if (binary) {
            p = left(p, BTAG, 5);
            *p++ = ' ';
            p = left(p, BLAB, 8);
            *p++ = ' ';
            p = left(p, BFMT, 6);
            *p++ = ' ';
            p = num_right(p, 4, 6);
            std::memcpy(p, " Binary: ", 9);
            p += 9;
            for (char c : bin) {
                unsigned u = static_cast<unsigned char>(c);
                *p++ = HEX[u >> 4];
                *p++ = HEX[u & 15];
            }
            std::memcpy(p, " (hex) ", 7);
            p += 7;
            long li = 0;
            s123tol(bin.data(), &li, 1);
            p = num_right(p, li, 12);
            std::memcpy(p, " (decimal)", 10);
            p += 10;
        } else {
            p = left(p, TAG, 5);
            *p++ = ' ';
            p = left(p, LAB, 8);
            *p++ = ' ';
            p = left(p, FMT, 6);
            *p++ = ' ';
            p = num_right(p, 6, 6);
            *p++ = ' ';
            size_t n = std::strlen(VAL);
            std::memcpy(p, VAL, n);
            p += n;
        }
        benchmark::DoNotOptimize(p);
    }
    st.SetLabel(binary ? "binary B(32)" : "text I(6)");
}
BENCHMARK(BM_LineComposed)->Arg(0)->Arg(1);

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
