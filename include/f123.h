/*
 * f123.h - every public operation of the ISO 8211 record-structure library,
 * grouped by subsystem. Each returns 1 on success and 0 on failure unless
 * its comment says otherwise; the library prints nothing.
 *
 * Buffer capacities. Operations that fill a caller's buffer take its size
 * in bytes (the `*_size` arguments) and never write past it:
 *  - rd123ddrec fails when the DDR text and its NUL do not fit;
 *    get123ddlen reports the DDR's length beforehand (size = length + 1).
 *  - rd123sfld and rd123fld behave like snprintf: they always report the
 *    item's full length in *str_len, copy at most size - 1 bytes and a NUL,
 *    and still count as having delivered the item. When *str_len >= size
 *    the caller enlarges its buffer and fetches the same item again with
 *    get123sfld or get123fld, before the next read. A text value that holds
 *    a NUL byte has *str_len up to that byte; the bytes behind it are
 *    copied too, as far as they fit, and get123sfmt's `bytes` counts them
 *    (a buffer of bytes + 1 holds them all).
 *  - chk123sfld fails when a text does not fit. A label text never exceeds
 *    the DDR's length, and a format text never exceeds F123_FMTSZ - 1.
 *
 * Memory. rd123sfld and rd123view cut each value where it stands in the
 * record's field area, which they keep until the record ends; the record is
 * checked whole when it is loaded. The value lists of the current record
 * (cur_fm->dr_hd) hold every value after ld123rec and rd123fld; a record
 * that rd123sfld or rd123view loaded has none until rd123fld or get123fld
 * asks for its fields, which then decomposes the record whole.
 *
 * Releases. del123dim, del123drvals, del123labs and del123fmt release
 * structures that the library made, and only those: their entries and texts
 * come from the library's own allocator, so a structure a caller put
 * together with malloc or on the stack must not be given to them. A value
 * text (dv.value) made by the library may live inside its entry's block and
 * goes with the entry; it is never released, moved or replaced on its own.
 * Structures still hanging from a file's descriptions or current record are
 * released by the library (by the operation that replaces them, or by
 * end123file), not by the caller.
 *
 * Open and close. beg123file fails with *fp null when it could not open the
 * file or take it into its list (the stream is closed again); when the
 * leader probe fails, the file stays listed and *fp set, and end123file
 * releases it.
 */
#ifndef F123_H
#define F123_H

#ifdef __cplusplus
#include <cstdio>
#else
#include <stdio.h>
#endif

#include "stc123.h"
#include "gvd123.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Room always sufficient for a format text from chk123sfld. */
#define F123_FMTSZ 32

/* Character sets of a field's A subfields (get123sfmt's lex_set), named by
 * the escape at positions 6-8 of nine-character field controls. Files with
 * six-character field controls (or none) are F123_CS_ASCII throughout. */
enum {
    F123_CS_ASCII = 0,  /* three blanks: ASCII, lexical level 0 */
    F123_CS_LATIN1 = 1, /* "-A ": ISO 8859-1, lexical level 1 */
    F123_CS_UCS2 = 2,   /* "%/A": UCS-2 / UTF-16, least significant byte
                           first, lexical level 2: terminators 1F 00, 1E 00 */
    F123_CS_UTF8 = 3,   /* "%/G": UTF-8 */
    F123_CS_UNKNOWN = 4 /* any other escape */
};

/* The format of the subfield that the last rd123sfld call delivered
 * (get123sfmt). Values are always delivered as the file's bytes: a binary
 * form's W bytes in the file's byte order, a UCS-2 text's two-byte units
 * without their terminator; converting them (to numbers, to UTF-8) is the
 * caller's choice. */
