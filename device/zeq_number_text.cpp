// Numbers as text without a negative zero.
#include "device/zeq_number_text.h"

#include <stdio.h>

// The text holds a minus and digits that are all zeros: a negative zero.
static int is_negative_zero(const char *text)
{
    int minus = 0, zero = 0;
    for (const char *c = text; *c != '\0'; c++) {
        if (*c == '-')
            minus = 1;
        else if (*c == '0')
            zero = 1;
        else if ((*c >= '1' && *c <= '9') || *c == 'n' || *c == 'N' || *c == 'i' || *c == 'I')
            return 0; // a digit that counts, or nan / inf
    }
    return minus && zero;
}

double zeq_unsigned_zero(const char *format, double value)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    return is_negative_zero(text) ? 0.0 : value;
}

int zeq_format_number(char *out, size_t size, const char *format, double value)
{
    return snprintf(out, size, format, zeq_unsigned_zero(format, value));
}
