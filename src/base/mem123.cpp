// The library's allocation point: zeroed blocks, with a countdown that lets
// tests fail any chosen allocation. Small blocks are cut from large slabs and
// kept on free lists for reuse: a data record's value lists are made of many
// small blocks that live exactly as long as the record, so each record reuses
// the blocks of the one before, and a record of a million values costs no
// heap call per value. The sanitizer builds run the same pool, with the free
// blocks poisoned.
#include "base/mem123.h"

#include <cstdlib>
#include <cstring>

long mem123_fail_at = 0;
int mem123_fail_sticky = 0;
long mem123_count = 0;

namespace {

// Every block carries a header with its size class (0: not pooled), so that
// mem123put knows where the block goes back to. The header is one word: the
// library's structures need no more than word alignment, and a value entry
// with a short text then fits a 48-byte heap chunk instead of a 64-byte one.
struct Head {
    size_t cls;
};
typedef mem123_free Free;
static_assert(sizeof(Head) == sizeof(size_t), "mem123put reads the class as the word before a block");

const size_t GRAIN = MEM123_GRAIN;
const size_t CLASSES = MEM123_CLASSES;   // blocks of up to 128 bytes are pooled
const size_t SLAB_BYTES = 256 * 1024;    // small blocks are cut from slabs of this size

// Slabs are chained through their first bytes; the blocks are cut from the
// rest. A block cut from a slab is never given to the heap on its own: it goes
// back to its free list, and the slabs go back to the heap together when no
// block of them is in use.
struct Slab {
    Slab *next;
    size_t pad; // keeps the first block where calloc's alignment puts it
};
Slab *slabs = nullptr;
char *slab_cur = nullptr;
char *slab_end = nullptr;

// The countdown, when a test has set it: the allocation that brings it to 0
// fails (and every later one while mem123_fail_sticky is set).
bool countdown_fails()
{
    if (--mem123_fail_at == 0) {
        if (mem123_fail_sticky) mem123_fail_at = 1;
        return true;
    }
    return false;
}

// A pooled block when its free list is empty: cut from the current slab, or
// from a new one.
__attribute__((noinline)) void *slab_block(size_t cls)
{
    size_t need = sizeof(Head) + cls * GRAIN;
    if (slab_cur == nullptr || static_cast<size_t>(slab_end - slab_cur) < need) {
        Slab *sl = static_cast<Slab *>(std::calloc(1, SLAB_BYTES));
        if (sl == nullptr) return nullptr;
        sl->next = slabs;
        slabs = sl;
        slab_cur = reinterpret_cast<char *>(sl + 1);
        slab_end = reinterpret_cast<char *>(sl) + SLAB_BYTES;
        // The part not yet cut is no block of anyone's.
        MEM123_POISON(slab_cur, static_cast<size_t>(slab_end - slab_cur));
    }
    // Fresh slab memory is zero.
    Head *h = reinterpret_cast<Head *>(slab_cur);
    MEM123_UNPOISON(h, need);
    slab_cur += need;
    h->cls = cls;
    ++mem123_slab_live;
    return h + 1;
}

// A block of its own from the heap (too large to pool, or no pool).
__attribute__((noinline)) void *heap_block(size_t n)
{
    if (n > (size_t)-1 - sizeof(Head) - GRAIN) return nullptr;
    Head *h = static_cast<Head *>(std::calloc(1, sizeof(Head) + n));
    if (h == nullptr) return nullptr;
    h->cls = 0;
    return h + 1;
}

} // namespace

Free *mem123_free_list[MEM123_CLASSES + 1];
size_t mem123_slab_live = 0;

// The inline path of mem123get takes a free pooled block when no failure is
// pending; everything else comes here.
long mem123_failed = 0;

void *mem123get_other(size_t n)
{
    ++mem123_count;
    if (mem123_fail_at > 0 && countdown_fails()) {
        ++mem123_failed;
        return nullptr;
    }
    if (n == 0) n = 1;
    if (MEM123_POOL && n <= CLASSES * GRAIN) {
        size_t cls = (n + GRAIN - 1) / GRAIN;
        Free *f = mem123_free_list[cls];
        if (f != nullptr) {
            MEM123_UNPOISON(f, cls * GRAIN);
            mem123_free_list[cls] = f->next;
            std::memset(f, 0, cls * GRAIN);
            ++mem123_slab_live;
            return f;
        }
        void *b = slab_block(cls);
        if (b == nullptr) ++mem123_failed;
        return b;
    }
    void *b = heap_block(n);
    if (b == nullptr) ++mem123_failed;
    return b;
}

void mem123put_other(void *p)
{
    if (p == nullptr) return;
    Head *h = static_cast<Head *>(p) - 1;
    size_t cls = h->cls;
    if (MEM123_POOL && cls - 1 < CLASSES) { // 0: a heap block
        Free *f = static_cast<Free *>(p);
        f->next = mem123_free_list[cls];
        mem123_free_list[cls] = f;
        --mem123_slab_live;
        MEM123_POISON(f, cls * GRAIN);
        return;
    }
    std::free(h);
}

void mem123trim(void)
{
    // Blocks still in use keep their slabs (and with them the free lists).
    if (mem123_slab_live != 0) {
#ifdef MEM123_ASAN
        // With nothing open, blocks still out are either held by a caller or
        // lost. The slabs are let go of without being freed: a slab stays
        // reachable through the blocks held in it, and one whose blocks are
        // all lost is reported as a leak, as lost heap blocks would be.
        // No link between them is left to keep a slab reachable.
        for (size_t c = 0; c <= CLASSES; ++c) {
            for (Free *f = mem123_free_list[c]; f != nullptr;) {
                MEM123_UNPOISON(f, c * GRAIN);
                Free *n = f->next;
                f->next = nullptr;
                MEM123_POISON(f, c * GRAIN);
                f = n;
            }
            mem123_free_list[c] = nullptr;
        }
        while (slabs != nullptr) {
            Slab *n = slabs->next;
            slabs->next = nullptr;
            slabs = n;
        }
        slab_cur = nullptr;
        slab_end = nullptr;
#endif
        return;
    }
    for (size_t c = 0; c <= CLASSES; ++c) mem123_free_list[c] = nullptr;
    while (slabs != nullptr) {
        Slab *n = slabs->next;
        MEM123_UNPOISON(slabs, SLAB_BYTES); // the heap takes it back whole
        std::free(slabs);
        slabs = n;
    }
    slab_cur = nullptr;
    slab_end = nullptr;
}

char *mem123dupn(const char *s, size_t n)
{
    char *p = static_cast<char *>(mem123get(n + 1));
    if (p == nullptr) return nullptr;
    if (n) std::memcpy(p, s, n);
    p[n] = '\0';
    return p;
}

char *mem123dup(const char *s) { return mem123dupn(s, std::strlen(s)); }
