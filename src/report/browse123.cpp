// The browse loop over the subfield view, the report's DDR part and the DDR
// view of `vantaro --ddr`.
#include "report/browse123.h"

#include <cstring>
#include <vector>

#include "f123.h"
#include "report/ddr123view.h"
#include "report/text123.h"

namespace {

// Reads one console line; only its first character counts. End of input
// counts as "b": no more prompts.
int read_command()
{
    std::fflush(stdout);
    int first = std::getchar();
    if (first == EOF) return 'b';
    int c = first;
    while (c != '\n' && c != EOF) c = std::getchar();
    return first == '\n' ? 0 : first;
}

// Where the bytes of the record being read begin in its file.
long record_offset() { return cur_fm != nullptr && cur_fm->cur_rp != nullptr ? cur_fm->cur_rp->dr_start : -1; }

// The kinds of report and of file: each a loop of its own, chosen in
// br123body.
enum Variant { TEXT6, TEXT9, JSON6, JSON9 };

struct Run {
    FILE *in;
    int reverse;
    int interactive;
    rep123out *txt;
    js123out *js;
    br123error *err;
};

// The error that stops the run, on its report.
void stop(Run &r, long record, const char *text, const char *line)
{
    r.err->set = true;
    r.err->text = text;
    r.err->line = line;
    r.err->why = br123reason(r.in);
    if (r.js != nullptr) {
        js123error(r.js, record, text, r.err->why.empty() ? nullptr : r.err->why.c_str());
    } else {
        rep123text(r.txt, line, std::strlen(line));
    }
}

const char EOR[] = "\n##### End of Record ##################################";
const char DOLLARS[] = "\n$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
const char EOFL[] = "\n$$$$$ END OF FILE $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";

// The text `s` to the report, and also to the console in interactive mode.
void both(Run &r, const char *s, size_t n)
{
    if (r.interactive) std::fwrite(s, 1, n, stdout);
    rep123text(r.txt, s, n);
}

// The END OF FILE banner that closes a text report.
void end_banner(Run &r)
{
    both(r, DOLLARS, sizeof DOLLARS - 1);
    both(r, EOFL, sizeof EOFL - 1);
    both(r, DOLLARS, sizeof DOLLARS - 1);
}

// Walks every subfield after the DDR and writes its report line, as text or
// (Js) as JSON Lines, with the texts of nine-character field controls (Fc9)
// or without. Returns true when the report was completed.
template <bool Js, bool Fc9> bool walk(Run &r)
{
    const f123view *vp = nullptr;
    long records = 0;
    bool new_record = true, new_field = true;
    char last_tag[sizeof vp->tag] = "";
    // The console gets the lines too while the run is interactive.
    FILE *echo = r.interactive ? stdout : nullptr;
    for (;;) {
        if (!rd123viewref(r.in, &vp)) {
            stop(r, new_record ? records + 1 : records, "ERROR READING DATA RECORD SUBFIELD",
                 "\nERROR READING DATA RECORD SUBFIELD");
            return false;
        }
        const f123sfmt *q9 = Fc9 ? &vp->sfmt : nullptr;
        const int status = vp->status;
        if constexpr (Js) {
            if (new_record) {
                js123record(r.js, ++records, record_offset());
                new_record = false;
                new_field = true;
            }
            if (new_field || status == STAT_BEG_FLD || std::memcmp(vp->tag, last_tag, sizeof last_tag) != 0) {
                js123fieldview(r.js, vp->tag);
                std::memcpy(last_tag, vp->tag, sizeof last_tag);
                new_field = false;
            }
            if constexpr (Fc9)
                js123view(r.js, vp, r.reverse, q9);
            else
                js123viewline(r.js, vp, r.reverse);
            if (status == STAT_END_FLD) new_field = true;
            if (status == STAT_END_REC) {
                js123record_end(r.js);
                new_record = true;
            } else if (status == STAT_EOF) {
                js123end_line(r.js, records);
                return true;
            }
            continue;
        } else {
            // The binary forms and character sets of nine-character field
            // controls have texts of their own.
            const char *text = nullptr;
            const size_t tn = Fc9 ? rep123fc9text(q9, vp->value, vp->len, &text) : REP123_ASIS;
            if (tn != REP123_ASIS)
                rep123viewdata(r.txt, vp, text, tn, echo);
            else if constexpr (Fc9)
                rep123view(r.txt, vp, r.reverse, echo); // the rarer line of these files, out of line
            else
                rep123viewline(r.txt, vp, r.reverse, echo);

            if (status == STAT_END_REC) {
                both(r, EOR, sizeof EOR - 1);
                if (r.interactive) {
                    std::printf("\nCommands:      b       - switch to batch mode");
                    std::printf("\n               q       - quit program");
                    std::printf("\n               <enter> - display next record");
                    std::printf("\nEnter command: ");
                    int cmd = read_command();
                    if (cmd == 'q') return true;
                    if (cmd == 'b') {
                        r.interactive = 0;
                        echo = nullptr;
                    }
                }
            } else if (status == STAT_EOF) {
                end_banner(r);
                return true;
            }
        }
    }
}

// Reads the DDR of fpin into ddr; false when it cannot be read. *status:
// STAT_EOF when no data record follows.
bool read_ddr(FILE *fpin, std::vector<char> &ddr, long *ddr_len, int *status)
{
    if (!get123ddlen(fpin, ddr_len) || *ddr_len < 0) return false;
    ddr.assign(static_cast<size_t>(*ddr_len) + 1, '\0');
    return rd123ddrec(fpin, ddr.data(), static_cast<long>(ddr.size()), status) != 0;
}

} // namespace

