// Reads the keys of one section of a loaded project file. Every get formats
// its key from a printf format and the indexes behind it. The require forms
// note a missing key and return -1000; missing() then tells the reader to
// stop after this section. The plain requireInt and requireFloat forms take
// a present -1000 for a missing key too, as the project sections' own checks
// do with what they return; the forms with a range and the switches never
// take a present value for a missing one: -1000 is a number there like any
// other, brought into the range and listed.
//
// Numbers are read whole and in decimal, and a float must be one that a
// float holds: "nan", "inf" and "1e400" are no numbers here (but for the
// "any" forms), so that no value that is not finite enters a record. A value
// that is no number is refused by the require forms (as the key's other bad
// values are) and replaced by the get forms' value for a missing key, which
// the replacement report (when given) lists for the user; the require...Or
// forms take their fallback. The forms with a range bring a number beyond it to the
// nearer end (or to its "off") and list it too.
//
// A reader given a text for its problem writes the first one into it, for the
// user: the missing key, or a present value the reader refuses (refuse()).
#pragma once

#include <stdint.h>

#include <string>

#include <iniparser.h>

#include "roomwright/project/ValueRange.h"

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
    // A number as written, finite or not, for a caller that refuses every
    // value it cannot use (so that none that is not finite stays).
    double getAnyFloat(double absent, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    double requireAnyFloat(const char* keyFormat, ...) __attribute__((format(printf, 2, 3)));

    // ---- Numbers with a range: one beyond it becomes the nearer end, listed ----

    double getFloatIn(const ValueRange& range, double absent, const char* keyFormat, ...)
        __attribute__((format(printf, 4, 5)));
    double requireFloatIn(const ValueRange& range, const char* keyFormat, ...)
        __attribute__((format(printf, 3, 4)));
    // As getFloatIn, but a value that is no number becomes `fallback`, listed.
    double getFloatInOr(const ValueRange& range, double absent, double fallback, const char* keyFormat, ...)
        __attribute__((format(printf, 5, 6)));
    // A number the section needs, which has a value of its own: a missing key
    // is noted as for requireFloat; a value that is no number becomes
    // `fallback`, listed.
    double requireFloatOr(const ValueRange& range, double fallback, const char* keyFormat, ...)
        __attribute__((format(printf, 4, 5)));
    int getIntIn(int lo, int hi, int absent, const char* keyFormat, ...) __attribute__((format(printf, 5, 6)));
    int requireIntIn(int lo, int hi, const char* keyFormat, ...) __attribute__((format(printf, 4, 5)));
    // As requireFloatOr: a missing key is noted, a value that is no number
    // becomes `fallback`, listed.
    int requireIntInOr(int lo, int hi, int fallback, const char* keyFormat, ...)
        __attribute__((format(printf, 5, 6)));
    // As getFloatInOr for whole numbers.
    int getIntInOr(int lo, int hi, int absent, int fallback, const char* keyFormat, ...)
        __attribute__((format(printf, 6, 7)));
    // A switch, 0 or 1: any other number is on (1), as the program takes it.
    int getSwitch(int absent, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    // As getSwitch, but a value that is no number becomes `fallback`, listed.
    int getSwitchOr(int absent, int fallback, const char* keyFormat, ...) __attribute__((format(printf, 4, 5)));
    int requireSwitch(const char* keyFormat, ...) __attribute__((format(printf, 2, 3)));
    int requireSwitchOr(int fallback, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    // An index below `count`: any other number becomes `fallback`.
    int getIndex(int count, int fallback, int absent, const char* keyFormat, ...)
        __attribute__((format(printf, 5, 6)));
    int requireIndex(int count, int fallback, const char* keyFormat, ...) __attribute__((format(printf, 4, 5)));
    uint64_t getMask(uint64_t absent, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));
    uint64_t requireMask(const char* keyFormat, ...) __attribute__((format(printf, 2, 3)));
    uint64_t requireMaskOr(uint64_t fallback, const char* keyFormat, ...) __attribute__((format(printf, 3, 4)));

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
    // The number of a float key into *value: true when the file holds one.
    // Otherwise *value is what stands for it: for a missing key `absent`
    // (noted when required); for a value that is no number `fallback` when
    // given, else `absent` for a get (both listed), else -1000 with the value
    // refused.
    // `anyNumber` takes numbers that no float holds as numbers.
    bool floatNumber(const char* key, bool required, double absent, const double* fallback, double* value,
                     bool anyNumber = false);
    // The same for a whole number.
    bool wholeNumber(const char* key, bool required, int absent, const int* fallback, int* value);
    // A mask's, for requireMask and requireMaskOr.
    uint64_t requiredMask(const char* key, const uint64_t* fallback);
    // Their missing key: *value is `absent`, or -1000 with the key noted
    // when required; false.
    template <class T> bool missingNumber(const char* key, bool required, T absent, T* value);
    // `value` brought into `range`; listed when that changed it.
    double limited(const char* key, double value, const ValueRange& range);
    // `used` for `value`; listed when they differ.
    int limited(const char* key, int value, int used);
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
