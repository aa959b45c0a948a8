// The measurement project file (".zeqc"): INI key access shared by every
// project-file reader and writer, and the project sections from `format` to
// `noise`. The mixer and preset sections are in MixerSerialisation.h.
//
// Writers build one iniparser dictionary, add their keys in a fixed order
// (with dictionary_set, so the keys keep their case) and dump it into the
// file the caller opened; they return 0, 1 when an entry could not be added
// (nothing of theirs is written then) or 5 when no dictionary could be made.
// Readers load the file into a fresh dictionary (iniparser lower-cases keys
// on loading, and its queries lower-case theirs). Keys are "section:key".
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include <iniparser.h>

struct ProjectState;
struct zeq_file_report;

// Value that stands for an absent key; also a required key's value that
// counts as absent.
constexpr int iniAbsent = -1000;

// Characters of a name that are written and read back.
constexpr int iniNameLength = 24;

// Writer results.
enum {
    iniWriteOk = 0,
    iniWriteEntryFailed = 1,
    iniWriteNoDictionary = 5
};

// ---- Key access ----
// Section and key are joined with a colon into a buffer of 256 characters.

// Numbers are read whole and in decimal (device/zeq_number_read.h); each
// query returns what it found as zeq_ini_query does: ZEQ_INI_ABSENT (the
// dictionary is null or the key missing), ZEQ_INI_NUMBER (stored in *value)
// or ZEQ_INI_NOT_NUMBER (the value is there but not wholly a number).

// A whole number, clamped to the int range.
int iniQueryInt(const dictionary* d, const char* section, const char* key, int* value);

// A decimal number.
int iniQueryDouble(const dictionary* d, const char* section, const char* key, double* value);

// An unsigned 64-bit whole number (a mask): digits only.
int iniQueryMask(const dictionary* d, const char* section, const char* key, uint64_t* value);

// Adds or replaces the entry, keeping the key's case; 0 on success, -1 when
// the joined key does not fit or the entry cannot be set.
int iniSetValue(dictionary* d, const char* section, const char* key, const char* value);

// A name value: copies at most `size` - 1 characters into `name` and
// terminates it. False (and `name` untouched) when the key is missing.
bool iniGetName(const dictionary* d, const char* section, const char* key, char* name, int size);

// Writes a name in double quotes, which the loader removes again, so that
// ';', '#', a trailing '\' and blanks at either end survive. A double quote
// inside the name becomes a single quote and a line break a blank.
int iniSetName(dictionary* d, const char* section, const char* key, const char* name);

// "%f" (six decimals) of the shortest decimal that reads back as `value`, as
// the writers write floats, into `text` of `size` bytes; what snprintf returns.
int iniFormatFloat(char* text, size_t size, float value);

// Formats a key into `key` of `size` bytes; false when it does not fit.
bool iniFormatKey(char* key, int size, const char* format, va_list args);

// Creates the dictionary of one writer; prints "Error: could not create
// dictionary.\n" to standard error and returns null when that fails.
dictionary* iniNewWriterDictionary();

// Loads a file for one reader; prints "Error: could not load config file "<path>"."
// to standard error and returns null when iniparser cannot load it or the
// file is beyond the limits of zeq_ini_load.
dictionary* iniLoadReaderDictionary(const char* path);

// Loads a file once for all the readers of its sections; when it cannot be
// loaded, null with `problem` saying why, for the user's box (nothing goes
// to standard error): the path,
// then the settings library's reason (the line the parser cannot read, a NUL
// byte, a file far too large, one that cannot be opened).
dictionary* iniLoadFileOnce(const char* path, std::string& problem);

// Runs the section writers in order on one new dictionary, each with
// `source`, and dumps the dictionary into the file when all succeeded.
// 0, the first failing writer's result, or 5 when there is no dictionary.
int iniWriteSections(FILE* file, int (*const* writers)(dictionary*, const void*), int count,
                     const void* source);

// A count from a record as a loop bound inside an array of `size` entries.
int iniLoopCount(int count, int size);

// An index read from a file: `value` when it lies in 0..count-1, else `fallback`.
int iniClampIndex(int value, int count, int fallback);

// ---- Project sections ----

// Appends the sections `format` .. `noise` of the project to the open file.
// 0, 1 or 5 (see above).
int writeProjectSections(const ProjectState& project, FILE* file);

// Reads the sections `format` .. `noise` of the file at `path` into the
// project, which keeps every field the file does not cover. 0 when every
// required key was present and the file fits the project's arrays; 1 when
// the file cannot be loaded, a required key is missing or a count, the
// subwoofer mask or the sample rate is one the program cannot work with. On
// failure the project may be partly overwritten; the caller restores it.
int readProjectSections(ProjectState& project, const char* path);

// The same on a loaded file; on failure `problem` (when not null) says what
// was missing or refused, for the user. Values that are not wholly numbers
// and were replaced are added to `replaced` (when not null).
int readProjectSections(ProjectState& project, const dictionary* d, std::string* problem,
                        zeq_file_report* replaced = nullptr);
