// INI helpers of the settings file.
#include "device/zeq_ini.h"
#include "device/zeq_eq_words.h"
#include "device/zeq_number_read.h"
#include "device/zeq_number_text.h"
#include "device/zeq_file_sections.h"
#include "device/zeq_status.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// ---- Word lists ----

const char* const zeq_words_off_on[2] = { "OFF", "ON" };
const char* const zeq_words_limiter[3] = { "OFF", "SUB ONLY", "ALL" };
const char* const zeq_words_polarity[2] = { "NORMAL", "INVERTED" };
const char* const zeq_words_spk_size[3] = { "LARGE", "SMALL 1", "SMALL 2" };
// "ORDER 2" is also the start of "ORDER 2 ALT", so a reader of running text must prefer the longer
// word, as zeq_ini_get_words does.
const char* const zeq_words_xover[6] = {
    "OFF", "ORDER 2", "ORDER 3", "ORDER 4", "ORDER 2 ALT", "ORDER 4 ALT"
};
const char* const zeq_words_preset[5] = { "PRESET 1", "PRESET 2", "PRESET 3", "PRESET 4", "PRESET 5" };
const char* const zeq_words_hdmi[5] = { "OFF", "HDMI 1", "HDMI 2", "HDMI 3", "HDMI 4" };
// The size 33 is repeated by hand in zeq_ini_set_eq_cells and zeq_ini_get_eq_cells and must change
// with it. An initialiser with fewer words would leave null pointers at the end, which strlen and
// strcmp cannot take.
const char* const zeq_words_eq_type[33] = { ZEQ_EQ_TYPE_WORDS };

// Gives an empty string rather than null for a bad index, so the result can go straight to a %s
// conversion.
const char* zeq_ini_word(const char* const* words, int length, int index)
{
    return (index >= 0 && index < length) ? words[index] : "";
}

// ---- Writing ----

int zeq_ini_set(dictionary* d, const char* key, const char* value)
{
    // dictionary_set keeps the key's case; iniparser_set would lower it.
    return dictionary_set(d, key, value) == 0 ? 0 : 1;
}

int zeq_ini_setf(dictionary* d, const char* key, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // The first pass only measures. It uses up the argument list, which is why va_start runs again
    // before the second pass.
    int n = vsnprintf(NULL, 0, format, ap);
    va_end(ap);
    if (n < 0)
        return 1;
    char* value = (char*)malloc((size_t)n + 1);
    if (value == NULL)
        return 1;
    va_start(ap, format);
    vsnprintf(value, (size_t)n + 1, format, ap);
    va_end(ap);
    int rc = zeq_ini_set(d, key, value);
    // dictionary_set stores its own copy of the value, so the buffer can go.
    free(value);
    return rc;
}

// The format goes to zeq_unsigned_zero as well, because the number of decimals decides what prints
// as zero: -0.004 does with "%.2f" but not with "%.3f".
int zeq_ini_set_number(dictionary* d, const char* key, const char* format, double value)
{
    return zeq_ini_setf(d, key, format, zeq_unsigned_zero(format, value));
}

void zeq_ini_row_init(zeq_ini_row* row)
{
    row->text[0] = '\0';
    row->length = 0;
    row->full = 0;
}

// Once an item has failed, each later one is refused too, even if it is short enough. A list
// therefore never has a gap in the middle that would shift the following values to the wrong cell.
int zeq_ini_row_add(zeq_ini_row* row, const char* format, ...)
{
    if (row->full)
        return 1;
    // Room includes the terminator: at length 240 there are 16 bytes left, enough for 15
    // characters.
    int room = ZEQ_INI_ROW_SIZE - row->length;
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(row->text + row->length, (size_t)room, format, ap);
    va_end(ap);
    if (n < 0 || n >= room) {
        row->full = 1;
        // vsnprintf has already written the part that fitted; ending the text at the old length
        // drops it again.
        row->text[row->length] = '\0';
        return 1;
    }
    row->length += n;
    return 0;
}

int zeq_ini_row_add_number(zeq_ini_row* row, const char* format, double value)
{
    return zeq_ini_row_add(row, format, zeq_unsigned_zero(format, value));
}

