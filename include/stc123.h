/*
 * stc123.h - the structures of the ISO 8211 record-structure library, its
 * status codes and the state values of the management record.
 *
 * All structures are plain records linked by pointers. Integer members hold
 * 32-bit quantities; they are declared long so that the same header serves
 * C and C++ callers and printf's %ld without casts. Values taken from a file
 * are kept within the 32-bit range by the library's checks.
 *
 * Every list except the repetition stack starts with a head entry that
 * carries no data; walks start at the head's successor.
 */
#ifndef STC123_H
#define STC123_H

#ifdef __cplusplus
#include <cstdio>
#else
#include <stdio.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the fixed text members (characters including the NUL). */
#define F123_TAGSZ 10  /* tags and field controls: at most 9 characters */

/* Status codes reported through the `status` out-parameters. */
enum {
    STAT_FAIL = 0,    /* failure, or nothing delivered */
    STAT_MID = 1,     /* neither first nor last of its field */
    STAT_BEG_REC = 2, /* first subfield or field of a record */
    STAT_END_REC = 3, /* last of a record, more data follows */
    STAT_EOF = 4,     /* last of a record and the file ends after it */
    STAT_END_FLD = 5, /* last subfield of a field that is not the last */
    STAT_BEG_FLD = 6  /* first subfield of a field other than the first */
};

/* Reasons of failure (fm.err, err123code): which check an operation found
 * failing. err123text gives each its text. */
enum {
    F123_OK = 0,          /* no failure */
    F123_E_NOFILE = 1,    /* the stream is not a file opened by the library */
    F123_E_ARG = 2,       /* an argument is missing or out of its range */
    F123_E_MODE = 3,      /* the file is not open for this (reading or writing) */
    F123_E_NOMEM = 4,     /* out of memory */
    F123_E_IO = 5,        /* the stream refused a read, write or seek */
    F123_E_OPEN = 6,      /* the file cannot be opened */
    F123_E_LEADER = 7,    /* a leader cannot be read or holds invalid values */
    F123_E_DDR = 8,       /* the descriptive record cannot be read or is malformed */
    F123_E_NODDR = 9,     /* the file has no descriptive record (yet) */
    F123_E_HASDDR = 10,   /* the file has its descriptive record already */
    F123_E_DIR = 11,      /* a record directory cannot be read or is malformed */
    F123_E_RECORD = 12,   /* a data record breaks off or its field area is cut */
    F123_E_FIELD = 13,    /* a field's data do not match its description */
    F123_E_FAILED = 14,   /* an earlier read failed: only the close is defined */
    F123_E_TAG = 15,      /* a tag has no field description */
    F123_E_NOFT = 16,     /* a field does not end with its field terminator */
    F123_E_WIDTH = 17,    /* a fixed-width value does not have its width */
    F123_E_TOOLONG = 18,  /* a value, field or record is too long */
    F123_E_VALUE = 19,    /* a value does not fit its format */
    F123_E_LEADID = 20,   /* a leader identifier is not D or R, or not the record's */
    F123_E_ORDER = 21,    /* a field stands out of the descriptive record's order */
    F123_E_REUSE = 22,    /* a record does not fill the reused directory exactly */
    F123_E_PENDING = 23,  /* a field being built value by value is still open */
    F123_E_NOFIELD = 24,  /* no field or subfield is at hand */
    F123_E_BUFFER = 25,   /* a caller's buffer is too small */
    F123_E_FORMAT = 26,   /* a format control text is malformed */
    F123_E_COUNT = 27     /* number of codes */
};

/* Values of fm.sf_state_dd: position of the erasure in a field description. */
enum {
    SDD_EMPTY = 0,
    SDD_CNTRL = 1,
    SDD_NAME = 2,
    SDD_LABELS = 3,
    SDD_FORMATS = 4,
    SDD_WHOLE = 5
};

/* Values of fm.sf_state_dr: position of the subfield reader in a field. */
enum {
    SDR_NONE = 0,
    SDR_FIELD = 1,
    SDR_DIMS = 2,
    SDR_VALUES = 3,
    SDR_DONE = 4
};

