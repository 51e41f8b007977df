// Cuts a bit string from a field area: *bit_len bits, packed across values
// through f->bit_cnt/bit_bin when compressed, or, when *bit_len is 0, a
// value that carries its own length prefix. *bit_len comes back as the
// number of bytes written (without the NUL that follows them).
#include <cstring>

#include "f123.h"
#include "dr/values/values123.h"

namespace {

// Keeps the first r bits (r 1 to 7) of a byte, most significant first.
unsigned char keep_top(unsigned char b, long r) { return static_cast<unsigned char>(b & (0xff00u >> r)); }

} // namespace

int g123bstr_fm(fm *f, char **in_str, char *in_str_end, int compressed, char *buf_str, long buf_size,
                long *bit_len)
{
    if (in_str == nullptr || *in_str == nullptr || in_str_end == nullptr || buf_str == nullptr || bit_len == nullptr)
        return 0;
    long n = *bit_len;
    if (n < 0 || buf_size <= 0) return 0;
    char *cur = *in_str;
    long avail = in_str_end > cur ? static_cast<long>(in_str_end - cur) : 0;
    unsigned char *out = reinterpret_cast<unsigned char *>(buf_str);
    const unsigned char *src = reinterpret_cast<const unsigned char *>(cur);

    long len; // bytes written
    long r;   // bits used of the last byte written (0: all eight)
    if (n == 0) {
        // Self-measuring: a digit count k, k digits of bit count c, and the
        // data bytes as they stand; the packed state is not touched.
        if (avail < 1) return 0;
        long k = (src[0] >= '0' && src[0] <= '9') ? src[0] - '0' : 0;
        if (avail < 1 + k) return 0;
        long c = 0;
        for (long i = 1; i <= k && src[i] >= '0' && src[i] <= '9'; ++i) c = c * 10 + (src[i] - '0');
        long data = (c + 7) / 8;
        len = 1 + k + data;
        if (avail < len || len >= buf_size) return 0;
        std::memcpy(out, src, static_cast<size_t>(len));
        *in_str = cur + len;
        r = c % 8;
    } else {
        long q = (n + 7) / 8;
        r = n % 8;
        if (q >= buf_size) return 0;
        len = q;
        long left = (compressed && f != nullptr) ? f->bit_cnt : 0;
        if (compressed && f == nullptr) return 0;
        if (left < 0 || left > 7) return 0;
        if (left == 0) {
            if (avail < q) return 0;
            std::memcpy(out, src, static_cast<size_t>(q));
            *in_str = cur + q;
            if (compressed && r > 0) {
                f->bit_cnt = 8 - r;
                f->bit_bin = static_cast<char>((src[q - 1] << r) & 0xff);
            }
        } else if (left < n) {
            // The left-over bits, then the bits of e new bytes, most
            // significant first.
            long m = n - left;
            long e = (m + 7) / 8;
            if (avail < e) return 0;
            unsigned carry = static_cast<unsigned char>(f->bit_bin);
            for (long i = 0; i < q; ++i) {
                unsigned next = i < e ? src[i] : 0u;
                out[i] = static_cast<unsigned char>(carry | (next >> left));
                carry = (next << (8 - left)) & 0xffu;
            }
            *in_str = cur + e;
            long mr = m % 8;
            if (mr > 0) {
                f->bit_cnt = 8 - mr;
                f->bit_bin = static_cast<char>((src[e - 1] << mr) & 0xff);
            } else {
                f->bit_cnt = 0;
            }
        } else {
            // Enough bits are left over: the cursor does not move.
            out[0] = static_cast<unsigned char>(f->bit_bin);
            f->bit_cnt = left - n;
            f->bit_bin = static_cast<char>((static_cast<unsigned char>(f->bit_bin) << n) & 0xff);
        }
    }
    if (r > 0) out[len - 1] = keep_top(out[len - 1], r);
    out[len] = 0;
    *bit_len = len;
    return 1;
}

int g123bstr(char **in_str, char *in_str_end, int compressed, char *buf_str, long buf_size, long *bit_len)
{
    return g123bstr_fm(cur_fm, in_str, in_str_end, compressed, buf_str, buf_size, bit_len);
}
