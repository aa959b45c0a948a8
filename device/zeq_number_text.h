// Numbers written as text for people: a value that its format rounds to
// zero is written as zero is, never with a minus ("-0.0", "-0.00").
#pragma once

#include <stddef.h>

// The value to hand to `format` (a printf format with one floating
// conversion, e.g. "%-+8.2f "): 0 when the format would write it as a
// negative zero (-0.0 itself, or a small negative value rounded away), else
// the value itself.
double zeq_unsigned_zero(const char *format, double value);

// snprintf of one value with such a format, without a negative zero; returns
// what snprintf returns.
int zeq_format_number(char *out, size_t size, const char *format, double value);