// Builds "<section>:<prefix><suffix>" into key; 1 when it would reach 64 characters.
static int make_key(char key[ZEQ_INI_KEY_SIZE], const char* section, const char* prefix,
                    const char* suffix)
{
    // snprintf returns the length the whole key would have had, so 64 or more means it was cut.
    int n = snprintf(key, ZEQ_INI_KEY_SIZE, "%s:%s%s", section, prefix, suffix);
    return (n < 0 || n >= ZEQ_INI_KEY_SIZE) ? 1 : 0;
}

// Builds four parallel rows, one column per cell, and then stores each under its own key. A column
// takes 15 characters, so 17 cells (255 characters) fit a row and an 18th does not. Failures
// gather in rc while the work goes on, and lists already stored stay in the dictionary when the
// result is nonzero.
int zeq_ini_set_eq_cells(dictionary* d, const char* section, const char* prefix,
                         const zeq_eq_cell* cells, int count)
{
    zeq_ini_row type, freq, q, gain;
    zeq_ini_row_init(&type);
    zeq_ini_row_init(&freq);
    zeq_ini_row_init(&q);
    zeq_ini_row_init(&gain);
    int rc = 0;
    for (int i = 0; i < count; i++) {
        // A type outside 0..32 leaves its column blank. On reading, the type list then has fewer
        // words than the other lists have numbers, and zeq_ini_get_eq_cells refuses the set.
        rc |= zeq_ini_row_add(&type, "%-14s ", zeq_ini_word(zeq_words_eq_type, 33, cells[i].type));
        rc |= zeq_ini_row_add_number(&freq, "%-14.0f ", cells[i].freq_Hz);
        rc |= zeq_ini_row_add_number(&q, "%-14.2f ", cells[i].Q);
        rc |= zeq_ini_row_add_number(&gain, "%-+14.2f ", cells[i].gain_dB);
    }
    // These suffixes must stay the same as those zeq_ini_get_eq_cells looks up.
    const struct { const char* suffix; const zeq_ini_row* row; } lists[] = {
        { "_type", &type }, { "_freq_Hz", &freq }, { "_Q", &q }, { "_gain_dB", &gain },
    };
    for (const auto& l : lists) {
        char key[ZEQ_INI_KEY_SIZE];
        if (make_key(key, section, prefix, l.suffix) != 0)
            return 1;
        rc |= zeq_ini_set(d, key, l.row->text);
    }
    return rc;
}

void zeq_ini_print_words(FILE* file, const char* prefix, const char* const* words, int length)
{
    fputs(prefix, file);
    for (int i = 0; i < length; i++)
        fprintf(file, i ? " | %s" : "%s", words[i]);
    fputc('\n', file);
}

void zeq_ini_print_names(FILE* file, const char* prefix, const char* (*name)(int), int first, int end)
{
    fputs(prefix, file);
    for (int i = first; i < end; i++)
        fprintf(file, i > first ? " | %s" : "%s", name(i));
    fputc('\n', file);
}

// Filters the whole dictionary by key prefix. The comparison is case-sensitive, so the section
// must be spelled as it was when its keys were set.
int zeq_ini_dump_section(const dictionary* d, const char* section, FILE* file)
{
    size_t seclen = strlen(section);
    fprintf(file, "\n[%s]\n", section);
    // Entries sit in the order they were set: nothing is ever removed.
    for (ssize_t j = 0; j < d->size; j++) {
        const char* key = d->key[j];
        // The colon test keeps section "eq" from taking in "eq2:type", and also skips the entry
        // for the section itself, which has no colon.
        if (key == NULL || strncmp(key, section, seclen) != 0 || key[seclen] != ':')
            continue;
        fprintf(file, "%-30s = %s\n", key + seclen + 1, d->val[j] ? d->val[j] : "");
    }
    fputs("\n\n", file);
    return ferror(file) ? 1 : 0;
}

// ---- Loading ----

