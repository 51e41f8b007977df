// Helpers for the tests of the descriptive record reader: DDR files in a
// scratch directory, and readable renderings of format trees and labels.
// Header only: the fixture builder's library does not see the library's
// headers.
#ifndef DDR_FIXTURES_H
#define DDR_FIXTURES_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ddfbuild.h"
#include "f123.h"

// put_file: writes bytes to a new file in a scratch directory, returns its path.
// open_read: opens a file for reading through the library (null when the
//   open fails; a failed open's record is closed again).
// level2_file: a DDR with the usual 0000 and 0001 fields followed by the
//   given fields, and one data record after it.
// ddr_of: the DDR (first record) of a file built by ddfbuild.
// fmt_text: a format tree written back as format text, "(A(2),2(I(5),R(3)))"
//   for the tree of that text.
// label_text: label sets written back as a label unit.
// find_dd: the description of a tag in the current file (cur_fm), or null.
// files_below: every regular file below a directory, sorted.
namespace ddrfx {


inline std::string put_file(const std::string &bytes, const std::string &name = "t.ddf")
{
    std::string path = ddfb::scratch_dir("ddr") + "/" + name;
    ddfb::write_file(path, bytes);
    return path;
}

inline FILE *open_read(const std::string &path)
{
    long level = 0;
    char ice[4] = "";
    char ccs[4] = "";
    FILE *fp = nullptr;
    if (beg123file(path.c_str(), 'r', &level, ice, ccs, &fp)) return fp;
    if (fp != nullptr) {
        if (!end123file(&fp) && fp != nullptr) std::fclose(fp);
    }
    return nullptr;
}

inline std::string level2_file(const std::vector<ddfb::Field> &fields, char level = '2')
{
    std::vector<ddfb::Field> all;
    all.push_back(ddfb::Field{"0000", "0000;&" + std::string("TITLE") + ddfb::FT});
    all.push_back(ddfb::ddr_0001());
    all.insert(all.end(), fields.begin(), fields.end());
    return ddfb::record(ddfb::ddr_leader(level), all) +
           ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1)});
}

inline std::string ddr_of(const std::string &file) { return file.substr(0, std::stoul(file.substr(0, 5))); }

namespace detail {

inline std::string element(const fc *n)
{
    std::string s(1, n->d_type ? n->d_type : '?');
    if (n->width || n->u_delim) {
        s += "(";
        if (n->width) s += std::to_string(n->width);
        if (n->u_delim) s += n->u_delim;
        s += ")";
    }
    return s;
}

inline std::string list(const fc *n);

inline std::string node(const fc *n)
{
    if (n->left == nullptr) return element(n);
    std::string count = n->rep_no == 1 ? "" : std::to_string(n->rep_no);
    if (n->left->left == nullptr) return count + element(n->left); // a counted (or first) element
    return count + "(" + list(n->left) + ")";
}

inline std::string list(const fc *n)
{
    std::string s;
    for (; n != nullptr; n = n->right) {
        if (!s.empty()) s += ",";
        s += node(n);
    }
    return s;
}

} // namespace detail

inline std::string fmt_text(const fc *root)
{
    if (root == nullptr) return "";
    return "(" + detail::list(root->left) + ")";
}

inline std::string label_text(const sl *head)
{
    if (head == nullptr) return "";
    std::string s;
    for (const sl *set = head->nxt_lset; set != nullptr; set = set->nxt_lset) {
        if (set != head->nxt_lset) s += "*";
        for (const sl *l = set; l != nullptr; l = l->nxt_lab) {
            if (l != set) s += "!";
            if (l->label) s += l->label;
        }
    }
    return s;
}

inline dd *find_dd(const char *tag)
{
    if (cur_fm == nullptr || cur_fm->dd_hd == nullptr) return nullptr;
    for (dd *d = cur_fm->dd_hd->next; d != nullptr; d = d->next)
        if (std::strcmp(d->tag, tag) == 0) return d;
    return nullptr;
}

inline std::vector<std::string> files_below(const std::string &dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) out.push_back(it->path().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace ddrfx

#endif
