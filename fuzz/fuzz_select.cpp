// Fuzz target: the selections and the summary (--tag, --records, --stats)
// over arbitrary file bytes, checked against the full report of the same
// bytes (the browse loop, src/report/browse123):
//  - --records of every record is the full report, in text and in JSON
//    (less the JSON selection line);
//  - --records N-M is the full report's records N to M, then the stop line
//    (or the report's own end when the file ends or fails first); in JSON
//    the record lines N to M;
//  - --tag is the full report without the lines of the other tags;
//  - --stats counts the records the full report has, and ends where it ends;
//    its JSON object parses with the strict reader.
// The selections come from the input's size and bytes, so every file is a
// seed as it stands. The text comparisons split the report into lines and
// are made when no byte of the input is a line feed (a value may hold one).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "f123.h"
#include "fuzz_util.h"
#include "jsonread.h"
#include "progress/progress.h"
#include "report/browse123.h"
#include "select/select.h"

namespace {

const char EOR[] = "\n##### End of Record ##################################";
const char EOF_BANNER[] = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n"
                          "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n"
                          "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";

// A report written into memory.
struct Sink {
    char *p = nullptr;
    size_t n = 0;
    FILE *fp = open_memstream(&p, &n);
    char buf[4096];
    std::string take()
    {
        std::fclose(fp);
        fp = nullptr;
        std::string s(p, n);
        std::free(p);
        p = nullptr;
        return s;
    }
    ~Sink()
    {
        if (fp != nullptr) std::fclose(fp);
        std::free(p);
    }
};

struct Body {
    bool ok = false;
    std::string text;
};

FILE *open_file(const char *path)
{
    FILE *fp = nullptr;
    long level = 0;
    char ice[2] = {0, 0}, ccs[4] = {0, 0, 0, 0};
    if (!beg123file(path, 'R', &level, ice, ccs, &fp)) {
        if (fp != nullptr) end123file(&fp);
        return nullptr;
    }
    return fp;
}

// A terminal of the process's own (a pseudo-terminal), or -1.
int open_tty()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const char *name = ptsname(master);
    return name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
}

// The full report's body (br123body), or with `sel` the selection's
// (sel123body, its failures written as the program writes them).
Body body(const char *path, const sel123 *sel, bool json, int order)
{
    Body b;
    FILE *fp = open_file(path);
    if (fp == nullptr) return b;
    Sink sink;
    rep123out out;
    js123out js;
    if (json) {
        if (!js123start(&js, sink.fp, path)) fz::check("js123start failed", "select");
    } else {
        rep123start(&out, sink.fp, sink.buf, sizeof sink.buf);
    }
    // The progress line is asked for as the program asks, with standard
    // error a terminal while it begins (its line comes only after a second).
    static int tty = open_tty();
    const int saved = tty >= 0 ? dup(STDERR_FILENO) : -1;
    if (saved >= 0) dup2(tty, STDERR_FILENO);
    prog_begin(path, fp, true);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (sel == nullptr) {
        br123error err;
        b.ok = br123body(fp, path, order, 0, json ? nullptr : &out, json ? &js : nullptr, &err);
    } else {
        br123error err;
        b.ok = sel123body(fp, path, *sel, order == 0 ? 1 : 0, &out, json ? &js : nullptr, &err);
    }
    prog_done();
    if (json ? !js123end(&js) : !rep123end(&out)) fz::check("a report in memory could not be written", "select");
    b.text = sink.take();
    end123file(&fp);
    return b;
}

std::vector<std::string> lines_of(const std::string &s)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        size_t e = s.find('\n', at);
        if (e == std::string::npos) e = s.size();
        out.push_back(s.substr(at, e - at));
        at = e + 1;
    }
    return out;
}

std::string join(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
}

