// Reports the host byte order: 0 least significant byte first, 1 most
// significant byte first, 2 anything else.
#include <cstdint>
#include <cstring>

#include "f123.h"

int g123order(int *order)
{
    std::uint32_t v = 0x04030201u;
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    if (b[3] == 4)
        *order = 0;
    else if (b[0] == 4)
        *order = 1;
    else
        *order = 2;
    return 1;
}
