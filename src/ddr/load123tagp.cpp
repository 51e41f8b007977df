// Builds the tag pair list of the file control field from its tag pair
// unit: pairs of tags of the DDR's tag size written one after another.
#include <cstring>

#include "files/files123.h"
#include "base/mem123.h"
#include "ddr/ddr123.h"

int load123tagp_fm(fm *f, const char *string)
{
    if (f == nullptr || f->cr_hd == nullptr || f->dl_hd == nullptr || string == nullptr) return 0;
    long s_tag = f->dl_hd->s_tag;
    if (s_tag < 1 || s_tag >= F123_TAGSZ) return 0;
    cr *title = f->cr_hd;

    // A second tag pair unit replaces the first list.
    title->tag_l = del123tagp(title->tag_l);

    tl *head = static_cast<tl *>(mem123get(sizeof(tl)));
    if (head == nullptr) return 0;
    title->tag_l = head;
    tl *last = head;

    // A last pair cut short keeps what is there: a second tag cut short
    // keeps its characters, a missing one is empty, and a unit that ends
    // inside a first tag gives a pair of that part and an empty second tag.
    size_t len = std::strlen(string);
    size_t w = static_cast<size_t>(s_tag);
    for (size_t pos = 0; pos < len; pos += 2 * w) {
        tl *e = static_cast<tl *>(mem123get(sizeof(tl)));
        if (e == nullptr) return 0;
        size_t n1 = len - pos < w ? len - pos : w;
        std::memcpy(e->tag_1, string + pos, n1);
        e->tag_1[n1] = '\0';
        size_t p2 = pos + n1;
        size_t n2 = p2 < len ? (len - p2 < w ? len - p2 : w) : 0;
        std::memcpy(e->tag_2, string + p2, n2);
        e->tag_2[n2] = '\0';
        last->next = e;
        last = e;
    }
    return 1;
}

int load123tagp(const char *string) { return cur_fm != nullptr && load123tagp_fm(cur_fm, string); }