// The tags of the file's subfields, as the subfield reader gives them.
std::vector<std::string> tags_of(const char *path)
{
    std::vector<std::string> tags;
    FILE *fp = open_file(path);
    if (fp == nullptr) return tags;
    long ddr_len = 0;
    int status = 0;
    std::vector<char> buf;
    if (get123ddlen(fp, &ddr_len) && ddr_len >= 0 && ddr_len < (1L << 24)) {
        buf.resize(static_cast<size_t>(ddr_len) + 4096);
        if (rd123ddrec(fp, buf.data(), static_cast<long>(buf.size()), &status)) {
            char tag[F123_TAGSZ > 16 ? F123_TAGSZ : 16] = "";
            char leadid = ' ';
            long len = 0;
            std::set<std::string> seen;
            while (rd123sfld(fp, tag, &leadid, buf.data(), static_cast<long>(buf.size()), &len, &status)) {
                if (seen.insert(tag).second) tags.push_back(tag);
                if (status == STAT_EOF || tags.size() > 64) break;
            }
        }
    }
    end123file(&fp);
    return tags;
}

bool plain_tag(const std::string &t)
{
    if (t.empty() || t == "ERROR") return false;
    for (char c : t)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// The start of a text report line of tag t: the tag in a column of five, a space.
std::string tag_column(const std::string &t)
{
    std::string c = t;
    if (c.size() < 5) c.append(5 - c.size(), ' ');
    return c + " ";
}

void differ(const char *what, const std::string &want, const std::string &got)
{
    std::fprintf(stderr, "\nwanted (%zu bytes):\n%.2000s\ngot (%zu bytes):\n%.2000s\n", want.size(), want.c_str(),
                 got.size(), got.c_str());
    fz::check(what, "select");
}

// The full text report's records N to M as --records N-M gives them.
std::string text_range(const std::string &full, long first, long last)
{
    std::vector<std::string> chunks;
    size_t at = 0;
    for (;;) {
        size_t e = full.find(EOR, at);
        if (e == std::string::npos) break;
        chunks.push_back(full.substr(at, e + std::strlen(EOR) - at));
        at = e + std::strlen(EOR);
    }
    const std::string tail = full.substr(at);
    const long r = static_cast<long>(chunks.size());
    std::string want;
    const long upto = last == 0 || last > r ? r : last;
    for (long i = first; i <= upto; ++i) want += chunks[static_cast<size_t>(i - 1)];
    if (last > 0 && last <= r) return want + "\n##### Stopped after record " + std::to_string(last) + " #####\n";
    if (first <= r + 1) return want + tail;
    // The last record is not selected: only how the report ended.
    const size_t banner = std::strlen(EOF_BANNER);
    if (tail.size() >= banner && tail.compare(tail.size() - banner, banner, EOF_BANNER) == 0)
        return want + EOF_BANNER;
    const size_t nl = tail.rfind('\n');
    return want + (nl == std::string::npos ? std::string() : tail.substr(nl));
}

jsonread::Value parse_line(const std::string &line)
{
    jsonread::Value v;
    std::string error;
    if (!jsonread::parse(line, v, error)) {
        std::fprintf(stderr, "\n%s\n%.2000s\n", error.c_str(), line.c_str());
        fz::check("a JSON line of a selection does not parse", "select");
    }
    return v;
}

std::string type_of(const jsonread::Value &v)
{
    return v.kind == jsonread::Value::Object && v.has("type") ? v["type"].text : std::string();
}

// The type of a report's JSON line, as the writers begin every line (the
// lines' strictness is the report target's to check).
bool of_type(const std::string &line, const char *type)
{
    const std::string head = std::string("{\"type\":\"") + type + "\"";
    return line.compare(0, head.size(), head) == 0;
}

// The number of a record line.
long number_of(const std::string &line)
{
    const size_t at = line.find(",\"number\":");
    return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + 10, nullptr, 10);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fz::input_file(data, size);
    int order = 0;
    g123order(&order);
    const bool lines_hold = std::memchr(data, '\n', size) == nullptr;
    unsigned h = 2166136261u;
    for (size_t i = 0; i < size && i < 256; ++i) h = (h ^ data[i]) * 16777619u;

    const Body full = body(path, nullptr, false, order);
    const Body full_js = body(path, nullptr, true, order);

    // Every record.
    sel123 all;
    if (!sel123records(&all, "1-")) fz::check("--records 1- refused", "select");
    const Body every = body(path, &all, false, order);
    if (every.ok != full.ok || every.text != full.text)
        differ("--records 1- is not the full report", full.text, every.text);
    const Body every_js = body(path, &all, true, order);
    {
        std::vector<std::string> got = lines_of(every_js.text), want = lines_of(full_js.text);
        std::vector<std::string> kept;
        for (const std::string &l : got) {
            // the selection's own line is strict JSON of its type
            if (!of_type(l, "selection")) kept.push_back(l);
            else if (type_of(parse_line(l)) != "selection") fz::check("a selection line of another type", "select");
        }
        if (every_js.ok != full_js.ok || kept != want)
            differ("--records 1- --json is not the full JSON report", join(want), join(kept));
    }

    // A range of records.
    sel123 range;
    const long first = 1 + static_cast<long>(h % 4);
    const long last = (h >> 4) % 3 == 0 ? 0 : first + static_cast<long>((h >> 6) % 3);
    const std::string range_text = std::to_string(first) + "-" + (last > 0 ? std::to_string(last) : "");
    if (!sel123records(&range, range_text.c_str())) fz::check("a well-formed --records refused", "select");
    const Body ranged = body(path, &range, false, order);
    if (lines_hold && ranged.text != text_range(full.text, first, last))
        differ("--records N-M is not the full report's records N to M", text_range(full.text, first, last),
               ranged.text);
    const Body ranged_js = body(path, &range, true, order);
    {
        std::vector<std::string> want, got;
        for (const std::string &l : lines_of(full_js.text)) {
            if (!of_type(l, "record")) continue;
            const long n = number_of(l);
            if (n >= first && (last == 0 || n <= last)) want.push_back(l);
        }
        for (const std::string &l : lines_of(ranged_js.text)) {
            if (of_type(l, "record")) got.push_back(l);
            // the stop line is the selection's own
            if (of_type(l, "end") && type_of(parse_line(l)) != "end") fz::check("an end line of another type", "select");
        }
        // a record cut short by a failure has no line of its own in either
        if (got != want) differ("--records N-M --json has other record lines", join(want), join(got));
    }

    // A choice of the file's tags (and one it lacks).
    const std::vector<std::string> tags = tags_of(path);
    bool plain = lines_hold;
    for (const std::string &t : tags) plain = plain && plain_tag(t);
    std::string pick;
    std::set<std::string> chosen;
    for (size_t i = 0; i < tags.size(); ++i)
        if ((h >> (i % 24)) & 1) {
            pick += (pick.empty() ? "" : ",") + tags[i];
            chosen.insert(tags[i]);
        }
    if (pick.empty()) pick = "ZZZZ";
    sel123 by_tag;
    if (sel123tags(&by_tag, pick.c_str())) {
        const Body tagged = body(path, &by_tag, false, order);
        if (plain) {
            std::vector<std::string> want;
            for (const std::string &l : lines_of(full.text)) {
                bool other = false;
                for (const std::string &t : tags)
                    other = other || (chosen.count(t) == 0 && l.compare(0, tag_column(t).size(), tag_column(t)) == 0);
                if (!other) want.push_back(l);
            }
            if (tagged.ok != full.ok || lines_of(tagged.text) != want)
                differ("--tag is not the full report without the other tags' lines", join(want), tagged.text);
        }
        body(path, &by_tag, true, order);
    } else if (pick.size() < 200) {
        fz::check("tags of the file refused by --tag", "select");
    }

    // The summary.
    sel123 stats;
    stats.stats = true;
    const Body sum = body(path, &stats, false, order);
    const Body sum_js = body(path, &stats, true, order);
    if (sum.ok != full.ok || sum_js.ok != full.ok) fz::check("--stats ends otherwise than the report", "select");
    if (!sum_js.text.empty()) {
        const jsonread::Value v = parse_line(sum_js.text.substr(0, sum_js.text.size() - 1));
        if (type_of(v) != "stats") fz::check("the JSON summary is no stats object", "select");
        if (full.ok) {
            long records = 0;
            for (const std::string &l : lines_of(full_js.text))
                if (of_type(l, "record")) ++records;
            if (std::strtol(v["records"].text.c_str(), nullptr, 10) != records)
                fz::check("--stats counts other records than the report has", "select");
        }
    }
    return 0;
}