typedef struct fm fm;
typedef struct dl dl;
typedef struct cr cr;
typedef struct tl tl;
typedef struct dd dd;
typedef struct dm dm;
typedef struct sl sl;
typedef struct fc fc;
typedef struct dr dr;
typedef struct dv dv;
typedef struct lp lp;
typedef struct rl rl;
typedef struct rs rs;
typedef struct rp rp;
typedef struct wf wf; /* the field being built value by value (internal) */
typedef struct vw123 vw123; /* the record's field area and the subfield view (internal) */

/* Management record of one open file. */
struct fm {
    FILE *fp;         /* the open stream; null in the list head */
    char *f_name;     /* owned copy of the file name; empty text in the head */
    char open_mode;   /* 'r' or 'w'; 0 in the head */
    cr *cr_hd;        /* file title record, or null */
    dd *dd_hd;        /* head of the data descriptive field list, or null */
    dl *dl_hd;        /* DDR leader, or null */
    dr *dr_hd;        /* head of the current data record's fields, or null */
    lp *lp_hd;        /* head of the label pointer list, or null */
    rl *rl_hd;        /* leader of the current data record, or null */
    rs *rs_hd;        /* top of the repetition stack, or null */
    rp *rec_loc_hd;   /* head of the record position list */
    /* Cursors: they never own what they point to. */
    dd *cur_dd;       /* description at hand: the one of the field being read
                         (as ret123match finds it), built or erased */
    dm *cur_dm;       /* dimension entry at hand: the array descriptor item
                         delivered last, or the entry being built */
    dr *cur_dr;       /* data record field at hand: the one being read or
                         decomposed, or the one added last; the head entry
                         when the next field is to be selected */
    dv *cur_dv;       /* value entry at hand: the value delivered or made last */
    dv *row_dvh;      /* first value entry of cur_dv's row */
    fc *cur_fc;       /* format element at hand: the format iterator's
                         position, or the element the current value was cut by */
    lp *cur_lp;       /* label pointer at hand (the description check's walk) */
    sl *cur_sl;       /* label entry at hand while label sets are built or counted */
    fc *cur_fcr;      /* root of the format iterator: the whole format, or the
                         group that repeats once the whole format is used up */
    rp *cur_rp;       /* record position entry of the current record */
    rp *nld_rp;       /* record position entry of the 'R' record whose leader
                         and directory the later records reuse, or null */
    char sf_fmt;      /* subfield reader: whether the subfield delivered last
                         is on hand, or a read has failed (internal values) */
    long nld;         /* 1: leader and directory of an 'R' record are reused */
    long bit_cnt;     /* bits of bit_bin not yet consumed (0 to 7) */
    char bit_bin;     /* partly consumed byte of packed bit strings */
    long compress;    /* 1 while the writer fetches fields */
    long sf_state_dd; /* SDD_* */
    long sf_state_dr; /* SDR_* */
    long err;         /* F123_E_*: reason of the last failure on the file */
    long err_n;       /* failures noted so far */
    long err_rec;     /* where the last read failure happened: the record (0 the DDR) */
    long err_pos;     /* and the byte offset of that record's first byte */
    long rec_num;     /* number of the data record read last (1 the first) */
    long rec_pos;     /* byte offset of its first byte */
    wf *wf_hd;        /* the field being built by add123sfld, or null */
    vw123 *vw_hd;     /* the field area of the record read last and the
                         subfield view's state, or null */
    fm *next;         /* toward older records */
    fm *back;         /* toward the head */
};

/* DDR leader: the 24 characters at the start of the file, item by item
 * (positions from 0). */
struct dl {
    long rec_len;     /* 0-4: the DDR's length; 0 when the file leaves it out */
    long ilevel;      /* 5: interchange level, 1 to 3 */
    char lead_id;     /* 6: leader identifier, 'L' */
    char ice_ind;     /* 7: inline code extension indicator */
    char resv_sp;     /* 8: reserved */
    char appl_ind;    /* 9: application indicator */
    long fd_cntrl_l;  /* 10-11: field control length, 0 at level 1, else 6 */
    long da_base;     /* 12-16: where the field area begins */
    char ccs_ind[4];  /* 17-19: extended character set indicator, and a NUL */
    long s_fdlen;     /* 20: digits of a field length in the directory, 1 to 9 */
    long s_fdpos;     /* 21: digits of a field position in the directory, 1 to 9 */
    long s_resv;      /* 22: reserved */
    long s_tag;       /* 23: characters of a tag, 1 to 7 */
};

