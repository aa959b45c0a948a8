// Numbers in files, read whole and in decimal, for the settings file and the
// measurement project file alike.
//
// A value is a number only when all of its text is: blanks around it are
// allowed, nothing else. "0,8" (a decimal comma), "48000" followed by other
// bytes, "0x10" and "1 2" are not numbers; "09" is 9, never read in base 8.
// The one exception is the bit field (zeq_read_bit_field), which the settings
// file writes in hexadecimal.
#pragma once

#include <stdint.h>

// A decimal number: an optional sign, digits with at most one decimal point
// (at least one digit), an optional exponent ("e" or "E", an optional sign,
// digits); or "inf" or "nan" with an optional sign, as printf writes values
// that are not finite. Returns 1 and stores the value in *value, else 0 and
// leaves *value as it was. A null text is no number.
int zeq_read_decimal(const char *text, double *value);

// A whole number: an optional sign and decimal digits. Beyond the range of
// long long the value is clamped to it (it is still a number, only out of
// every range). Returns 1 and stores it, else 0.
int zeq_read_integer(const char *text, long long *value);

// A count or mask: decimal digits only, no sign, within 64 bits. Returns 1
// and stores it, else 0.
int zeq_read_unsigned(const char *text, uint64_t *value);

// A bit field as the settings file writes it ("0x00FF"): "0x" or "0X" and one
// to eight hexadecimal digits, or a whole number as zeq_read_integer reads it.
// Returns 1 and stores it, else 0.
int zeq_read_bit_field(const char *text, long long *value);

// The next item of a list of numbers separated by blanks or tabs: skips the
// blanks before it; at the end of the text returns 0. Otherwise the item runs
// to the next blank, *value becomes its number (NaN when the item is not
// wholly a number, so that the validation replaces it), *cursor moves past it
// and the result is 1.
int zeq_read_list_item(const char **cursor, double *value);
