// Reads the keys of one section of a loaded project file.
#include "roomwright/controller/IniSectionReader.h"

#include <stdarg.h>
#include <stdio.h>

#include "roomwright/controller/ProjectFile.h"

namespace {
constexpr int keySize = 64;

// The va_list forms of the public gets; a key that does not fit is absent.
int intValue(const dictionary* d, const char* section, int absent, const char* format, va_list args)
{
    char key[keySize];
    return iniFormatKey(key, keySize, format, args) ? iniGetInt(d, section, key, absent) : absent;
}

double floatValue(const dictionary* d, const char* section, double absent, const char* format,
                  va_list args)
{
    char key[keySize];
    return iniFormatKey(key, keySize, format, args) ? iniGetDouble(d, section, key, absent) : absent;
}

uint64_t maskValue(const dictionary* d, const char* section, const char* format, va_list args)
{
    char key[keySize];
    return iniFormatKey(key, keySize, format, args) ? iniGetMask(d, section, key) : (uint64_t)iniAbsent;
}

bool nameValue(const dictionary* d, const char* section, char* name, int size, const char* format,
               va_list args)
{
    char key[keySize];
    return iniFormatKey(key, keySize, format, args) && iniGetName(d, section, key, name, size);
}
} // namespace

IniSectionReader::IniSectionReader(const dictionary* d, const char* sectionName)
    : dict(d), section(sectionName)
{
}

int IniSectionReader::getInt(int absent, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    int v = intValue(dict, section, absent, keyFormat, args);
    va_end(args);
    return v;
}

int IniSectionReader::requireInt(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    int v = intValue(dict, section, iniAbsent, keyFormat, args);
    va_end(args);
    if (v == iniAbsent)
        anyMissing = true;
    return v;
}

double IniSectionReader::getFloat(double absent, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    double v = floatValue(dict, section, absent, keyFormat, args);
    va_end(args);
    return v;
}

double IniSectionReader::requireFloat(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    double v = floatValue(dict, section, iniAbsent, keyFormat, args);
    va_end(args);
    if (v == iniAbsent)
        anyMissing = true;
    return v;
}

uint64_t IniSectionReader::getMask(uint64_t absent, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    uint64_t v = maskValue(dict, section, keyFormat, args);
    va_end(args);
    return v == (uint64_t)iniAbsent ? absent : v;
}

uint64_t IniSectionReader::requireMask(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    uint64_t v = maskValue(dict, section, keyFormat, args);
    va_end(args);
    if (v == (uint64_t)iniAbsent)
        anyMissing = true;
    return v;
}

int IniSectionReader::requireBool(const char* keyFormat, ...)
{
    char key[keySize];
    va_list args;
    va_start(args, keyFormat);
    bool fits = iniFormatKey(key, keySize, keyFormat, args);
    va_end(args);
    char text[2] = "";
    if (fits)
        iniGetName(dict, section, key, text, sizeof text);
    switch (text[0]) {
    case '1': case 'y': case 'Y': case 't': case 'T':
        return 1;
    case '0': case 'n': case 'N': case 'f': case 'F':
        return 0;
    default:
        anyMissing = true;
        return iniAbsent;
    }
}

void IniSectionReader::getName(char* name, int size, const char* absentFormat, int absentIndex,
                               const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    bool found = nameValue(dict, section, name, size, keyFormat, args);
    va_end(args);
    if (!found)
        snprintf(name, (size_t)size, absentFormat, absentIndex);
}

void IniSectionReader::requireName(char* name, int size, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    bool found = nameValue(dict, section, name, size, keyFormat, args);
    va_end(args);
    if (!found)
        anyMissing = true;
}

bool IniSectionReader::has(const char* keyFormat, ...)
{
    char key[keySize];
    char text[1];
    va_list args;
    va_start(args, keyFormat);
    bool fits = iniFormatKey(key, keySize, keyFormat, args);
    va_end(args);
    return fits && iniGetName(dict, section, key, text, sizeof text);
}
