// The Python extension vantaro._vantaro: the reader (a file opened with the
// library, walked record by record into Record, Field and Subfield objects),
// the writer's value builder, and vantaro.Error made from the library's
// reasons of failure. Only the public operations of f123.h are called; the
// record's offset is read from the public structures of stc123.h, the row
// of each value from get123sfmt. The library keeps its state in globals, so every
// call holds the interpreter lock (no call releases it).
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "f123.h"

namespace {

// These four globals are filled once by PyInit__vantaro and each owns a reference apart from the
// one the module holds, so raise_error and PyObject_New can use them without a lookup in the
// module. They are the same for every reader and writer.
PyObject *Error = nullptr;   // vantaro.Error
PyTypeObject *SubfieldType = nullptr;
PyTypeObject *FieldType = nullptr;
PyTypeObject *RecordType = nullptr;

// ---- Errors ------------------------------------------------------------

// Raises vantaro.Error for a failure on fp (null: the library's last
// failure on any file): the message `what`, the reason code and text, and
// where a read failed. `record` is the record the caller was reading, used
// when the library names none.
PyObject *raise_error(FILE *fp, PyObject *path, const char *what, long record = -1)
{
    // A null fp asks the library for its last failure on any file. That is the only source left
    // when the stream is gone or was never delivered, as when a file cannot be opened.
    int code = err123code(fp);
    const char *reason = code != F123_OK ? err123text(code) : nullptr;
    // -1 stands for "not known" in both; it ends up as None in the attributes, because 0 is a real
    // value: record 0 is the DDR and offset 0 the start of the file.
    long rec = -1, off = -1;
    if (fp != nullptr && !err123where(fp, &rec, &off)) rec = off = -1;
    // Only the record number falls back to the caller's; the offset stays unknown, so the message
    // then names no data record although the record attribute is set.
    if (rec < 0) rec = record;
    // The message: what failed, where (the DDR, or the data record and
    // the byte it begins at) and why.
    std::string why = reason != nullptr ? reason : "";
    // The place is named only for a given stream. With fp null, a record of 0 passed by the caller
    // still sets the attribute but adds nothing to the text.
    if (reason != nullptr && fp != nullptr && rec == 0) {
        why = "descriptive record: " + why;
    } else if (reason != nullptr && fp != nullptr && rec > 0 && off >= 0) {
        // For record 3 beginning at byte 1200 the text becomes "<path>: <what>: data record 3 (at
        // byte 1200): <reason>".
        why = "data record " + std::to_string(rec) + " (at byte " + std::to_string(off) + "): " + why;
    }
    // Four shapes, as the path and the reason can each be absent. %S takes the str() of the path
    // object, %s a C string.
    PyObject *msg = nullptr;
    if (!why.empty() && path != nullptr)
        msg = PyUnicode_FromFormat("%S: %s: %s", path, what, why.c_str());
    else if (path != nullptr)
        msg = PyUnicode_FromFormat("%S: %s", path, what);
    else if (!why.empty())
        msg = PyUnicode_FromFormat("%s: %s", what, why.c_str());
    else
        msg = PyUnicode_FromString(what);
    if (msg == nullptr) return nullptr;
    // The exception is built as an object first, not raised from a text, so that the attributes
    // below can be set on the instance before Python sees it.
    PyObject *exc = PyObject_CallOneArg(Error, msg);
    Py_DECREF(msg);
    if (exc == nullptr) return nullptr;
    PyObject *v;
    // Every step below follows one pattern: make v, set it only if nothing failed before, then
    // drop v. SetAttrString takes its own reference, so the Py_XDECREF is needed on success as
    // well as on failure.
    bool ok = true;
    v = PyLong_FromLong(code);
    ok = ok && v != nullptr && PyObject_SetAttrString(exc, "code", v) == 0;
    Py_XDECREF(v);
    v = reason != nullptr ? PyUnicode_FromString(reason) : Py_NewRef(Py_None);
    ok = ok && v != nullptr && PyObject_SetAttrString(exc, "reason", v) == 0;
    Py_XDECREF(v);
    v = rec >= 0 ? PyLong_FromLong(rec) : Py_NewRef(Py_None);
    ok = ok && v != nullptr && PyObject_SetAttrString(exc, "record", v) == 0;
    Py_XDECREF(v);
    v = off >= 0 ? PyLong_FromLong(off) : Py_NewRef(Py_None);
    ok = ok && v != nullptr && PyObject_SetAttrString(exc, "offset", v) == 0;
    Py_XDECREF(v);
    v = path != nullptr ? Py_NewRef(path) : Py_NewRef(Py_None);
    ok = ok && PyObject_SetAttrString(exc, "path", v) == 0;
    Py_XDECREF(v);
    // When an attribute could not be set, the Python exception of that failure stays raised in
    // place of vantaro.Error. In either case an exception is pending on return.
    if (ok) PyErr_SetObject(Error, exc);
    Py_DECREF(exc);
    // The null result lets methods that return an object write "return raise_error(...)"; the init
    // functions ignore it and return -1 themselves.
    return nullptr;
}

// Closes a file the library opened; a close that fails leaves the stream
// listed, and a second close drops it.
int close_file(FILE **fp)
{
    // An already closed file counts as success, so release, close and deallocation can follow each
    // other in any order.
    if (*fp == nullptr) return 1;
    int ok = end123file(fp);
    // The result reported is that of the first attempt; the second call only gets rid of the
    // stream. Afterwards *fp is null whatever happened, which is how the objects recognise a
    // closed file.
    if (*fp != nullptr) end123file(fp);
    *fp = nullptr;
    return ok;
}

// ---- Shared by the types ------------------------------------------------

// Frees an object of one of the module's types; the instances of a heap type
// hold a reference to it.
void free_self(PyObject *self)
{
    // The type is fetched before the memory is freed, since self cannot be read afterwards, and
    // its reference is dropped last because tp_free is reached through it.
    PyTypeObject *tp = Py_TYPE(self);
    tp->tp_free(self);
    Py_DECREF(tp);
}

// Fields and records are lists of named items (subfields by label, fields
// by tag): their length and iterator are their list's.
template <typename T, PyObject *T::*List> Py_ssize_t list_len(PyObject *self)
{
    // The member pointer is a template argument, so one body serves Field.values and
    // Record.fields; T must be the object struct that the slot's type really uses.
    return PyList_GET_SIZE(reinterpret_cast<T *>(self)->*List);
}

template <typename T, PyObject *T::*List> PyObject *list_iter(PyObject *self)
{
    // The list's own iterator keeps the list alive, so a loop over a field goes on working after
    // the Field object itself is gone.
    return PyObject_GetIter(reinterpret_cast<T *>(self)->*List);
}

// The first item of a list whose name (the str `name_at` bytes into the
// item) is key: borrowed, or null without an exception when there is none.
PyObject *find_named(PyObject *list, size_t name_at, PyObject *key)
{
    // A linear search in file order, which is what makes the first of several equal names win.
    // name_at must be an offset in the struct of the list's items: the label for a field's values,
    // the tag for a record's fields.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        PyObject *item = PyList_GET_ITEM(list, i);
        PyObject *name = *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(item) + name_at);
        if (PyUnicode_Compare(name, key) == 0) return item;
        // PyUnicode_Compare returns -1 both for "less" and for an error, so the error indicator
        // has to be looked at separately. It is cleared to keep the promise that a null result
        // carries no exception.
        if (PyErr_Occurred()) PyErr_Clear();
    }
    return nullptr;
}

// obj[i] (or a slice): the list's item; obj["NAME"]: the first item of
// that name, KeyError without one.
PyObject *get_named(PyObject *list, size_t name_at, PyObject *key)
{
    // Anything but a str goes to the list itself, which gives negative indexes, slices and
    // IndexError their usual list behaviour: field[-1] is the last value and field[0:2] a plain
    // list.
    if (!PyUnicode_Check(key)) return PyObject_GetItem(list, key);
    PyObject *item = find_named(list, name_at, key);
    if (item == nullptr) {
        PyErr_SetObject(PyExc_KeyError, key);
        return nullptr;
    }
    // find_named lends its result, while a subscript must hand the caller a reference of its own.
    return Py_NewRef(item);
}

