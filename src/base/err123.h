/*
 * err123.h - noting why an operation failed (not public). Every failure
 * leaves its reason (F123_E_*) in the file's management record, where
 * err123code finds it, and as the library's last failure, for the failures
 * that have no file to keep them (an open that fails, a stream that is not
 * the library's).
 */
#ifndef ERR123_H
#define ERR123_H

#include "stc123.h"

// The reason of the library's last failure, whatever its file.
extern long err123last;

// Failures are the cold paths: their calls are marked so, so that the paths
// that succeed are laid out and inlined as if the calls were not there.
#if defined(__GNUC__)
#define ERR123_COLD __attribute__((cold, noinline))
#else
#define ERR123_COLD
#endif

// Notes `code` as the reason of a failure on f (which may be null) and
// returns 0, so that a failing path reads `return err123fail(f, code);`.
ERR123_COLD int err123fail(fm *f, long code);

// As err123fail, for a failure while reading records: also notes where, the
// record being read (0 for the DDR) and the offset of its first byte.
ERR123_COLD int err123read(fm *f, long code);

#endif
