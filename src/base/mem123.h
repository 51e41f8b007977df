/*
 * mem123.h - the library's one allocation point. Every allocation of the
 * library goes through these functions, so that a test build can make the
 * Nth allocation fail (mem123_fail_at) and check that the failure is handled.
 * Allocations never throw; memory is zeroed.
 */
#ifndef MEM123_H
#define MEM123_H

#include <stddef.h>
#include <string.h>

/* Small blocks are pooled in every build, the sanitizer builds included:
 * under AddressSanitizer a block on a free list is poisoned, so that a use
 * after its release is reported as with the heap, and unpoisoned when it is
 * handed out again. A build for a checker that cannot be told (valgrind's
 * memcheck) may switch the pool off with -DMEM123_POOL=0. */
#ifndef MEM123_POOL
#define MEM123_POOL 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MEM123_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEM123_ASAN 1
#endif
#endif
#ifdef MEM123_ASAN
#include <sanitizer/asan_interface.h>
#define MEM123_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MEM123_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define MEM123_POISON(p, n) ((void)(p), (void)(n))
#define MEM123_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#ifdef __cplusplus
extern "C" {
#endif

static inline void *mem123get(size_t n);       /* zeroed block, or null */
static inline void mem123put(void *p);         /* release; null is allowed */
char *mem123dup(const char *s);                /* copy of a text, or null */
char *mem123dupn(const char *s, size_t n);     /* n bytes and a NUL, or null */
void mem123trim(void);                         /* return kept free blocks to the heap */

/* Allocation-failure hook for tests: when mem123_fail_at is above 0 it is
 * counted down by every allocation, and the allocation that brings it to 0
 * fails (and every later one while mem123_fail_sticky is set). */
extern long mem123_fail_at;
extern int mem123_fail_sticky;
extern long mem123_count; /* allocations made so far */
extern long mem123_failed; /* allocations that failed so far: a caller that
                              gets 0 from a deep call tells want of memory
                              from its other failures by it */

/* ---- Inner workings, for the inline paths below only ------------------
 * A pooled block carries a one-word header with its size class (1 to
 * MEM123_CLASSES grains of MEM123_GRAIN bytes; 0: a heap block of its own)
 * and goes back to the free list of its class. The common cases, a block
 * taken from or given back to a free list, are inline: most blocks are
 * value entries and stack entries made and released for every subfield,
 * and their sizes are mostly known where they are asked for. */
#define MEM123_GRAIN 16
#define MEM123_CLASSES 8
struct mem123_free {
    struct mem123_free *next;
};
extern struct mem123_free *mem123_free_list[MEM123_CLASSES + 1];
extern size_t mem123_slab_live; /* pooled blocks handed out and not yet put back */
void *mem123get_other(size_t n); /* every other allocation (counted there) */
void mem123put_other(void *p);   /* a heap block */

static inline void *mem123get(size_t n)
{
#if MEM123_POOL
    if (n - 1 < MEM123_CLASSES * MEM123_GRAIN && mem123_fail_at <= 0) {
        size_t cls = (n + MEM123_GRAIN - 1) / MEM123_GRAIN;
        struct mem123_free *f = mem123_free_list[cls];
        if (f != NULL) {
            MEM123_UNPOISON(f, cls * MEM123_GRAIN);
            mem123_free_list[cls] = f->next;
            ++mem123_count;
            ++mem123_slab_live;
            /* Sizes known at compile time clear with a few stores. */
            switch (cls) {
            case 1: memset(f, 0, 1 * MEM123_GRAIN); break;
            case 2: memset(f, 0, 2 * MEM123_GRAIN); break;
            case 3: memset(f, 0, 3 * MEM123_GRAIN); break;
            case 4: memset(f, 0, 4 * MEM123_GRAIN); break;
            default: memset(f, 0, cls * MEM123_GRAIN); break;
            }
            return f;
        }
    }
#endif
    return mem123get_other(n);
}

static inline void mem123put(void *p)
{
    if (p == NULL) return;
#if MEM123_POOL
    size_t cls = ((const size_t *)p)[-1];
    if (cls - 1 < MEM123_CLASSES) {
        struct mem123_free *f = (struct mem123_free *)p;
        f->next = mem123_free_list[cls];
        mem123_free_list[cls] = f;
        --mem123_slab_live;
        MEM123_POISON(f, cls * MEM123_GRAIN);
        return;
    }
#endif
    mem123put_other(p);
}

#ifdef __cplusplus
}
#endif

#endif