// The file name of a path argument (str, bytes or os.PathLike): as bytes
// for the library (returned, a new reference), and as text in *text
// (replaced) for messages; null on failure.
PyObject *path_arg(PyObject *pathobj, PyObject **text)
{
    // The converters give two forms of one path: bytes in the file system encoding for the
    // library's C string, and text for error messages. The bytes converter also rejects a path
    // with an embedded NUL, which a C string would cut short.
    PyObject *bytes = nullptr, *str = nullptr;
    if (!PyUnicode_FSConverter(pathobj, &bytes)) return nullptr;
    if (!PyUnicode_FSDecoder(pathobj, &str)) {
        Py_DECREF(bytes);
        return nullptr;
    }
    // The macro stores the new text before it drops the old one, so *text does not point to a
    // released object at any moment. *text must be null or an owned reference on entry.
    Py_XSETREF(*text, str);
    return bytes;
}

// ---- Subfield ----------------------------------------------------------

// What a value's bytes are, and so what its typed value is.
enum Kind : char {
    K_TEXT,   // str, decoded by the field's character set
    K_INT,    // I: int from its text
    K_REAL,   // R, S: float from its text
    K_BITS,   // bit string B(n): bytes (and .int for four bytes)
    K_BFINT,  // binary form of type 1 or 2 and 1, 2, 4 or 8 bytes: int
    K_BFREAL, // binary form of type 4 and 4 or 8 bytes: float
    K_BFRAW   // any other binary form, or one cut short: bytes
};

// Holds the bytes and just enough of the format to interpret them; the typed value is worked out
// at each access and not stored. Reader_next sets the three references, classify the four flags.
struct SubfieldObject {
    PyObject_HEAD
    PyObject *label;  // str
    PyObject *format; // str
    PyObject *raw;    // bytes
    // Decides which branch Subfield_value takes. The numeric kinds K_BFINT and K_BFREAL are given
    // only when raw has a length their decoders accept, so those branches do not check the length
    // again.
    char kind;        // Kind
    char lex;         // F123_CS_* of the field
    // Meaningful for the binary forms only: it is handed, negated, to Python's decoders, which ask
    // whether the bytes are little-endian.
    char msb;         // binary form: most significant byte first
    char is_signed;   // binary form of type 2
};

// The length of a text value: up to its first NUL byte (first U+0000 unit
// at lexical level 2), as the report shows it.
Py_ssize_t text_end(const char *s, Py_ssize_t n, int lex)
{
    // Two-byte text is searched unit by unit, since half of an ordinary character may be zero. The
    // bytes 41 00 00 00 give length 2, where a search for a single NUL byte would stop at 1. The
    // test i + 1 < n leaves an odd last byte out of the search.
    if (lex == F123_CS_UCS2) {
        for (Py_ssize_t i = 0; i + 1 < n; i += 2)
            if (s[i] == 0 && s[i + 1] == 0) return i;
        return n;
    }
    const void *z = std::memchr(s, 0, static_cast<size_t>(n));
    return z != nullptr ? static_cast<const char *>(z) - s : n;
}

// The cut at the first NUL comes before decoding, so padding after it does not reach the text.
// Where the codec can fail, "replace" turns bad bytes into U+FFFD, so damaged text still yields a
// str.
PyObject *decode_text(const char *s, Py_ssize_t n, int lex)
{
    n = text_end(s, n, lex);
    switch (lex) {
    case F123_CS_ASCII:
        return PyUnicode_DecodeASCII(s, n, "replace");
    case F123_CS_LATIN1:
        return PyUnicode_DecodeLatin1(s, n, nullptr);
    case F123_CS_UCS2: {
        // -1 fixes the byte order as little-endian. With an order given, Python does not look for
        // a byte order mark and would keep one as a character.
        int order = -1;
        return PyUnicode_DecodeUTF16(s, n, "replace", &order);
    }
    default:
        // Every other character set value, including the zero of a format that could not be
        // fetched, is read as UTF-8, which agrees with ASCII for bytes below 0x80.
        return PyUnicode_DecodeUTF8(s, n, "replace");
    }
}

// A number's text without its surrounding blanks.
void trim(const char *&s, Py_ssize_t &n)
{
    while (n > 0 && (*s == ' ' || *s == '\t')) ++s, --n;
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
}

// I, R and S values: the number, None for a blank value, the text itself
// when it is not a number.
PyObject *number_value(const SubfieldObject *o)
{
    const char *s = PyBytes_AS_STRING(o->raw);
    // The value is first cut at its NUL and then stripped of blanks and tabs: " -042 " becomes
    // "-042" and gives the int -42, while a field of blanks shrinks to nothing and gives None.
    Py_ssize_t n = text_end(s, PyBytes_GET_SIZE(o->raw), o->lex);
    trim(s, n);
    if (n == 0) Py_RETURN_NONE;
    std::string t(s, static_cast<size_t>(n));
    if (o->kind == K_INT) {
        // One leading sign is skipped, and at least one digit must follow: a lone "+" leaves i
        // equal to the size, so digits starts false and the text is returned. The explicit check
        // also keeps out forms Python itself would take, such as "1_000".
        size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
        bool digits = i < t.size();
        for (size_t k = i; k < t.size(); ++k) digits = digits && t[k] >= '0' && t[k] <= '9';
        if (digits) return PyLong_FromString(t.c_str(), nullptr, 10);
    } else {
        // Only characters of decimal notation are let through, so words that Python's float parser
        // knows, such as "nan" or "inf", stay text.
        bool plain = true;
        for (char c : t) plain = plain && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E');
        if (plain) {
            char *end = nullptr;
            // With an end pointer the parser accepts a number followed by other characters, hence
            // the comparison with the end of the text: "1.5-" stops after "1.5" and stays text.
            // With no overflow exception named, "1e999" gives infinity and not an error.
            double d = PyOS_string_to_double(t.c_str(), &end, nullptr);
            // -1.0 is both the error return and a legal value, so only a pending exception tells
            // them apart. It is cleared because text that is not a number is an expected result
            // here.
            if (d == -1.0 && PyErr_Occurred()) {
                PyErr_Clear();
            } else if (end == t.c_str() + t.size()) {
                return PyFloat_FromDouble(d);
            }
        }
    }
    // The fallback decodes the untrimmed bytes, so the caller sees the value with its blanks, as
    // Subfield_text would give it.
    return decode_text(PyBytes_AS_STRING(o->raw), PyBytes_GET_SIZE(o->raw), o->lex);
}

// The getter behind .value; Subfield_repr calls it too. Text, I, R and S values go through the
// field's character set, the binary kinds straight from the bytes.
PyObject *Subfield_value(PyObject *self, void *)
{
    auto *o = reinterpret_cast<SubfieldObject *>(self);
    const char *s = PyBytes_AS_STRING(o->raw);
    Py_ssize_t n = PyBytes_GET_SIZE(o->raw);
    switch (o->kind) {
    case K_INT:
    case K_REAL:
        return number_value(o);
    case K_BITS:
    case K_BFRAW:
        return Py_NewRef(o->raw);
    case K_BFINT:
        // Four bytes FE FF FF FF, least significant first, give -2 when is_signed is set and
        // 4294967294 when it is not.
        return _PyLong_FromByteArray(reinterpret_cast<const unsigned char *>(s), static_cast<size_t>(n), !o->msb,
                                     o->is_signed);
    case K_BFREAL:
        // The length alone selects the IEEE width. classify lets only 4 and 8 through for this
        // kind, so "not 4" means 8.
        return PyFloat_FromDouble(n == 4 ? PyFloat_Unpack4(s, !o->msb) : PyFloat_Unpack8(s, !o->msb));
    default:
        return decode_text(s, n, o->lex);
    }
}

// Offered beside .value because a bit string carries no number type of its own. The byte order is
// fixed here and msb is not consulted: 00 00 01 00 gives 256 and FF FF FF FE gives -2.
PyObject *Subfield_int(PyObject *self, void *)
{
    auto *o = reinterpret_cast<SubfieldObject *>(self);
    if (o->kind != K_BITS || PyBytes_GET_SIZE(o->raw) != 4) Py_RETURN_NONE;
    return _PyLong_FromByteArray(reinterpret_cast<const unsigned char *>(PyBytes_AS_STRING(o->raw)), 4, 0, 1);
}

