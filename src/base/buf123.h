/*
 * buf123.h - a buffer that grows, doubling, to the size the library reports
 * a text needs (the selection's read loop, the benchmark's read loop).
 */
#ifndef BUF123_H
#define BUF123_H

#include <cstdlib>

struct buf123 {
    char *p = nullptr;
    long size = 0;
    buf123() = default;
    buf123(const buf123 &) = delete;
    buf123 &operator=(const buf123 &) = delete;
    ~buf123() { std::free(p); }

    // Makes room for `need` bytes; false when memory runs out (the buffer
    // is then as it was).
    bool reserve(long need)
    {
        if (need <= size) return true;
        long n = size > 0 ? size : 256;
        while (n < need) n *= 2;
        char *q = static_cast<char *>(std::realloc(p, static_cast<size_t>(n)));
        if (q == nullptr) return false;
        p = q;
        size = n;
        return true;
    }
};

#endif
