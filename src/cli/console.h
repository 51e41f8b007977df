// cli/console - the console and the messages of a run: texts, errors with their reasons, notes, commands.
#ifndef CLI_CONSOLE_H
#define CLI_CONSOLE_H

#include <cstdarg>
#include <cstdio>
#include <string>

#include "cli/options.h"

// The console is standard output, unless -q or the reports go there.
bool console(const Options &o);

// Console text (printf's format), when there is a console.
void say(const Options &o, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void vsay(const Options &o, const char *fmt, va_list ap);

// An error of the run on `file`: the console line as always ("\n" and the
// text, in `deco` when given) with the reason below it on standard error;
// or without a console one line on standard error, "vantaro: FILE: TEXT",
// with the reason in parentheses. `why` is the reason's text (empty: none).
// Names are shown escaped (shown_name).
void fail(const Options &o, const std::string &file, const std::string &text, const char *deco = nullptr,
          const std::string &why = "");

// A note of the run that is not an error: on the console, or on standard
// error when standard output carries the reports; none with -q.
void note(const Options &o, const std::string &file, const std::string &text);

// The library's reason for a failure: what failed and, for a read, the
// record and the offset of its first byte; empty when there is none. fpin
// may be null (an open that failed).
std::string reason_text(FILE *fpin);

// Flushes and checks standard output at the end of a run: console text that
// could not be written fails the run (status 1, said on standard error).
int finish_stdout(int rc);

// Reads one console line; only its first character counts. End of input
// counts as "b": no more prompts.
int read_command();

#endif
