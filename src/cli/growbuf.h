// cli/growbuf - a buffer that grows to what the library reports it needs (the browse's and the catalogue's).
#ifndef CLI_GROWBUF_H
#define CLI_GROWBUF_H

#include <cstdlib>

struct Buf {
    char *p = nullptr;
    long size = 0;
};

// Makes room for `need` bytes, doubling; false when memory runs out (the
// buffer is then as it was). The owner frees `p`.
inline bool buf_reserve(Buf &b, long need)
{
    if (need <= b.size) return true;
    long n = b.size ? b.size : 256;
    while (n < need) n *= 2;
    char *q = static_cast<char *>(std::realloc(b.p, static_cast<size_t>(n)));
    if (q == nullptr) return false;
    b.p = q;
    b.size = n;
    return true;
}

#endif