// ZEQ_OK when the open stream stays within the limits and holds no NUL byte,
// else ZEQ_ERR_TOO_LARGE or ZEQ_ERR_NUL_BYTE (with its line in *nul_line).
// Counts the lines that hold anything but blanks or a comment.
static int check_limits(FILE* file, int* nul_line)
{
    char chunk[1 << 16];
    // The counters and blank_so_far live outside the read loop because a line may run across two
    // chunks.
    long bytes = 0, entries = 0, line = 1;
    int blank_so_far = 1; // nothing but blanks yet on the current line
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes += (long)n;
        // Counted again although the caller compares the file size, so the limit also holds for a
        // file that grows while it is read.
        if (bytes > ZEQ_INI_MAX_BYTES)
            return ZEQ_ERR_TOO_LARGE;
        for (size_t i = 0; i < n; i++) {
            const char c = chunk[i];
            if (c == '\n') {
                blank_so_far = 1;
                line++;
            } else if (c == '\0') {
                *nul_line = (int)line;
                return ZEQ_ERR_NUL_BYTE;
            } else if (blank_so_far && c != ' ' && c != '\t' && c != '\r') {
                blank_so_far = 0;
                // Only the first non-blank character of a line is judged, so a line counts once at
                // most. Section headings count as entries as well.
                if (c != ';' && c != '#' && ++entries > ZEQ_INI_MAX_ENTRIES)
                    return ZEQ_ERR_TOO_LARGE;
            }
        }
    }
    return ZEQ_OK;
}

dictionary* zeq_ini_load_at(const char* path, int* status, int* line)
{
    // Stays in force for a null path, a failed open and anything but a regular file, since none of
    // these reaches check_limits.
    int rc = ZEQ_ERR_READ;
    int nul_line = 0;
    dictionary* d = NULL;
    FILE* file = path != NULL ? fopen(path, "r") : NULL;
    struct stat st;
    // Only a regular file: a pipe or device would be read twice or forever.
    if (file != NULL && fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode))
        rc = st.st_size > ZEQ_INI_MAX_BYTES ? ZEQ_ERR_TOO_LARGE : check_limits(file, &nul_line);
    if (file != NULL)
        fclose(file);
    // The parser runs only after the checks have passed, and opens the path anew; the stream used
    // for checking is closed by then.
    if (rc == ZEQ_OK) {
        zeq_file_watch_parser();
        d = iniparser_load(path);
        if (d == NULL)
            rc = ZEQ_ERR_READ;
    }
    if (status != NULL)
        *status = rc;
    if (line != NULL)
        *line = rc == ZEQ_ERR_NUL_BYTE ? nul_line : 0;
    return d;
}

dictionary* zeq_ini_load(const char* path, int* status)
{
    return zeq_ini_load_at(path, status, NULL);
}

// ---- Reading ----

const char* zeq_ini_get_string(const dictionary* d, const char* key, const char* absent)
{
    // A key naming a section has a null value; iniparser's own integer and
    // float queries would parse that null.
    const char* s = iniparser_getstring(d, key, NULL);
    return s != NULL ? s : absent;
}