PyObject *Subfield_text(PyObject *self, void *)
{
    auto *o = reinterpret_cast<SubfieldObject *>(self);
    // Numbers stored as text keep their text here, so .text shows "007" where .value gives 7.
    if (o->kind == K_BITS || o->kind == K_BFINT || o->kind == K_BFREAL || o->kind == K_BFRAW) Py_RETURN_NONE;
    return decode_text(PyBytes_AS_STRING(o->raw), PyBytes_GET_SIZE(o->raw), o->lex);
}

// raw can be null when Reader_next discards a subfield whose bytes object could not be made, hence
// the X forms.
void Subfield_dealloc(PyObject *self)
{
    auto *o = reinterpret_cast<SubfieldObject *>(self);
    Py_XDECREF(o->label);
    Py_XDECREF(o->format);
    Py_XDECREF(o->raw);
    free_self(self);
}

// The repr shows the typed value, so it can fail as the getter can, and the error is passed on.
PyObject *Subfield_repr(PyObject *self)
{
    auto *o = reinterpret_cast<SubfieldObject *>(self);
    PyObject *v = Subfield_value(self, nullptr);
    if (v == nullptr) return nullptr;
    PyObject *r = PyUnicode_FromFormat("Subfield(label=%R, format=%R, value=%R)", o->label, o->format, v);
    Py_DECREF(v);
    return r;
}

// Python reads these straight from the struct at the given offsets. READONLY stops the attribute
// from being rebound. The entry with the null name ends the table.
PyMemberDef Subfield_members[] = {
    {"label", T_OBJECT, offsetof(SubfieldObject, label), READONLY,
     "The subfield's label from the DDR ('' when the DDR names none)."},
    {"format", T_OBJECT, offsetof(SubfieldObject, format), READONLY,
     "The subfield's format control, such as 'A(4)', 'I(6)', 'B(32)', 'b14' ('' without formats)."},
    {"raw", T_OBJECT, offsetof(SubfieldObject, raw), READONLY, "The value's bytes as the file holds them."},
    {nullptr, 0, 0, 0, nullptr}};

// These are computed on access through the getters above; the null setters make them read-only.
PyGetSetDef Subfield_getset[] = {
    {"value", Subfield_value, nullptr,
     "The typed value: str for text (decoded by the field's character set, U+FFFD for what does not decode, "
     "up to a NUL), int for I and integer binary forms, float for R, S and float binary forms (None when "
     "blank, the text when it is not a number), bytes for bit strings and other binary forms.",
     nullptr},
    {"int", Subfield_int, nullptr,
     "A 4-byte bit string read as a signed 32-bit integer, most significant byte first; None otherwise.", nullptr},
    {"text", Subfield_text, nullptr, "The value as decoded text (None for binary values).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// The slot table from which PyType_FromSpec builds the heap type; a slot number of 0 ends it.
PyType_Slot Subfield_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Subfield_dealloc)},
    {Py_tp_repr, reinterpret_cast<void *>(Subfield_repr)},
    {Py_tp_members, Subfield_members},
    {Py_tp_getset, Subfield_getset},
    {Py_tp_doc, const_cast<char *>("One subfield of a data record: label, format, raw bytes and typed value.")},
    {0, nullptr}};

// Python code cannot create instances. They come from Reader_next through PyObject_New, which does
// not clear the memory, so a new member in the struct needs its value set there as well.
PyType_Spec Subfield_type_def = {"vantaro.Subfield", sizeof(SubfieldObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, Subfield_slots};

// ---- Field -------------------------------------------------------------

struct FieldObject {
    PyObject_HEAD
    PyObject *tag;    // str
    // Holds the same Subfield objects as rows, in file order, and includes the dimension items
    // that rows leaves out.
    PyObject *values; // list of Subfield
    // For labels X and Y and the values 1 2 3 4, values has the four items and rows has two lists,
    // [1, 2] and [3, 4].
    PyObject *rows;   // list of lists of Subfield
};

// new_field may drop a field whose lists were only partly made, so each member is released only if
// it is set.
void Field_dealloc(PyObject *self)
{
    auto *o = reinterpret_cast<FieldObject *>(self);
    Py_XDECREF(o->tag);
    Py_XDECREF(o->values);
    Py_XDECREF(o->rows);
    free_self(self);
}

// field[i]: the i-th value; field["LABEL"]: the first value of that label.
PyObject *Field_getitem(PyObject *self, PyObject *key)
{
    return get_named(reinterpret_cast<FieldObject *>(self)->values, offsetof(SubfieldObject, label), key);
}

PyObject *Field_repr(PyObject *self)
{
    auto *o = reinterpret_cast<FieldObject *>(self);
    return PyUnicode_FromFormat("Field(tag=%R, values=%zd)", o->tag, PyList_GET_SIZE(o->values));
}

PyMemberDef Field_members[] = {
    {"tag", T_OBJECT, offsetof(FieldObject, tag), READONLY, "The field's tag."},
    {"values", T_OBJECT, offsetof(FieldObject, values), READONLY,
     "Every subfield of the field, in file order (a field that carries its own dimensions begins with them)."},
    {"rows", T_OBJECT, offsetof(FieldObject, rows), READONLY,
     "The values as rows, one list each time the labels repeat (dimension items left out)."},
    {nullptr, 0, 0, 0, nullptr}};

PyType_Slot Field_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Field_dealloc)},
    {Py_tp_repr, reinterpret_cast<void *>(Field_repr)},
    {Py_tp_members, Field_members},
    {Py_tp_iter, reinterpret_cast<void *>(list_iter<FieldObject, &FieldObject::values>)},
    {Py_mp_subscript, reinterpret_cast<void *>(Field_getitem)},
    {Py_mp_length, reinterpret_cast<void *>(list_len<FieldObject, &FieldObject::values>)},
    {Py_sq_length, reinterpret_cast<void *>(list_len<FieldObject, &FieldObject::values>)},
    {Py_tp_doc, const_cast<char *>("One field of a data record: its tag and its subfields, flat and in rows.")},
    {0, nullptr}};

PyType_Spec Field_type_def = {"vantaro.Field", sizeof(FieldObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, Field_slots};

// ---- Record ------------------------------------------------------------

struct RecordObject {
    PyObject_HEAD
    PyObject *fields;    // list of Field
    // Null until the first subfield has been read, because only that read delivers the identifier.
    // Record_dealloc allows for it.
    PyObject *leader_id; // str
    long number;
    // -1 until the first subfield has been read, or when no record position was at hand then.
    long offset;
};

void Record_dealloc(PyObject *self)
{
    auto *o = reinterpret_cast<RecordObject *>(self);
    Py_XDECREF(o->fields);
    Py_XDECREF(o->leader_id);
    free_self(self);
}

// The first field of a tag, or null (no exception) when there is none.
PyObject *find_field(RecordObject *o, PyObject *tag) { return find_named(o->fields, offsetof(FieldObject, tag), tag); }

PyObject *Record_getitem(PyObject *self, PyObject *key)
{
    return get_named(reinterpret_cast<RecordObject *>(self)->fields, offsetof(FieldObject, tag), key);
}

int Record_contains(PyObject *self, PyObject *key)
{
    // This slot is what makes "TAG" in record work: without it Python would walk the record and
    // compare the text with Field objects. A key that is not a str is simply absent, without an
    // error.
    if (!PyUnicode_Check(key)) return 0;
    return find_field(reinterpret_cast<RecordObject *>(self), key) != nullptr;
}

PyObject *Record_get(PyObject *self, PyObject *const *args, Py_ssize_t nargs)
{
    // The method is called with a plain argument array and takes its arguments by position only,
    // so the count has to be checked by hand.
    if (nargs < 1 || nargs > 2) {
        PyErr_SetString(PyExc_TypeError, "get(tag, default=None)");
        return nullptr;
    }
    // A tag that is not a str cannot match, so the default is returned, where record[...] would
    // use the key as a list index.
    PyObject *f = PyUnicode_Check(args[0]) ? find_field(reinterpret_cast<RecordObject *>(self), args[0]) : nullptr;
    if (f != nullptr) return Py_NewRef(f);
    return Py_NewRef(nargs == 2 ? args[1] : Py_None);
}

PyObject *Record_getall(PyObject *self, PyObject *tag)
{
    auto *o = reinterpret_cast<RecordObject *>(self);
    PyObject *out = PyList_New(0);
    if (out == nullptr) return nullptr;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o->fields); ++i) {
        auto *f = reinterpret_cast<FieldObject *>(PyList_GET_ITEM(o->fields, i));
        // Unlike find_named this uses Python's general comparison and passes its errors on. A key
        // of another type usually just equals no tag, and the result is an empty list.
        int eq = PyObject_RichCompareBool(f->tag, tag, Py_EQ);
        if (eq < 0 || (eq == 1 && PyList_Append(out, reinterpret_cast<PyObject *>(f)) < 0)) {
            Py_DECREF(out);
            return nullptr;
        }
    }
    return out;
}

