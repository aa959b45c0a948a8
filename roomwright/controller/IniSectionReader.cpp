// Reads the keys of one section of a loaded project file.
#include "roomwright/controller/IniSectionReader.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>

#include "device/zeq_file_report.h"
#include "device/zeq_ini.h"
#include "roomwright/controller/ProjectFile.h"

namespace {
// Also sizes the buffers for the values quoted in problems and in the replacement report.
constexpr int keySize = 64;
constexpr int usedSize = 64;
// What a replaced value reads as when its get has no value of its own for a
// missing key: the reader then goes on as if the key were not there.
const char* const asMissing = "(as if missing)";
const char* const notANumber = "it is not a number.";
const char* const notAWholeNumber = "it is not a whole number.";

// Formats the key of a get; an empty key (absent everywhere) when it does not fit.
struct Key {
    char text[keySize];
    Key(const char* format, va_list args)
    {
        // A key that does not fit is emptied rather than used cut short, since a cut key could
        // match a different entry.
        if (!iniFormatKey(text, keySize, format, args))
            text[0] = '\0';
    }
};

bool readName(const dictionary* d, const char* section, const Key& key, char* name, int size)
{
    // The empty key stops here and never reaches the lookup, so it reads as missing.
    return key.text[0] != '\0' && iniGetName(d, section, key.text, name, size);
}
} // namespace

IniSectionReader::IniSectionReader(const dictionary* d, const char* sectionName, std::string* problemText,
                                   zeq_file_report* replacedValues)
    : dict(d), section(sectionName), problem(problemText), replaced(replacedValues)
{
}

void IniSectionReader::noteReplaced(const char* key, const char* used)
{
    // Without a report the value is still replaced by the caller; it is just not listed.
    if (replaced == nullptr)
        return;
    char value[keySize] = "";
    iniGetName(dict, section, key, value, keySize);
    const std::string joined = std::string(section) + ":" + key;
    zeq_file_report_add_replaced(replaced, joined.c_str(), value, used);
}

int IniSectionReader::replacedInt(const char* key, int absent)
{
    char used[usedSize];
    snprintf(used, sizeof used, "%d", absent);
    // With an absent value of 5 the report says 5 was used. The marker iniAbsent is no usable
    // setting, so the report shows the words instead of the number.
    noteReplaced(key, absent == iniAbsent ? asMissing : used);
    return absent;
}

double IniSectionReader::replacedFloat(const char* key, double absent)
{
    char used[usedSize];
    iniFormatFloat(used, sizeof used, (float)absent);
    noteReplaced(key, absent == iniAbsent ? asMissing : used);
    return absent;
}

uint64_t IniSectionReader::replacedMask(const char* key, uint64_t absent)
{
    char used[usedSize];
    snprintf(used, sizeof used, "%" PRIu64, absent);
    // The marker is negative, so as a mask it wraps to a huge unsigned number; both sides need the
    // same cast to compare equal.
    noteReplaced(key, absent == (uint64_t)iniAbsent ? asMissing : used);
    return absent;
}

void IniSectionReader::note(const std::string& text)
{
    // Later problems are dropped, so the text keeps the first one even when reading goes on after
    // it.
    if (problem != nullptr && problem->empty())
        *problem = text;
}

void IniSectionReader::noteMissing(const char* key)
{
    // Set apart from the text, so missing() works for a reader that was given no problem string.
    anyMissing = true;
    note(std::string("In [") + section + "], the key " + key + " is missing.");
}

bool IniSectionReader::refuse(const char* key, const char* rule)
{
    char value[keySize] = "";
    // Fetched again as text, because the message must show what the file holds and not a converted
    // number.
    iniGetName(dict, section, key, value, keySize);
    anyMissing = true;
    // For a key gain holding abc in section x this reads: In [x], gain = abc: it is not a number.
    note(std::string("In [") + section + "], " + key + " = " + value + ": " + rule);
    return false;
}

