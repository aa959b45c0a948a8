// Reads the keys of one section of a loaded project file. Every get formats
// its key from a printf format and the indexes behind it. The require forms
// note a missing key (or, for numbers, the value -1000) and return -1000;
// missing() then tells the reader to stop after this section.
//
// Numbers are read whole and in decimal. A value that is not wholly a number
// is refused by the require forms (as the key's other bad values are) and
// replaced by the get forms' value for a missing key, which the replacement
// report (when given) lists for the user; requireFloatOr takes its fallback.
//
// A reader given a text for its problem writes the first one into it, for the
// user: the missing key, or a present value the reader refuses (refuse()).
#pragma once

#include <stdint.h>

#include <string>

#include <iniparser.h>

struct zeq_file_report;

class IniSectionReader {
public:
    // `d` may be null: every key is then absent. `problem` and `replaced` may
    // be null; replaced values are added to `replaced` with their keys as
    // "section:key".
    IniSectionReader(const dictionary* d, const char* section, std::string* problem = nullptr,
                     zeq_file_report* replaced = nullptr);

    int getInt(int absent, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    int requireInt(const char* keyFormat, ...) __attribute__((format(printf, 2, 3)));
    double getFloat(double absent, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    double requireFloat(const char* keyFormat, ...) __attribute__((format(printf, 2, 3)));
    // A number the section needs, which the reader brings into range itself:
    // a missing key is noted as for requireFloat; a value that is no number
    // becomes `fallback`, listed as replaced.
    double requireFloatOr(double fallback, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    uint64_t getMask(uint64_t absent, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    uint64_t requireMask(const char* keyFormat, ...) __attribute__((format(printf, 2, 3)));

    // A switch written as a word or digit: a value starting with 1, y, Y, t
    // or T is 1, one starting with 0, n, N, f or F is 0; anything else counts
    // as absent.
    int requireBool(const char* keyFormat, ...) __attribute__((format(printf, 2, 3)));

    // Names: `name` holds `size` bytes. The get form writes the text made
    // from `absentFormat` and `absentIndex` when the key is missing.
    void getName(char* name, int size, const char* absentFormat, int absentIndex,
                 const char* keyFormat, ...) __attribute__((format(printf, 6, 7)));
    void requireName(char* name, int size, const char* keyFormat, ...)
        __attribute__((format(printf, 4, 5)));

    // True when the key is present (whatever its value).
    bool has(const char* keyFormat, ...) __attribute__((format(printf, 2, 3)));

    bool missing() const { return anyMissing; }
    // For a required value that is present but unusable.
    void markMissing() { anyMissing = true; }
    // For a present value the program cannot work with: notes the key, its
    // value as written and `rule` (what the value must be) as the problem,
    // marks the section failed and returns false.
    bool refuse(const char* key, const char* rule);

private:
    // Notes the first problem of the reader.
    void note(const std::string& text);
    void noteMissing(const char* key);
    // Lists the key's value as replaced by `used` (the text a saved file
    // would hold).
    void noteReplaced(const char* key, const char* used);
    // A required number: refused when it is no number, unless a fallback is
    // given, which then replaces it (listed).
    double requiredFloat(const char* key, const double* fallback);
    // The value of a get whose key holds no number: `absent`, listed.
    int replacedInt(const char* key, int absent);
    double replacedFloat(const char* key, double absent);
    uint64_t replacedMask(const char* key, uint64_t absent);

    const dictionary* dict;
    const char* section;
    std::string* problem;
    zeq_file_report* replaced;
    bool anyMissing = false;
};
