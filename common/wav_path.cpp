// Opening files by UTF-8 path. The platform's file names are UTF-8 already;
// the wide conversion serves callers that need wide text.
#include "common/wav_io.h"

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

wchar_t* wav_utf8_to_wide(const char* text)
{
    if (!text)
        return NULL;
    const unsigned char* s = (const unsigned char*)text;
    size_t n = 0;
    for (size_t i = 0; s[i];) {
        uint32_t cp;
        const int len = decode_utf8(s + i, &cp);
        if (!len)
            return NULL;
        i += (size_t)len;
        n += (sizeof(wchar_t) == 2 && cp > 0xFFFF) ? 2 : 1;
    }
    wchar_t* out = (wchar_t*)malloc((n + 1) * sizeof(wchar_t));
    if (!out)
        return NULL;
    size_t k = 0;
    for (size_t i = 0; s[i];) {
        uint32_t cp;
        i += (size_t)decode_utf8(s + i, &cp);
        if (sizeof(wchar_t) == 2 && cp > 0xFFFF) {
            cp -= 0x10000;
            out[k++] = (wchar_t)(0xD800 + (cp >> 10));
            out[k++] = (wchar_t)(0xDC00 + (cp & 0x3FF));
        } else {
            out[k++] = (wchar_t)cp;
        }
    }
    out[k] = 0;
    return out;
}
