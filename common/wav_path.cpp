// Opening files by UTF-8 path. The platform's file names are UTF-8 already;
// the wide conversion serves callers that need wide text.
#include "common/wav_io.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

FILE* wav_fopen_utf8(const char* path, const char* mode)
{
    if (!path || !mode || !*path)
        return NULL;
    return fopen(path, mode);
}

// Decodes one code point at s; returns its length, or 0 when malformed
// (overlong forms, surrogates and values above U+10FFFF included).
static int decode_utf8(const unsigned char* s, uint32_t* cp)
{
    static const struct { unsigned char mask, lead; int len; uint32_t min; } kForms[] = {
        {0x80, 0x00, 1, 0x0},
        {0xE0, 0xC0, 2, 0x80},
        {0xF0, 0xE0, 3, 0x800},
        {0xF8, 0xF0, 4, 0x10000},
    };
    for (const auto& f : kForms) {
        if ((s[0] & f.mask) != f.lead)
            continue;
        uint32_t v = s[0] & (unsigned char)~f.mask;
        for (int i = 1; i < f.len; ++i) {
            if ((s[i] & 0xC0) != 0x80)
                return 0;
            v = (v << 6) | (s[i] & 0x3F);
        }
        if (v < f.min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return 0;
        *cp = v;
        return f.len;
    }
    return 0;
}

// Converts UTF-8 text s to wide text at out (when not NULL), without its
// terminator; returns the wide characters that takes, or -1 when s is malformed.
// One pass serves both the count and the copy, so the copy decodes only what
// the count found valid.
static ptrdiff_t to_wide(const unsigned char* s, wchar_t* out)
{
    ptrdiff_t k = 0;
    for (size_t i = 0; s[i];) {
        uint32_t cp;
        const int len = decode_utf8(s + i, &cp);
        if (!len)
            return -1;
        i += (size_t)len;
        if (sizeof(wchar_t) == 2 && cp > 0xFFFF) {
            cp -= 0x10000;
            if (out) {
                out[k] = (wchar_t)(0xD800 + (cp >> 10));
                out[k + 1] = (wchar_t)(0xDC00 + (cp & 0x3FF));
            }
            k += 2;
        } else {
            if (out)
                out[k] = (wchar_t)cp;
            k += 1;
        }
    }
    return k;
}

wchar_t* wav_utf8_to_wide(const char* text)
{
    if (!text)
        return NULL;
    const unsigned char* s = (const unsigned char*)text;
    const ptrdiff_t n = to_wide(s, NULL);
    if (n < 0)
        return NULL;
    wchar_t* out = (wchar_t*)malloc(((size_t)n + 1) * sizeof(wchar_t));
    if (!out)
        return NULL;
    to_wide(s, out);
    out[n] = 0;
    return out;
}
