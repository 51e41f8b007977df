// malformed - derives broken ISO 8211 files from valid ones, for the tests
// that check that no input can crash, hang or leak the reader: files cut
// short, directory entries pointing past the end, digits replaced by
// letters, terminators removed or doubled, huge counts and widths, mutated
// format controls and labels. Also the valid fixtures they start from.
#ifndef MALFORMED_H
#define MALFORMED_H

#include <string>
#include <vector>

namespace mal {

struct Sample {
    std::string name;  // short readable name, usable in a file name
    std::string bytes; // the whole file
};

// Valid files covering the layouts the reader knows: the bundled sample,
// fixed and delimited text, integers and reals, binary and packed bit
// strings, arrays with dimensions in the description and in the data,
// cartesian label sets, interchange level 1, leader reuse, repeated and
// nested format groups.
std::vector<Sample> fixtures();

// Broken files derived from one valid file: every one differs from the
// input and from every other; `what` says how each was made.
struct Mutant {
    std::string what;
    std::string bytes;
};
std::vector<Mutant> derive(const std::string &valid);

// The records of a file that carry their own leader, in order: the leader
// and the fields (tag and bytes) of each. Stops at the first record without
// a leader of its own (leader reuse) or that does not parse.
struct Record {
    std::string leader;
    std::vector<std::pair<std::string, std::string>> fields;
};
std::vector<Record> records(const std::string &file);

// Format control texts that stress the parser and the iterator: unbalanced
// and doubled parentheses, text after the outermost group, counts of 0,
// numbers beyond 32 bits, deep nesting, groups without counts.
std::vector<std::string> hostile_formats();

} // namespace mal

#endif
