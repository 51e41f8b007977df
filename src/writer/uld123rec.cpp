// Writes the current data record of a file opened for writing (interim:
// nothing can be written yet).
#include "f123.h"

int uld123rec(void) { return 0; }
