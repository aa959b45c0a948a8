// Adds the keys of one section of a project-file dictionary in writing order.
// Every put formats its key from a printf format and the indexes behind it;
// the first entry that cannot be added marks the section failed, and the
// later puts are skipped.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include <iniparser.h>

class IniSectionWriter {
public:
    // Adds the section entry itself.
    IniSectionWriter(dictionary* d, const char* section);

    void putInt(int value, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    // "%f" (six decimals) of the shortest decimal that reads back as `value`.
    void putFloat(float value, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    void putMask(uint64_t value, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    void putText(const char* value, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    void putName(const char* name, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));

    // 0 when every entry was added, else 1.
    int result() const { return failed ? 1 : 0; }

private:
    // Adds the entry unless the section failed already; a name goes in quotes.
    void put(const char* value, bool quoted, const char* keyFormat, va_list args);

    dictionary* dict;
    const char* section;
    bool failed = false;
};