PyObject *Record_repr(PyObject *self)
{
    auto *o = reinterpret_cast<RecordObject *>(self);
    return PyUnicode_FromFormat("Record(number=%ld, offset=%ld, fields=%zd)", o->number, o->offset,
                                PyList_GET_SIZE(o->fields));
}

PyMemberDef Record_members[] = {
    {"number", T_LONG, offsetof(RecordObject, number), READONLY, "The record's number in the file, from 1."},
    {"offset", T_LONG, offsetof(RecordObject, offset), READONLY, "The byte where the record begins in the file."},
    {"leader_id", T_OBJECT, offsetof(RecordObject, leader_id), READONLY,
     "The leader identifier of the record ('D', or 'R' for a leader that later records reuse)."},
    {"fields", T_OBJECT, offsetof(RecordObject, fields), READONLY, "The record's fields, in file order."},
    {nullptr, 0, 0, 0, nullptr}};

PyMethodDef Record_methods[] = {
    {"get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(Record_get)), METH_FASTCALL,
     "get(tag, default=None): the first field of that tag, or default."},
    {"getall", Record_getall, METH_O, "getall(tag): every field of that tag, in file order."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot Record_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Record_dealloc)},
    {Py_tp_repr, reinterpret_cast<void *>(Record_repr)},
    {Py_tp_members, Record_members},
    {Py_tp_methods, Record_methods},
    {Py_tp_iter, reinterpret_cast<void *>(list_iter<RecordObject, &RecordObject::fields>)},
    {Py_mp_subscript, reinterpret_cast<void *>(Record_getitem)},
    {Py_mp_length, reinterpret_cast<void *>(list_len<RecordObject, &RecordObject::fields>)},
    {Py_sq_length, reinterpret_cast<void *>(list_len<RecordObject, &RecordObject::fields>)},
    {Py_sq_contains, reinterpret_cast<void *>(Record_contains)},
    {Py_tp_doc, const_cast<char *>("One data record: number, offset and fields; record[TAG] is the first field "
                                   "of that tag.")},
    {0, nullptr}};

PyType_Spec Record_type_def = {"vantaro.Record", sizeof(RecordObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, Record_slots};

// ---- Reader ------------------------------------------------------------

struct ReaderObject {
    PyObject_HEAD
    FILE *fp;
    // Kept as text for messages and the path attribute, and not changed by closing, so errors and
    // users can still name the file afterwards.
    PyObject *path;   // str, as given
    PyObject *leader; // dict of the DDR leader's facts
    // A copy taken when the file is opened. It stays readable after the file is closed, as do
    // leader and pairs.
    PyObject *ddr;    // bytes of the whole DDR
    PyObject *pairs;  // list of (tag, tag)
    // Raised only when a record is handed out whole; the number of the record being read is
    // therefore this plus one.
    long records;     // records delivered
    // True while the file is not ready and after its end, a failure or a close. Reader_next then
    // ends the iteration without an exception.
    bool done;
    // Starts at 4096 bytes or the DDR's size plus one, whichever is larger, and grows when a
    // longer value arrives. It is never shrunk, so later records reuse the space.
    std::vector<char> *str;   // value buffer
    std::vector<char> *descr; // label buffer (as long as the DDR)
    // Label and format texts, and tags, made once per distinct text.
    std::unordered_map<std::string, std::pair<PyObject *, PyObject *>> *names;
    std::unordered_map<std::string, PyObject *> *tags;
    // Scratch text for the lookup in names, kept between calls so that its storage is reused for
    // each subfield.
    std::string *key;
};

// The maps own their texts. Subfields and fields hold references of their own, so clearing the
// caches does not affect records already delivered.
void clear_caches(ReaderObject *o)
{
    if (o->names != nullptr) {
        for (auto &e : *o->names) {
            Py_DECREF(e.second.first);
            Py_DECREF(e.second.second);
        }
        o->names->clear();
    }
    if (o->tags != nullptr) {
        for (auto &e : *o->tags) Py_DECREF(e.second);
        o->tags->clear();
    }
}

// Ends the reader for good and may be repeated. It does not touch a pending Python exception on
// purpose, but it does null fp, so raise_error with o->fp has to come before it.
void Reader_release(ReaderObject *o)
{
    close_file(&o->fp);
    o->done = true;
    clear_caches(o);
}

void Reader_dealloc(PyObject *self)
{
    auto *o = reinterpret_cast<ReaderObject *>(self);
    // The release comes first because it walks the two maps to drop their references, which must
    // happen before the maps are deleted. An object whose init never ran has null members here, as
    // Python clears the memory of a new instance.
    Reader_release(o);
    Py_XDECREF(o->path);
    Py_XDECREF(o->leader);
    Py_XDECREF(o->ddr);
    Py_XDECREF(o->pairs);
    delete o->str;
    delete o->descr;
    delete o->names;
    delete o->tags;
    delete o->key;
    free_self(self);
}

// Sets d[name] = v and drops the reference to v; false on failure.
bool put(PyObject *d, const char *name, PyObject *v)
{
    // Taking null as a failure lets leader_dict pass each constructor's result straight in: in its
    // && chain the first failure stops the values after it from being made.
    if (v == nullptr) return false;
    int r = PyDict_SetItemString(d, name, v);
    Py_DECREF(v);
    return r == 0;
}

// A zero character becomes the empty text and not a text holding U+0000; any other byte maps to
// the code point of the same number.
PyObject *char_str(char c) { return PyUnicode_DecodeLatin1(&c, c != 0 ? 1 : 0, nullptr); }

// The leader's facts, as the JSON report names them.
PyObject *leader_dict(const dl *l)
{
    PyObject *d = PyDict_New();
    // A missing leader gives an empty dict without an error; only a null result means failure.
    if (d == nullptr || l == nullptr) return d;
    bool ok = put(d, "record_length", PyLong_FromLong(l->rec_len)) &&
              put(d, "interchange_level", PyLong_FromLong(l->ilevel)) && put(d, "leader_id", char_str(l->lead_id)) &&
              put(d, "inline_code_extension", char_str(l->ice_ind)) && put(d, "application", char_str(l->appl_ind)) &&
              put(d, "field_control_length", PyLong_FromLong(l->fd_cntrl_l)) &&
              put(d, "field_area_start", PyLong_FromLong(l->da_base)) &&
              put(d, "character_set", PyUnicode_DecodeLatin1(l->ccs_ind, static_cast<Py_ssize_t>(strnlen(l->ccs_ind, 3)), nullptr)) &&
              put(d, "field_length_size", PyLong_FromLong(l->s_fdlen)) &&
              put(d, "field_position_size", PyLong_FromLong(l->s_fdpos)) &&
              put(d, "tag_size", PyLong_FromLong(l->s_tag));
    if (!ok) Py_CLEAR(d);
    return d;
}

// The result is a new list, empty when the file has no title record or no pairs. The walk starts
// after the head entry, which carries no data.
PyObject *tag_pairs(const cr *title)
{
    PyObject *l = PyList_New(0);
    if (l == nullptr || title == nullptr || title->tag_l == nullptr) return l;
    for (const tl *t = title->tag_l->next; t != nullptr; t = t->next) {
        PyObject *a = PyUnicode_DecodeLatin1(t->tag_1, static_cast<Py_ssize_t>(strnlen(t->tag_1, F123_TAGSZ)), nullptr);
        PyObject *b = PyUnicode_DecodeLatin1(t->tag_2, static_cast<Py_ssize_t>(strnlen(t->tag_2, F123_TAGSZ)), nullptr);
        // The tuple takes its own references, so a and b are dropped in either case, including
        // when only one of them could be made.
        PyObject *p = a != nullptr && b != nullptr ? PyTuple_Pack(2, a, b) : nullptr;
        Py_XDECREF(a);
        Py_XDECREF(b);
        if (p == nullptr || PyList_Append(l, p) < 0) {
            Py_XDECREF(p);
            Py_DECREF(l);
            return nullptr;
        }
        Py_DECREF(p);
    }
    return l;
}

// _Reader(path): opens the file and reads its DDR.
int Reader_init(PyObject *self, PyObject *args, PyObject *kwds)
{
    auto *o = reinterpret_cast<ReaderObject *>(self);
    static const char *kw[] = {"path", nullptr};
    PyObject *pathobj = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "O:_Reader", const_cast<char **>(kw), &pathobj)) return -1;
    // str stays set after a close or a failed open, so an object that got as far as its buffers
    // cannot be initialised again, which would replace its buffers and caches without freeing
    // them.
    if (o->fp != nullptr || o->str != nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "a reader is opened once");
        return -1;
    }
    PyObject *bytes = path_arg(pathobj, &o->path);
    if (bytes == nullptr) return -1;
    const char *name = PyBytes_AS_STRING(bytes);
    try {
        o->str = new std::vector<char>(4096);
        o->descr = new std::vector<char>(1);
        o->names = new std::unordered_map<std::string, std::pair<PyObject *, PyObject *>>();
        o->tags = new std::unordered_map<std::string, PyObject *>();
        o->key = new std::string();
    } catch (...) {
        Py_DECREF(bytes);
        PyErr_NoMemory();
        return -1;
    }
    // Set before the file is touched, so that each failure below leaves a reader that delivers
    // nothing. Only a complete open resets it.
    o->done = true;

    // A missing or unreadable file is the OSError that Python gives it.
    struct stat st;
    // Checked ahead of the library so that a missing file raises FileNotFoundError or another
    // fitting OSError subclass, as Python's own open does.
    if (stat(name, &st) != 0) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, pathobj);
        Py_DECREF(bytes);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        // stat succeeds for a directory, so errno is set by hand; EISDIR makes Python raise
        // IsADirectoryError.
        errno = EISDIR;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, pathobj);
        Py_DECREF(bytes);
        return -1;
    }
    long level = 0;
    char ice[2] = " ", ccs[4] = "   ";
    // level, ice and ccs are needed for the call only; the facts shown to Python are taken from
    // the stored leader further down.
    int ok = beg123file(name, 'r', &level, ice, ccs, &o->fp);
    Py_DECREF(bytes);
    if (!ok) {
        // The error is built before the stream is closed, since the reason and place are looked up
        // by fp. Record 0 marks the failure as one of the DDR when the library names no place.
        raise_error(o->fp, o->path, "cannot open it as an ISO 8211 file", 0);
        close_file(&o->fp);
        return -1;
    }
    long ddr_len = 0;
    int status = STAT_FAIL;
    if (!get123ddlen(o->fp, &ddr_len) || ddr_len < 0) {
        raise_error(o->fp, o->path, "cannot read the DDR", 0);
        close_file(&o->fp);
        return -1;
    }
    try {
        // Room for the DDR and one byte more, but not less than 4096. A DDR of 2000 bytes leaves
        // str at 4096 and makes descr 2001; one of 10000 makes both 10001. A label text is part of
        // the DDR, which is why its length bounds descr.
        o->str->resize(static_cast<size_t>(ddr_len) + 1 > 4096 ? static_cast<size_t>(ddr_len) + 1 : 4096);
        o->descr->resize(static_cast<size_t>(ddr_len) + 1);
    } catch (...) {
        close_file(&o->fp);
        PyErr_NoMemory();
        return -1;
    }
    if (!rd123ddrec(o->fp, o->str->data(), static_cast<long>(o->str->size()), &status)) {
        raise_error(o->fp, o->path, "cannot read the DDR", 0);
        close_file(&o->fp);
        return -1;
    }
    Py_XSETREF(o->ddr, PyBytes_FromStringAndSize(o->str->data(), ddr_len));
    // cur_fm is a global shared by all open files, so a call on this stream comes right before its
    // members are read. The level it returns is not used.
    get123level(o->fp);
    // The dict, the pairs and the DDR bytes are copies, because the structures behind cur_fm
    // belong to the library and the file may be closed a few lines below.
    Py_XSETREF(o->leader, leader_dict(cur_fm->dl_hd));
    Py_XSETREF(o->pairs, tag_pairs(cur_fm->cr_hd));
    if (o->ddr == nullptr || o->leader == nullptr || o->pairs == nullptr) {
        close_file(&o->fp);
        return -1;
    }
    // STAT_EOF after the DDR: the file holds no data record.
    o->done = status == STAT_EOF;
    if (o->done) close_file(&o->fp);
    return 0;
}

