// conv - micro-benchmarks of the report texts of nine-character field
// controls: A values to UTF-8 (UCS-2, Latin-1, as they stand), the end of a
// value among two-byte terminators, and binary forms to decimal, floating
// point and hex. Each step works on a small set of values in turn, as a
// report of many records does, into one output buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/cs123.h"
#include "report/text123.h"
#include "ddfbuild.h"

namespace {

using ddfb::hx;


// 64 characters of Cyrillic UCS-2 text (128 bytes), as a national-language
// attribute value carries.
const char *const UCS2_TEXT =
    "1f 04 69 00 34 04 20 00 47 04 30 04 41 04 20 00 3f 04 69 00 32 04 34 04 35 04 3d 04 3d 04 38 04"
    "45 04 20 00 32 04 69 00 42 04 40 04 69 00 32 04 20 00 3d 04 30 04 20 00 53 00 20 00 32 04 69 00"
    "34 04 20 00 3c 04 30 04 4f 04 3a 04 30 04 20 00 3d 04 30 04 43 04 42 04 3e 04 44 04 3e 04 3d 04"
    "20 00 3d 04 35 04 20 00 37 04 30 04 32 04 36 04 34 04 38 04 20 00 47 04 43 04 42 04 3d 04 3e 04";

char out[1 << 16];

void text_bench(benchmark::State &st, int set, const std::vector<std::string> &values)
{
    size_t bytes = 0;
    for (const std::string &v : values) bytes += v.size();
    for (auto _ : st) {
        for (const std::string &v : values) {
            cs123text t = cs123utf8(set, v.data(), v.size(), out, sizeof out);
            benchmark::DoNotOptimize(t);
        }
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * values.size()));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes));
}

void BM_Ucs2Text128(benchmark::State &st) { text_bench(st, F123_CS_UCS2, {hx(UCS2_TEXT)}); }
BENCHMARK(BM_Ucs2Text128);

void BM_Ucs2Short(benchmark::State &st)
{
    // Short attribute values: a few Latin letters and digits in UCS-2.
    text_bench(st, F123_CS_UCS2, {hx("31 00 30 00"), hx("4e 00 6f 00 72 00 74 00 68 00"), hx("1f 04 69 00 34 04")});
}
BENCHMARK(BM_Ucs2Short);

void BM_Latin1Short(benchmark::State &st)
{
    text_bench(st, F123_CS_LATIN1, {"10000", "Se\xf1" "al de entrada", "20181211", "Made by the hydrographic office"});
}
BENCHMARK(BM_Latin1Short);

void BM_AsciiShort(benchmark::State &st)
{
    text_bench(st, F123_CS_ASCII, {"10000", "Senal de entrada", "20181211", "Made by the hydrographic office"});
}
BENCHMARK(BM_AsciiShort);

void BM_Level2End(benchmark::State &st)
{
    const std::string f = hx(UCS2_TEXT) + hx("1f 00 1e 00");
    for (auto _ : st) {
        size_t len = 0, term = 0;
        benchmark::DoNotOptimize(cs123end2(f.data(), f.size(), -1, &len, &term));
        benchmark::DoNotOptimize(len);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * 128));
}
BENCHMARK(BM_Level2End);

void binary_bench(benchmark::State &st, const char *format, const std::vector<std::string> &values)
{
    bf123form form;
    if (bf123parse(format, std::strlen(format), &form) != BF123_FORM) {
        st.SkipWithError("not a binary form");
        return;
    }
    for (auto _ : st) {
        for (const std::string &v : values) benchmark::DoNotOptimize(bf123text(&form, v.data(), v.size(), out, sizeof out));
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * values.size()));
}

void BM_BinaryB12(benchmark::State &st) { binary_bench(st, "b12", {hx("2c 01"), hx("07 00"), hx("ff ff")}); }
BENCHMARK(BM_BinaryB12);

void BM_BinaryB24(benchmark::State &st)
{
    binary_bench(st, "b24", {hx("c0 1d fe ff"), hx("b2 9c 9b 1e"), hx("01 00 00 00")});
}
BENCHMARK(BM_BinaryB24);

void BM_BinaryB48(benchmark::State &st)
{
    binary_bench(st, "b48", {hx("9a 99 99 99 99 99 b9 3f"), hx("b2 9c 9b 6e cd 8f 4d 40"), hx("00 00 00 00 00 00 00 00")});
}
BENCHMARK(BM_BinaryB48);

void BM_BinaryB44(benchmark::State &st)
{
    binary_bench(st, "b44", {hx("cd cc cc 3d"), hx("00 00 c0 bf"), hx("ff ff 7f 7f")});
}
BENCHMARK(BM_BinaryB44);

void BM_BinaryHex(benchmark::State &st) { binary_bench(st, "b58", {hx("01 02 03 04 05 06 07 08")}); }
BENCHMARK(BM_BinaryHex);

} // namespace

BENCHMARK_MAIN();
