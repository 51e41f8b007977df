// The progress hook: a function the record loader calls as each data record
// begins, with the record's number and the offset of its first byte, so a
// program can show how far a long read has come.
#include "f123.h"
#include "files/files123.h"

f123prog_fn f123prog = nullptr;
void *f123prog_ctx = nullptr;

void set123prog(f123prog_fn fn, void *ctx)
{
    f123prog = fn;
    f123prog_ctx = ctx;
}
