// Reads the keys of one section of a loaded project file.
#include "roomwright/project/IniSectionReader.h"

#include <float.h>
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>

#include <cmath>

#include "device/zeq_file_report.h"
#include "device/zeq_ini.h"
#include "roomwright/project/ProjectFile.h"

namespace {
// Room for a formatted key and its terminator; noteReplaced() and refuse() give the value they
// quote the same room.
constexpr int keySize = 64;
// Enough for the text of any number listed: the largest mask, 18446744073709551615, takes 20
// characters, and the largest float with six decimals takes 46 and a sign.
constexpr int usedSize = 64;
// What a replaced value reads as when its get has no value of its own for a
// missing key: the reader then goes on as if the key were not there.
const char* const asMissing = "(as if missing)";
// Ends the sentence refuse() builds, as in "In [room], width = abc: it is not a number."
const char* const notANumber = "it is not a number.";
const char* const notAWholeNumber = "it is not a whole number.";

// Formats the key of a get; an empty key (absent everywhere) when it does not fit.
struct Key {
    char text[keySize];
    Key(const char* format, va_list args)
    {
        if (!iniFormatKey(text, keySize, format, args))
            text[0] = '\0';
    }
};

// `key`, a Key made from the format and the arguments after it.
#define FORMATTED_KEY(key, format)        \
    va_list key##Args;                    \
    va_start(key##Args, format);          \
    const Key key(format, key##Args);     \
    va_end(key##Args)

// The empty key is ruled out first, so a key that did not fit is never looked up and counts as
// absent.
bool readName(const dictionary* d, const char* section, const Key& key, char* name, int size)
{
    return key.text[0] != '\0' && iniGetName(d, section, key.text, name, size);
}
} // namespace

// Only the pointers are kept, the section name's too, so all four must outlive the reader. The
// problem text is not cleared here.
IniSectionReader::IniSectionReader(const dictionary* d, const char* sectionName, std::string* problemText,
                                   zeq_file_report* replacedValues)
    : dict(d), section(sectionName), problem(problemText), replaced(replacedValues)
{
}

void IniSectionReader::noteReplaced(const char* key, const char* used)
{
    // Without a report the replacement still takes effect in the caller; it is just not listed.
    if (replaced == nullptr)
        return;
    // The callers know the value only as a failed or out-of-range number, so its text is fetched
    // again for the list.
    char value[keySize] = "";
    const bool inFile = iniGetName(dict, section, key, value, keySize);
    const std::string joined = std::string(section) + ":" + key;
    zeq_file_report_add_replaced(replaced, joined.c_str(), inFile ? value : nullptr, used);
}

// `absent` is whatever value the caller goes on with: the one for a missing key, a fallback, or
// the end of a range from limited(). It comes back unchanged, so that callers can list and return
// it in one step.
int IniSectionReader::replacedInt(const char* key, int absent)
{
    char used[usedSize];
    snprintf(used, sizeof used, "%d", absent);
    noteReplaced(key, absent == iniAbsent ? asMissing : used);
    return absent;
}

double IniSectionReader::replacedFloat(const char* key, double absent)
{
    char used[usedSize];
    // Formatted as a float, as the records hold it, so that the list shows the value at the
    // precision it is kept with.
    iniFormatFloat(used, sizeof used, (float)absent);
    noteReplaced(key, absent == iniAbsent ? asMissing : used);
    return absent;
}

uint64_t IniSectionReader::replacedMask(const char* key, uint64_t absent)
{
    char used[usedSize];
    snprintf(used, sizeof used, "%" PRIu64, absent);
    // The -1000 mark wraps round as a mask, to 18446744073709550616, so the comparison needs the
    // same cast as the places that return it.
    noteReplaced(key, absent == (uint64_t)iniAbsent ? asMissing : used);
    return absent;
}

// Text already in `problem` stays, even from before this reader: one string handed to several
// readers in turn keeps the first problem of them all.
void IniSectionReader::note(const std::string& text)
{
    if (problem != nullptr && problem->empty())
        *problem = text;
}

void IniSectionReader::noteMissing(const char* key)
{
    // Set apart from the text, so that missing() answers rightly when no problem text was given or
    // it is already filled.
    anyMissing = true;
    note(std::string("In [") + section + "], the key " + key + " is missing.");
}

// Takes the finished key, not a format. The value is read again as text, so the message shows what
// the user wrote and not what a number made of it.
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
    FORMATTED_KEY(key, keyFormat);
    int v = absent;
    // With an `absent` of 7, "abc" gives 7 and is listed, while a missing key gives 7 silently.
    switch (iniQueryInt(dict, section, key.text, &v)) {
    case ZEQ_INI_NUMBER:
        return v;
    case ZEQ_INI_NOT_NUMBER:
        return replacedInt(key.text, absent);
    default:
        return absent;
    }
}

int IniSectionReader::requireInt(const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    // Needs no start value: wholeNumber() writes it on every path, as floatNumber() does for the
    // float forms.
    int v;
    // True with -1000 means that the file itself holds -1000. A missing or refused key returns
    // false and has been noted already, so it is not noted twice.
    if (wholeNumber(key.text, true, iniAbsent, nullptr, &v) && v == iniAbsent)
        noteMissing(key.text);
    return v;
}

// Its result is false in every case, so that floatNumber() and wholeNumber() can return it
// directly as "the file holds no number". A required key gets -1000 whatever `absent` is.
template <class T> bool IniSectionReader::missingNumber(const char* key, bool required, T absent, T* value)
{
    if (required)
        noteMissing(key);
    *value = required ? (T)iniAbsent : absent;
    return false;
}

bool IniSectionReader::floatNumber(const char* key, bool required, double absent, const double* fallback,
                                   double* value, bool anyNumber)
{
    double v = absent;
    int found = iniQueryDouble(dict, section, key, &v);
    // The records hold floats: a number no float holds ("nan", "inf",
    // "1e400") is none, unless the caller refuses such values itself.
    if (found == ZEQ_INI_NUMBER && !anyNumber && !(std::fabs(v) <= FLT_MAX))
        found = ZEQ_INI_NOT_NUMBER;
    // By here a number too large for a float is treated like text: 1e39 is a finite double but
    // lies beyond FLT_MAX, about 3.4e38. The negated test above catches "nan" too, as any
    // comparison with it is false.
    switch (found) {
    case ZEQ_INI_NUMBER:
        *value = v;
        return true;
    case ZEQ_INI_NOT_NUMBER:
        // The fallback is tried before `required`, so for requireFloatOr() a value that is no
        // number does not fail the section; only a missing key does.
        if (fallback != nullptr) {
            *value = replacedFloat(key, *fallback);
        } else if (!required) {
            *value = replacedFloat(key, absent);
        } else {
            refuse(key, notANumber);
            *value = iniAbsent;
        }
        // False although *value is set: callers bring only numbers from the file into their range,
        // and a substitute is returned as it is.
        return false;
    default:
        break;
    }
    return missingNumber(key, required, absent, value);
}

double IniSectionReader::limited(const char* key, double value, const ValueRange& range)
{
    // The value is finite here, as the callers with a range never ask floatNumber() for any
    // number; a "nan" would differ from itself and be listed each time.
    const double used = range.used(value);
    if (used != value)
        replacedFloat(key, used);
    return used;
}

double IniSectionReader::getFloat(double absent, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    double v;
    // The result can be ignored: v holds either the file's number or what stands for it.
    floatNumber(key.text, false, absent, nullptr, &v);
    return v;
}

double IniSectionReader::requireFloat(const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    double v;
    if (floatNumber(key.text, true, iniAbsent, nullptr, &v) && v == iniAbsent)
        noteMissing(key.text);
    return v;
}

double IniSectionReader::getAnyFloat(double absent, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    double v;
    floatNumber(key.text, false, absent, nullptr, &v, true);
    return v;
}

double IniSectionReader::requireAnyFloat(const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    double v;
    // A "nan" is unequal to -1000 and so reaches the caller as read; only a literal -1000 is noted
    // as missing here.
    if (floatNumber(key.text, true, iniAbsent, nullptr, &v, true) && v == iniAbsent)
        noteMissing(key.text);
    return v;
}

double IniSectionReader::getFloatIn(const ValueRange& range, double absent, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    double v;
    // The range is not applied to `absent`, so a caller may pass a value outside it to recognise a
    // missing key.
    return floatNumber(key.text, false, absent, nullptr, &v) ? limited(key.text, v, range) : v;
}

double IniSectionReader::requireFloatIn(const ValueRange& range, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    double v;
    // A missing or refused key leaves as -1000, not moved into the range, with missing() set.
    return floatNumber(key.text, true, iniAbsent, nullptr, &v) ? limited(key.text, v, range) : v;
}

double IniSectionReader::getFloatInOr(const ValueRange& range, double absent, double fallback, const char* keyFormat,
                                      ...)
{
    FORMATTED_KEY(key, keyFormat);
    double v;
    // Two substitutes: a missing key gives `absent` silently, a value that is no number gives
    // `fallback`, listed.
    return floatNumber(key.text, false, absent, &fallback, &v) ? limited(key.text, v, range) : v;
}

double IniSectionReader::requireFloatOr(const ValueRange& range, double fallback, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    double v;
    return floatNumber(key.text, true, iniAbsent, &fallback, &v) ? limited(key.text, v, range) : v;
}

bool IniSectionReader::wholeNumber(const char* key, bool required, int absent, const int* fallback, int* value)
{
    int v = absent;
    switch (iniQueryInt(dict, section, key, &v)) {
    case ZEQ_INI_NUMBER:
        *value = v;
        return true;
    case ZEQ_INI_NOT_NUMBER:
        // The same order of choice as in floatNumber(): the fallback first, then refusal for a
        // required key, then the listed `absent`.
        if (fallback != nullptr) {
            *value = replacedInt(key, *fallback);
        } else if (required) {
            refuse(key, notAWholeNumber);
            *value = iniAbsent;
        } else {
            *value = replacedInt(key, absent);
        }
        return false;
    default:
        break;
    }
    return missingNumber(key, required, absent, value);
}

// The caller works out `used`, so ranges, switches and indexes share this one place that lists a
// change.
int IniSectionReader::limited(const char* key, int value, int used)
{
    if (used != value)
        replacedInt(key, used);
    return used;
}

int IniSectionReader::getIntIn(int lo, int hi, int absent, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    // With lo 1 and hi 8, a 12 becomes 8 and a 0 becomes 1, both listed; a 5 stays and is not.
    // Expects lo not above hi.
    return wholeNumber(key.text, false, absent, nullptr, &v) ? limited(key.text, v, v < lo ? lo : v > hi ? hi : v) : v;
}

int IniSectionReader::requireIntIn(int lo, int hi, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    return wholeNumber(key.text, true, iniAbsent, nullptr, &v) ? limited(key.text, v, v < lo ? lo : v > hi ? hi : v) : v;
}

int IniSectionReader::requireIntInOr(int lo, int hi, int fallback, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    return wholeNumber(key.text, true, iniAbsent, &fallback, &v) ? limited(key.text, v, v < lo ? lo : v > hi ? hi : v)
                                                                 : v;
}

int IniSectionReader::getIntInOr(int lo, int hi, int absent, int fallback, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    return wholeNumber(key.text, false, absent, &fallback, &v) ? limited(key.text, v, v < lo ? lo : v > hi ? hi : v)
                                                               : v;
}

int IniSectionReader::getSwitch(int absent, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    // A 7 or a -1 becomes 1 and is listed, as the text in the file differs from the switch used.
    return wholeNumber(key.text, false, absent, nullptr, &v) ? limited(key.text, v, v != 0 ? 1 : 0) : v;
}

int IniSectionReader::getSwitchOr(int absent, int fallback, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    return wholeNumber(key.text, false, absent, &fallback, &v) ? limited(key.text, v, v != 0 ? 1 : 0) : v;
}

int IniSectionReader::requireSwitch(const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    return wholeNumber(key.text, true, iniAbsent, nullptr, &v) ? limited(key.text, v, v != 0 ? 1 : 0) : v;
}

int IniSectionReader::requireSwitchOr(int fallback, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    return wholeNumber(key.text, true, iniAbsent, &fallback, &v) ? limited(key.text, v, v != 0 ? 1 : 0) : v;
}

int IniSectionReader::getIndex(int count, int fallback, int absent, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    // `fallback` serves only numbers that are no index: with a count of 4, a 4 becomes `fallback`,
    // a 3 stays. A value that is no number gives `absent` instead.
    return wholeNumber(key.text, false, absent, nullptr, &v) ? limited(key.text, v, iniClampIndex(v, count, fallback)) : v;
}

int IniSectionReader::requireIndex(int count, int fallback, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    int v;
    // Here a value that is no number is refused and fails the section; `fallback` does not stand
    // in for it.
    return wholeNumber(key.text, true, iniAbsent, nullptr, &v) ? limited(key.text, v, iniClampIndex(v, count, fallback)) : v;
}

uint64_t IniSectionReader::getMask(uint64_t absent, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    uint64_t v = absent;
    switch (iniQueryMask(dict, section, key.text, &v)) {
    case ZEQ_INI_NUMBER:
        return v;
    case ZEQ_INI_NOT_NUMBER:
        return replacedMask(key.text, absent);
    default:
        return absent;
    }
}

// A null `fallback` means that a value that is no number is refused.
uint64_t IniSectionReader::requiredMask(const char* key, const uint64_t* fallback)
{
    uint64_t v = (uint64_t)iniAbsent;
    const int found = iniQueryMask(dict, section, key, &v);
    if (found == ZEQ_INI_NOT_NUMBER) {
        if (fallback != nullptr)
            return replacedMask(key, *fallback);
        refuse(key, notAWholeNumber);
        return (uint64_t)iniAbsent;
    }
    // Only the lookup's result decides: unlike in requireInt(), a present mask equal to the
    // wrapped -1000 is not noted as missing.
    if (found == ZEQ_INI_ABSENT)
        noteMissing(key);
    return found == ZEQ_INI_ABSENT ? (uint64_t)iniAbsent : v;
}

uint64_t IniSectionReader::requireMask(const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    return requiredMask(key.text, nullptr);
}

uint64_t IniSectionReader::requireMaskOr(uint64_t fallback, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    return requiredMask(key.text, &fallback);
}

int IniSectionReader::requireBool(const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    // Room for the first character alone, which is all the switch below looks at: "true" is judged
    // by its t. Starting empty, it reads as missing when the key did not fit; an empty value
    // counts as missing too.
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
        // Passes the key, not the one character, so that the message quotes more of the value than
        // was judged.
        refuse(key.text, "it must be 1 or 0 (yes or no).");
        return iniAbsent;
    }
}

void IniSectionReader::getName(char* name, int size, const char* absentFormat, int absentIndex,
                               const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    if (!readName(dict, section, key, name, size))
        snprintf(name, (size_t)size, absentFormat, absentIndex);
}

void IniSectionReader::requireName(char* name, int size, const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    if (!readName(dict, section, key, name, size))
        noteMissing(key.text);
}

bool IniSectionReader::has(const char* keyFormat, ...)
{
    FORMATTED_KEY(key, keyFormat);
    // Room for the terminator only: the value is dropped and just the result of the lookup counts.
    char text[1];
    return readName(dict, section, key, text, sizeof text);
}

#undef FORMATTED_KEY
