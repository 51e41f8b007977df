// drive123 - the careful caller of the library's read paths (see
// drive123.h).
#include "drive123.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace drive {

// A failed get123ddlen leaves the vector empty, so && skips the read and *status keeps whatever
// the caller put there. The extra byte leaves room for a NUL: a DDR of 240 bytes is read into 241.
bool read_ddr(FILE *fp, long *ddr_len, int *status)
{
    std::vector<char> ddr;
    if (get123ddlen(fp, ddr_len)) ddr.resize(static_cast<size_t>(*ddr_len) + 1);
    return !ddr.empty() && rd123ddrec(fp, ddr.data(), static_cast<long>(ddr.size()), status);
}

bool &strict_refetch()
{
    // One flag shared by all callers. It is handed out by reference, so a caller changes it by
    // assigning to the call, and the new value holds until it is assigned again.
    static bool strict = true;
    return strict;
}

// Appends to out without clearing it; a zero or negative n adds nothing.
void hex_into(std::string &out, const char *p, long n)
{
    static const char digits[] = "0123456789abcdef";
    for (long i = 0; i < n; ++i) {
        // Plain char may be signed. Without the cast a byte such as 0x9E could turn negative and
        // index before the digits table.
        unsigned char c = (unsigned char)p[i];
        // High half first: 0x1E becomes "1e".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
}

long listed_files()
{
    long n = 0;
    // Counting starts behind the head, so a list that is just its head gives 0, the same as no
    // list at all.
    for (fm *m = fm_hd ? fm_hd->next : nullptr; m != nullptr; m = m->next) ++n;
    return n;
}

// Sets r.end_code and, for a stream that is there, leaves *fp null. A fault already noted in r is
// kept, so the first broken promise is the one reported.
void close_input(FILE **fp, Run &r)
{
    r.end_code = err123code(*fp); // no stream: the library's last failure
    if (*fp == nullptr) return;
    // Asked while the stream is still open: a nonzero level is taken to mean that the library
    // holds a record for it. That decides the count expected afterwards: with 2 files listed, a
    // listed stream must leave 1 and an unlisted one must leave 2.
    bool listed = get123level(*fp) != 0;
    long before = listed_files();
    int ok = end123file(fp);
    if (ok && *fp != nullptr && r.fault.empty()) r.fault = "end123file succeeded but left the handle set";
    // A close that fails after a failed open is no fault, which is why r.opened is tested.
    if (!ok && r.opened && r.fault.empty()) r.fault = "end123file failed on a read-mode file";
    if (*fp != nullptr) {
        // The record stayed in the list; release the stream so the next run
        // starts clean (its structures are the fault being reported).
        std::fclose(*fp);
        *fp = nullptr;
    }
    // The list head may outlive a failed open (it is reused by the next
    // one); the file's management record may not.
    if (listed_files() != before - (listed ? 1 : 0) && r.fault.empty())
        r.fault = "the management record is still listed after the close";
}

// On failure the stream has already been closed through close_input and null is returned, so the
// caller must not close again. On success the caller owns the stream, and *ddr_len_out is written
// in that case alone.
FILE *open_and_ddr(const char *path, Run &r, long first_ddr_size, long *ddr_len_out)
{
    FILE *fp = nullptr;
    long level = 0;
    char ice[2] = {0, 0};
    char ccs[4] = {0, 0, 0, 0};
    if (!beg123file(path, 'r', &level, ice, ccs, &fp)) {
        r.stage = "open";
        close_input(&fp, r);
        // an allocation failure while opening legitimately leaves fm_hd
        // as it was; anything else must not leave a record behind
        return nullptr;
    }
    // Set before any later step can fail, because close_input judges a failed close by it.
    r.opened = true;
    if (level < 1 || level > 3) r.fault = "beg123file reported an interchange level outside 1 to 3";

    // Starts at -1 so that a success which never wrote the length is caught by the negative check
    // below.
    long ddr_len = -1;
    if (!get123ddlen(fp, &ddr_len)) {
        r.stage = "ddlen";
        close_input(&fp, r);
        return nullptr;
    }
    if (ddr_len < 0 && r.fault.empty()) r.fault = "get123ddlen reported a negative length";

    // A buffer that is too small must make the read fail, within its size.
    if (first_ddr_size > 0 && first_ddr_size < ddr_len + 1) {
        // With first_ddr_size 8 and a DDR of 100 bytes, 8 is below the 101 needed, so the read has
        // to fail. A size of 0 skips this trial. The real read follows on the same stream, so it
        // also shows that the failed attempt left the DDR readable.
        Guarded small(first_ddr_size);
        int st = -1;
        if (rd123ddrec(fp, small.data(), small.size, &st) && r.fault.empty())
            r.fault = "rd123ddrec succeeded with a buffer shorter than the DDR";
        if (!small.intact() && r.fault.empty()) r.fault = "rd123ddrec wrote past its buffer";
    }

    // A reported length beyond the file's size cannot be read; ask with a
    // small buffer instead of trusting it for an allocation of our own.
    long want = ddr_len + 1;
    // 1L << 26 is 67,108,864 bytes. Above that the read gets 64 bytes and is left to fail through
    // the normal path.
    if (want > (1L << 26)) want = 64;
    Guarded buf(want);
    int status = -1;
    int ok = rd123ddrec(fp, buf.data(), buf.size, &status);
    if (!buf.intact() && r.fault.empty()) r.fault = "rd123ddrec wrote past its buffer";
    if (!ok) {
        if (status != STAT_FAIL && status != STAT_EOF && r.fault.empty())
            r.fault = "rd123ddrec failed with status " + std::to_string(status);
        r.stage = "ddr";
        r.end_status = status;
        r.end_call = "rd123ddrec";
        close_input(&fp, r);
        return nullptr;
    }
    // STAT_EOF is accepted next to STAT_END_REC, so a DDR with nothing behind it still counts as
    // read.
    if (status != STAT_END_REC && status != STAT_EOF && r.fault.empty())
        r.fault = "rd123ddrec succeeded with status " + std::to_string(status);
    r.ddr = true;
    *ddr_len_out = ddr_len;
    return fp;
}

// One reader of the browse path over an open file: each step reads the next
// subfield and its description, checking every promise on the way.
struct SubfieldCursor {
    // Borrowed: the cursor does not close the stream, so whoever opened it closes it after the
    // last step.
    FILE *fp;
    // Results go straight into the caller's Run, which must outlive the cursor.
    Run &r;
    bool keep;
    // val lives across steps, and once a long value has enlarged it the larger size stays for the
    // following ones.
    Guarded val, descr, frmt;
    SubfieldCursor(FILE *f, Run &run, bool keep_transcript, long first_size, long ddr_len)
        : fp(f), r(run), keep(keep_transcript), val(first_size),
          // a label text never exceeds the DDR's length
          descr(ddr_len + 1 < (1L << 26) ? ddr_len + 1 : 256), frmt(F123_FMTSZ)
    {
    }
    // false when the run has ended (r.stage says how)
    bool step()
    {
        // The array is longer than F123_TAGSZ and filled with a nonzero byte, so a NUL found later
        // within the first F123_TAGSZ bytes was put there by the library.
        char tag[F123_TAGSZ + 6];
        std::memset(tag, 0x5A, sizeof tag);
        char leadid = 0;
        long len = -1;
        int status = -1;
        int ok = rd123sfld(fp, tag, &leadid, val.data(), val.size, &len, &status);
        if (!val.intact() && r.fault.empty()) r.fault = "rd123sfld wrote past its buffer";
        // A failed read is a normal way for a run to end; it becomes a fault only when the status
        // is outside the known range. The range tests here rely on the STAT_ codes being ordered
        // numbers.
        if (!ok) {
            // a failure may leave the status the call had set before it
            if ((status < STAT_FAIL || status > STAT_BEG_FLD) && r.fault.empty())
                r.fault = "rd123sfld failed with status " + std::to_string(status);
            r.stage = "read";
            r.end_status = status;
            r.end_call = "rd123sfld";
            return false;
        }
        if (std::memchr(tag, '\0', F123_TAGSZ) == nullptr && r.fault.empty())
            r.fault = "rd123sfld gave a tag without its NUL";
        if ((status < STAT_MID || status > STAT_BEG_FLD) && r.fault.empty())
            r.fault = "rd123sfld succeeded with status " + std::to_string(status);
        if (len < 0 && r.fault.empty()) r.fault = "rd123sfld reported a negative length";
        // (array descriptor items come as text with length 0)
        if (len >= 0 && len < val.size && !val.terminated_within() && r.fault.empty())
            r.fault = "rd123sfld value without a NUL";
        // len is the value's full length even when the buffer was too short. Equality counts as
        // too short because the NUL needs a place: a 16-byte value in a 16-byte buffer is fetched
        // again into 17.
        if (len >= val.size) {
            if (len > (1L << 26)) {
                if (r.fault.empty()) r.fault = "rd123sfld reported an impossible length";
                r.stage = "read";
                return false;
            }
            // resize overwrites the old contents and lays a new guard, so the whole value has to
            // come from get123sfld, not just its missing tail.
            val.resize(len + 1);
            long again = -1;
            // With strict_refetch cleared, a failure here ends the run at stage "read" without a
            // fault.
            if (!get123sfld(fp, val.data(), val.size, &again)) {
                if (strict_refetch() && r.fault.empty())
                    r.fault = "get123sfld failed after rd123sfld reported a longer value";
                r.stage = "read";
                return false;
            }
            if (again != len && r.fault.empty()) r.fault = "get123sfld length differs from rd123sfld";
            if (!val.intact() && r.fault.empty()) r.fault = "get123sfld wrote past its buffer";
        }
        // Counted before the description is looked up, so a subfield whose chk123sfld fails is
        // still included in items.
        ++r.items;
        int cok = chk123sfld(fp, tag, descr.data(), descr.size, frmt.data(), frmt.size);
        if ((!descr.intact() || !frmt.intact()) && r.fault.empty()) r.fault = "chk123sfld wrote past its buffers";
        // A missing description stops the run but is not itself a fault; stage "check" tells it
        // apart from a failed read.
        if (!cok) {
            r.stage = "check";
            return false;
        }
        if ((!descr.terminated_within() || !frmt.terminated_within()) && r.fault.empty())
            r.fault = "chk123sfld gave a text without its NUL";
        // The line is tag, leadid, label, format, length, value in hex and status. browse_view
        // builds the same form and browse_interleaved compares whole transcripts, so a change here
        // has to be made there too.
        if (keep) {
            r.transcript += tag;
            r.transcript += '|';
            // A zero leadid is shown as a dot, which keeps NUL bytes out of the transcript.
            r.transcript += std::string(1, leadid ? leadid : '.');
            r.transcript += '|';
            r.transcript += descr.data();
            r.transcript += '|';
            r.transcript += frmt.data();
            r.transcript += '|';
            r.transcript += std::to_string(len);
            r.transcript += '|';
            hex_into(r.transcript, val.data(), len < val.size ? len : val.size - 1);
            r.transcript += '|';
            r.transcript += std::to_string(status);
            r.transcript += '\n';
        }
        // STAT_EOF arrives together with the last subfield, so the end is tested after that item
        // has been checked, counted and written down.
        if (status == STAT_EOF) {
            r.complete = true;
            r.stage = "end";
            return false;
        }
        return true;
    }
};

Run browse_subfields(const char *path, bool keep_transcript, long first_size,
                     long max_items, long first_ddr_size)
{
    Run r;
    long ddr_len = 0;
    FILE *fp = open_and_ddr(path, r, first_ddr_size, &ddr_len);
    // open_and_ddr has already closed the stream and filled in the stage.
    if (fp == nullptr) return r;
    SubfieldCursor c(fp, r, keep_transcript, first_size, ddr_len);
    while (c.step()) {
        // Reached only when step() wants to go on, so a file whose last subfield is exactly number
        // max_items still ends without a fault.
        if (r.items >= max_items) {
            if (r.fault.empty()) r.fault = "no end after " + std::to_string(max_items) + " subfields";
            r.stage = "read";
            break;
        }
    }
    close_input(&fp, r);
    return r;
}

Run browse_view(const char *path, bool keep_transcript, long max_items)
{
    Run r;
    long ddr_len = 0;
    // The 0 leaves out the short-buffer trial of the DDR read.
    FILE *fp = open_and_ddr(path, r, 0, &ddr_len);
    if (fp == nullptr) return r;
    for (;;) {
        if (r.items >= max_items) {
            if (r.fault.empty()) r.fault = "no end after " + std::to_string(max_items) + " subfields";
            r.stage = "read";
            break;
        }
        f123view v;
        // A nonzero fill keeps a member the library did not set from passing as a plausible zero,
        // and leaves no accidental NUL in the tag.
        std::memset(&v, 0x5A, sizeof v);
        if (!rd123view(fp, &v)) {
            if ((v.status < STAT_FAIL || v.status > STAT_BEG_FLD) && r.fault.empty())
                r.fault = "rd123view failed with status " + std::to_string(v.status);
            r.stage = "read";
            r.end_status = v.status;
            r.end_call = "rd123view";
            break;
        }
        ++r.items;
        if ((v.status < STAT_MID || v.status > STAT_BEG_FLD) && r.fault.empty())
            r.fault = "rd123view succeeded with status " + std::to_string(v.status);
        if ((v.size < 0 || v.len < 0 || v.label_len < 0 || v.format_len < 0 || v.value == nullptr ||
             v.label == nullptr || v.format == nullptr || std::memchr(v.tag, '\0', sizeof v.tag) == nullptr) &&
            r.fault.empty())
            r.fault = "rd123view gave a subfield out of its ranges";
        if (keep_transcript) {
            r.transcript += v.tag;
            r.transcript += '|';
            r.transcript += std::string(1, v.leadid ? v.leadid : '.');
            r.transcript += '|';
            // Label and format are appended by their lengths, so no NUL is expected behind them.
            r.transcript.append(v.label, static_cast<size_t>(v.label_len));
            r.transcript += '|';
            r.transcript.append(v.format, static_cast<size_t>(v.format_len));
            r.transcript += '|';
            r.transcript += std::to_string(v.len);
            r.transcript += '|';
            hex_into(r.transcript, v.value, v.len);
            r.transcript += '|';
            r.transcript += std::to_string(v.status);
            r.transcript += '\n';
        }
        if (v.status == STAT_EOF) {
            r.complete = true;
            r.stage = "end";
            break;
        }
    }
    close_input(&fp, r);
    return r;
}

Run browse_interleaved(const char *path, long max_items)
{
    // The single reader's transcript is the yardstick. If that run already shows a fault,
    // comparing would add nothing, so it is returned as it is.
    Run ref = browse_subfields(path, true, 64, max_items, 0);
    if (!ref.fault.empty()) return ref;
    Run a, b;
    long la = 0, lb = 0;
    FILE *fa = open_and_ddr(path, a, 0, &la);
    // Opened while the first handle is still open, so both files are in the library's list at
    // once.
    FILE *fb = fa ? open_and_ddr(path, b, 0, &lb) : nullptr;
    if (fa != nullptr && fb != nullptr) {
        // The different buffer sizes send the readers down different paths: a 10-byte value fits
        // the 64-byte buffer directly but goes through get123sfld for the 7-byte one. The
        // transcripts must agree all the same.
        SubfieldCursor ca(fa, a, true, 64, la), cb(fb, b, true, 7, lb);
        bool ga = true, gb = true;
        // A reader that has ended is not stepped again, while the other runs on to its own end.
        while ((ga || gb) && a.items < max_items && b.items < max_items) {
            if (ga) ga = ca.step();
            if (gb) gb = cb.step();
        }
    }
    // Noted before the closes, because close_input sets both pointers to null.
    bool both = fa != nullptr && fb != nullptr;
    if (fb != nullptr) close_input(&fb, b);
    if (fa != nullptr) close_input(&fa, a);
    Run r;
    r.fault = !a.fault.empty() ? a.fault : b.fault;
    if (r.fault.empty() && both && (a.transcript != ref.transcript || b.transcript != ref.transcript))
        r.fault = "two readers of one file read differently from one reader";
    // Applies only if the reference run got through the DDR; a file that cannot be opened or
    // measured at all is no fault here.
    if (r.fault.empty() && ref.ddr && !both)
        r.fault = "a second open of the file failed where the first read its DDR";
    r.complete = ref.complete;
    // The result describes the file as the single reader saw it; the two interleaved runs
    // contribute nothing but faults.
    r.items = ref.items;
    return r;
}

Run browse_fields(const char *path, bool keep_transcript, long first_size,
                   long max_items, long first_ddr_size)
{
    Run r;
    long ddr_len = 0;
    FILE *fp = open_and_ddr(path, r, first_ddr_size, &ddr_len);
    if (fp == nullptr) return r;

    Guarded val(first_size);
    char tag[F123_TAGSZ + 6];
    for (;;) {
        if (r.items >= max_items) {
            if (r.fault.empty()) r.fault = "no end after " + std::to_string(max_items) + " fields";
            r.stage = "read";
            break;
        }
        // Refilled for every field, so a NUL left by the previous tag cannot hide a missing one.
        std::memset(tag, 0x5A, sizeof tag);
        char leadid = 0;
        long len = -1;
        int status = -1;
        int ok = rd123fld(fp, tag, &leadid, val.data(), val.size, &len, &status);
        if (!val.intact() && r.fault.empty()) r.fault = "rd123fld wrote past its buffer";
        if (!ok) {
            // a failure may leave the status the call had set before it
            if ((status < STAT_FAIL || status > STAT_BEG_FLD) && r.fault.empty())
                r.fault = "rd123fld failed with status " + std::to_string(status);
            r.stage = "read";
            r.end_status = status;
            r.end_call = "rd123fld";
            break;
        }
        if (std::memchr(tag, '\0', F123_TAGSZ) == nullptr && r.fault.empty())
            r.fault = "rd123fld gave a tag without its NUL";
        // The accepted range ends at STAT_EOF, whereas a subfield read may also report
        // STAT_BEG_FLD.
        if ((status < STAT_MID || status > STAT_EOF) && r.fault.empty())
            r.fault = "rd123fld succeeded with status " + std::to_string(status);
        // The length includes the field terminator, so even an empty field has to report at least
        // 1.
        if (len < 1 && r.fault.empty()) r.fault = "rd123fld delivered a field without its terminator";
        // Tests the exact position behind the data: a NUL elsewhere proves nothing, as the field
        // may contain one itself, for example in the terminator 1E 00.
        if (len >= 0 && len < val.size && val.v[(size_t)len] != '\0' && r.fault.empty())
            r.fault = "rd123fld field not followed by a NUL";
        if (len >= val.size) {
            if (len > (1L << 26)) {
                if (r.fault.empty()) r.fault = "rd123fld reported an impossible length";
                r.stage = "read";
                break;
            }
            val.resize(len + 1);
            long again = -1;
            if (!get123fld(fp, val.data(), val.size, &again)) {
                if (strict_refetch() && r.fault.empty())
                    r.fault = "get123fld failed after rd123fld reported a longer field";
                r.stage = "read";
                break;
            }
            if (again != len && r.fault.empty()) r.fault = "get123fld length differs from rd123fld";
            if (!val.intact() && r.fault.empty()) r.fault = "get123fld wrote past its buffer";
        }
        // The terminator closes the field; at lexical level 2 of a file with
        // nine-character field controls it is the pair 1E 00.
        bool ft_end = len >= 1 && (val.v[(size_t)len - 1] == '\x1e' ||
                                   (len >= 2 && val.v[(size_t)len - 1] == '\0' && val.v[(size_t)len - 2] == '\x1e'));
        // Bytes 41 42 1E (length 3) pass on the last byte, and 41 1E 00 passes on the last two. A
        // length below 1 has been reported already.
        if (len >= 1 && !ft_end && r.fault.empty())
            r.fault = "rd123fld field does not end with its terminator";
        ++r.items;
        if (keep_transcript) {
            r.transcript += tag;
            r.transcript += '|';
            r.transcript += std::to_string(len);
            r.transcript += '|';
            // No clamp is needed: a field that did not fit has been fetched again into len + 1
            // bytes.
            hex_into(r.transcript, val.data(), len);
            r.transcript += '|';
            r.transcript += std::to_string(status);
            r.transcript += '\n';
        }
        if (status == STAT_EOF) {
            r.complete = true;
            r.stage = "end";
            break;
        }
    }
    close_input(&fp, r);
    return r;
}

Run format_parse(const char *text, int steps)
{
    Run r;
    // Both structures are zeroed locals, so every link starts out null and nothing of them may be
    // referenced after the return.
    fm rec{};
    dd desc{};
    // The library works on the global cur_fm. The old value is saved so that a file open elsewhere
    // is current again afterwards.
    fm *saved = cur_fm;
    rec.cur_dd = &desc;
    cur_fm = &rec;
    int ok = load123fmt(text);
    if (cur_fm != &rec) r.fault = "load123fmt changed the current management record";
    if (ok && desc.fmt_rt != nullptr) {
        if (desc.fmt_rt->back != nullptr && r.fault.empty()) r.fault = "the format root has a back link";
        // get123fmt walks from these cursors, so both are put on the root before the first call.
        rec.cur_fc = desc.fmt_rt;
        rec.cur_fcr = desc.fmt_rt;
        // steps bounds the walk, which otherwise stops only when get123fmt gives up or a check
        // fails.
        for (int i = 0; i < steps; ++i) {
            char t = 0, dl = 0;
            long w = 0;
            cur_fm = &rec;
            if (!get123fmt(&t, &w, &dl)) break;
            if (w < 0 && r.fault.empty()) r.fault = "get123fmt delivered a negative width";
            // A node with a left link has something below it and is not an element, so the cursor
            // must rest on a node without one.
            if (rec.cur_fc == nullptr || rec.cur_fc->left != nullptr) {
                if (r.fault.empty()) r.fault = "get123fmt left its cursor off an element";
                break;
            }
            ++r.items;
        }
        r.complete = true;
    }
    if (!ok && desc.fmt_rt == nullptr) r.stage = "parse";
    // Cleanup runs whether or not the parse succeeded, and the record has to be current for it
    // even if a call above changed cur_fm.
    cur_fm = &rec;
    long n = 0;
    // Pops until the stack reports empty; the counts themselves are not wanted.
    while (pop123rs(&n)) {
    }
    // Storing the result replaces the pointer to the released tree.
    desc.fmt_rt = del123fmt(desc.fmt_rt);
    // Comes last, since rec ceases to exist on return and cur_fm must not be left pointing at it.
    cur_fm = saved;
    return r;
}

int copy_file(const char *src, const char *dst, Run &r)
{
    Run in_run;
    long ddr_len = 0;
    FILE *in = open_and_ddr(src, in_run, 0, &ddr_len);
    if (in == nullptr) return 0;
    std::vector<char> ddr((size_t)ddr_len + 1);
    int status = 0;
    // open_and_ddr dropped the bytes it read, so the DDR is read once more, this time into a
    // buffer that is kept for the writer.
    int ok = rd123ddrec(in, ddr.data(), (long)ddr.size(), &status);
    FILE *out = nullptr;
    long level = 2;
    char ice[2] = {' ', 0}, ccs[4] = {' ', ' ', ' ', 0};
    if (ok && !beg123file(dst, 'w', &level, ice, ccs, &out)) ok = 0;
    // Passes ddr_len, not the buffer's size, so the spare byte for the NUL is not written.
    if (ok && !wr123ddrec(out, ddr.data(), ddr_len)) ok = 0;
    // The assignment goes to whichever record is current, so it depends on get123level having just
    // made the input's record current.
    if (ok && get123level(in)) cur_fm->compress = 1;
    std::vector<char> buf(64);
    char tag[F123_TAGSZ];
    while (ok) {
        char leadid = 0;
        long len = 0;
        if (!rd123fld(in, tag, &leadid, buf.data(), (long)buf.size(), &len, &status)) {
            // A read that fails with STAT_EOF is the end of the input and leaves the copy
            // successful; any other status fails it.
            ok = status == STAT_EOF;
            break;
        }
        if (len >= (long)buf.size()) {
            buf.resize((size_t)len + 1);
            if (!get123fld(in, buf.data(), (long)buf.size(), &len)) {
                ok = 0;
                break;
            }
        }
        if (!add123fld(out, tag, leadid, buf.data(), len)) {
            ok = 0;
            break;
        }
        // The last field of the file closes its record as well, so end123rec is called for
        // STAT_EOF too before the loop is left.
        if (status == STAT_END_REC || status == STAT_EOF) {
            if (!end123rec(out)) ok = 0;
            if (status == STAT_EOF) break;
        }
    }
    Run out_run;
    out_run.opened = true;
    if (out != nullptr) {
        // Runs after a failed copy too, and a failed close turns an otherwise good copy into a
        // failure.
        int closed = end123file(&out);
        if (!closed) ok = 0;
        if (out != nullptr) {
            if (get123level(out) && r.fault.empty()) r.fault = "end123file failed on a copy and kept it open";
            std::fclose(out);
        }
    }
    close_input(&in, in_run);
    // The input's fault is passed on only if the copy has not noted one already.
    if (r.fault.empty()) r.fault = in_run.fault;
    return ok;
}

Run copy_round_trip(const char *src, const char *dst, const char *dst2, CopyCheck check)
{
    Run r;
    Run orig = browse_subfields(src, true, 4096, 4000000, 0);
    // A source that does not read to its end is simply not copied: the result has complete false
    // and no fault.
    if (!orig.fault.empty() || !orig.complete) {
        r.fault = orig.fault;
        return r;
    }
    // A first copy the writer refuses is not a fault by itself; the result just stays incomplete.
    if (!copy_file(src, dst, r) || !r.fault.empty()) return r;
    Run back = browse_subfields(dst, true, 4096, 4000000, 0);
    r.fault = back.fault;
    if (r.fault.empty() && check == COPY_EXACT && back.transcript != orig.transcript)
        r.fault = "a copy reads differently from its original";
    // A copy that stops short of its end is marked by stage "copy", without a fault of its own.
    if (!r.fault.empty() || !back.complete) {
        r.stage = "copy";
        return r;
    }
    if (!copy_file(dst, dst2, r) || !r.fault.empty()) {
        // Stricter than the first copy: dst has just read through to its end, so failing to copy
        // it is a fault for COPY_STABLE and COPY_EXACT, and tolerated for COPY_ROBUST.
        if (r.fault.empty() && check != COPY_ROBUST) r.fault = "a copy cannot be copied again";
        return r;
    }
    Run again = browse_subfields(dst2, true, 4096, 4000000, 0);
    r.fault = again.fault;
    // Compared with the first copy, not the original, so differences introduced by the first
    // copying are accepted as long as they do not grow.
    if (r.fault.empty() && check == COPY_STABLE && again.transcript != back.transcript)
        r.fault = "a copy of a copy reads differently from the copy";
    r.complete = true;
    return r;
}

} // namespace drive