// The label and format texts of a subfield, each made once.
bool names_of(ReaderObject *o, const char *label, const char *format, PyObject **l, PyObject **f)
{
    // The key is label, NUL, format. The separator keeps the pairs apart: "AB" with "C" and "A"
    // with "BC" would otherwise share one key. Neither part can contain a NUL, both being C
    // strings.
    std::string &k = *o->key;
    k.assign(label);
    k.push_back('\0');
    k.append(format);
    auto it = o->names->find(k);
    if (it != o->names->end()) {
        *l = it->second.first;
        *f = it->second.second;
        // The texts are lent by the cache. The caller must take its own references before the next
        // call, which may empty the cache.
        return true;
    }
    // Labels and formats are the DDR's bytes: taken as ISO 8859-1 so
    // that any byte gives a text.
    PyObject *ls = PyUnicode_DecodeLatin1(label, static_cast<Py_ssize_t>(std::strlen(label)), nullptr);
    PyObject *fs = ls != nullptr ? PyUnicode_DecodeLatin1(format, static_cast<Py_ssize_t>(std::strlen(format)), nullptr) : nullptr;
    if (fs == nullptr) {
        Py_XDECREF(ls);
        return false;
    }
    // Keeps the cache bounded: once it holds more than 4096 pairs it is emptied and starts again.
    // This happens before the new pair is added, so the texts returned now are not among those
    // dropped.
    if (o->names->size() > 4096) {
        for (auto &e : *o->names) {
            Py_DECREF(e.second.first);
            Py_DECREF(e.second.second);
        }
        o->names->clear();
    }
    // From a successful emplace on, the map owns ls and fs. If it throws, the map has nothing and
    // both are dropped here.
    try {
        o->names->emplace(k, std::make_pair(ls, fs));
    } catch (...) {
        Py_DECREF(ls);
        Py_DECREF(fs);
        PyErr_NoMemory();
        return false;
    }
    *l = ls;
    *f = fs;
    return true;
}

// Returns a reference lent by the cache, under the same rules as names_of: new_field takes its own
// before another tag is looked up. Null means a Python exception is set.
PyObject *tag_of(ReaderObject *o, const char *tag)
{
    auto it = o->tags->find(tag);
    if (it != o->tags->end()) return it->second;
    PyObject *t = PyUnicode_DecodeLatin1(tag, static_cast<Py_ssize_t>(std::strlen(tag)), nullptr);
    if (t == nullptr) return nullptr;
    if (o->tags->size() > 4096) {
        for (auto &e : *o->tags) Py_DECREF(e.second);
        o->tags->clear();
    }
    try {
        o->tags->emplace(tag, t);
    } catch (...) {
        Py_DECREF(t);
        PyErr_NoMemory();
        return nullptr;
    }
    return t;
}