int IniSectionReader::getInt(int absent, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    // The key holds its own copy of the formatted text, so the argument list can end before the
    // lookup.
    va_end(args);
    int v = absent;
    // Only a value that is present but no number is listed as replaced; a missing key gives the
    // same result silently.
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
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    int v = iniAbsent;
    const int found = iniQueryInt(dict, section, key.text, &v);
    if (found == ZEQ_INI_NOT_NUMBER) {
        refuse(key.text, notAWholeNumber);
        return iniAbsent;
    }
    // A stored value equal to the marker counts as missing too, since the caller could not tell it
    // from a failed read.
    if (found == ZEQ_INI_ABSENT || v == iniAbsent)
        noteMissing(key.text);
    return v;
}

double IniSectionReader::getFloat(double absent, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    double v = absent;
    switch (iniQueryDouble(dict, section, key.text, &v)) {
    case ZEQ_INI_NUMBER:
        return v;
    case ZEQ_INI_NOT_NUMBER:
        return replacedFloat(key.text, absent);
    default:
        return absent;
    }
}

double IniSectionReader::requiredFloat(const char* key, const double* fallback)
{
    double v = iniAbsent;
    const int found = iniQueryDouble(dict, section, key, &v);
    // The fallback covers only a value that is no number. A missing key passes both of these tests
    // and is noted below, so the caller then gets iniAbsent and not the fallback.
    if (found == ZEQ_INI_NOT_NUMBER && fallback != nullptr)
        return replacedFloat(key, *fallback);
    if (found == ZEQ_INI_NOT_NUMBER) {
        refuse(key, notANumber);
        return iniAbsent;
    }
    if (found == ZEQ_INI_ABSENT || v == iniAbsent)
        noteMissing(key);
    return v;
}

double IniSectionReader::requireFloat(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    return requiredFloat(key.text, nullptr);
}

double IniSectionReader::requireFloatOr(double fallback, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    // The address of the parameter is enough, as requiredFloat reads it during this call and does
    // not keep it.
    return requiredFloat(key.text, &fallback);
}

uint64_t IniSectionReader::getMask(uint64_t absent, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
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

uint64_t IniSectionReader::requireMask(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    uint64_t v = (uint64_t)iniAbsent;
    const int found = iniQueryMask(dict, section, key.text, &v);
    if (found == ZEQ_INI_NOT_NUMBER) {
        refuse(key.text, notAWholeNumber);
        return (uint64_t)iniAbsent;
    }
    // Unlike requireInt, a stored mask that equals the marker is accepted here, so only missing()
    // tells it from a missing key.
    if (found == ZEQ_INI_ABSENT)
        noteMissing(key.text);
    return found == ZEQ_INI_ABSENT ? (uint64_t)iniAbsent : v;
}

int IniSectionReader::requireBool(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    // Room for one character and the terminator: the first letter decides, so y, yes and Yes all
    // give 1.
    char text[2] = "";
    readName(dict, section, key, text, sizeof text);
    switch (text[0]) {
    case '1': case 'y': case 'Y': case 't': case 'T':
        return 1;
    case '0': case 'n': case 'N': case 'f': case 'F':
        return 0;
    // A key that is present with an empty value also lands here and is reported as missing.
    case '\0':
        noteMissing(key.text);
        return iniAbsent;
    default:
        // Marks the section failed just as a missing key does, but the problem text quotes the
        // value and states the rule.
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
    // An absentFormat of "Preset %d" with index 3 gives "Preset 3", cut to size if needed. The
    // format attribute checks keyFormat only, so absentFormat must be kept to a single int by
    // hand.
    if (!readName(dict, section, key, name, size))
        snprintf(name, (size_t)size, absentFormat, absentIndex);
}

void IniSectionReader::requireName(char* name, int size, const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    // No substitute text is written for a missing name, so check missing() before using the
    // buffer.
    if (!readName(dict, section, key, name, size))
        noteMissing(key.text);
}

bool IniSectionReader::has(const char* keyFormat, ...)
{
    va_list args;
    va_start(args, keyFormat);
    const Key key(keyFormat, args);
    va_end(args);
    // Holds just a terminator: the result of the lookup is the answer and the text is not used.
    char text[1];
    return readName(dict, section, key, text, sizeof text);
}
