// runbin - runs a program of the build for the end-to-end tests (see
// runbin.h): fork and exec, standard streams through files of a scratch
// directory of the process's own, and a time limit, so that a run that
// hangs fails its test instead of holding up the suite.
#include "runbin.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include "ddfbuild.h"

namespace runbin {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

} // namespace

Result run(const std::vector<std::string> &args, const Options &opt)
{
    static const ddfb::Scratch io("run-io");
    const std::string out_path = io / "out", err_path = io / "err", in_path = io / "in", supp = io / "lsan.supp";
    if (opt.strict_leaks && SANITIZED && !std::filesystem::exists(supp)) {
        // Buffers the C and C++ runtimes keep for the whole process.
        ddfb::write_file(supp, "leak:libstdc++\nleak:_IO_file_doallocate\n");
    }
    std::vector<std::string> argv_s = args;
    std::vector<char *> argv;
    for (std::string &a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string lsan = "use_globals=0:print_suppressions=0:suppressions=" + supp;
    const std::string &stdout_path = opt.stdout_to.empty() ? out_path : opt.stdout_to;
    ddfb::write_file(out_path, "");
    ddfb::write_file(in_path, opt.stdin_text);

    Result r;
    if (argv_s.empty()) return r;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(opt.stdin_text.empty() ? "/dev/null" : in_path.c_str(), O_RDONLY);
        int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | (opt.stdout_append ? O_APPEND : O_TRUNC), 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(opt.cwd.c_str()) != 0) _exit(125);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (opt.file_size_cap > 0) {
            // A write past the cap then fails with EFBIG, as on a full device.
            struct rlimit rl;
            rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(opt.file_size_cap);
            if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(125);
        }
        // The run starts with the usual dispositions of the signals that end
        // a program, whatever the suite's own are.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
        for (const std::string &e : opt.env) {
            std::string::size_type eq = e.find('=');
            if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        if (opt.strict_leaks && SANITIZED) setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(126);
    }
    if (pid < 0) return r;
    if (opt.meanwhile) opt.meanwhile(static_cast<int>(pid));
    int ws = 0;
    for (int waited_ms = 0;; waited_ms += 10) {
        pid_t got = waitpid(pid, &ws, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) break;
        if (waited_ms >= opt.limit_seconds * 1000) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        usleep(10000);
    }
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
    r.out = ddfb::read_file(out_path);
    r.err = ddfb::read_file(err_path);
    return r;
}

std::string shell_quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}


Result run_in(const std::string &bin, const std::vector<std::string> &args, const std::string &cwd,
              const std::string &input, bool strict_leaks)
{
    Options o;
    o.cwd = cwd;
    o.stdin_text = input;
    o.strict_leaks = strict_leaks;
    std::vector<std::string> argv = {bin};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, o);
}

std::vector<std::string> files_below(const std::string &root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    if (!fs::is_directory(root)) return files;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace runbin
