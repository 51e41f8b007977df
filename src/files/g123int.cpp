// Reads a fixed-length decimal integer item (at most 11 characters) from a
// stream, converted like atol.
#include "f123.h"
#include "base/util123.h"

int g123int(FILE *fp, long str_len, long *int_val)
{
    char text[12];
    if (str_len < 0 || str_len > 11 || int_val == nullptr) return 0;
    if (!g123str(fp, text, str_len)) return 0;
    *int_val = a123tol(text);
    return 1;
}
