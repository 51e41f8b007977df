// Releases the pieces of a descriptive record: tag pair lists, the file
// title record, field description entries and lists of them.
#include "files/files123.h"
#include "base/mem123.h"

tl *del123tagp(tl *t)
{
    while (t != nullptr) {
        tl *n = t->next;
        mem123put(t);
        t = n;
    }
    return nullptr;
}

cr *del123cr(cr *c)
{
    if (c == nullptr) return nullptr;
    mem123put(c->f_title);
    mem123put(c->u_afd);
    c->tag_l = del123tagp(c->tag_l);
    mem123put(c);
    return nullptr;
}

dd *del123ddlist(dd *d)
{
    while (d != nullptr) {
        dd *n = d->next;
        del123dd(d);
        d = n;
    }
    return nullptr;
}

void del123dd(dd *d)
{
    if (d == nullptr) return;
    // What is kept of the description elsewhere is kept no longer.
    ++desc123released;
    d->dim_lptr = del123dim(d->dim_lptr);
    d->labels = del123labs(d->labels);
    d->fmt_rt = del123fmt(d->fmt_rt);
    mem123put(d->name);
    mem123put(d);
}
