// The library's allocation point: zeroed blocks, with a countdown that lets
// tests fail any chosen allocation.
#include "mem123.h"

#include <cstdlib>
#include <cstring>

long mem123_fail_at = 0;
int mem123_fail_sticky = 0;
long mem123_count = 0;

static bool mem123_should_fail()
{
    // Counts requests that are then made to fail, too.
    ++mem123_count;
    if (mem123_fail_at > 0) {
        if (--mem123_fail_at == 0) {
            // Back at 1, the next call's decrement reaches 0 again and fails as well; left at 0,
            // the hook would be off.
            if (mem123_fail_sticky) mem123_fail_at = 1;
            return true;
        }
    }
    return false;
}

void *mem123get(size_t n)
{
    if (mem123_should_fail()) return nullptr;
    // calloc may return null for zero bytes, which would look like a failed allocation.
    return std::calloc(1, n ? n : 1);
}

void mem123put(void *p) { std::free(p); }

char *mem123dupn(const char *s, size_t n)
{
    char *p = static_cast<char *>(mem123get(n + 1));
    if (p == nullptr) return nullptr;
    // With n 0, s is not read and the result is an empty text.
    if (n) std::memcpy(p, s, n);
    p[n] = '\0';
    return p;
}

char *mem123dup(const char *s) { return mem123dupn(s, std::strlen(s)); }
