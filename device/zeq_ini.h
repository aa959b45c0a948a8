// INI helpers of the settings file: the value word lists, safe queries,
// list readers and writers, and the section dump.
//
// Keys are "section:key". The dictionary is iniparser's; queries match keys
// without regard to case (iniparser lower-cases them on load), while the
// writing helpers keep a key's case as given. A query never hands out a
// null value: an entry without value (a section name) counts as absent.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <iniparser.h>

#include "device/zeq_settings.h"

enum {
    ZEQ_INI_ROW_SIZE = 256, // bytes of a list value, terminator included
    ZEQ_INI_KEY_SIZE = 64   // bytes of a key, terminator included
};

// Limits of a file that is parsed at all. The largest file the programs
// write (a measurement project of 16 loudspeakers, 32 positions, 20
// equalisers and ten presets) holds at most ZEQ_INI_LARGEST_WRITTEN entries in
// under 1 MiB; iniparser's time grows with the square of the entries.
enum {
    ZEQ_INI_LARGEST_WRITTEN = 18500,
    ZEQ_INI_MAX_ENTRIES = 3 * ZEQ_INI_LARGEST_WRITTEN, // lines other than blanks and comments
    ZEQ_INI_MAX_BYTES = 8 << 20
};

// ---- Word lists (the word's index is the stored value) ----

extern const char* const zeq_words_off_on[2];     // "OFF", "ON"
extern const char* const zeq_words_limiter[3];    // "OFF", "SUB ONLY", "ALL"
extern const char* const zeq_words_polarity[2];   // "NORMAL", "INVERTED"
extern const char* const zeq_words_spk_size[3];   // "LARGE", "SMALL 1", "SMALL 2"
extern const char* const zeq_words_xover[6];      // "OFF", "ORDER 2" .. "ORDER 4 ALT"
extern const char* const zeq_words_preset[5];     // "PRESET 1" .. "PRESET 5"
extern const char* const zeq_words_hdmi[5];       // "OFF", "HDMI 1" .. "HDMI 4"
extern const char* const zeq_words_eq_type[33];   // device equaliser types 0..32

// Words of a list index, or "" outside 0..length-1.
const char* zeq_ini_word(const char* const* words, int length, int index);

// ---- Writing ----

