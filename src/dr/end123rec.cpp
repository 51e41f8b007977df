// Ends the current data record of a stream (interim: no records are held yet).
#include "f123.h"

int end123rec(FILE *fp) { return get123level(fp); }
