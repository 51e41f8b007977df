// Cuts the next subfield value from a field area by its elementary format:
// fixed-width or delimited text, or a bit string (packed, or carrying its
// own length prefix). For a bit string *width comes back as the number of
// bytes in string, prefix included.
#include "f123.h"
#include "dr/values/values123.h"

int get123dval_fm(fm *f, char **in_str, char *in_str_end, char d_typ, long *width, char delim, int comprssd,
                  char *string, long str_size)
{
    if (in_str == nullptr || *in_str == nullptr || in_str_end == nullptr || width == nullptr || string == nullptr ||
        str_size <= 0)
        return 0;
    bool bits = d_typ == 'B';
    // Text values and self-measuring bit strings start on a byte boundary:
    // bits left over in a partly used byte are dropped.
    if (!(bits && *width > 0) && f != nullptr) f->bit_cnt = 0;

    if (*width > 0) {
        if (bits) return g123bstr_fm(f, in_str, in_str_end, comprssd, string, str_size, width);
        return g123sstr(in_str, in_str_end, string, str_size, *width);
    }
    if (!bits) return g123dstr(in_str, in_str_end, string, str_size, delim != '\0' ? delim : UT);

    // Self-measuring bit string: a digit count n, n digits of bit count, the
    // data bytes. On failure the cursor stays where it was.
    char *cur = *in_str;
    if (cur >= in_str_end) return 0;
    char nc = *cur;
    long n = (nc >= '0' && nc <= '9') ? nc - '0' : 0;
    ++cur;
    if (cur >= in_str_end || in_str_end - cur < n) return 0;
    if (1 + n >= str_size) return 0;
    string[0] = nc;
    long bit_count = 0;
    bool digits = true;
    for (long i = 0; i < n; ++i) {
        string[1 + i] = cur[i];
        if (digits && cur[i] >= '0' && cur[i] <= '9')
            bit_count = bit_count * 10 + (cur[i] - '0');
        else
            digits = false;
    }
    cur += n;
    long data = 0;
    if (bit_count > 0) {
        // The data bytes are taken as they stand, unpacked; the value ends
        // on a byte boundary.
        data = bit_count;
        if (!g123bstr_fm(f, &cur, in_str_end, 0, string + 1 + n, str_size - 1 - n, &data)) return 0;
        if (f != nullptr) f->bit_cnt = 0;
    } else {
        // A declared bit count of 0 is a value of no data bytes: the prefix
        // alone.
        string[1 + n] = '\0';
    }
    *in_str = cur;
    *width = 1 + n + data;
    return 1;
}

int get123dval(char **in_str, char *in_str_end, char d_typ, long *width, char delim, int comprssd, char *string,
               long str_size)
{
    return get123dval_fm(cur_fm, in_str, in_str_end, d_typ, width, delim, comprssd, string, str_size);
}
