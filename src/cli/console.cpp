// cli/console - console text, errors with the library's or the system's reason, notes, and the commands of -i.
#include "cli/console.h"

#include <cerrno>
#include <cstring>

#include "cli/names.h"
#include "f123.h"

// An output path of "-" means that standard output carries the data, so console text there would
// mix with it.
bool console(const Options &o) { return !o.quiet && !(o.out_path != nullptr && std::strcmp(o.out_path, "-") == 0); }

void vsay(const Options &o, const char *fmt, va_list ap)
{
    if (console(o)) std::vprintf(fmt, ap);
}

void say(const Options &o, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsay(o, fmt, ap);
    va_end(ap);
}

void fail(const Options &o, const std::string &file_name, const std::string &text_raw, const char *deco,
          const std::string &why_raw)
{
    const std::string file = shown_name(file_name), text = shown_name(text_raw), why = shown_name(why_raw);
    if (console(o)) {
        // deco replaces the text only on the console and is printed as given, without shown_name;
        // standard error gets the plain text.
        std::printf("\n%s", deco != nullptr ? deco : text.c_str());
        if (!why.empty()) {
            // Flushed first, so that the message on standard output appears before its reason on
            // standard error.
            std::fflush(stdout);
            std::fprintf(stderr, "\nvantaro: %s: %s\n", file.c_str(), why.c_str());
        }
    } else if (why.empty()) {
        std::fprintf(stderr, "vantaro: %s: %s\n", file.c_str(), text.c_str());
    } else {
        std::fprintf(stderr, "vantaro: %s: %s (%s)\n", file.c_str(), text.c_str(), why.c_str());
    }
}

void note(const Options &o, const std::string &file_name, const std::string &text_raw)
{
    // Quiet drops notes altogether, whereas fail still reports to standard error.
    if (o.quiet) return;
    const std::string file = shown_name(file_name), text = shown_name(text_raw);
    if (console(o)) {
        std::printf("\n%s", text.c_str());
    } else {
        std::fprintf(stderr, "vantaro: %s: %s\n", file.c_str(), text.c_str());
    }
}

std::string reason_text(FILE *fpin)
{
    int code = err123code(fpin);
    if (code == F123_OK) return std::string();
    long rec = 0, at = 0;
    char b[96];
    if (fpin != nullptr && err123where(fpin, &rec, &at)) {
        // Record 0 is the descriptive record, named without an offset; others read like "data
        // record 3 (at byte 2048): ...".
        if (rec <= 0) return std::string("descriptive record: ") + err123text(code);
        std::snprintf(b, sizeof b, "data record %ld (at byte %ld): ", rec, at);
        return b + std::string(err123text(code));
    }
    return err123text(code);
}

int finish_stdout(int rc)
{
    // Cleared so that an older error is not reported as the cause of this flush.
    errno = 0;
    bool bad = std::fflush(stdout) != 0;
    int err = errno;
    // An earlier write may have failed although this flush succeeds; the stream's error flag
    // remembers it.
    if (std::ferror(stdout)) bad = true;
    if (!bad) return rc;
    if (err != 0) {
        std::fprintf(stderr, "vantaro: write error on standard output: %s\n", std::strerror(err));
    } else {
        std::fprintf(stderr, "vantaro: write error on standard output\n");
    }
    return 1;
}

int read_command()
{
    std::fflush(stdout);
    int first = std::getchar();
    // End of input counts as the command 'b', so a closed input cannot keep the caller waiting.
    if (first == EOF) return 'b';
    int c = first;
    while (c != '\n' && c != EOF) c = std::getchar();
    // The rest of the line is already consumed: "next" gives 'n', an empty line gives 0.
    return first == '\n' ? 0 : first;
}