// What a subfield's value is, from its format text and format.
void classify(SubfieldObject *s, const char *frmt, const f123sfmt &q, long len)
{
    // q must be the format of the value just read, or zeroed when none could be fetched; a zeroed
    // q leads to K_BITS or K_TEXT, decided by the format text alone.
    s->lex = static_cast<char>(q.lex_set);
    s->msb = static_cast<char>(q.bf_msb);
    s->is_signed = static_cast<char>(q.bf_type == 2);
    // Binary forms are tested first because one written with a capital B, such as B14, would also
    // pass the search for 'B' below and be taken for a bit string.
    if (q.bf_type != 0) {
        // A value shorter or longer than its declared width is not interpreted. For b14 (type 1,
        // width 4) four bytes give an unsigned int, but three bytes stay raw; a whole b13 stays
        // raw too, as 3 is not among the lengths taken as int.
        bool whole = len == q.width;
        if (whole && (q.bf_type == 1 || q.bf_type == 2) && (len == 1 || len == 2 || len == 4 || len == 8))
            s->kind = K_BFINT;
        else if (whole && q.bf_type == 4 && (len == 4 || len == 8))
            s->kind = K_BFREAL;
        else
            s->kind = K_BFRAW;
    } else if (std::strchr(frmt, 'B') != nullptr) {
        s->kind = K_BITS;
    } else if (q.d_type == 'I') {
        s->kind = K_INT;
    } else if (q.d_type == 'R' || q.d_type == 'S') {
        s->kind = K_REAL;
    } else {
        s->kind = K_TEXT;
    }
}

PyObject *new_field(PyObject *tag)
{
    // The members are uninitialised after PyObject_New, so all three are assigned before the check
    // that may drop the object and run Field_dealloc on them.
    auto *f = PyObject_New(FieldObject, FieldType);
    if (f == nullptr) return nullptr;
    f->tag = Py_NewRef(tag);
    f->values = PyList_New(0);
    f->rows = PyList_New(0);
    if (f->values == nullptr || f->rows == nullptr) {
        Py_DECREF(f);
        return nullptr;
    }
    return reinterpret_cast<PyObject *>(f);
}

// Reads the next data record whole, subfield by subfield.
PyObject *Reader_next(PyObject *self)
{
    auto *o = reinterpret_cast<ReaderObject *>(self);
    // Null without an exception is how an iterator says it has ended. An object that was never
    // initialised ends here as well, its fp being null.
    if (o->done || o->fp == nullptr) return nullptr;
    std::vector<char> &str = *o->str;
    std::vector<char> &descr = *o->descr;
    char tag[F123_TAGSZ] = "", last_tag[F123_TAGSZ] = "", leadid = ' ';
    char frmt[F123_FMTSZ] = "";
    int status = STAT_FAIL;
    long len = 0;
    const long number = o->records + 1;

    auto *rec = PyObject_New(RecordObject, RecordType);
    if (rec == nullptr) return nullptr;
    rec->fields = PyList_New(0);
    // Cleared before anything can fail, because dropping rec runs Record_dealloc, which reads both
    // references.
    rec->leader_id = nullptr;
    rec->number = number;
    rec->offset = -1;
    if (rec->fields == nullptr) {
        Py_DECREF(rec);
        return nullptr;
    }
    PyObject *field = nullptr; // borrowed from rec->fields
    PyObject *row = nullptr;   // borrowed from the field's rows
    // first marks the record's opening subfield, from which offset and leader identifier are
    // taken; next_field asks for a new Field at the next subfield.
    bool first = true, next_field = true;
    for (;;) {
        bool ok = rd123sfld(o->fp, tag, &leadid, str.data(), static_cast<long>(str.size()), &len, &status) != 0;
        // The buffer must be larger than the value by at least one byte. With 4096 bytes a value
        // of 4095 fits; one of 4096 makes the buffer 4097, and the same subfield is fetched again
        // with get123sfld, without moving on to the next.
        if (ok && len >= static_cast<long>(str.size())) {
            try {
                str.resize(static_cast<size_t>(len) + 1);
            } catch (...) {
                Py_DECREF(rec);
                Reader_release(o);
                return PyErr_NoMemory();
            }
            ok = get123sfld(o->fp, str.data(), static_cast<long>(str.size()), &len) != 0;
        }
        if (!ok) {
            // A failure inside a record loses the whole record: what was gathered is dropped and
            // the reader is closed. The error is made first, while fp still identifies the file,
            // and the next call then ends the iteration.
            raise_error(o->fp, o->path, "cannot read a data record subfield", number);
            Py_DECREF(rec);
            Reader_release(o);
            return nullptr;
        }
        if (first) {
            // The reads above selected this file's management record.
            rec->offset = cur_fm != nullptr && cur_fm->cur_rp != nullptr ? cur_fm->cur_rp->dr_start : -1;
            rec->leader_id = char_str(leadid);
            // A break out of the loop means a Python exception is already set; the code after the
            // loop only cleans up.
            if (rec->leader_id == nullptr) break;
            first = false;
        }
        if (!chk123sfld(o->fp, tag, descr.data(), static_cast<long>(descr.size()), frmt, sizeof frmt)) {
            raise_error(o->fp, o->path, "cannot check a data record subfield", number);
            Py_DECREF(rec);
            Reader_release(o);
            return nullptr;
        }
        f123sfmt q;
        // A format that cannot be fetched is not an error here. The zeroed q makes the value text
        // or a bit string and starts no new row.
        if (!get123sfmt(o->fp, &q)) q = f123sfmt{};
        // Where this value stands in its field's rows: dimension items
        // belong to none, and a value that begins a row list is the first
        // of a new row.
        get123level(o->fp);
        // Read now, while the library still stands on this subfield; the next read moves the state
        // on. Dimension items are kept in values but put in no row.
        const bool dims = cur_fm->sf_state_dr == SDR_DIMS;
        const bool row_start = !dims && q.row_start != 0;

        // The three tests cover the ways a boundary shows itself: the previous subfield closed its
        // field, this one opens a field, or the tag has changed. The tag alone would merge two
        // neighbouring fields of the same tag.
        if (next_field || status == STAT_BEG_FLD || std::strcmp(tag, last_tag) != 0) {
            PyObject *t = tag_of(o, tag);
            PyObject *f = t != nullptr ? new_field(t) : nullptr;
            if (f == nullptr || PyList_Append(rec->fields, f) < 0) {
                Py_XDECREF(f);
                break;
            }
            // The list now owns the field, and the pointer kept below is borrowed; it stays valid
            // as long as rec does.
            Py_DECREF(f);
            field = f;
            // No row is open yet, so the first value that is not a dimension item opens one even
            // if it is not marked as a row start.
            row = nullptr;
            std::memcpy(last_tag, tag, sizeof last_tag);
            next_field = false;
        }
        auto *fo = reinterpret_cast<FieldObject *>(field);

        PyObject *label = nullptr, *format = nullptr;
        if (!names_of(o, descr.data(), frmt, &label, &format)) break;
        auto *s = PyObject_New(SubfieldObject, SubfieldType);
        if (s == nullptr) break;
        s->label = Py_NewRef(label);
        s->format = Py_NewRef(format);
        // A value of no length with a text is an array descriptor item:
        // its text is its bytes.
        long n = len > 0 ? len : 0;
        // The search for the end is bounded by the buffer's size. A value that is really empty has
        // a NUL in front and keeps length 0.
        if (n == 0 && str[0] != '\0') n = static_cast<long>(strnlen(str.data(), str.size()));
        s->raw = PyBytes_FromStringAndSize(str.data(), n);
        // The length the library gave is passed, not n, since the check for a whole binary form
        // compares it with the declared width. The flags are set before s can be dropped or
        // published.
        classify(s, frmt, q, len);
        if (s->raw == nullptr || PyList_Append(fo->values, reinterpret_cast<PyObject *>(s)) < 0) {
            Py_DECREF(s);
            break;
        }
        if (!dims) {
            // For the labels X and Y, the values 1 2 3 4 carry a row start at 1 and 3, so two rows
            // of two values arise.
            if (row == nullptr || row_start) {
                PyObject *r = PyList_New(0);
                if (r == nullptr || PyList_Append(fo->rows, r) < 0) {
                    Py_XDECREF(r);
                    Py_DECREF(s);
                    break;
                }
                Py_DECREF(r);
                row = r;
            }
            // The same Subfield object goes into both lists, each with its own reference; the one
            // from PyObject_New is dropped below.
            if (PyList_Append(row, reinterpret_cast<PyObject *>(s)) < 0) {
                Py_DECREF(s);
                break;
            }
        }
        Py_DECREF(s);

        if (status == STAT_END_FLD) next_field = true;
        if (status == STAT_END_REC || status == STAT_EOF) {
            // Counted only now that the record is whole, so records_read does not include a record
            // that broke off.
            o->records = number;
            // The file is closed together with its last record, without waiting for the caller to
            // ask once more. The record holds copies and does not need the stream.
            if (status == STAT_EOF) {
                o->done = true;
                close_file(&o->fp);
            }
            return reinterpret_cast<PyObject *>(rec);
        }
    }
    // A Python object could not be made (out of memory): the walk stops.
    Py_DECREF(rec);
    Reader_release(o);
    return nullptr;
}

