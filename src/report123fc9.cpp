// Report lines of the subfields of files with nine-character field controls
// whose Data column is a text made here: binary forms as numbers, ISO 8859-1
// and UCS-2 text as UTF-8. Kept apart from the line writer of every file
// (and built without link-time optimisation) so that the browse loop of the
// files of six-character field controls is compiled as it is without it.
#include <cstdlib>

#include "f123.h"
#include "conv123.h"
#include "report123.h"

namespace {

char *room = nullptr; // the converted text
size_t room_size = 0;

bool reserve(size_t need)
{
    if (need <= room_size) return true;
    size_t n = room_size ? room_size : 256;
    while (n < need) n *= 2;
    char *q = static_cast<char *>(std::realloc(room, n));
    if (q == nullptr) return false;
    room = q;
    room_size = n;
    return true;
}

} // namespace

bool rep123fc9(rep123out *o, FILE *fp, const char *tag, const char *descr, const char *frmts, const char *val,
               long len, FILE *echo)
{
    f123sfmt q;
    if (!get123sfmt(fp, &q)) return false;
    size_t n = len > 0 ? static_cast<size_t>(len) : 0;
    if (q.bf_type != 0) {
        bf123form form{q.bf_type, q.width, q.bf_msb};
        size_t need = bf123room(n);
        if (!reserve(need)) return false;
        size_t dn = bf123text(&form, val, n, room, need);
        rep123data(o, tag, descr, frmts, len, room, dn, echo);
        return true;
    }
    if (q.d_type == 'A' && (q.lex_set == F123_CS_LATIN1 || q.lex_set == F123_CS_UCS2)) {
        int set = q.lex_set == F123_CS_LATIN1 ? CS123_LATIN1 : CS123_UCS2;
        size_t need = cs123room(set, n);
        if (!reserve(need + 1)) return false;
        cs123text t = cs123utf8(set, val, n, room, need);
        rep123data(o, tag, descr, frmts, len, room, t.put, echo);
        return true;
    }
    return false;
}

void rep123fc9end()
{
    std::free(room);
    room = nullptr;
    room_size = 0;
}
