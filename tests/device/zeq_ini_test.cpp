// INI helpers of the settings file: list readers and writers.
#include <gtest/gtest.h>

#include <cmath>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "device/zeq_ini.h"
#include "device/zeq_status.h"

namespace {

// A dictionary with one key "s:k" holding `value`.
struct OneKey {
    dictionary* d;
    explicit OneKey(const char* value)
    {
        d = dictionary_new(0);
        dictionary_set(d, "s", NULL);
        dictionary_set(d, "s:k", value);
    }
    ~OneKey() { dictionary_del(d); }
};

} // namespace

TEST(SettingsIni, WordListsTakeTheLongestMatch)
{
    const struct { const char* value; int n; int want; int32_t first, last; } cases[] = {
        { "ORDER 2 ALT ORDER 2  ORDER 4 ALT", 6, 3, 4, 5 },
        { "\tOFF ORDER 3", 6, 2, 0, 2 },
        { "ORDER 2 junk ORDER 3", 6, 1, 1, 1 }, // stops at the first text that is no word
        { "", 6, 0, -1, -1 },
        { "OFF OFF OFF", 2, -1, -1, -1 }, // more than n
    };
    for (const auto& c : cases) {
        OneKey k(c.value);
        int32_t out[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
        int n = zeq_ini_get_words(k.d, "s:k", zeq_words_xover, 6, out, c.n);
        EXPECT_EQ(n, c.want) << c.value;
        if (n > 0) {
            EXPECT_EQ(out[0], c.first) << c.value;
            EXPECT_EQ(out[n - 1], c.last) << c.value;
        }
    }
    OneKey k("OFF");
    int32_t out[2];
    EXPECT_EQ(zeq_ini_get_words(k.d, "s:absent", zeq_words_xover, 6, out, 2), -1);
}

TEST(SettingsIni, NumberListsCountItemsAndStopAtCapacity)
{
    // Every item counts; one that is not wholly a number reads as NaN, for
    // the validation to replace, instead of ending the list unseen.
    const struct { const char* value; int n; int want; int nan_at; } cases[] = {
        { "1 2.5   -3e1", 4, 3, -1 },
        { "1 2 3 4 5", 4, -1, -1 },
        { "1 2 x 4", 4, 4, 2 },
        { "1 0,5 3", 4, 3, 1 },
        { "+0.00\xF0+0.00 1", 4, 2, 0 },
        { "   ", 4, 0, -1 },
    };
    for (const auto& c : cases) {
        OneKey k(c.value);
        float out[4] = { 0, 0, 0, 0 };
        EXPECT_EQ(zeq_ini_get_floats(k.d, "s:k", out, c.n), c.want) << c.value;
        for (int i = 0; i < c.want; i++)
            EXPECT_EQ(std::isnan(out[i]), i == c.nan_at) << c.value << " item " << i;
    }
    OneKey k("1 2.5 -3e1");
    float out[4];
    ASSERT_EQ(zeq_ini_get_floats(k.d, "S:K", out, 4), 3); // keys match without case
    EXPECT_FLOAT_EQ(out[2], -30.0f);
}

TEST(SettingsIni, QueriesTreatSectionEntriesAsAbsent)
{
    OneKey k("16");
    EXPECT_EQ(zeq_ini_get_int(k.d, "s:k", -1), 16);
    EXPECT_EQ(zeq_ini_get_int(k.d, "s", -1), -1);
    EXPECT_EQ(zeq_ini_get_double(k.d, "s", -96.0), -96.0);
    EXPECT_EQ(zeq_ini_get_string(k.d, "s", "absent"), std::string("absent"));
    EXPECT_EQ(zeq_ini_get_word(k.d, "s:none", zeq_words_off_on, 2, "OFF"), 0);
    OneKey big("99999999999");
    EXPECT_EQ(zeq_ini_get_int(big.d, "s:k", -1), 2147483647);
}

// Numbers are read whole and in decimal; the connector maps alone are bit
// fields, which the writer writes in hexadecimal.
TEST(SettingsIni, QueriesTellNumbersFromOtherText)
{
    const struct { const char* value; int as_int; int i; int as_double; double v; int as_bits; int b; } cases[] = {
        { "09", ZEQ_INI_NUMBER, 9, ZEQ_INI_NUMBER, 9.0, ZEQ_INI_NUMBER, 9 },
        { "0x10", ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NUMBER, 16 },
        { "0x00FF", ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NUMBER, 255 },
        { "0,800000", ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NOT_NUMBER, 0 },
        { "-3.00", ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NUMBER, -3.0, ZEQ_INI_NOT_NUMBER, 0 },
        { "48000\x80xxxxxxxx", ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NOT_NUMBER, 0 },
        { "abc", ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NOT_NUMBER, 0, ZEQ_INI_NOT_NUMBER, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        OneKey k(c.value);
        int i = -1, b = -1;
        double v = -1;
        EXPECT_EQ(zeq_ini_query_int(k.d, "s:k", &i), c.as_int);
        EXPECT_EQ(zeq_ini_query_double(k.d, "s:k", &v), c.as_double);
        EXPECT_EQ(zeq_ini_query_bit_field(k.d, "s:k", &b), c.as_bits);
        if (c.as_int == ZEQ_INI_NUMBER)
            EXPECT_EQ(i, c.i);
        if (c.as_double == ZEQ_INI_NUMBER)
            EXPECT_EQ(v, c.v);
        if (c.as_bits == ZEQ_INI_NUMBER)
            EXPECT_EQ(b, c.b);
        // The plain getters: the default for no whole number, NaN for no number.
        EXPECT_EQ(zeq_ini_get_int(k.d, "s:k", -5), c.as_int == ZEQ_INI_NUMBER ? c.i : -5);
        EXPECT_EQ(std::isnan(zeq_ini_get_double(k.d, "s:k", -96.0)), c.as_double != ZEQ_INI_NUMBER);
    }
    OneKey k("1");
    int i = 7;
    EXPECT_EQ(zeq_ini_query_int(k.d, "s:absent", &i), ZEQ_INI_ABSENT);
    EXPECT_EQ(i, 7);
}

TEST(SettingsIni, RowsAndCellKeysRefuseWhatDoesNotFit)
{
    zeq_ini_row row;
    zeq_ini_row_init(&row);
    int added = 0;
    while (zeq_ini_row_add(&row, "%-14s ", "LOW SHELVING") == 0)
        added++;
    EXPECT_EQ(added, 17); // 17 * 15 = 255 characters fill the 256-byte row
    EXPECT_EQ(row.length, 255);
    EXPECT_EQ(zeq_ini_row_add(&row, "x"), 1);

    zeq_eq_cell cells[6];
    for (int i = 0; i < 6; i++) {
        zeq_eq_cell_init(&cells[i]);
        cells[i].type = 31 - i;
        cells[i].gain_dB = -0.5f * i;
    }
    dictionary* d = dictionary_new(0);
    dictionary_set(d, "calibration", NULL);
    EXPECT_EQ(zeq_ini_set_eq_cells(d, "calibration", "eq_1", cells, 6), 0);
    EXPECT_STREQ(dictionary_get(d, "calibration:eq_1_Q", NULL),
                 "1.00           1.00           1.00           1.00           1.00           1.00           ");
    // Read back through a file, as the readers see it.
    char path[] = "/tmp/zeq_ini_test.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    EXPECT_EQ(zeq_ini_dump_section(d, "calibration", f), 0);
    fclose(f);
    dictionary* r = iniparser_load(path);
    unlink(path);
    ASSERT_NE(r, nullptr);
    zeq_eq_cell back[6];
    EXPECT_EQ(zeq_ini_get_eq_cells(r, "calibration", "eq_1", back, 6), 6);
    EXPECT_EQ(back[5].type, 26);
    EXPECT_FLOAT_EQ(back[3].gain_dB, -1.5f);
    EXPECT_EQ(zeq_ini_get_eq_cells(r, "calibration", "eq_1", back, 7), -1);
    EXPECT_EQ(zeq_ini_get_eq_cells(r, "calibration", "eq_1", back, 5), -1); // six words are too many
    iniparser_freedict(r);
    // "calibration:" + prefix + "_freq_Hz" may hold 63 characters, not 64.
    EXPECT_EQ(zeq_ini_set_eq_cells(d, "calibration", std::string(43, 'p').c_str(), cells, 6), 0);
    EXPECT_NE(zeq_ini_set_eq_cells(d, "calibration", std::string(44, 'p').c_str(), cells, 6), 0);
    dictionary_del(d);
}

namespace {

// A file of `entries` keys in one section, with `comments` comment and blank
// lines between them, which do not count.
std::string manyKeys(int entries, int comments)
{
    std::string text;
    text.reserve((size_t)(entries + comments) * 16);
    text += "[s]\n";
    for (int i = 1; i < entries; i++)
        text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    for (int i = 0; i < comments; i++)
        text += i % 3 == 0 ? "\n" : i % 3 == 1 ? "; note\n" : "   # note\n";
    return text;
}

struct TempFile {
    std::string path;
    explicit TempFile(const std::string& text)
    {
        char name[] = "/tmp/zeq_ini_load.XXXXXX";
        int fd = mkstemp(name);
        path = name;
        FILE* f = fdopen(fd, "w");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    ~TempFile() { unlink(path.c_str()); }
};

} // namespace

// Files beyond the limits are refused before iniparser, whose time grows
// with the square of the entries, ever sees them.
TEST(SettingsIni, LoadRefusesFilesBeyondTheLimitsUnparsed)
{
    const struct {
        const char* what;
        std::string text;
        int status;
    } cases[] = {
        { "at the entry limit, the section line counted", manyKeys(ZEQ_INI_MAX_ENTRIES, 0), ZEQ_OK },
        { "comments and blank lines do not count", manyKeys(ZEQ_INI_MAX_ENTRIES, 3000), ZEQ_OK },
        { "one entry more", manyKeys(ZEQ_INI_MAX_ENTRIES + 1, 0), ZEQ_ERR_TOO_LARGE },
        { "200000 entries", manyKeys(200000, 0), ZEQ_ERR_TOO_LARGE },
        { "more bytes than the limit in few lines",
          "[s]\n; " + std::string(ZEQ_INI_MAX_BYTES, 'x') + "\nk = 1\n", ZEQ_ERR_TOO_LARGE },
        { "a syntax error", "[s]\nk = 1\n[broken\n", ZEQ_ERR_READ },
    };
    for (const auto& c : cases) {
        TempFile f(c.text);
        int status = -1;
        dictionary* d = zeq_ini_load(f.path.c_str(), &status);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(d != nullptr, c.status == ZEQ_OK) << c.what;
        if (d != nullptr) {
            EXPECT_EQ(zeq_ini_get_int(d, "s:k1", 0), 1) << c.what;
            iniparser_freedict(d);
        }
    }
    // Nothing but regular files: a folder, a missing file, a device.
    for (const char* path : { "/tmp", "/nonexistent/zeq.ini", "/dev/zero" }) {
        int status = -1;
        EXPECT_EQ(zeq_ini_load(path, &status), nullptr) << path;
        EXPECT_EQ(status, ZEQ_ERR_READ) << path;
    }
    EXPECT_EQ(zeq_ini_load(nullptr, nullptr), nullptr);
}
