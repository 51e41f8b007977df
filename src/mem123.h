/*
 * mem123.h - the library's one allocation point. Every allocation of the
 * library goes through these functions, so that a test build can make the
 * Nth allocation fail (mem123_fail_at) and check that the failure is handled.
 * Allocations never throw; memory is zeroed.
 */
#ifndef MEM123_H
#define MEM123_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *mem123get(size_t n);                     /* zeroed block, or null */
void mem123put(void *p);                       /* release; null is allowed */
char *mem123dup(const char *s);                /* copy of a text, or null */
char *mem123dupn(const char *s, size_t n);     /* n bytes and a NUL, or null */
void mem123trim(void);                         /* return kept free blocks to the heap */

/* Allocation-failure hook for tests: when mem123_fail_at is above 0 it is
 * counted down by every allocation, and the allocation that brings it to 0
 * fails (and every later one while mem123_fail_sticky is set). */
extern long mem123_fail_at;
extern int mem123_fail_sticky;
extern long mem123_count; /* allocations made so far */

#ifdef __cplusplus
}
#endif

#endif
