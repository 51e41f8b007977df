// write_input - the write path driven by one input: a DDR (raw from the
// input, or built around a label text and a format text from it) and a
// sequence of fields and record ends, written to a file opened for writing
// and closed. Shared by the write fuzz target and the regression replay.
//
// Input: byte 0 chooses the DDR (even: built, odd: raw). The rest is cut at
// the byte 0x1D into chunks; the byte 0x1C takes the byte after it
// literally (so chunks may hold 0x1D). Chunk 0 is the raw DDR, or "labels\nformat".
// Every further chunk is one step: its first byte picks the tag (a: FMT1,
// b: ARR1, c: 0001, t: the next four bytes, e: end the record, anything
// else FMT1; upper case gives leader identifier R instead of D), the rest
// is the field in file form (a field terminator is added when it is
// missing). Two kinds build fields from values instead: v (FMT1) and w
// (0001) take the rest as values, cut at every unit terminator, each added
// with add123sfld; f closes the field being built (end123fld).
#ifndef WRITE_INPUT_H
#define WRITE_INPUT_H

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "drive123.h"
#include "malformed.h"

namespace wrin {

struct Plan {
    std::string ddr;
    struct Step {
        bool end_record = false;
        bool values = false;      // the field's pieces are values for add123sfld
        bool close_field = false; // end123fld
        std::string tag;
        char leadid = 'D';
        std::string field;
    };
    std::vector<Step> steps;
};

inline Plan plan(const std::string &in)
{
    Plan p;
    if (in.empty()) return p;
    bool raw = (static_cast<unsigned char>(in[0]) & 1) != 0;
    std::vector<std::string> chunks(1);
    for (size_t i = 1; i < in.size(); ++i) {
        if (in[i] == '\x1c' && i + 1 < in.size()) {
            chunks.back() += in[++i];
        } else if (in[i] == '\x1d') {
            chunks.emplace_back();
        } else {
            chunks.back() += in[i];
        }
    }
    if (raw) {
        p.ddr = chunks[0];
    } else {
        size_t nl = chunks[0].find('\n');
        std::string labels = chunks[0].substr(0, nl), fmt = nl == std::string::npos ? "" : chunks[0].substr(nl + 1);
        std::string l, f;
        for (char c : labels)
            if (c != '\0' && c != ddfb::UT && c != ddfb::FT) l += c;
        for (char c : fmt)
            if (c != '\0' && c != ddfb::UT && c != ddfb::FT) f += c;
        p.ddr = ddfb::record(ddfb::ddr_leader('2'),
                             {ddfb::ddr_0001(),
                              {"FMT1", ddfb::desc("1600;&", "FORMAT", l, f)},
                              {"ARR1", ddfb::desc("2600;&", "ARRAY", "", f)}});
    }
    for (size_t i = 1; i < chunks.size(); ++i) {
        const std::string &c = chunks[i];
        Plan::Step s;
        char k = c.empty() ? 'a' : c[0];
        s.leadid = std::isupper(static_cast<unsigned char>(k)) ? 'R' : 'D';
        switch (std::tolower(static_cast<unsigned char>(k))) {
        case 'e': s.end_record = true; break;
        case 'f': s.close_field = true; break;
        case 'v': s.values = true; s.tag = "FMT1"; break;
        case 'w': s.values = true; s.tag = "0001"; break;
        case 'b': s.tag = "ARR1"; break;
        case 'c': s.tag = "0001"; break;
        case 't': s.tag = c.substr(1, 4); break;
        default: s.tag = "FMT1"; break;
        }
        size_t skip = std::tolower(static_cast<unsigned char>(k)) == 't' ? 5 : 1;
        s.field = c.size() <= skip ? std::string() : c.substr(skip);
        if (!s.values && (s.field.empty() || s.field.back() != ddfb::FT)) s.field += ddfb::FT;
        p.steps.push_back(s);
    }
    return p;
}

// The input that copies a file: its DDR raw, then every field of every
// record that has a leader of its own, each record ended.
inline std::string escaped(const std::string &s)
{
    std::string o;
    for (char c : s) {
        if (c == '\x1c' || c == '\x1d') o += '\x1c';
        o += c;
    }
    return o;
}

inline std::string copy_input(const std::string &file)
{
    std::vector<mal::Record> recs = mal::records(file);
    if (recs.empty()) return std::string();
    std::string in = "\x01" + escaped(file.substr(0, (size_t)std::atol(recs[0].leader.substr(0, 5).c_str())));
    for (size_t r = 1; r < recs.size(); ++r) {
        char kind = recs[r].leader[6] == 'R' ? 'T' : 't';
        for (const auto &f : recs[r].fields) in += "\x1d" + std::string(1, kind) + escaped(f.first + f.second);
        in += "\x1d" "e";
    }
    return in;
}

// Writes the plan to `path`. The run is complete when every step and the
// close succeeded. Failed steps are clean failures; a failed close is a
// fault, except in the allocation sweep (drive::strict_refetch() cleared),
// where the stream is handed back in left_open for the caller to close again.
inline drive::Run write_plan(const char *path, const Plan &p)
{
    drive::Run r;
    FILE *fp = nullptr;
    long level = 2;
    char ice[2] = {' ', 0};
    char ccs[4] = {' ', ' ', ' ', 0};
    if (!beg123file(path, 'w', &level, ice, ccs, &fp)) {
        r.stage = "open";
        drive::close_input(&fp, r);
        return r;
    }
    r.opened = true;
    bool all = false;
    if (wr123ddrec(fp, p.ddr.data(), (long)p.ddr.size())) {
        r.ddr = true;
        all = true;
        for (const Plan::Step &s : p.steps) {
            if (s.end_record) {
                if (!end123rec(fp)) {
                    all = false;
                    break;
                }
            } else if (s.close_field) {
                if (!end123fld(fp)) all = false;
            } else if (s.values) {
                size_t at = 0;
                for (;;) {
                    size_t ut = s.field.find(ddfb::UT, at);
                    std::string v = s.field.substr(at, ut == std::string::npos ? std::string::npos : ut - at);
                    if (add123sfld(fp, s.tag.c_str(), v.data(), (long)v.size())) ++r.items;
                    else all = false;
                    if (ut == std::string::npos) break;
                    at = ut + 1;
                }
            } else if (add123fld(fp, s.tag.c_str(), s.leadid, s.field.data(), (long)s.field.size())) {
                ++r.items;
            } else {
                all = false;
            }
        }
    }
    r.stage = "end";
    int closed = end123file(&fp);
    if (!closed && fp != nullptr && get123level(fp)) {
        if (!drive::strict_refetch()) {
            r.left_open = fp;
            return r;
        }
        r.fault = "end123file failed on a written file and kept it open";
        return r;
    }
    if (closed && fp != nullptr) r.fault = "end123file succeeded but left the handle set";
    if (fp != nullptr) {
        std::fclose(fp);
        fp = nullptr;
    }
    if (fm_hd != nullptr && fm_hd->next != nullptr && r.fault.empty())
        r.fault = "a management record is still listed after the close";
    r.complete = all && closed;
    return r;
}

} // namespace wrin

#endif