/* File title record. */
struct cr {
    char *f_title; /* owned, or null */
    tl *tag_l;     /* head of the tag pair list, or null */
    char *u_afd;   /* owned text of field 0002, or null */
};

/* Tag pair of the file control field. */
struct tl {
    char tag_1[F123_TAGSZ];
    char tag_2[F123_TAGSZ];
    tl *next;
};

/* Data descriptive field. */
struct dd {
    char tag[F123_TAGSZ];
    long fd_len;
    long fd_pos;
    char fd_cntrl[F123_TAGSZ];
    char *name;     /* owned, empty, or null */
    long num_dim;
    dm *dim_lptr;   /* owned dimension list, or null */
    long prim_dms;
    sl *labels;     /* owned label structure, or null */
    fc *fmt_rt;     /* owned format tree, or null */
    dd *next;
    /* Files whose DDR leader says field control length 09 (zero otherwise): */
    long cat_fixed; /* concatenated field: labels read once before the
                       repeating ones (the label unit's part before \\*) */
    sl *cat_rep;    /* concatenated field: its first repeating label, where
                       the label cursor goes back to (not owned), or null */
    long lex_set;   /* character set of the field's A subfields from the
                       escape of its field controls (positions 6-8):
                       F123_CS_* of f123.h (F123_CS_UCS2 has two-byte
                       terminators) */
};

/* Dimension entry. */
struct dm {
    long len;
    dm *nxt;
};

/* Label entry. */
struct sl {
    char *label; /* owned, or null for an empty label */
    sl *nxt_lab;
    sl *nxt_lset;
};

/* Format-tree node. */
struct fc {
    long rep_no;
    char d_type;
    long width;
    char u_delim;
    fc *left;  /* owned */
    fc *right; /* owned */
    fc *back;  /* not owned */
    /* Files whose DDR leader says field control length 09 (zero otherwise): */
    char bf_form;  /* element: 'b' (least significant byte first) or 'B'
                      (most significant first) for a binary form bTW / BTW,
                      whose width member holds W, its width in bytes (0:
                      its values fail); 0 for any other element */
    long bf_type;  /* element of a binary form: its type digit T (1 unsigned,
                      2 signed, 3 fixed point, 4 IEEE float, 5 complex) */
    long bf_wdig;  /* element of a binary form: digits of W as written */
    long cat_skip; /* root of a concatenated field's tree: formats skipped
                      from the start when the formats are used up (one per
                      fixed label); 0 for the repetition of any file */
};

/* Data record field. */
struct dr {
    char tag[F123_TAGSZ];
    long fd_len;
    long fd_pos;
    long num_dim;
    dm *dim_lptr; /* owned */
    dv *values;   /* owned */
    dr *next;
};

/* Value entry. */
struct dv {
    char *value; /* owned, or null for an empty value */
    dv *nxt_vset;
    dv *nxt_val;
};

/* Label pointer. */
struct lp {
    lp *next;
    sl *first; /* where the label cursor goes back to when it wraps: the
                  set's first label, or a concatenated field's first
                  repeating label */
    sl *cur;
};

/* Data record leader: the 24 characters at the start of a data record,
 * item by item (positions from 0). Under leader reuse it is the leader of
 * the 'R' record, kept for the records after it. */
struct rl {
    long rec_len;     /* 0-4: the record's length */
    char resv_sp;     /* 5: reserved, a space */
    char lead_id;     /* 6: leader identifier: 'D', or 'R' for a record whose
                         leader and directory the records after it reuse */
    char s_resv[6];   /* 7-11: reserved, and a NUL */
    long da_base;     /* 12-16: where the field area begins */
    char r_space[4];  /* 17-19: reserved, and a NUL */
    long s_fdlen;     /* 20: digits of a field length in the directory, 1 to 9 */
    long s_fdpos;     /* 21: digits of a field position in the directory, 1 to 9 */
    long sp_rsrv;     /* 22: reserved */
    long s_tag;       /* 23: characters of a tag, as in the DDR's leader */
};

/* Repetition stack entry (no head entry; rs_hd is the top). */
struct rs {
    long rep_num;
    rs *nxt;
};

/* Record position entry. */
struct rp {
    long dr_start;
    rp *next;
    rp *back;
};

#ifdef __cplusplus
}
#endif

#endif