typedef struct f123sfmt {
    char d_type;  /* format letter (A, I, R, S, C, B, b, X ...); 0 for an
                     unformatted field or an array descriptor item */
    long width;   /* characters, bits of a bit string B(n), or bytes of a
                     binary form; 0 for a delimited value */
    char delim;   /* delimiter written in the format, or 0 */
    int bf_type;  /* binary form bTW / BTW: its type T (1 unsigned, 2 signed,
                     3 fixed point, 4 IEEE float, 5 complex); 0 otherwise */
    int bf_msb;   /* binary form: 1 most significant byte first (B), 0 least
                     significant first (b) */
    int lex_set;  /* the field's character set, F123_CS_*: the lexical level
                     of its A subfields (0, 1, 2) for the first three */
    int fc9;      /* 1 when the DDR says field control length 09 */
    int row_start; /* the value opens a row of its field (its labels begin
                      again; a field's first value always does); 0 for an
                      array descriptor item */
    long bytes;   /* the value's bytes as rd123sfld delivers them: its
                     *str_len, except that a text holding a NUL byte, which
                     *str_len counts up to that byte, counts the NUL and the
                     bytes behind it too (rd123sfld copies them behind the
                     text); 0 for an array descriptor item */
} f123sfmt;

/* One subfield as the subfield view delivers it (rd123view), in file
 * order: what rd123sfld, chk123sfld and get123sfmt give, with the texts
 * where the library holds them. Every pointer stays valid until the next
 * read of the file (rd123view, rd123sfld, rd123fld, ld123rec) or its close;
 * no text is NUL-terminated but the tag. */
typedef struct f123view {
    char tag[16];       /* the field's tag (the bytes past it are 0) */
    int status;         /* STAT_*, as rd123sfld sets it */
    char leadid;        /* the record's leader identifier */
    const char *value;  /* the value's bytes: as cut from the record (a
                           bit string: as assembled), an array descriptor
                           item as decimal text */
    long size;          /* bytes at value: get123sfmt's bytes (a text's NUL
                           byte and the bytes behind it too) */
    long len;           /* the length rd123sfld reports: size, except that
                           a text holding a NUL counts up to that byte; 0
                           for an array descriptor item */
    const char *label;  /* chk123sfld's label text */
    long label_len;
    const char *format; /* chk123sfld's format text */
    long format_len;
    int binary;         /* the format text holds a 'B' */
    int row_start;      /* the value opens a row of its field, as
                           get123sfmt's row_start */
    f123sfmt sfmt;      /* get123sfmt's format; filled only in files of
                           field control length 09 (else zero) */
} f123view;

/* ---- Files and shared model ------------------------------------------ */
dm *del123dim(dm *dm_ptr);      /* release a dimension list; returns null */
dv *del123drvals(dv *valptr);   /* release a value structure; returns null */
sl *del123labs(sl *d_lab);      /* release a label structure; returns null */
fc *del123fmt(fc *ct_ptr);      /* release a format tree; returns null */

int beg123file(const char *f_name, char mode, long *int_level, char *ice,
               char *ccs, FILE **fp);           /* open, probe the leader */
int end123file(FILE **fp);                      /* finish and close a file */
/* Reading from a reader function instead of a name (a pipe, a decompressor,
 * an archive member): rd fills buf with up to n bytes and returns how many,
 * 0 at the end, -1 on a failure; it is only ever asked for the next bytes.
 * cl (may be null) releases ctx, once, when end123file closes the stream or
 * the open fails. f_name is the name the file is known by. */
typedef long (*f123read_fn)(void *ctx, char *buf, long n);
/* Progress: fn (null: none) is called as each data record of any file
 * begins to load, with ctx, the record's number (1 the first) and the
 * offset of its first byte. */
typedef void (*f123prog_fn)(void *ctx, long record, long offset);
void set123prog(f123prog_fn fn, void *ctx);     /* set the progress hook */
typedef void (*f123close_fn)(void *ctx);
int beg123strm(const char *f_name, f123read_fn rd, f123close_fn cl, void *ctx,
               long *int_level, char *ice, char *ccs, FILE **fp); /* open a stream */
int get123level(FILE *fp);                      /* select a file's record */
int g123str(FILE *fp, char *buf_str, long str_len);   /* fixed-length text */
int g123int(FILE *fp, long str_len, long *int_val);   /* fixed-length integer */
int g123fstr(FILE *fp, char *buf_str, long str_len);  /* block read */
int set123stat(FILE *fp, int *status);          /* end-of-file test */
char *str123tok(char **string, const char *delims, long *str_len); /* token */
int i123toa(long num, char *string);            /* integer to decimal text */
int is123intgr(const char *string);             /* text begins with integer */
int g123order(int *order);                      /* host byte order: 0 LE, 1 BE */
int s123tol(const char *string, long *num, int reverse); /* 4 bytes to int */