// A value of 3000000000 becomes 2147483647 instead of wrapping to a negative int.
static int clamp_int(long long v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

// Stores into *value only when it returns ZEQ_INI_NUMBER, so a caller may preset a default.
int zeq_ini_query_int(const dictionary* d, const char* key, int* value)
{
    const char* s = zeq_ini_get_string(d, key, NULL);
    if (s == NULL)
        return ZEQ_INI_ABSENT;
    long long v;
    if (!zeq_read_integer(s, &v))
        return ZEQ_INI_NOT_NUMBER;
    *value = clamp_int(v);
    return ZEQ_INI_NUMBER;
}

int zeq_ini_query_double(const dictionary* d, const char* key, double* value)
{
    const char* s = zeq_ini_get_string(d, key, NULL);
    if (s == NULL)
        return ZEQ_INI_ABSENT;
    return zeq_read_decimal(s, value) ? ZEQ_INI_NUMBER : ZEQ_INI_NOT_NUMBER;
}

int zeq_ini_query_bit_field(const dictionary* d, const char* key, int* value)
{
    const char* s = zeq_ini_get_string(d, key, NULL);
    if (s == NULL)
        return ZEQ_INI_ABSENT;
    long long v;
    if (!zeq_read_bit_field(s, &v))
        return ZEQ_INI_NOT_NUMBER;
    *value = clamp_int(v);
    return ZEQ_INI_NUMBER;
}

int zeq_ini_get_int(const dictionary* d, const char* key, int absent)
{
    int v = absent;
    return zeq_ini_query_int(d, key, &v) == ZEQ_INI_NUMBER ? v : absent;
}

// Unlike zeq_ini_get_int, this keeps a bad value apart from a missing one: the caller can test for
// NaN and report it instead of silently using the default.
double zeq_ini_get_double(const dictionary* d, const char* key, double absent)
{
    double v = absent;
    switch (zeq_ini_query_double(d, key, &v)) {
    case ZEQ_INI_ABSENT:
        return absent;
    case ZEQ_INI_NUMBER:
        return v;
    default:
        return NAN;
    }
}

// Matches with strcmp, so case and inner blanks count: "on" is not "ON".
int zeq_ini_word_index(const char* s, const char* const* words, int length)
{
    if (s == NULL)
        return -1;
    for (int i = 0; i < length; i++)
        if (strcmp(s, words[i]) == 0)
            return i;
    return -1;
}

// The default is itself a word that is looked up: with "OFF" and zeq_words_off_on a missing key
// gives 0, while an unknown value still gives -1.
int zeq_ini_get_word(const dictionary* d, const char* key, const char* const* words, int length,
                     const char* absent)
{
    return zeq_ini_word_index(zeq_ini_get_string(d, key, absent), words, length);
}

int zeq_ini_name_index(const char* s, const char* (*name)(int), int first, int end)
{
    if (s == NULL)
        return -1;
    for (int i = first; i < end; i++)
        if (strcmp(s, name(i)) == 0)
            return i;
    return -1;
}

int zeq_ini_file_format(const dictionary* d)
{
    int format = 0;
    // A missing key leaves the preset 0 in place, so 0 and "absent" read the same.
    return zeq_ini_query_int(d, "version:file_format", &format) == ZEQ_INI_NOT_NUMBER ? -1 : format;
}

int zeq_ini_get_floats(const dictionary* d, const char* key, float* dest, int n)
{
    const char* s = zeq_ini_get_string(d, key, NULL);
    if (s == NULL)
        return -1;
    int found = 0;
    double v;
    while (zeq_read_list_item(&s, &v)) {
        // Tested after an item has been read, so exactly n items pass and the next one fails. By
        // then dest already holds the first n values.
        if (found >= n)
            return -1;
        dest[found++] = zeq_float_of(v);
    }
    return found;
}

// The words may contain blanks, so the text cannot be split at blanks; the list is matched against
// the start of the remaining text instead.
int zeq_ini_get_words(const dictionary* d, const char* key, const char* const* words, int length,
                      int32_t* dest, int n)
{
    const char* s = zeq_ini_get_string(d, key, NULL);
    if (s == NULL)
        return -1;
    int found = 0;
    for (;;) {
        while (*s == ' ' || *s == '\t')
            s++;
        int best = -1;
        size_t best_len = 0;
        for (int i = 0; i < length; i++) {
            size_t len = strlen(words[i]);
            // Keeps the longest match: "ORDER 2 ALT" wins over "ORDER 2" whatever their order in
            // the list. An empty word can never win, so each round moves s forward and the loop
            // ends.
            if (len > best_len && strncmp(s, words[i], len) == 0) {
                best = i;
                best_len = len;
            }
        }
        if (best < 0)
            break;
        if (found >= n)
            return -1;
        dest[found++] = best;
        s += best_len;
    }
    return found;
}

int zeq_ini_get_eq_cells(const dictionary* d, const char* section, const char* prefix,
                         zeq_eq_cell* cells, int count)
{
    // The local arrays hold ZEQ_NUM_EQ values, so a larger count would let the list readers write
    // past them.
    if (count < 0 || count > ZEQ_NUM_EQ)
        return -1;
    char key[ZEQ_INI_KEY_SIZE];
    int32_t type[ZEQ_NUM_EQ];
    float freq[ZEQ_NUM_EQ], q[ZEQ_NUM_EQ], gain[ZEQ_NUM_EQ];
    if (make_key(key, section, prefix, "_type") != 0)
        return -1;
    int n = zeq_ini_get_words(d, key, zeq_words_eq_type, 33, type, count);
    if (n < 0)
        return -1;
    struct { const char* suffix; float* dest; } lists[] = {
        { "_freq_Hz", freq }, { "_Q", q }, { "_gain_dB", gain },
    };
    for (const auto& l : lists) {
        // n is not negative here, so this one comparison catches a missing list (-1) as well as
        // one that is too short or too long.
        if (make_key(key, section, prefix, l.suffix) != 0 || zeq_ini_get_floats(d, key, l.dest, count) != n)
            return -1;
    }
    // Cells are written only after all four lists have passed, so a failure leaves the caller's
    // cells as they were. Cells from n up to count are not touched on success either.
    for (int i = 0; i < n; i++) {
        cells[i].type = type[i];
        cells[i].freq_Hz = freq[i];
        cells[i].Q = q[i];
        cells[i].gain_dB = gain[i];
    }
    return n;
}
