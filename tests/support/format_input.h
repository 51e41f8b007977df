// format_input - how the format fuzz target reads its input, and the file
// it builds around a format text and field data.
#ifndef FORMAT_INPUT_H
#define FORMAT_INPUT_H

#include <string>

#include "ddfbuild.h"

namespace fmtin {

// Splits a fuzz input: the format text up to the first line feed, the data after it.
inline void split(const std::string &in, std::string &text, std::string &data)
{
    size_t nl = in.find('\n');
    text = in.substr(0, nl);
    data = nl == std::string::npos ? std::string() : in.substr(nl + 1);
}

// A file whose fields FMT1 (structure 1) and ARR1 (an array with its
// dimensions in the data) both have the format text, with two records of
// the data. Terminators and NULs are taken out of the text. With `nine` the
// file has nine-character field controls: FMT1's text is UCS-2 (two-byte
// terminators) and ARR1 a concatenated field with labels read once and
// repeating ones, so binary forms, braces and the concatenated repetition
// are read.
inline std::string built_file(const std::string &text, const std::string &data, bool nine = false)
{
    std::string fmt;
    for (char c : text)
        if (c != '\0' && c != ddfb::UT && c != ddfb::FT) fmt += c;
    std::string fdata = data;
    if (fdata.empty() || fdata.back() != ddfb::FT) fdata += ddfb::FT;
    std::string file =
        nine ? ddfb::record(ddfb::ddr_leader9(),
                            {{"0001", ddfb::desc("0500;&   ", "ID", "", "(b12)")},
                             {"FMT1", ddfb::desc("1600;&%/A", "FORMAT", "A!B!C", fmt)},
                             {"ARR1", ddfb::desc("3600;&   ", "CONCATENATED", "A!B\\\\*C!D", fmt)}})
             : ddfb::record(ddfb::ddr_leader('2'),
                            {ddfb::ddr_0001(),
                             {"FMT1", ddfb::desc("1600;&", "FORMAT", "A!B!C", fmt)},
                             {"ARR1", ddfb::desc("2600;&", "ARRAY", "", fmt)}});
    ddfb::Field id1 = nine ? ddfb::Field{"0001", std::string("\x01\x00\x1e", 3)} : ddfb::dr_0001(1);
    ddfb::Field id2 = nine ? ddfb::Field{"0001", std::string("\x02\x00\x1e", 3)} : ddfb::dr_0001(2);
    file += ddfb::record(ddfb::dr_leader(), {id1, {"FMT1", fdata}});
    file += ddfb::record(ddfb::dr_leader(), {id2, {"ARR1", fdata}, {"FMT1", fdata}});
    return file;
}
} // namespace fmtin

#endif
