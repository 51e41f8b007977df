// Tokeniser over a text cursor: skips runs of delimiters, cuts the next
// token in place and moves the cursor behind it.
#include <cstring>

#include "f123.h"

char *str123tok(char **string, const char *delims, long *str_len)
{
    if (string == nullptr || *string == nullptr || delims == nullptr) return nullptr;
    char *cur = *string;
    while (*cur != '\0' && std::strchr(delims, *cur) != nullptr) ++cur;
    if (*cur == '\0') {
        *string = cur;
        return nullptr;
    }
    char *tok = cur;
    char *d = std::strpbrk(cur, delims);
    if (d == nullptr) {
        size_t n = std::strlen(tok);
        if (str_len != nullptr) *str_len = static_cast<long>(n);
        *string = tok + n;
        return tok;
    }
    *d = '\0';
    *string = (d[1] != '\0') ? d + 1 : d;
    return tok;
}