// Formats the value into a buffer of exactly the needed size and sets the key
// (case kept). Returns 1 when the buffer cannot be made, else the result of
// setting the entry (0 on success).
int zeq_ini_setf(dictionary* d, const char* key, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Sets the key to one number formatted with `format` (one floating
// conversion) and never written as a negative zero (zeq_number_text.h).
// Returns what zeq_ini_setf returns.
int zeq_ini_set_number(dictionary* d, const char* key, const char* format, double value);

// Sets a key to a plain string (case kept); 0 on success.
int zeq_ini_set(dictionary* d, const char* key, const char* value);

// A list value being built: items are appended into one row of 256 bytes.
typedef struct zeq_ini_row {
    char text[ZEQ_INI_ROW_SIZE]; // terminated
    int length;                  // characters in text
    int full;                    // 1 once an item did not fit; the row is then unusable
} zeq_ini_row;

void zeq_ini_row_init(zeq_ini_row* row);

// Appends one formatted item; 1 (and the row marked full) when it would reach
// 256 characters, else 0.
int zeq_ini_row_add(zeq_ini_row* row, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends one number as zeq_ini_set_number writes it; as zeq_ini_row_add.
int zeq_ini_row_add_number(zeq_ini_row* row, const char* format, double value);

// Sets the four cell lists "<section>:<prefix>_type", "_freq_Hz", "_Q" and
// "_gain_dB" of `count` cells. 0 on success; nonzero when a key would reach
// 64 characters, a row 256 characters, or setting fails.
int zeq_ini_set_eq_cells(dictionary* d, const char* section, const char* prefix,
                         const zeq_eq_cell* cells, int count);

// Writes the prefix, the words joined by " | " and a newline.
void zeq_ini_print_words(FILE* file, const char* prefix, const char* const* words, int length);

// The same with the names name(first) .. name(end - 1).
void zeq_ini_print_names(FILE* file, const char* prefix, const char* (*name)(int), int first, int end);

// Writes one section of the dictionary: an empty line, "[section]", one
// "%-30s = %s" line per key in the order the keys were set (without the
// "section:" prefix), then two empty lines. Returns 1 when the stream
// reports an error, else 0.
int zeq_ini_dump_section(const dictionary* d, const char* section, FILE* file);

// ---- Loading ----

// Loads the regular file at `path` into a new dictionary (iniparser's rules),
// after checking, without parsing, that it holds at most ZEQ_INI_MAX_BYTES
// bytes and ZEQ_INI_MAX_ENTRIES lines that are neither blank nor comments,
// and no NUL byte (the parser would take the line for one too long, or cut
// it short unseen). Returns the dictionary (free it with iniparser_freedict),
// or null with *status (when status is not null) ZEQ_ERR_TOO_LARGE for a
// file beyond the limits, ZEQ_ERR_NUL_BYTE for one with a NUL byte,
// ZEQ_ERR_READ for one that cannot be opened or parsed. On success *status
// is ZEQ_OK.
dictionary* zeq_ini_load(const char* path, int* status);

// The same, with the line (from 1) of the first NUL byte in *line (when line
// is not null) for ZEQ_ERR_NUL_BYTE, else 0.
dictionary* zeq_ini_load_at(const char* path, int* status, int* line);

// ---- Reading ----

// The value of a key, or `absent` when the key is missing or has no value.
const char* zeq_ini_get_string(const dictionary* d, const char* key, const char* absent);

// Numbers are read whole and in decimal (device/zeq_number_read.h).
// What a query found of a key.
enum zeq_ini_query {
    ZEQ_INI_ABSENT = 0,    // the key is missing (or has no value)
    ZEQ_INI_NUMBER = 1,    // the value is a number; it was stored
    ZEQ_INI_NOT_NUMBER = 2 // the value is there but not wholly a number
};

// The value as a whole number, clamped to the int range.
int zeq_ini_query_int(const dictionary* d, const char* key, int* value);

// The value as a decimal number.
int zeq_ini_query_double(const dictionary* d, const char* key, double* value);

// The value as a bit field: "0x" and hexadecimal digits, as the writer writes
// the connector maps, or a whole number; clamped to the int range.
int zeq_ini_query_bit_field(const dictionary* d, const char* key, int* value);

// The value as a whole number; `absent` when the key is missing or its value
// is not wholly a whole number ("0x10", "09x" and "1.5" are not; "09" is 9).
int zeq_ini_get_int(const dictionary* d, const char* key, int absent);

// The value as a decimal number; `absent` when the key is missing, NaN when
// its value is not wholly a number.
double zeq_ini_get_double(const dictionary* d, const char* key, double absent);

// Index of the word the key holds, matched exactly; a missing key reads as
// `absent` (null: -1). -1 when the value is no word of the list.
int zeq_ini_get_word(const dictionary* d, const char* key, const char* const* words, int length,
                     const char* absent);

// Integer value of "version:file_format", 0 when absent, -1 when it is no
// whole number.
int zeq_ini_file_format(const dictionary* d);

// Reads the key's value as numbers separated by blanks (zeq_read_list_item:
// an item that is not wholly a number reads as NaN), storing at most n into
// dest (n floats). Returns the count of items, or -1 when the key is absent or
// holds more than n items.
int zeq_ini_get_floats(const dictionary* d, const char* key, float* dest, int n);

// Reads words of the list from the key's value, each the longest word the
// remaining text starts with (blanks and tabs skipped), until the text starts
// with none; stores at most n indices into dest. Returns the count found, or
// -1 when the key is absent or holds more than n words.
int zeq_ini_get_words(const dictionary* d, const char* key, const char* const* words, int length,
                      int32_t* dest, int n);

// Index of the word equal to the string, -1 when none (or a null string).
int zeq_ini_word_index(const char* s, const char* const* words, int length);

// The index i in first..end-1 whose name(i) equals the string, -1 when none.
int zeq_ini_name_index(const char* s, const char* (*name)(int), int first, int end);

// Reads the four cell lists of one channel (see zeq_ini_set_eq_cells): at
// most `count` type words (count above 6 fails), then the frequency, Q and
// gain lists, each of which must hold exactly as many values as there were
// words. Returns that number, or -1 on failure. Cells are filled in order.
int zeq_ini_get_eq_cells(const dictionary* d, const char* section, const char* prefix,
                         zeq_eq_cell* cells, int count);
