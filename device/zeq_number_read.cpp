// Numbers in files, read whole and in decimal.
#include "device/zeq_number_read.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

static int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

static const char *skip_blanks(const char *s)
{
    while (is_blank(*s))
        s++;
    return s;
}

// Whether only blanks are left.
static int at_end(const char *s)
{
    return *skip_blanks(s) == '\0';
}

// The end of a decimal number's syntax starting at s (after blanks), or null
// when none starts there.
static const char *decimal_end(const char *s)
{
    if (*s == '+' || *s == '-')
        s++;
    if (strncasecmp(s, "inf", 3) == 0 || strncasecmp(s, "nan", 3) == 0)
        return s + 3;
    int digits = 0;
    while (is_digit(*s)) {
        s++;
        digits++;
    }
    if (*s == '.') {
        s++;
        while (is_digit(*s)) {
            s++;
            digits++;
        }
    }
    if (digits == 0)
        return NULL;
    if (*s == 'e' || *s == 'E') {
        const char *e = s + 1;
        if (*e == '+' || *e == '-')
            e++;
        if (!is_digit(*e))
            return NULL;
        while (is_digit(*e))
            e++;
        s = e;
    }
    return s;
}

int zeq_read_decimal(const char *text, double *value)
{
    if (text == NULL)
        return 0;
    const char *start = skip_blanks(text);
    const char *end = decimal_end(start);
    if (end == NULL || !at_end(end))
        return 0;
    // The syntax is checked: strtod reads exactly that span, and overflow
    // gives an infinity, which every reader clamps or replaces.
    *value = strtod(start, NULL);
    return 1;
}

// The end of a run of decimal digits after an optional sign, or null.
static const char *integer_end(const char *s, int sign_allowed)
{
    if (sign_allowed && (*s == '+' || *s == '-'))
        s++;
    if (!is_digit(*s))
        return NULL;
    while (is_digit(*s))
        s++;
    return s;
}

int zeq_read_integer(const char *text, long long *value)
{
    if (text == NULL)
        return 0;
    const char *start = skip_blanks(text);
    const char *end = integer_end(start, 1);
    if (end == NULL || !at_end(end))
        return 0;
    // Base 10 always: a leading zero is no octal prefix. strtoll clamps.
    *value = strtoll(start, NULL, 10);
    return 1;
}

int zeq_read_unsigned(const char *text, uint64_t *value)
{
    if (text == NULL)
        return 0;
    const char *start = skip_blanks(text);
    const char *end = integer_end(start, 0);
    if (end == NULL || !at_end(end))
        return 0;
    errno = 0;
    const unsigned long long v = strtoull(start, NULL, 10);
    if (errno == ERANGE)
        return 0;
    *value = (uint64_t)v;
    return 1;
}

int zeq_read_bit_field(const char *text, long long *value)
{
    if (text == NULL)
        return 0;
    const char *start = skip_blanks(text);
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
        const char *digits = start + 2;
        size_t n = strspn(digits, "0123456789abcdefABCDEF");
        if (n == 0 || n > 8 || !at_end(digits + n))
            return 0;
        *value = strtoll(digits, NULL, 16);
        return 1;
    }
    return zeq_read_integer(text, value);
}

int zeq_read_list_item(const char **cursor, double *value)
{
    const char *s = *cursor;
    while (*s == ' ' || *s == '\t')
        s++;
    if (*s == '\0') {
        *cursor = s;
        return 0;
    }
    const size_t n = strcspn(s, " \t");
    char item[64];
    double v = NAN;
    // An item longer than any number written is no number either.
    if (n < sizeof item) {
        memcpy(item, s, n);
        item[n] = '\0';
        if (!zeq_read_decimal(item, &v))
            v = NAN;
    }
    *value = v;
    *cursor = s + n;
    return 1;
}
