// ddfcopy - copies an ISO 8211 (DDF) file record by record through the
// library's reader and writer: the DDR as it stands, then every data record
// field by field, re-encoded from its values. The copy's directories use the
// smallest entry sizes that fit, so its bytes may differ from the input's
// while every subfield reads back the same.
//
// usage: ddfcopy INPUT OUTPUT
// exit status: 0 copied, 1 any failure (the partial output is removed).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "f123.h"

namespace {

const char *prog = "ddfcopy";

bool same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

struct Copy {
    const char *in_name;
    const char *out_name;
    FILE *in = nullptr;
    FILE *out = nullptr;
    long records = 0;

    int fail(const std::string &msg)
    {
        // The library's reason: of the output's last failure, else of the
        // input's (a read), else of the last failure anywhere.
        int code = out != nullptr ? err123code(out) : F123_OK;
        if (code == F123_OK && in != nullptr) code = err123code(in);
        if (code == F123_OK) code = err123code(nullptr);
        std::fprintf(stderr, "%s: %s: %s\n", prog, msg.c_str(), err123text(code));
        if (out != nullptr) {
            end123file(&out);
            if (out != nullptr) end123file(&out); // the close failed: drop the stream
            out = nullptr;
        }
        std::remove(out_name);
        if (in != nullptr) end123file(&in);
        return 1;
    }

    int run()
    {
        long level = 0;
        char ice[2] = {0};
        char ccs[4] = {0};
        if (!beg123file(in_name, 'r', &level, ice, ccs, &in)) {
            if (in != nullptr) end123file(&in);
            in = nullptr;
            std::fprintf(stderr, "%s: cannot open %s as a DDF file\n", prog, in_name);
            return 1;
        }
        long ddr_len = 0;
        int status = 0;
        if (!get123ddlen(in, &ddr_len) || ddr_len < 0) {
            end123file(&in);
            std::fprintf(stderr, "%s: cannot read the descriptive record of %s\n", prog, in_name);
            return 1;
        }
        std::vector<char> ddr(static_cast<size_t>(ddr_len) + 1);
        if (!rd123ddrec(in, ddr.data(), static_cast<long>(ddr.size()), &status)) {
            end123file(&in);
            std::fprintf(stderr, "%s: cannot read the descriptive record of %s\n", prog, in_name);
            return 1;
        }
        if (!beg123file(out_name, 'w', &level, ice, ccs, &out)) {
            if (out != nullptr) end123file(&out);
            out = nullptr;
            end123file(&in);
            std::fprintf(stderr, "%s: cannot create %s\n", prog, out_name);
            return 1;
        }
        if (!wr123ddrec(out, ddr.data(), ddr_len)) return fail(std::string("cannot write the descriptive record to ") + out_name);

        // Fields are fetched in their file form, with bit strings packed as
        // they are stored, which is the form add123fld takes: the input's
        // record is asked for it as the writer asks its own.
        if (!get123level(in)) return fail("lost the input's file record");
        cur_fm->compress = 1;

        std::vector<char> buf(65536);
        char tag[F123_TAGSZ];
        char leadid = ' ';
        for (;;) {
            long len = 0;
            if (!rd123fld(in, tag, &leadid, buf.data(), static_cast<long>(buf.size()), &len, &status)) {
                if (status == STAT_EOF) break;
                return fail("cannot read data record " + std::to_string(records + 1) + " of " + in_name);
            }
            if (len >= static_cast<long>(buf.size())) {
                buf.resize(static_cast<size_t>(len) + 1);
                if (!get123fld(in, buf.data(), static_cast<long>(buf.size()), &len))
                    return fail("cannot read data record " + std::to_string(records + 1) + " of " + in_name);
            }
            if (!add123fld(out, tag, leadid, buf.data(), len))
                return fail("cannot add field " + std::string(tag) + " of data record " + std::to_string(records + 1) +
                            " to " + out_name);
            if (status == STAT_END_REC || status == STAT_EOF) {
                ++records;
                if (!end123rec(out))
                    return fail("cannot write data record " + std::to_string(records) + " to " + out_name);
                if (status == STAT_EOF) break;
            }
        }
        if (!end123file(&out)) {
            if (out != nullptr) end123file(&out);
            out = nullptr;
            return fail(std::string("cannot finish ") + out_name);
        }
        end123file(&in);
        return 0;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", prog);
        return 1;
    }
    if (std::strcmp(argv[1], argv[2]) == 0 || same_file(argv[1], argv[2])) {
        std::fprintf(stderr, "%s: %s and %s are the same file; refusing to write over the input\n", prog, argv[1],
                     argv[2]);
        return 1;
    }
    Copy c{argv[1], argv[2]};
    return c.run();
}
