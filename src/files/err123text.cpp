// Gives the text of a reason code (F123_E_*): one line without a final
// full stop, in lower case, to follow a caller's own message. A code the
// library does not know gets a text that says so.
#include "f123.h"

const char *err123text(int code)
{
    static const char *const text[F123_E_COUNT] = {
        "no failure",
        "the stream is not a file opened by the library",
        "an argument is missing or out of its range",
        "the file is not open for this (reading or writing)",
        "out of memory",
        "the stream refused a read, write or seek",
        "the file cannot be opened",
        "a leader cannot be read or holds invalid values",
        "the descriptive record cannot be read or is malformed",
        "the file has no descriptive record",
        "the file has its descriptive record already",
        "a record directory cannot be read or is malformed",
        "a data record breaks off or its field area is cut short",
        "a field's data do not match its description",
        "an earlier read failed; only the close is defined",
        "a tag has no field description",
        "a field does not end with its field terminator",
        "a fixed-width value does not have its width",
        "a value, field or record is too long",
        "a value does not fit its format",
        "a leader identifier is not D or R, or not the record's",
        "a field stands out of the descriptive record's order",
        "a record does not fill the reused directory exactly",
        "a field being built value by value is still open",
        "no field or subfield is at hand",
        "a caller's buffer is too small",
        "a format control text is malformed",
    };
    if (code < 0 || code >= F123_E_COUNT) return "unknown reason code";
    return text[code];
}
