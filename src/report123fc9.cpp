// The Data column texts of the subfields of files with nine-character field
// controls that differ from those of any file: binary forms as numbers,
// ISO 8859-1 and UCS-2 text as UTF-8. Built, like the conversions it calls,
// without link-time optimisation and declared a leaf: the browse loop of
// every other file then keeps its registers and its inlining.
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

size_t rep123fc9text(const f123sfmt *q, const char *val, long len, const char **text)
{
    size_t n = len > 0 ? static_cast<size_t>(len) : 0;
    if (q->bf_type != 0) {
        bf123form form{q->bf_type, q->width, q->bf_msb};
        size_t need = bf123room(n);
        if (!reserve(need)) return REP123_ASIS;
        *text = room;
        return bf123text(&form, val, n, room, need);
    }
    if (q->d_type == 'A' && (q->lex_set == F123_CS_LATIN1 || q->lex_set == F123_CS_UCS2)) {
        int set = q->lex_set == F123_CS_LATIN1 ? CS123_LATIN1 : CS123_UCS2;
        size_t need = cs123room(set, n);
        if (!reserve(need + 1)) return REP123_ASIS;
        *text = room;
        return cs123utf8(set, val, n, room, need).put;
    }
    return REP123_ASIS;
}

void rep123fc9end()
{
    std::free(room);
    room = nullptr;
    room_size = 0;
}