std::string br123reason(FILE *fpin)
{
    int code = err123code(fpin);
    if (code == F123_OK) return std::string();
    long rec = 0, at = 0;
    char b[96];
    if (fpin != nullptr && err123where(fpin, &rec, &at)) {
        if (rec <= 0) return std::string("descriptive record: ") + err123text(code);
        std::snprintf(b, sizeof b, "data record %ld (at byte %ld): ", rec, at);
        return b + std::string(err123text(code));
    }
    return err123text(code);
}

bool br123body(FILE *fpin, const std::string &file, int order, int interactive, rep123out *txt, js123out *js,
               br123error *err)
{
    (void)file;
    Run r{fpin, order == 0 ? 1 : 0, interactive, txt, txt != nullptr ? nullptr : js, err};
    std::vector<char> ddr;
    long ddr_len = 0;
    int status = 0;
    if (!read_ddr(fpin, ddr, &ddr_len, &status)) {
        stop(r, 0, "ERROR READING DDR", "\n*** ERROR READING DDR ***");
        return false;
    }
    ddr123view view;
    if (r.js != nullptr && ddr123make(fpin, ddr.data(), ddr_len, &view)) js123ddr(r.js, view);
    if (status == STAT_EOF) {
        // Nothing follows the DDR: a file without data records, read to its
        // end.
        if (r.js != nullptr)
            js123end_line(r.js, 0);
        else
            end_banner(r);
        return true;
    }

    // Files whose DDR leader says field control length 09 (positions 10
    // and 11) have binary forms and character sets of their own.
    const bool fc9 = ddr_len >= 12 && ddr[10] == '0' && ddr[11] == '9';
    const Variant kind = r.js != nullptr ? (fc9 ? JSON9 : JSON6) : (fc9 ? TEXT9 : TEXT6);
    bool ok = false;
    switch (kind) {
    case TEXT6: ok = walk<false, false>(r); break;
    case TEXT9: ok = walk<false, true>(r); break;
    case JSON6: ok = walk<true, false>(r); break;
    case JSON9: ok = walk<true, true>(r); break;
    }
    rep123fc9end();
    return ok;
}

int br123ddr(FILE *fpin, const std::string &file, const std::string &shown, bool json, br123error *err)
{
    std::vector<char> ddr;
    long ddr_len = 0;
    ddr123view view;
    int status = 0;
    if (!read_ddr(fpin, ddr, &ddr_len, &status) || !ddr123make(fpin, ddr.data(), ddr_len, &view)) {
        err->set = true;
        err->text = "ERROR READING DDR";
        err->why = br123reason(fpin);
        return 1;
    }
    if (!json) {
        ddr123table(shown, view);
        return 0;
    }
    js123out js;
    int rc = 0;
    if (!js123start(&js, stdout, file.c_str())) rc = 1;
    js123ddr(&js, view);
    if (!js123end(&js)) rc = 1;
    return rc;
}
