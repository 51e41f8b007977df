// cli/options - the command line read into the run's settings, and the options that exclude each other refused.
#include "cli/options.h"

#include <getopt.h>

#include <cstring>

#include "base/cat123.h"
#include "cli/names.h"
#include "input/input.h"

namespace {

// The long options; those with a short form give its letter.
enum {
    OPT_JSON = 256,
    OPT_DDR,
    OPT_CATALOG,
    OPT_VERSION,
    OPT_STDIN,
    OPT_TAG,
    OPT_RECORDS,
    OPT_STATS,
    OPT_UPDATES,
    OPT_WRITE_CELL,
    OPT_CHECK
};
const struct option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"interactive", no_argument, nullptr, 'i'},
    {"quiet", no_argument, nullptr, 'q'},
    {"output", required_argument, nullptr, 'o'},
    {"dir", required_argument, nullptr, 'd'},
    {"json", no_argument, nullptr, OPT_JSON},
    {"ddr", no_argument, nullptr, OPT_DDR},
    {"catalog", required_argument, nullptr, OPT_CATALOG},
    {"stdin", no_argument, nullptr, OPT_STDIN},
    {"tag", required_argument, nullptr, OPT_TAG},
    {"records", required_argument, nullptr, OPT_RECORDS},
    {"stats", no_argument, nullptr, OPT_STATS},
    {"check", no_argument, nullptr, OPT_CHECK},
    {"updates", no_argument, nullptr, OPT_UPDATES},
    {"write-cell", required_argument, nullptr, OPT_WRITE_CELL},
    {nullptr, 0, nullptr, 0},
};

// The option argv[optind - 1] stood for, as the user wrote it (for errors).
std::string option_named(int c, int long_index)
{
    if (long_index >= 0) return cat123({"--", LONG_OPTIONS[long_index].name});
    return cat123({'-', static_cast<char>(c)});
}

// What an option given without its value needs, by its letter or code.
const char *value_wanted(int opt)
{
    switch (opt) {
    case 'o': return "a path (or - for standard output)";
    case 'd': return "a folder";
    case OPT_TAG: return "tags: TAG[,TAG...]";
    case OPT_RECORDS: return "records: N, N-M or N-";
    case OPT_WRITE_CELL: return "a path";
    default: return "a catalogue";
    }
}

int usage(std::string &why, const char *text)
{
    why = text;
    return OPTIONS_USAGE;
}

int usage(std::string &why, const std::string &text) { return usage(why, text.c_str()); }

// The options one by one; OPTIONS_RUN when every one was understood.
int read_options(int argc, char **argv, Options &o, bool &take_stdin, std::string &why)
{
    opterr = 0; // the errors below name the option themselves
    for (;;) {
        int long_index = -1;
        const int c = getopt_long(argc, argv, ":hiqo:d:", LONG_OPTIONS, &long_index);
        if (c == -1) return OPTIONS_RUN;
        const char *value = optarg;
        const bool empty = value != nullptr && value[0] == '\0';
        switch (c) {
        case 'h': return OPTIONS_HELP;
        case OPT_VERSION: return OPTIONS_VERSION;
        case 'i': o.interactive = 1; break;
        case 'q': o.quiet = true; break;
        case OPT_JSON: o.json = true; break;
        case OPT_DDR: o.ddr_only = true; break;
        case OPT_STDIN: take_stdin = true; break;
        case OPT_STATS: o.sel.stats = true; break;
        case OPT_UPDATES: o.updates = true; break;
        case OPT_CHECK: o.check = true; break;
        case OPT_WRITE_CELL:
            if (empty) return usage(why, "--write-cell needs a path");
            o.write_cell = value;
            break;
        case OPT_TAG:
            if (!sel123tags(&o.sel, value)) return usage(why, "--tag needs tags: TAG[,TAG...]");
            break;
        case OPT_RECORDS:
            if (!sel123records(&o.sel, value))
                return usage(why, "--records needs N, N-M or N- (from 1, N <= M)");
            break;
        case 'o':
            if (empty)
                return usage(why, cat123({option_named(c, long_index), " needs a path (or - for standard output)"}));
            o.out_path = value;
            break;
        case 'd':
            if (empty) return usage(why, cat123({option_named(c, long_index), " needs a folder"}));
            o.out_dir = value;
            break;
        case OPT_CATALOG:
            if (empty) return usage(why, "--catalog needs a catalogue");
            o.catalog = value;
            break;
        case ':': {
            // The option that lacks its value, as given (optopt: its letter or code).
            const std::string given = argv[optind - 1];
            const std::string name =
                given.compare(0, 2, "--") == 0 ? given : cat123({'-', static_cast<char>(optopt)});
            return usage(why, cat123({name, " needs ", value_wanted(optopt)}));
        }
        default: {
            // '?': an unknown option (optopt 0 for a long one), or a long
            // option given a value it takes none of.
            const std::string given = argv[optind - 1];
            const std::string name = given.substr(0, given.find('='));
            if (optopt != 0 && given.compare(0, 2, "--") == 0) why = cat123({"option ", name, " takes no value"});
            else if (optopt != 0) why = cat123({"unknown option -", static_cast<char>(optopt)});
            else why = cat123({"unknown option ", name});
            return OPTIONS_USAGE;
        }
        }
    }
}

