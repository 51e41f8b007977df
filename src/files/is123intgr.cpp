// Tells whether a text begins with a signed decimal integer (leading white
// space allowed, anything may follow the digits).
#include "f123.h"

int is123intgr(const char *string)
{
    if (string == nullptr || *string == '\0') return 0;
    const char *s = string;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\v' || *s == '\f' || *s == '\r') ++s;
    if (*s == '+' || *s == '-') ++s;
    return (*s >= '0' && *s <= '9') ? 1 : 0;
}