PyObject *Reader_close(PyObject *self, PyObject *)
{
    // The outcome of closing a file that was only read is not reported, and a second close does
    // nothing.
    auto *o = reinterpret_cast<ReaderObject *>(self);
    Reader_release(o);
    Py_RETURN_NONE;
}

PyObject *Reader_enter(PyObject *self, PyObject *) { return Py_NewRef(self); }

// Returning None lets an exception raised inside the with block go on to the caller.
PyObject *Reader_exit(PyObject *self, PyObject *) { return Reader_close(self, nullptr); }

PyObject *Reader_iter(PyObject *self) { return Py_NewRef(self); }

PyObject *Reader_closed(PyObject *self, void *)
{
    // The stream pointer is the only mark of being open, so this is also true for a reader that
    // failed to open.
    return PyBool_FromLong(reinterpret_cast<ReaderObject *>(self)->fp == nullptr);
}

// One getter body per object member: a member not set yet, as after a failed open, is shown as
// None, and the caller gets its own reference.
#define READER_GET(name, member)                                                                       \
    PyObject *name(PyObject *self, void *)                                                             \
    {                                                                                                  \
        PyObject *v = reinterpret_cast<ReaderObject *>(self)->member;                                  \
        return Py_NewRef(v != nullptr ? v : Py_None);                                                  \
    }
READER_GET(Reader_path, path)
READER_GET(Reader_leader, leader)
READER_GET(Reader_ddr, ddr)
READER_GET(Reader_pairs, pairs)
#undef READER_GET

PyObject *Reader_records(PyObject *self, void *) { return PyLong_FromLong(reinterpret_cast<ReaderObject *>(self)->records); }

PyMethodDef Reader_methods[] = {
    {"close", Reader_close, METH_NOARGS, "Close the file (also done at the end of the walk and of a with block)."},
    {"__enter__", Reader_enter, METH_NOARGS, nullptr},
    {"__exit__", Reader_exit, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef Reader_getset[] = {
    {"path", Reader_path, nullptr, "The path the file was opened by.", nullptr},
    {"closed", Reader_closed, nullptr, "True once the file is closed.", nullptr},
    {"records_read", Reader_records, nullptr, "How many data records the walk has delivered.", nullptr},
    {"_leader", Reader_leader, nullptr, nullptr, nullptr},
    {"_ddr_bytes", Reader_ddr, nullptr, nullptr, nullptr},
    {"_tag_pairs", Reader_pairs, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot Reader_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Reader_dealloc)},
    {Py_tp_init, reinterpret_cast<void *>(Reader_init)},
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_iter, reinterpret_cast<void *>(Reader_iter)},
    {Py_tp_iternext, reinterpret_cast<void *>(Reader_next)},
    {Py_tp_methods, Reader_methods},
    {Py_tp_getset, Reader_getset},
    {Py_tp_doc, const_cast<char *>("The reader's core: an open file walked record by record.")},
    {0, nullptr}};

// Unlike the three result types, this one can be made and subclassed from Python, with
// PyType_GenericNew giving cleared memory that Reader_init relies on.
PyType_Spec Reader_type_def = {"vantaro._vantaro._Reader", sizeof(ReaderObject), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, Reader_slots};

// ---- Writer ------------------------------------------------------------

struct WriterObject {
    PyObject_HEAD
    FILE *fp;
    PyObject *path;
};

void Writer_dealloc(PyObject *self)
{
    auto *o = reinterpret_cast<WriterObject *>(self);
    // A last resort for a writer that was dropped without close: the file is closed, but a failure
    // has nobody to go to. Only Writer_close reports it.
    close_file(&o->fp);
    Py_XDECREF(o->path);
    free_self(self);
}

// _Writer(path, level, ice, ccs): creates the file.
int Writer_init(PyObject *self, PyObject *args, PyObject *kwds)
{
    auto *o = reinterpret_cast<WriterObject *>(self);
    static const char *kw[] = {"path", "level", "ice", "ccs", nullptr};
    PyObject *pathobj = nullptr;
    long level = 2;
    const char *ice_in = " ", *ccs_in = "   ";
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "O|lss:_Writer", const_cast<char **>(kw), &pathobj, &level, &ice_in,
                                     &ccs_in))
        return -1;
    if (o->fp != nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "a writer is opened once");
        return -1;
    }
    PyObject *bytes = path_arg(pathobj, &o->path);
    if (bytes == nullptr) return -1;
    // An empty argument counts as a blank, and only the first character is used.
    char ice[2] = {ice_in[0] != '\0' ? ice_in[0] : ' ', '\0'};
    char ccs[4] = "   ";
    // Copies at most three characters over a blank text, so a shorter argument is padded on the
    // right: "AB" becomes "AB ". The closing NUL is never overwritten.
    for (int i = 0; i < 3 && ccs_in[i] != '\0'; ++i) ccs[i] = ccs_in[i];
    // errno is cleared before the call and saved right after it, so a nonzero value must come from
    // the open, and releasing the bytes object cannot change it.
    errno = 0;
    int ok = beg123file(PyBytes_AS_STRING(bytes), 'w', &level, ice, ccs, &o->fp);
    int err = errno;
    Py_DECREF(bytes);
    if (!ok) {
        close_file(&o->fp);
        // A file that the system refused to create raises OSError with the path, as Python's open
        // would. Other failures, such as an argument out of range, become vantaro.Error.
        if (err123code(nullptr) == F123_E_OPEN && err != 0) {
            errno = err;
            PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, pathobj);
            return -1;
        }
        raise_error(nullptr, o->path, "cannot create it");
        return -1;
    }
    return 0;
}

bool writer_open(WriterObject *o)
{
    // Each writing method asks this before it touches the library, so a closed writer gives
    // ValueError and no null stream is passed on.
    if (o->fp != nullptr) return true;
    PyErr_SetString(PyExc_ValueError, "the writer is closed");
    return false;
}

// mkddr(title, tag_pairs, fields): fields a sequence of (tag, controls,
// name, labels, formats), texts of bytes.
PyObject *Writer_mkddr(PyObject *self, PyObject *args)
{
    auto *o = reinterpret_cast<WriterObject *>(self);
    const char *title = nullptr, *pairs = nullptr;
    PyObject *seq = nullptr;
    // The y format takes bytes-like objects and refuses an embedded NUL, as title and pairs go to
    // the library as C strings. The field texts below follow the same rule.
    if (!PyArg_ParseTuple(args, "yyO:mkddr", &title, &pairs, &seq) || !writer_open(o)) return nullptr;
    PyObject *fast = PySequence_Fast(seq, "fields must be a sequence");
    if (fast == nullptr) return nullptr;
    // The entries hold pointers into the bytes objects of the caller's tuples and copy nothing.
    // fast keeps those tuples alive, so it may be released only after mk123ddrec has returned.
    std::vector<ds> d;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    for (Py_ssize_t i = 0; i < n; ++i) {
        ds e{};
        if (!PyArg_ParseTuple(PySequence_Fast_GET_ITEM(fast, i), "yyyyy:field", &e.tag, &e.cntrl, &e.name, &e.labels,
                              &e.formats)) {
            Py_DECREF(fast);
            return nullptr;
        }
        d.push_back(e);
    }
    int ok = mk123ddrec(o->fp, title, pairs, d.data(), static_cast<long>(d.size()));
    Py_DECREF(fast);
    if (!ok) return raise_error(o->fp, o->path, "cannot write the DDR");
    Py_RETURN_NONE;
}

