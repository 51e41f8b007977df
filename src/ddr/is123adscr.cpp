// Tells an array descriptor (only digits and commas, an empty text
// included) from a label unit.
#include "f123.h"

int is123adscr(const char *strng)
{
    if (strng == nullptr) return 0;
    for (const char *p = strng; *p != '\0'; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == ',')) return 0;
    return 1;
}
