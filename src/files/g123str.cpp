// Reads a fixed-length text item from a stream; a field terminator may cut
// the item short only in its last position.
#include "f123.h"

int g123str(FILE *fp, char *buf_str, long str_len)
{
    if (fp == nullptr || buf_str == nullptr || str_len < 0) return 0;
    long stored = 0;
    long consumed = 0;
    while (stored < str_len) {
        int c = std::getc(fp);
        if (c == EOF) return 0; // characters read so far stay unterminated
        ++consumed;
        if (static_cast<char>(c) == FT) break;
        buf_str[stored++] = static_cast<char>(c);
    }
    buf_str[stored] = '\0';
    return consumed == str_len ? 1 : 0;
}
