// runbin - runs a program of the build (the browse utility, the examples)
// the way the end-to-end tests need it: in a directory of its own, with a
// given standard input, standard output and error read back, a time limit,
// and, when asked, a cap on the size of every file it writes or something
// done while it runs.
#ifndef RUNBIN_H
#define RUNBIN_H

#include <functional>
#include <string>
#include <vector>

namespace runbin {

struct Result {
    int status = -1; // exit status; 128 + signal when killed; -1 when it could not be started
    int signal = 0;  // the signal that ended the run, or 0
    std::string out, err;
};

struct Options {
    std::string cwd = ".";            // the directory the run starts in
    std::string stdin_text;           // given on standard input (empty: /dev/null)
    std::string stdout_to;            // a file for standard output instead of one read back (out stays empty)
    bool stdout_append = false;       // stdout_to opened for appending, not emptied
    long file_size_cap = 0;           // > 0: no file of the run may grow past this many bytes (SIGXFSZ ignored)
    std::vector<std::string> env;     // NAME=value settings for the run
    bool strict_leaks = false;        // sanitizer build: memory held through globals at exit counts as a leak
    int limit_seconds = 60;           // a run that has not ended by then is killed
    // Called with the run's process id once it has started, before it is
    // waited for: to send it signals or read its output meanwhile.
    std::function<void(int pid)> meanwhile;
};

// Runs argv[0] with the arguments argv[1..].
Result run(const std::vector<std::string> &argv, const Options &opt = {});

// Runs `bin` with `args` in cwd, `input` on its standard input, memory held
// at exit counted as a leak unless `strict_leaks` is false: the end-to-end
// tests' usual run.
Result run_in(const std::string &bin, const std::vector<std::string> &args, const std::string &cwd,
              const std::string &input = "", bool strict_leaks = true);

// Every regular file below `root` but its notes (.md), sorted; none when
// root is no folder (the real-file tests skip then).
std::vector<std::string> files_below(const std::string &root);

// `s` quoted for the shell.
std::string shell_quote(const std::string &s);

} // namespace runbin

#endif
