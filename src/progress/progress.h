/*
 * progress.h - the progress line of long runs: when standard error is a
 * terminal and a file's browse has gone on for more than a second, one line
 * on standard error, rewritten in place (bytes read of the total, records,
 * MB/s), and cleared when the file is done. Never with -q, never when
 * standard error is not a terminal.
 */
#ifndef VANTARO_PROGRESS_H
#define VANTARO_PROGRESS_H

#include <cstdio>
#include <string>

// Shows progress for the browse of `file` opened as fpin (its size is the
// total when it is a regular file) when `wanted` and standard error is a
// terminal.
void prog_begin(const std::string &file, FILE *fpin, bool wanted);

// Clears the line, if one was shown, and stops.
void prog_done();

#endif
