// Writes the decimal text of a 32-bit integer (at most 11 characters and a
// NUL). Values beyond the 32-bit range are clamped to it, so the text always
// fits the 12 characters callers provide.
#include <cstdint>

#include "f123.h"

int i123toa(long num, char *string)
{
    if (num > INT32_MAX) num = INT32_MAX;
    if (num < INT32_MIN) num = INT32_MIN;
    char tmp[12];
    int n = 0;
    unsigned long v = num < 0 ? 0UL - static_cast<unsigned long>(num) : static_cast<unsigned long>(num);
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    int i = 0;
    if (num < 0) string[i++] = '-';
    while (n > 0) string[i++] = tmp[--n];
    string[i] = '\0';
    return 1;
}
