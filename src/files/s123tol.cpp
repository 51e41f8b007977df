// Assembles the first four bytes of a text into a signed 32-bit integer,
// keeping their order or reversing it.
#include <cstdint>
#include <cstring>

#include "f123.h"

int s123tol(const char *string, long *num, int reverse)
{
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(string[reverse ? 3 - i : i]);
    std::int32_t v;
    std::memcpy(&v, b, 4);
    *num = v;
    return 1;
}
