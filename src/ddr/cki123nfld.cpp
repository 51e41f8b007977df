// Marks the empty units of a field text with the placeholder SEP, so that
// splitting the text on FT and UT yields one token per unit; the text is
// replaced by the marked copy.
#include <cstring>

#include "f123.h"
#include "base/mem123.h"

int cki123nfld(char **old_str)
{
    if (old_str == nullptr || *old_str == nullptr) return 0;
    const char *s = *old_str;
    size_t len = std::strlen(s);

    // A placeholder goes before a leading delimiter and after every UT that
    // another UT or an FT follows at once.
    size_t marks = (len > 0 && (s[0] == UT || s[0] == FT)) ? 1 : 0;
    for (size_t i = 0; i + 1 < len; ++i)
        if (s[i] == UT && (s[i + 1] == UT || s[i + 1] == FT)) ++marks;

    char *res = static_cast<char *>(mem123get(len + marks + 1));
    if (res == nullptr) return 0;
    size_t o = 0;
    if (len > 0 && (s[0] == UT || s[0] == FT)) res[o++] = SEP;
    for (size_t i = 0; i < len; ++i) {
        res[o++] = s[i];
        if (s[i] == UT && i + 1 < len && (s[i + 1] == UT || s[i + 1] == FT)) res[o++] = SEP;
    }
    res[o] = '\0';
    mem123put(*old_str);
    *old_str = res;
    return 1;
}
