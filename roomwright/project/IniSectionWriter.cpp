// Adds the keys of one project-file section in writing order.
#include "roomwright/project/IniSectionWriter.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>

#include "roomwright/project/ProjectFile.h"

namespace {
constexpr int keySize = 64;
// For the texts of numbers only; putText() and putName() pass on the caller's own text, which this
// does not limit.
constexpr int valueSize = 256;
} // namespace

// Keeps both pointers, so the dictionary and the section name must outlive the writer. If the
// section entry cannot be added, every put is skipped.
IniSectionWriter::IniSectionWriter(dictionary* d, const char* sectionName)
    : dict(d), section(sectionName)
{
    // The section's own entry, without value, as the loader makes it.
    if (dictionary_set(dict, section, nullptr) != 0)
        failed = true;
}

void IniSectionWriter::put(const char* value, bool quoted, const char* keyFormat, va_list args)
{
    char key[keySize];
    // Must come before the assignments below: each sets `failed` anew, so a later entry that
    // succeeds would otherwise wipe out an earlier failure.
    if (failed)
        return;
    // A key that does not fit fails the section instead of being stored under a shortened name.
    if (!iniFormatKey(key, keySize, keyFormat, args))
        failed = true;
    else if (quoted)
        failed = iniSetName(dict, section, key, value) != 0;
    else
        failed = iniSetValue(dict, section, key, value) != 0;
}

void IniSectionWriter::putInt(int value, const char* keyFormat, ...)
{
    char text[valueSize];
    snprintf(text, sizeof text, "%d", value);
    va_list args;
    va_start(args, keyFormat);
    // The number is already text and needs no quotes; put() uses up the argument list, which is
    // started and ended here.
    put(text, false, keyFormat, args);
    va_end(args);
}

void IniSectionWriter::putFloat(float value, const char* keyFormat, ...)
{
    char text[valueSize];
    iniFormatFloat(text, sizeof text, value);
    va_list args;
    va_start(args, keyFormat);
    put(text, false, keyFormat, args);
    va_end(args);
}

void IniSectionWriter::putMask(uint64_t value, const char* keyFormat, ...)
{
    char text[valueSize];
    snprintf(text, sizeof text, "%" PRIu64, value);
    va_list args;
    va_start(args, keyFormat);
    put(text, false, keyFormat, args);
    va_end(args);
}

void IniSectionWriter::putText(const char* value, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    put(value, false, keyFormat, args);
    va_end(args);
}

void IniSectionWriter::putName(const char* name, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    put(name, true, keyFormat, args);
    va_end(args);
}