/* ---- Descriptive record reader ---------------------------------------- */
int rd123ddrec(FILE *fp, char *string, long str_size, int *status); /* DDR */
int get123ddlen(FILE *fp, long *ddr_len);   /* load the DDR, report length */
int ld123ddrec(void);                       /* parse the DDR of cur_fm */
int beg123ddrec(FILE *fp);                  /* start an empty description */
int ver123ddtag(void);                      /* check the DDR's tags */
int cki123nfld(char **old_str);             /* mark empty units */
int load123tagp(const char *string);        /* tag pair list */
int is123adscr(const char *strng);          /* array descriptor test */
int get123adscr(const char *in_str);        /* array descriptor */
int load123lab(const char *lstring);        /* label sets */
int load123fmt(const char *ch_ptr);         /* format tree */
int er123ddsfld(FILE *fp, int *status);     /* erase one description part */
int er123ddfld(FILE *fp, int *status);      /* erase one field description */
int er123ddrec(FILE *fp, int *status);      /* erase all descriptions */

/* ---- Data record reader ----------------------------------------------- */
int ld123rec(void);                         /* load the next data record */
int beg123rec(FILE *fp);                    /* start record structures */
int end123rec(FILE *fp);                    /* end (and write) the record */
int ver123drtag(void);                      /* check a record's tags */
int stc123empty(void);                      /* 1 when no field has values */
int load123fld(char **in_str, char *in_str_end, int comprssd); /* decompose */
int get123dim(char **in_str, char *in_str_end, long *num_dim,
              long *prm_dms);               /* dimensions from the data */
int ret123pdm(long *pdm);                   /* primary dimension of labels */
int ret123dv(char *b_ptr, long prim_dms);   /* rows from unformatted text */
int ret123fv(char **in_str, char *in_str_end, long prim_dms, long fld_len,
             int comprssd);                 /* rows from formats */
int get123dval(char **in_str, char *in_str_end, char d_typ, long *width,
               char delim, int comprssd, char *string,
               long str_size);              /* cut one value */
int g123sstr(char **in_str, char *in_str_end, char *buf_str, long buf_size,
             long str_len);                 /* fixed-width text; in_str_end
                                               ends the field, whose last byte
                                               alone may be its terminator */
int g123dstr(char **in_str, char *in_str_end, char *buf_str, long buf_size,
             char delim);                   /* delimited text */
int g123bstr(char **in_str, char *in_str_end, int compressed, char *buf_str,
             long buf_size, long *bit_len); /* bit string */
int get123fmt(char *f_dtyp, long *f_width, char *f_delim); /* next format */
int push123rs(long rnum);                   /* push a repetition count */
int pop123rs(long *rnum);                   /* pop a repetition count */
int setup123lb(void);                       /* build the label pointers */
int incre123lab(lp *next, sl *first, sl **ptr); /* next label combination */
int free123lab(void);                       /* free the label pointers */
int ret123match(const char *tag);           /* description of a tag */
int rd123sfld(FILE *fp, char *tag, char *leadid, char *rd_str, long rd_size,
              long *str_len, int *status);  /* next subfield */
int get123sfld(FILE *fp, char *rd_str, long rd_size,
               long *str_len);              /* the last subfield again */
int chk123sfld(FILE *fp, const char *tag, char *descr, long descr_size,
               char *frmt, long frmt_size); /* label and format text */
int get123sfmt(FILE *fp, f123sfmt *sfmt);   /* format of the last subfield */
int rd123view(FILE *fp, f123view *view);    /* next subfield, as it stands */
int rd123viewref(FILE *fp, const f123view **view); /* the same, not copied */
int rd123fld(FILE *fp, char *tag, char *leadid, char *rd_str, long rd_size,
             long *str_len, int *status);   /* next whole field */
int get123fld(FILE *fp, char *rd_str, long rd_size,
              long *str_len);               /* the last field again */

/* ---- Record writer ---------------------------------------------------- */
int wr123ddrec(FILE *fp, const char *string, long str_len); /* give the DDR */
int add123fld(FILE *fp, const char *tag, char leadid, const char *rd_str,
              long str_len);                /* add a field to the record */
