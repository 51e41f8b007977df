// cli/outfile - a report written aside in its folder and renamed into place when whole; cleanup on interrupts.
#ifndef CLI_OUTFILE_H
#define CLI_OUTFILE_H

#include <cstdio>
#include <functional>
#include <string>

// One report being written. `fp` is the stream the report writers use; a
// write that fails keeps its errno here, so the failure can say why.
struct OutFile {
    FILE *fp = nullptr;
    int fd = -1;
    int dirfd = -1;      // the report's folder (owned)
    std::string base;    // the report's name in it
    std::string tmp;     // the temporary name in it, while the report is written aside
    int err = 0;         // errno of the first write or close that failed
    bool straight = false; // written straight into its name (a pipe or a device), or standard output
};

// Starts the report `base` in the folder `dirfd` (taken over: closed by
// out_commit or out_abandon). An entry of that name that is a FIFO or a
// character device (also through links, when `follow`) is written straight
// into; anything else but a directory is replaced when the report is whole.
// False with `why` (the system's reason) when it cannot be started; the
// folder is then closed.
bool out_open(OutFile *o, int dirfd, const std::string &base, bool follow, std::string *why);

// The reports go to standard output.
bool out_open_stdout(OutFile *o, std::string *why);

// Closes the report and puts it in place: renamed over its name (a link
// there replaced, never followed). False with `why` when a write, the close
// or the rename failed; the temporary file is then removed, and whatever had
// the report's name stays as it was.
bool out_commit(OutFile *o, std::string *why);

// Closes the report and removes the temporary file.
void out_abandon(OutFile *o);

// Writes the file `path` aside and puts it in place as a report is (a link
// at the name replaced, never followed; interrupts remove it): `fill`
// writes the whole file under the name it is given (the file aside, by
// path, beside `path`). A FIFO, a device or a directory at the name is
// refused (the file must be one that can be read back). False with `why`
// when the file could not be started, filled or put in place; whatever had
// the name then stays as it was.
bool out_write_named(const std::string &path,
                     const std::function<bool(const std::string &aside, std::string &why)> &fill,
                     std::string *why);

// Catches SIGINT, SIGTERM, SIGHUP and SIGPIPE (those not ignored when the
// program began): the report being written aside is removed, one line says
// so on standard error ("\n" before it when `console`), and the program ends
// by the signal (status 128 + signal).
void out_catch_signals(bool console);

// The input named in the interrupt's line (empty: none).
void out_interrupt_label(const std::string &shown);

#endif
