// Value of a field tag: the decimal value of a tag that begins with an
// integer (0000 is the file control field, 0001 the record identifier), -1
// for any other tag.
#include "f123.h"
#include "base/util123.h"
#include "files/files123.h"

long tag123val(const char *tag)
{
    if (!is123intgr(tag)) return -1;
    return a123tol(tag);
}
