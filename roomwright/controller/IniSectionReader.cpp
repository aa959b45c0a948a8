// Reads the keys of one section of a loaded project file.
#include "roomwright/controller/IniSectionReader.h"

#include <stdarg.h>
#include <stdio.h>

#include "roomwright/controller/ProjectFile.h"

namespace {
constexpr int keySize = 64;

// Formats the key of a get; an empty key (absent everywhere) when it does not fit.
struct Key {
    char text[keySize];
    Key(const char* format, va_list args)
    {
        if (!iniFormatKey(text, keySize, format, args))
            text[0] = '\0';
    }
};

bool readName(const dictionary* d, const char* section, const Key& key, char* name, int size)
{
    return key.text[0] != '\0' && iniGetName(d, section, key.text, name, size);
}
} // namespace

IniSectionReader::IniSectionReader(const dictionary* d, const char* sectionName, std::string* problemText)
    : dict(d), section(sectionName), problem(problemText)
{
}

void IniSectionReader::note(const std::string& text)
{
    if (problem != nullptr && problem->empty())
        *problem = text;
}

void IniSectionReader::noteMissing(const char* key)
{
    anyMissing = true;
    note(std::string("In [") + section + "], the key " + key + " is missing.");
}

bool IniSectionReader::refuse(const char* key, const char* rule)
{
    char value[keySize] = "";
    iniGetName(dict, section, key, value, keySize);
    anyMissing = true;
    note(std::string("In [") + section + "], " + key + " = " + value + ": " + rule);
    return false;
}

int IniSectionReader::getInt(int absent, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    return iniGetInt(dict, section, key.text, absent);
}

int IniSectionReader::requireInt(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    int v = iniGetInt(dict, section, key.text, iniAbsent);
    if (v == iniAbsent)
        noteMissing(key.text);
    return v;
}

double IniSectionReader::getFloat(double absent, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    return iniGetDouble(dict, section, key.text, absent);
}

double IniSectionReader::requireFloat(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    double v = iniGetDouble(dict, section, key.text, iniAbsent);
    if (v == iniAbsent)
        noteMissing(key.text);
    return v;
}

uint64_t IniSectionReader::getMask(uint64_t absent, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    uint64_t v = iniGetMask(dict, section, key.text);
    return v == (uint64_t)iniAbsent ? absent : v;
}

uint64_t IniSectionReader::requireMask(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    uint64_t v = iniGetMask(dict, section, key.text);
    if (v == (uint64_t)iniAbsent)
        noteMissing(key.text);
    return v;
}

int IniSectionReader::requireBool(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    char text[2] = "";
    readName(dict, section, key, text, sizeof text);
    switch (text[0]) {
    case '1': case 'y': case 'Y': case 't': case 'T':
        return 1;
    case '0': case 'n': case 'N': case 'f': case 'F':
        return 0;
    case '\0':
        noteMissing(key.text);
        return iniAbsent;
    default:
        refuse(key.text, "it must be 1 or 0 (yes or no).");
        return iniAbsent;
    }
}

void IniSectionReader::getName(char* name, int size, const char* absentFormat, int absentIndex,
                               const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    if (!readName(dict, section, key, name, size))
        snprintf(name, (size_t)size, absentFormat, absentIndex);
}

void IniSectionReader::requireName(char* name, int size, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    if (!readName(dict, section, key, name, size))
        noteMissing(key.text);
}

bool IniSectionReader::has(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    char text[1];
    return readName(dict, section, key, text, sizeof text);
}
