// cli/catalog - the files a catalogue lists: its CATD entries, their paths checked, each browsed in turn.
#ifndef CLI_CATALOG_H
#define CLI_CATALOG_H

#include <string>
#include <vector>

#include "check/catd123.h"
#include "cli/infile.h"
#include "cli/options.h"

// One file a catalogue names: its FILE subfield and, when given, its IMPL
// (check/catd123, the one reader of CATD fields).
using Entry = catd123entry;

// The CATD entries of the catalogue, in file order (a member of a zip
// archive read inside it). A catalogue that cannot be read gives the
// entries before the failure (its own browse reports the failure).
std::vector<Entry> catalogue_entries(const std::string &name);

// A listed path made relative to the catalogue's folder, or empty with
// `why` set when it is refused (catd123path).
inline std::string listed_path(const std::string &value, std::string &why) { return catd123path(value, &why); }

// --catalog: the catalogue, then every file it lists, in its order, each
// given to `each` (the catalogue itself with `m` null; a listed file opened
// inside the catalogue's folder, cli/infile). Every listed file is an input
// of the run from the start; a path refused, a file missing or cannot be
// opened is said (status 1) and the others go on; the catalogue itself is
// taken once; an entry whose IMPL is not BIN is skipped with a note.
// Returns the run's status.
int browse_catalogue(const Options &o, const std::string &catalogue,
                     int (*each)(const Options &o, const std::string &file, const Member *m));

#endif
