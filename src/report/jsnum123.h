/*
 * jsnum123.h - the "number" member of the JSON Lines report: the JSON
 * number of an I, R or S value's text (not public).
 */
#ifndef JSNUM123_H
#define JSNUM123_H

#include <cstddef>

// The longest number js123number writes beyond the value's own length.
constexpr size_t JS123_NUMBER_EXTRA = 32;

// Writes at out the JSON number of the text v[0..n) of a value of format
// letter t ('I', 'R' or 'S'; fixed: the format gives a width, so blanks
// around the text pad it) and returns its length; 0 (nothing written) when
// the text is not such a number. At most n + JS123_NUMBER_EXTRA bytes.
//   I: sign and digits only; written without leading zeros or '+', "-0" as 0.
//   R, S: digits with a point and an exponent if any. A whole number below
//   1e15 is written as an integer (-2.5E3 gives -2500, -0.0 gives -0); any
//   other as the shortest text of printf's %g that reads back to the same
//   double (1.5e+15, 0.0001, 1e-05); a text out of the double's range
//   gives none.
size_t js123number(char *out, char t, bool fixed, const char *v, size_t n);

#endif
