// Truncates a written file (interim: leaves the file as it is).
#include "f123.h"

int ch123size(FILE **fp, long file_len)
{
    (void)file_len;
    if (fp == nullptr || *fp == nullptr) return 0;
    std::rewind(*fp);
    return 1;
}