int uld123rec(void);                        /* write the current record */
int cmp123drdir(void);                      /* compute the directory */
int cmp123drlead(void);                     /* compute the leader */
int w123int(FILE *fp, long i_val, long o_len); /* zero-padded decimal */
int ch123size(FILE **fp, long file_len);    /* truncate a written file */

/* ---- Building from values ----------------------------------------------
 * mk123ddrec makes the DDR of a file opened for writing from field
 * descriptions and writes it (as wr123ddrec does): its leader takes the
 * interchange level, inline code extension indicator and extended character
 * set given to beg123file (level 0 or 1 to 3; 0 stands for 2), its field 0000
 * the file title and tag pairs, and every other field one description. A
 * description's texts are as the DDR holds them: field controls of six
 * characters ("1600;&"; ignored at level 1), name, labels ("MODN!RCID",
 * "*X!Y", or an array descriptor) and format controls ("(A(4),I(6))");
 * labels and formats may be null or empty. Every tag has the same length.
 *
 * add123sfld adds one value to the field being built with the given tag in
 * the pending record, encoded by the field's format: text of a fixed width
 * padded with blanks (numbers, I R S, to the right, other text to the left)
 * and refused when longer, delimited text ended by its delimiter (or a unit
 * terminator) when another value follows (and as the last value where the
 * reader needs it: an empty value that is a row of its own behind a
 * delimited one; at field control length 09 every value that completes a
 * row of the labels), bit strings B(n) given as the
 * ceil(n/8) bytes of their value, most significant bit first, and packed
 * behind each other, self-measuring bit strings (B) given as rd123sfld
 * delivers them (digit count, bit count, the bytes). Every value comes back
 * from rd123sfld as it was added, fixed widths with their padding and bit
 * strings without the bits beyond their width. A value that the reader could
 * not take back is refused: one of more than GLB_STR_SIZE - 2 bytes as
 * written, one that makes a field without format controls longer than
 * GLB_STR_SIZE, or an empty one there (its reader passes over empty
 * values), a text with a NUL byte (the reader delivers text up to it), and
 * a second value of a field the reader takes as one value (one without
 * labels, formats and field controls: every field at interchange level 1,
 * one of the user augmented description's tag); and end123fld refuses
 * (F123_E_VALUE) a field that no form reads back: an empty last value that
 * opens a row of two or more labels behind a delimited value, or, at field
 * control length 09, that leaves its row open behind a binary or
 * fixed-width value, and any field that would not read back as exactly its
 * values (bit strings beyond a row of labels that ends the field, a bit
 * string that leaves its row open, read on into the unused bits or the
 * terminator). len < 0 takes strlen(value). The
 * first value for a tag opens the field; a value for another tag, or
 * end123fld, closes it (so a field of a tag repeats by closing it between).
 * end123fld closes the open field: adds its terminator and adds it to the
 * record as add123fld does (with leader identifier 'D' unless the record
 * has one). end123rec and end123file close an open field first. */
/* ds: the description of one field, for mk123ddrec. */
typedef struct ds {
    const char *tag;     /* "0001", "LE01": every tag of a DDR is as long */
    const char *cntrl;   /* field controls, "1600;&" */
    const char *name;    /* field name */
    const char *labels;  /* labels or array descriptor, or null */
    const char *formats; /* format controls, or null */
} ds;
int mk123ddrec(FILE *fp, const char *title, const char *tag_pairs, const ds *fields,
               long n_fields);              /* make and write the DDR */
int add123sfld(FILE *fp, const char *tag, const char *value,
               long len);                   /* add a value to a field */
int end123fld(FILE *fp);                    /* close the field being built */

/* ---- Reasons of failure ------------------------------------------------
 * Every operation of opening and closing, reading the DDR, reading
 * subfields and fields, writing and building from values that fails on a
 * file leaves the reason in the file's record; a success leaves it as it
 * was. (The parts those operations are built of, the text and number
 * helpers, the format parser and iterator, the decomposition and the
 * erasure, report failure by their result alone.) err123code(NULL) gives the
 * library's last failure on any file, which is also where an open that
 * failed leaves its reason. */
int err123code(FILE *fp);                   /* F123_E_* of the last failure */
const char *err123text(int code);           /* the text of a reason code */
int err123where(FILE *fp, long *rec_num, long *offset); /* record, offset
                                               of the last read failure */

#ifdef __cplusplus
}
#endif

#endif
