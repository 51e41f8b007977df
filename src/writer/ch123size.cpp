// Cuts a file opened for writing to its first file_len bytes and hands back
// a new update stream ("rb+") on it, positioned at its start.
//
// The file is truncated in place (ftruncate on the open descriptor) instead
// of being copied to a temporary name and renamed: the file never exists
// under another name, and nothing of it has to pass through a work area.
#include <sys/stat.h>
#include <unistd.h>

#include "f123.h"

int ch123size(FILE **fp, long file_len)
{
    if (fp == nullptr || *fp == nullptr) return 0;
    if (!get123level(*fp)) return 0;
    fm *rec = cur_fm;
    FILE *old = *fp;

    // Pending output must reach the file before its length is measured or
    // changed; a failing flush (a full disk) is a lost write.
    if (std::fflush(old) != 0) return 0;
    std::rewind(old);
    if (file_len < 0) return 0;

    int fd = fileno(old);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    // Keeping more than the file holds would mean inventing bytes; the file
    // stays as it was, open and rewound.
    if (static_cast<long long>(file_len) > static_cast<long long>(st.st_size)) return 0;
    if (static_cast<long long>(file_len) < static_cast<long long>(st.st_size)) {
        if (ftruncate(fd, static_cast<off_t>(file_len)) != 0) return 0;
    }

    int closed = std::fclose(old) == 0;
    *fp = nullptr;
    rec->fp = nullptr;
    FILE *nfp = std::fopen(rec->f_name, "rb+");
    if (nfp == nullptr) return 0;
    rec->fp = nfp;
    *fp = nfp;
    // The new stream is usable either way; a close error of the old one is
    // still a failure the caller must hear of.
    return closed;
}