PyObject *Writer_wrddr(PyObject *self, PyObject *arg)
{
    auto *o = reinterpret_cast<WriterObject *>(self);
    char *s = nullptr;
    Py_ssize_t n = 0;
    // s points into the caller's bytes object, which lives through the call. The length is passed
    // along, so the DDR may contain any byte.
    if (!writer_open(o) || PyBytes_AsStringAndSize(arg, &s, &n) < 0) return nullptr;
    if (!wr123ddrec(o->fp, s, static_cast<long>(n))) return raise_error(o->fp, o->path, "cannot write the DDR");
    Py_RETURN_NONE;
}

// add(tag, value): one value of the field `tag` of the pending record.
PyObject *Writer_add(PyObject *self, PyObject *args)
{
    auto *o = reinterpret_cast<WriterObject *>(self);
    const char *tag = nullptr, *v = nullptr;
    Py_ssize_t n = 0;
    // y# gives pointer and length, so a value may hold NUL bytes, as binary values do. The tag is
    // a plain C string without a length.
    if (!PyArg_ParseTuple(args, "yy#:add", &tag, &v, &n) || !writer_open(o)) return nullptr;
    if (!add123sfld(o->fp, tag, v, static_cast<long>(n)))
        return raise_error(o->fp, o->path, "cannot add a value");
    Py_RETURN_NONE;
}

// addfield(tag, data, leader_id): a whole field, in its file form.
PyObject *Writer_addfield(PyObject *self, PyObject *args)
{
    auto *o = reinterpret_cast<WriterObject *>(self);
    const char *tag = nullptr, *v = nullptr;
    Py_ssize_t n = 0;
    // The C format reads a one-character str into an int, which is narrowed to char for the call.
    // Without the argument the record is an ordinary 'D' record.
    int leadid = 'D';
    if (!PyArg_ParseTuple(args, "yy#|C:addfield", &tag, &v, &n, &leadid) || !writer_open(o)) return nullptr;
    if (!add123fld(o->fp, tag, static_cast<char>(leadid), v, static_cast<long>(n)))
        return raise_error(o->fp, o->path, "cannot add a field");
    Py_RETURN_NONE;
}

PyObject *Writer_endfield(PyObject *self, PyObject *)
{
    auto *o = reinterpret_cast<WriterObject *>(self);
    if (!writer_open(o)) return nullptr;
    if (!end123fld(o->fp)) return raise_error(o->fp, o->path, "cannot close the field");
    Py_RETURN_NONE;
}

PyObject *Writer_endrecord(PyObject *self, PyObject *)
{
    auto *o = reinterpret_cast<WriterObject *>(self);
    if (!writer_open(o)) return nullptr;
    if (!end123rec(o->fp)) return raise_error(o->fp, o->path, "cannot write the record");
    Py_RETURN_NONE;
}

PyObject *Writer_close(PyObject *self, PyObject *)
{
    auto *o = reinterpret_cast<WriterObject *>(self);
    if (o->fp == nullptr) Py_RETURN_NONE;
    // Called directly and not through close_file, so that after a failure the stream is still
    // there for raise_error to look up the reason; close_file then drops it. Closing a closed
    // writer returns None.
    int ok = end123file(&o->fp);
    if (!ok) {
        raise_error(o->fp, o->path, "cannot finish the file");
        close_file(&o->fp);
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *Writer_closed(PyObject *self, void *)
{
    return PyBool_FromLong(reinterpret_cast<WriterObject *>(self)->fp == nullptr);
}

// The order of use is one DDR by mkddr or wrddr, then for each record its values by add, with
// endfield, or whole fields by addfield, then endrecord, and close at the end. The library has
// reason codes for a missing or second DDR and for a field left open.
PyMethodDef Writer_methods[] = {
    {"mkddr", Writer_mkddr, METH_VARARGS, "mkddr(title, tag_pairs, fields): make and write the DDR."},
    {"wrddr", Writer_wrddr, METH_O, "wrddr(ddr): write a DDR given whole."},
    {"add", Writer_add, METH_VARARGS, "add(tag, value): add one value (bytes) to the field of that tag."},
    {"addfield", Writer_addfield, METH_VARARGS, "addfield(tag, data, leader_id='D'): add a whole field."},
    {"endfield", Writer_endfield, METH_NOARGS, "Close the field being built."},
    {"endrecord", Writer_endrecord, METH_NOARGS, "Write the pending record."},
    {"close", Writer_close, METH_NOARGS, "Finish and close the file."},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef Writer_getset[] = {{"closed", Writer_closed, nullptr, "True once the file is closed.", nullptr},
                               {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot Writer_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(Writer_dealloc)},
    {Py_tp_init, reinterpret_cast<void *>(Writer_init)},
    {Py_tp_new, reinterpret_cast<void *>(PyType_GenericNew)},
    {Py_tp_methods, Writer_methods},
    {Py_tp_getset, Writer_getset},
    {Py_tp_doc, const_cast<char *>("The writer's core: a file made through the value builder.")},
    {0, nullptr}};

PyType_Spec Writer_type_def = {"vantaro._vantaro._Writer", sizeof(WriterObject), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, Writer_slots};

// ---- Module ------------------------------------------------------------

PyObject *reason_text(PyObject *, PyObject *arg)
{
    long code = PyLong_AsLong(arg);
    // -1 can be a real argument, so only a pending exception marks a failed conversion. A code
    // without a text gives the empty str.
    if (code == -1 && PyErr_Occurred()) return nullptr;
    const char *t = err123text(static_cast<int>(code));
    return PyUnicode_FromString(t != nullptr ? t : "");
}

PyMethodDef module_methods[] = {
    {"reason_text", reason_text, METH_O, "reason_text(code): the library's text of a reason code."},
    {nullptr, nullptr, 0, nullptr}};

// Builds a type and gives it to the module. PyModule_AddObject takes over the reference only when
// it succeeds, so on failure it is dropped here. A non-null out receives a second reference, which
// keeps the global valid even if the module's attribute is deleted.
int add_type(PyObject *m, PyType_Spec *def, PyTypeObject **out, const char *name)
{
    PyObject *t = PyType_FromSpec(def);
    if (t == nullptr) return -1;
    if (out != nullptr) *out = reinterpret_cast<PyTypeObject *>(Py_NewRef(t));
    return PyModule_AddObject(m, name, t) < 0 ? (Py_DECREF(t), -1) : 0;
}

// The size of -1 tells Python that the module keeps its state in globals, here the exception and
// type pointers, and so cannot be set up separately for several interpreters.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT,
                          "vantaro._vantaro",
                          "The C core of the vantaro package (use the vantaro package itself).",
                          -1,
                          module_methods,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

} // namespace

PyMODINIT_FUNC PyInit__vantaro(void)
{
    PyObject *m = PyModule_Create(&module_def);
    if (m == nullptr) return nullptr;
    // The attributes have class defaults, so an Error made in Python has them too.
    PyObject *defaults = Py_BuildValue("{s:i,s:O,s:O,s:O,s:O}", "code", 0, "reason", Py_None, "record", Py_None,
                                       "offset", Py_None, "path", Py_None);
    // The dict becomes the class's namespace, so code reads 0 and the other four None on an
    // instance that raise_error did not fill.
    if (defaults == nullptr) {
        Py_DECREF(m);
        return nullptr;
    }
    Error = PyErr_NewExceptionWithDoc(
        "vantaro.Error",
        "A file could not be read or written. Attributes: code (the library's reason code), reason (its text), "
        "record (the data record, 0 for the DDR, or None), offset (the byte where that record begins, or None), "
        "path.",
        nullptr, defaults);
    Py_DECREF(defaults);
    // The global and the module each need a reference to Error, hence Py_NewRef. The chain stops
    // at the first failure with its exception set. The reader and writer types need no global, as
    // only Python code creates them.
    if (Error == nullptr || PyModule_AddObject(m, "Error", Py_NewRef(Error)) < 0 ||
        add_type(m, &Subfield_type_def, &SubfieldType, "Subfield") < 0 ||
        add_type(m, &Field_type_def, &FieldType, "Field") < 0 || add_type(m, &Record_type_def, &RecordType, "Record") < 0 ||
        add_type(m, &Reader_type_def, nullptr, "_Reader") < 0 || add_type(m, &Writer_type_def, nullptr, "_Writer") < 0) {
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}
