// Reports of the settings-file loaders: the fault a load fails at (from the
// parser or a reader, with its line), and the values the validation replaced.
#include "device/zeq_file_report.h"

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "device/zeq_debug.h"
#include "device/zeq_file.h"
#include "device/zeq_file_sections.h"
#include "device/zeq_ini.h"
#include "device/zeq_number_read.h"
#include "device/zeq_status.h"

namespace {

// The fault of the load being reported on this thread.
struct Pending {
    bool active = false; // a report is being gathered
    bool noted = false;  // the first fault is known
    int line = 0;        // from the parser; readers' keys are looked up later
    char key[ZEQ_FILE_KEY_SIZE] = "";
    char reason[ZEQ_FILE_REASON_SIZE] = "";
    // Values the readers replaced: the key, and the value used (null: the
    // value the validated section holds for the key).
    struct Noted {
        std::string key;
        bool has_used;
        std::string used;
    };
    std::vector<Noted> replaced;
    // Older formats' keys the readers took for the newest format's: key, file key.
    std::vector<std::pair<std::string, std::string>> aliases;
};

thread_local Pending pending;

// Text cut to fit dest (size bytes) and terminated; NULL as "". Reads no
// more of src than fits.
void copy_text(char* dest, size_t size, const char* src)
{
    const size_t n = src != NULL ? strnlen(src, size - 1) : 0;
    if (n > 0)
        memcpy(dest, src, n);
    dest[n] = '\0';
}

// A value as a report holds it: cut with "..." when it does not fit.
void copy_value(char* dest, size_t size, const char* src)
{
    const size_t n = strlen(src);
    if (n < size) {
        memcpy(dest, src, n + 1);
        return;
    }
    snprintf(dest, size, "%.*s...", (int)(size - 4), src);
}

void note(int line, const char* key, const char* reason)
{
    if (!pending.active || pending.noted)
        return;
    pending.noted = true;
    pending.line = line;
    copy_text(pending.key, sizeof pending.key, key);
    copy_text(pending.reason, sizeof pending.reason, reason);
}

std::string trimmed(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// iniparser's complaints, by the formats it prints them with. While a report
// is gathered the first one becomes its fault; otherwise, and for anything
// else, the text goes to stderr as iniparser's own handler prints it, except
// the line of a syntax error: a file's bytes never reach the terminal, and
// the place of the error only when diagnostics are asked for.
int parser_complaint(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int rc = 0;
    if (pending.active && !pending.noted && strstr(format, "syntax error") != NULL) {
        va_arg(ap, const char*);
        const int line = va_arg(ap, int);
        char text[64];
        copy_value(text, sizeof text, trimmed(va_arg(ap, const char*)).c_str());
        char reason[ZEQ_FILE_REASON_SIZE];
        snprintf(reason, sizeof reason, "\"%s\" is neither a section, a setting nor a comment.", text);
        note(line, "", reason);
    } else if (pending.active && !pending.noted && strstr(format, "line too long") != NULL) {
        va_arg(ap, const char*);
        note(va_arg(ap, int), "", "The line is too long.");
    } else if (pending.active && !pending.noted && strstr(format, "cannot open") != NULL) {
        char reason[ZEQ_FILE_REASON_SIZE];
        snprintf(reason, sizeof reason, "The file can not be opened (%s).", strerror(errno));
        note(0, "", reason);
    } else if (strstr(format, "syntax error") != NULL) {
        const char* path = va_arg(ap, const char*);
        const int line = va_arg(ap, int);
        zeq_debug_printf("iniparser: syntax error in %s (%d)\n", path, line);
    } else {
        rc = vfprintf(stderr, format, ap);
    }
    va_end(ap);
    return rc;
}

std::once_flag complaints_once;


// The line (from 1) of "section:key" in the file as iniparser reads it (the
// last one counts), 0 when it is not there.
int key_line(const char* path, const char* key)
{
    const char* colon = strchr(key, ':');
    if (path == NULL || colon == NULL)
        return 0;
    const std::string section(key, (size_t)(colon - key));
    const std::string name(colon + 1);
    FILE* f = fopen(path, "r");
    if (f == NULL)
        return 0;
    char* text = NULL;
    size_t size = 0;
    int number = 0, found = 0;
    bool inside = false;
    while (getline(&text, &size, f) >= 0) {
        ++number;
        const std::string line = trimmed(text);
        if (line.size() >= 2 && line.front() == '[' && line.find(']') != std::string::npos) {
            inside = strcasecmp(trimmed(line.substr(1, line.find(']') - 1)).c_str(), section.c_str()) == 0;
            continue;
        }
        const size_t eq = line.find('=');
        if (inside && eq != std::string::npos && strcasecmp(trimmed(line.substr(0, eq)).c_str(), name.c_str()) == 0)
            found = number;
    }
    free(text);
    fclose(f);
    return found;
}

// "key = value" lines of a section as the writer writes them, in order, with
// the keys as "section:key" and the values trimmed.
std::vector<std::pair<std::string, std::string>> written_values(const char* text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::string section;
    const char* p = text != NULL ? text : "";
    while (*p != '\0') {
        const char* end = strchr(p, '\n');
        const std::string line = trimmed(end != NULL ? std::string(p, (size_t)(end - p)) : std::string(p));
        p = end != NULL ? end + 1 : p + strlen(p);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out.emplace_back(section + ":" + trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
    }
    return out;
}

// Decimals of a written number: the digits after its point.
int decimals_of(const std::string& number)
{
    const size_t dot = number.find('.');
    if (dot == std::string::npos)
        return 0;
    size_t end = dot + 1;
    while (end < number.size() && number[end] >= '0' && number[end] <= '9')
        ++end;
    return (int)(end - dot - 1);
}

// Whether a file's text gives the value written: the same words (case
// aside), numbers equal to the written number's last decimal or as the
// record's float holds them.
bool same_value(const char* file, const std::string& used)
{
    const char* a = file;
    const char* b = used.c_str();
    for (;;) {
        a += strspn(a, " \t");
        b += strspn(b, " \t");
        if (*a == '\0' || *b == '\0')
            return *a == '\0' && *b == '\0';
        const size_t la = strcspn(a, " \t"), lb = strcspn(b, " \t");
        const std::string ta(a, la), tb(b, lb);
        double x, y;
        if (zeq_read_decimal(ta.c_str(), &x) && zeq_read_decimal(tb.c_str(), &y)) {
            if (!(fabs(x - y) <= 0.5 * pow(10.0, -decimals_of(tb))) && zeq_float_of(x) != zeq_float_of(y))
                return false;
        } else if (la != lb || strncasecmp(a, b, la) != 0) {
            return false;
        }
        a += la;
        b += lb;
    }
}

// Whether a written value holds an item that is no finite number ("nan",
// "inf"): there the reader could not read a number from the file.
bool holds_non_finite(const std::string& written)
{
    const char* s = written.c_str();
    for (;;) {
        s += strspn(s, " \t");
        const size_t n = strcspn(s, " \t");
        if (n == 0)
            return false;
        double v;
        if (zeq_read_decimal(std::string(s, n).c_str(), &v) && !std::isfinite(v))
            return true;
        s += n;
    }
}

// The value of `key` in a written section, null when it has none.
const std::string* value_of(const std::vector<std::pair<std::string, std::string>>& values, const std::string& key)
{
    for (const auto& v : values)
        if (v.first == key)
            return &v.second;
    return nullptr;
}

void add_replacement(zeq_file_report* report, int line, const char* key, const char* file_value, int in_file,
                     const char* used_value)
{
    if (report == NULL)
        return;
    for (int i = 0; i < report->replaced_count; ++i)
        if (strcmp(report->replaced[i].key, key) == 0)
            return;
    if (report->replaced_count < ZEQ_FILE_REPLACED_MAX) {
        zeq_file_replacement& r = report->replaced[report->replaced_count++];
        copy_text(r.key, sizeof r.key, key);
        copy_value(r.file_value, sizeof r.file_value, file_value != NULL ? file_value : "");
        copy_value(r.used_value, sizeof r.used_value, used_value);
        r.line = line;
        r.in_file = in_file;
    }
    report->replaced_total++;
}

// Whether the loaded file has the section.
bool has_section(const dictionary* d, const char* section)
{
    // Without the file the parser's fault is the one to tell.
    return d == NULL || iniparser_find_entry(d, section) != 0;
}

} // namespace

void zeq_file_watch_parser(void)
{
    std::call_once(complaints_once, [] { iniparser_set_error_callback(parser_complaint); });
}

dictionary* zeq_file_load_dictionary(const char* path)
{
    int status = ZEQ_OK;
    int nul_line = 0;
    dictionary* d = zeq_ini_load_at(path, &status, &nul_line);
    if (d != NULL)
        return d;
    char reason[ZEQ_FILE_REASON_SIZE];
    if (status == ZEQ_ERR_NUL_BYTE)
        note(nul_line, "", "The line holds a NUL byte.");
    if (status == ZEQ_ERR_TOO_LARGE) {
        snprintf(reason, sizeof reason,
                 "The file is far larger than any file the program writes (more than %d entries or %d MiB).",
                 (int)ZEQ_INI_MAX_ENTRIES, (int)(ZEQ_INI_MAX_BYTES >> 20));
        note(0, "", reason);
    }
    FILE* f = path != NULL ? fopen(path, "r") : NULL;
    if (f == NULL) {
        snprintf(reason, sizeof reason, "The file can not be opened (%s).", strerror(errno));
        note(0, "", reason);
    } else {
        fclose(f);
    }
    return NULL;
}

int zeq_file_fault(const dictionary* d, const char* key)
{
    if (!pending.active || pending.noted)
        return 1;
    const char* value = zeq_ini_get_string(d, key, NULL);
    char reason[ZEQ_FILE_REASON_SIZE];
    if (value == NULL) {
        copy_text(reason, sizeof reason, "The setting is missing.");
    } else {
        char text[64];
        copy_value(text, sizeof text, value);
        snprintf(reason, sizeof reason, "\"%s\" is not a valid value.", text);
    }
    note(0, key, reason);
    return 1;
}

void zeq_file_note_replaced(const dictionary*, const char* key, const char* used)
{
    if (pending.active)
        pending.replaced.push_back({ key, used != NULL, used != NULL ? used : "" });
}

void zeq_file_note_not_finite(const dictionary* d, const char* key, const float* values, int count)
{
    for (int i = 0; i < count; i++)
        if (!std::isfinite(values[i])) {
            zeq_file_note_replaced(d, key, NULL);
            return;
        }
}

void zeq_file_note_alias(const char* file_key, const char* key)
{
    if (pending.active)
        pending.aliases.emplace_back(key, file_key);
}

int zeq_file_report_gathering(void)
{
    return pending.active ? 1 : 0;
}

int zeq_read_needed(const dictionary* d, const char* key, float* dest, double absent)
{
    return zeq_read_number(d, key, dest, absent) != 0 ? zeq_file_fault(d, key) : 0;
}

int zeq_file_eq_cells_fault(const dictionary* d, const char* section, const char* prefix, int count)
{
    char key[ZEQ_INI_KEY_SIZE];
    snprintf(key, sizeof key, "%s:%s_type", section, prefix);
    int32_t types[ZEQ_NUM_EQ];
    if (count > ZEQ_NUM_EQ || zeq_ini_get_words(d, key, zeq_words_eq_type, 33, types, count) != count)
        return zeq_file_fault(d, key);
    for (const char* suffix : { "_freq_Hz", "_Q", "_gain_dB" }) {
        snprintf(key, sizeof key, "%s:%s%s", section, prefix, suffix);
        float values[ZEQ_NUM_EQ];
        if (zeq_ini_get_floats(d, key, values, count) != count)
            return zeq_file_fault(d, key);
    }
    return 1;
}

void zeq_file_report_begin(zeq_file_report* report)
{
    pending = Pending();
    pending.active = report != NULL;
}

void zeq_file_report_end(void)
{
    pending = Pending();
}

void zeq_file_report_fail(zeq_file_report* report, const dictionary* d, const char* path, const char* section,
                          const char* key, const char* reason)
{
    if (report == NULL || report->failed)
        return;
    report->failed = 1;
    if (section != NULL && !has_section(d, section)) {
        char missing[ZEQ_FILE_REASON_SIZE];
        snprintf(missing, sizeof missing, "The file has no %s section.", section);
        copy_text(report->key, sizeof report->key, "");
        copy_text(report->reason, sizeof report->reason, missing);
        report->line = 0;
        return;
    }
    if (pending.noted) {
        copy_text(report->key, sizeof report->key, pending.key);
        copy_text(report->reason, sizeof report->reason, pending.reason);
        report->line = pending.line;
    } else {
        copy_text(report->key, sizeof report->key, key);
        copy_text(report->reason, sizeof report->reason, reason);
        report->line = 0;
    }
    if (report->line == 0 && report->key[0] != '\0')
        report->line = key_line(path, report->key);
}

void zeq_file_report_replaced(zeq_file_report* report, const dictionary* d, const char* path, int format,
                              const char* raw, const char* used)
{
    if (report == NULL)
        return;
    auto text_of = [d](const std::string& key) { return d != NULL ? zeq_ini_get_string(d, key.c_str(), NULL) : NULL; };
    const auto before = written_values(raw);
    const auto after = written_values(used);
    // Without a raw section the validation changed nothing; only notes count.
    for (const auto& [key, value] : after) {
        if (raw == NULL)
            break;
        std::string file_key = key;
        const char* file = text_of(key);
        for (const auto& [newest, old] : pending.aliases)
            if (file == NULL && newest == key) {
                file_key = old;
                file = text_of(old);
            }
        // A key older formats do not have was converted, not replaced.
        if (file == NULL && format < ZEQ_FILE_FORMAT)
            continue;
        const std::string* was = value_of(before, key);
        bool replaced = was == nullptr || *was != value;
        // Older formats may hold a key in another form (outputs by name, say):
        // what the validation changed there was converted, unless the reader
        // found no number where the file should hold one.
        if (replaced && was != nullptr && format < ZEQ_FILE_FORMAT && file != NULL && !same_value(file, *was)
            && !holds_non_finite(*was))
            replaced = false;
        // A file whose own text gives the value used lost nothing there (a
        // key the raw section does not have, or one written from another).
        if (replaced && file != NULL && same_value(file, value))
            replaced = false;
        if (replaced)
            add_replacement(report, key_line(path, file_key.c_str()), file_key.c_str(), file, file != NULL,
                            value.c_str());
    }
    for (const auto& n : pending.replaced) {
        const std::string* kept = n.has_used ? &n.used : value_of(after, n.key);
        const char* file = text_of(n.key);
        if (kept != nullptr)
            add_replacement(report, key_line(path, n.key.c_str()), n.key.c_str(), file, file != NULL, kept->c_str());
    }
    pending.replaced.clear();
}

void zeq_file_report_add_replaced(zeq_file_report* report, const char* key, const char* file_value,
                                  const char* used_value)
{
    add_replacement(report, 0, key, file_value, file_value != NULL, used_value);
}

void zeq_file_report_update_used(zeq_file_report* report, const zeq_file_report* later)
{
    if (report == NULL || later == NULL)
        return;
    for (int i = 0; i < report->replaced_count; ++i)
        for (int k = 0; k < later->replaced_count; ++k)
            if (strcmp(report->replaced[i].key, later->replaced[k].key) == 0)
                copy_text(report->replaced[i].used_value, sizeof report->replaced[i].used_value,
                          later->replaced[k].used_value);
}

void zeq_file_report_add_replaced_at(zeq_file_report* report, const char* path, const char* key,
                                     const char* file_value, const char* used_value)
{
    add_replacement(report, key_line(path, key), key, file_value, file_value != NULL, used_value);
}

dictionary* zeq_file_load_report(const char* path, zeq_file_report* report)
{
    zeq_file_report_begin(report);
    dictionary* d = zeq_file_load_dictionary(path);
    if (d == NULL)
        zeq_file_report_fail(report, NULL, path, NULL, "", "The file can not be read.");
    zeq_file_report_end();
    return d;
}

int zeq_file_report_list_replaced(const zeq_file_report* const* reports, int count, char* text, size_t size)
{
    if (text == NULL || size == 0)
        return 0;
    text[0] = '\0';
    std::string list;
    int total = 0, kept = 0;
    for (int i = 0; i < count; ++i) {
        const zeq_file_report* report = reports[i];
        if (report == NULL)
            continue;
        for (int k = 0; k < report->replaced_count; ++k) {
            const zeq_file_replacement& r = report->replaced[k];
            if (r.line > 0)
                list += "Line " + std::to_string(r.line) + ", ";
            list += r.key;
            list += ": ";
            list += r.in_file ? "\"" + std::string(r.file_value) + "\"" : std::string("(missing)");
            list += " -> ";
            list += r.used_value;
            list += "\n";
        }
        total += report->replaced_total;
        kept += report->replaced_count;
    }
    if (total == 0)
        return 0;
    if (total > kept)
        list += "... and " + std::to_string(total - kept) + " more\n";
    snprintf(text, size,
             "These values of the file are out of range or not valid; valid values are used instead "
             "(line, setting: in the file -> used):\n\n%s\nCancel leaves ZEQ and the open file as they are.",
             list.c_str());
    return total;
}

void zeq_file_report_init(zeq_file_report* report)
{
    if (report != NULL)
        memset(report, 0, sizeof *report);
}

int zeq_file_report_describe(const zeq_file_report* report, char* text, size_t size)
{
    if (text == NULL || size == 0)
        return 1;
    text[0] = '\0';
    if (report == NULL || !report->failed)
        return 1;
    char line[32] = "";
    if (report->line > 0)
        snprintf(line, sizeof line, "Line %d, ", report->line);
    if (report->key[0] != '\0')
        snprintf(text, size, "%s%s: %s", line, report->key, report->reason);
    else if (line[0] != '\0')
        snprintf(text, size, "Line %d: %s", report->line, report->reason);
    else
        snprintf(text, size, "%s", report->reason);
    return 0;
}

void zeq_file_print_load_error(const char* path)
{
    std::string shown;
    for (const char* p = path != NULL ? path : ""; *p != '\0'; ++p) {
        const unsigned char c = (unsigned char)*p;
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02X", c);
        shown += (c < 0x20 || c == 0x7F) ? std::string(hex) : std::string(1, (char)c);
    }
    fprintf(stderr, "Error: could not load config file \"%s\".\n", shown.c_str());
}
