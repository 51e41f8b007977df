/*
 * record123.h - the data record loader, the start and end of a record and
 * the windows in which the subfield reader walks large records, shared with
 * the readers and the record writer (not public).
 */
#ifndef RECORD123_H
#define RECORD123_H

#include "f123.h"
#include "dr/values/values123.h"

// Values of fm.sf_fmt as the subfield reader keeps it: whether the subfield
// last delivered is still on hand for get123sfld and chk123sfld, or whether
// a read has failed (after which only the close is defined). Ending a record
// lets go of the subfield on hand.
enum { SF_NONE = 0, SF_HELD = 1, SF_FAILED = 2 };

// How dr123load decomposes a record: into value lists (DR123_LISTS, as
// ld123rec and rd123fld read), or only checked, its values to be cut where
// they stand by the subfield view (DR123_VIEW).
enum { DR123_LISTS = 0, DR123_VIEW = 1 };

// Loads the next data record of f as ld123rec does. Every record read keeps
// its field area (in f->vw_hd) until it ends, with where each field begins;
// with DR123_VIEW the fields get no value lists: every value is cut and
// checked at the load (a record that fails to decompose fails here, as with
// ld123rec) and not kept.
int dr123load(fm *f, int how);

// The format-text cache entry of the view: the text of one format element,
// made once and kept with the element and desc123released as it was then.
struct vw123fmt {
    const fc *e;
    long gen;
    long n;
    int binary;
    char text[F123_FMTSZ];
};
// Entries of the cache, looked up in groups of VW123_WAYS (a power of two
// that divides VW123_FMTS).
enum { VW123_FMTS = 64, VW123_WAYS = 4 };

// What the format walk of one tree delivers from its start (its first
// VW123_WALKLEN elements at most, n of them), kept while no tree has been
// released since (gen, as desc123released was): the view's load takes a
// field's formats from it instead of walking.
// After the n elements the walk stands with end_fcr its iteration root and
// depth counts on its stack (top first; -1: more than VW123_WALKDEPTH).
enum { VW123_WALKS = 16, VW123_WALKLEN = 128, VW123_WALKDEPTH = 8 };
struct vw123walk {
    const fc *root;
    long gen;
    long n;
    const fc *seq[VW123_WALKLEN];
    fc *end_fcr;
    long depth;
    long counts[VW123_WALKDEPTH];
};

// A joined label text of several label sets, kept with the labels it was
// joined from (n of them; 0: the entry is free).
enum { VW123_LABS = 4, VW123_LABSETS = 4, VW123_LABLENS = 64 };
struct vw123lab {
    long n;
    const sl *key[VW123_LABSETS];
    long len;
    char text[64];
};

// One value of a record as the view's load cut it: where it stands in the
// field area, its bytes (a text's NUL byte and those behind it too), the
// length a reader delivers, the format element it was cut by.
struct vw123val {
    const char *p;
    long kept;
    long len;
    const fc *fmt;
    int new_row; // the value opens a row of its field
};

// One field of the record read last: where it begins in the field area, and
// its values as the view's load cut them (first < 0: they are cut again as
// the view reaches them).
struct vw123fld {
    char *start;
    dd *desc; // its description, as the load found it
    long first, count;
};

// The descriptions found for the first VW123_TAGDDS fields of the record
// loaded before, by their place in its directory.
enum { VW123_TAGDDS = 16 };

// How the view's load set up the decomposition of a field of labels and
// formats (in a file of six-character field controls) at one of those
// places, kept while desc123released is gen: a field at the same place
// with the same description is set up from it, as only where the field
// starts and its length differ (desc null: nothing kept).
struct vw123cut {
    const dd *desc;
    long gen;
    sl *cur_sl; // the label cursor the set-up leaves
    dr123dec s;
};

// Values a view's load keeps of one record; the fields behind are cut again
// as the view reaches them, so that memory follows the record's bytes.
enum { VW123_VALS = 16384 };

// The reader's state of a file (f->vw_hd): the record room keeps the field
// area of the record read last, where its fields begin and, for a record
// the view loaded, the values it cut; the subfield view
// (dr/read/view123.cpp) keeps its cursor in them and the subfield it
// delivered last.
struct vw123 {
    char *area;           // the record's field area (owned), or null
    char *end;            // behind its last byte
    vw123fld *flds;       // its fields, in directory order (owned)
    long nflds, cap_flds;
    vw123val *vals;       // the values cut at the load (owned, VW123_VALS entries once made)
    long nvals;
    int lists;            // the record's fields have their value lists
    vw123walk *walks;     // the walks of the trees met (VW123_WALKS entries, owned), or null
    // The description of each field of the record loaded before (null:
    // none), valid while desc123released is tag_gen: a field with the same
    // tag at the same place has it too, without a search.
    dd *tag_dd[VW123_TAGDDS];
    long tag_gen;
    vw123cut cuts[VW123_TAGDDS]; // the set-ups of their fields
    // The tags of the last directory that passed the tag check (dir_n of
    // them, at most VW123_TAGDDS; 0: none), while desc123released is
    // dir_gen: a directory of the same tags passes it too.
    char dir_tags[VW123_TAGDDS][F123_TAGSZ];
    long dir_n, dir_gen;
    // The view's part.
    dr *at_d;             // the field the view stands on, and its index
    long at_i;
    const dd *at_dd;      // the description its values were delivered by
    int fc9;              // the file has nine-character field controls
    const fc *sfmt_fc;    // what cur.sfmt was made from (files of nine-character controls)
    const dd *sfmt_dd;
    char *cursor;         // where the field's next value is cut
    dr123dec s;           // the field's decomposition (a field cut again)
    long vi, vend;        // the field's next value and its end in vals (a field whose values were kept)
    long given;           // values of the field delivered
    char *scratch;        // bit strings as assembled (GLB_STR_SIZE bytes, owned), or null
    char *lab;            // the label text of several label sets (owned)
    long lab_cap;
    char num[24];         // an array descriptor item's text
    vw123fmt fmts[VW123_FMTS];
    unsigned fmt_turn;    // the way of a group the next new format text goes into
    const fc *fmt_last_e; // the element of the value delivered last, and its text
    const vw123fmt *fmt_last;
    vw123lab labs[VW123_LABS]; // joined label texts of the field at hand
    struct {
        const sl *s;
        long gen;
        long len;
    } lab_lens[VW123_LABLENS]; // lengths of label texts, kept as the format texts are
    bool lab_stay;        // stepping its labels leaves them as they are
    unsigned lab_turn;
    // The view's plans (dr/read/view123.cpp): per description, the texts
    // of its fields' first values. One block (owned), or null.
    struct vw123plan *plans;
    struct vw123plan *plan; // that of the field at hand, or null
    long lab_at;          // label steps taken in the field at hand
    bool lab_ready;       // the field's label list is made
    long mem_mark;        // mem123_failed when the field at hand was entered
    const fc *same_fe;    // cur's texts are those of any value of this element in the field, or null
    f123view cur;         // the subfield delivered last
};

// The reader's state of f, made when first asked for; null when no memory.
vw123 *dr123state(fm *f);

// Decomposes every field of the record at hand into value lists, when the
// view loaded it without them (for the readers of whole fields). 0 when a
// field fails (or no memory).
int dr123complete(fm *f);

// Releases the reader's state of f (at its close).
void dr123statedrop(fm *f);

// The cores of the room's public operations: each does what the operation
// of the same name without _fm does, on file f.
int beg123rec_fm(fm *f);
int end123rec_fm(fm *f);
int ver123drtag_fm(fm *f);
int stc123empty_fm(fm *f);

#endif