// The settings together: the text of the first that do not go together,
// or null (the run names no file: the caller's).
const char *refused(const Options &o)
{
    const bool to_stdout = o.out_path != nullptr && std::strcmp(o.out_path, "-") == 0;
    if (o.catalog != nullptr && !o.files.empty()) return "--catalog takes no other files";
    if (o.out_path != nullptr && o.out_dir != nullptr) return "-o and -d exclude each other";
    if (o.out_path != nullptr && !to_stdout && (o.catalog != nullptr || o.files.size() > 1))
        return "-o PATH takes one input only";
    if (o.interactive && (o.quiet || to_stdout || o.json || o.ddr_only))
        return "-i needs the console: not with -q, -o -, --json or --ddr";
    if (o.sel.active() && (o.interactive || o.ddr_only))
        return "--tag, --records and --stats write a report: not with -i or --ddr";
    if (o.sel.stats && (o.sel.ranged || !o.sel.tags.empty()))
        return "--stats sums up the whole file: not with --tag or --records";
    if (o.ddr_only && (o.out_path != nullptr || o.out_dir != nullptr || o.catalog != nullptr))
        return "--ddr prints on standard output: not with -o, -d or --catalog";
    if (o.write_cell != nullptr && !o.updates) return "--write-cell needs --updates";
    if (o.updates && o.ddr_only) return "--updates reports a cell: not with --ddr";
    for (size_t i = 0; i < o.files.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (same_file(o.files[i], o.files[j])) return "the same file is given twice";
    if (o.check && (o.interactive || o.quiet || o.ddr_only || o.updates || o.out_path != nullptr ||
                    o.out_dir != nullptr))
        return "--check prints on standard output: not with -i, -q, -o, -d, --ddr or --updates";
    return nullptr;
}

} // namespace

int parse_options(int argc, char **argv, Options *o, std::string *why)
{
    bool take_stdin = false;
    const int asked = read_options(argc, argv, *o, take_stdin, *why);
    if (asked != OPTIONS_RUN) return asked;
    for (int i = optind; i < argc; ++i) o->files.push_back(argv[i]);
    // --stdin alone reads standard input; with names it also takes those
    // that are no regular files as streams. A stream's report goes to
    // standard output unless -o or -d says otherwise.
    if (take_stdin && o->files.empty() && o->catalog == nullptr) o->files.push_back("-");
    in_take_streams(take_stdin);
    bool streamed = take_stdin;
    for (const std::string &f : o->files) streamed = streamed || in_is_stdin(f);
    if (streamed && o->interactive) {
        *why = "-i reads its commands from standard input: not with - or --stdin";
        return OPTIONS_USAGE;
    }
    if (streamed && o->out_path == nullptr && o->out_dir == nullptr && !o->ddr_only && !o->check) o->out_path = "-";
    if (o->catalog == nullptr && o->files.empty()) {
        *why = "no FILE given";
        if (o->out_dir != nullptr) *why += cat123({" (-d took ", o->out_dir, " as its folder)"});
        else if (o->out_path != nullptr) *why += cat123({" (-o took ", o->out_path, " as its path)"});
        return OPTIONS_USAGE;
    }
    const char *no = refused(*o);
    if (no == nullptr) return OPTIONS_RUN;
    *why = no;
    return OPTIONS_USAGE;
}
