// Outside bytes as text: every broken shape becomes U+FFFD, the text ends at
// NUL or the byte bound, a character bound cuts with "...", and the result
// matches Python's UTF-8 decoder on random bytes; command-line arguments
// reach the framework as valid text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/PythonOracle.h"
#include "ui/ExternalArguments.h"
#include "ui/ExternalText.h"

#include <juce_events/juce_events.h>

namespace juce {
extern const char* const* juce_argv; // the framework's copy of main's arguments
extern int juce_argc;
} // namespace juce

namespace {

const std::string fffd = "\xEF\xBF\xBD";

std::string utf8Of(const juce::String& s) { return s.toStdString(); }

juce::String decode(const std::string& bytes, int maxChars = kExternalTextAllChars)
{
    return externalText(bytes.data(), bytes.size(), maxChars);
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

} // namespace

TEST(ExternalText, EveryBrokenShapeBecomesReplacementCharacters)
{
    struct Row
    {
        const char* what;
        std::string bytes;
        std::string expected; // UTF-8
    };
    const Row rows[] = {
        {"lone continuation byte", "44000\x80xx", "44000" + fffd + "xx"},
        {"cut four-byte sequence", "a\xF0\x9F\x98z", "a" + fffd + "z"},
        {"four-byte sequence cut by the end", "a\xF0\x9F", "a" + fffd},
        {"overlong form of '/'", "\xC0\xAF", fffd + fffd},
        {"overlong three-byte form", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"NUL inside a value", std::string("+0.00 \0 +0.00", 13), "+0.00 "},
        {"0xFF", "x\xFFy", "x" + fffd + "y"},
        {"0xF0 between values", "+0.00 \xF0 +0.00", "+0.00 " + fffd + " +0.00"},
        {"valid multi-byte text", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // The Unicode Standard's own example of replacing maximal subparts (chapter 3.9).
        {"standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
    };
    for (const Row& row : rows) {
        const juce::String text = decode(row.bytes);
        EXPECT_EQ(utf8Of(text), row.expected) << row.what;
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.toRawUTF8(), (int)row.expected.size() + 1)) << row.what;
    }
}

TEST(ExternalText, TheBoundsHold)
{
    const std::string longValue = "44000\x80" + std::string(400, 'x');
    // The byte bound: only the first 8 bytes are looked at, and no NUL is needed.
    EXPECT_EQ(utf8Of(externalText(longValue.data(), 8)), "44000" + fffd + "xx");
    // The character bound counts characters, replacement ones too.
    EXPECT_EQ(utf8Of(decode(longValue, 7)), "44000" + fffd + "x...");
    EXPECT_EQ(decode(longValue, kExternalTextQuoteChars).length(), kExternalTextQuoteChars + 3);
    EXPECT_EQ(utf8Of(decode("short", 5)), "short");
    // A NUL-terminated text of unknown size, and none at all.
    EXPECT_EQ(externalText("plain"), "plain");
    EXPECT_EQ(externalText(nullptr), "");
    EXPECT_EQ(externalText("", 0), "");
}

// Python's decoder, which also replaces each maximal broken piece by one
// U+FFFD, reads random bytes (heavy in lead and continuation bytes) the same.
TEST(ExternalText, AgreesWithPythonsDecoderOnRandomBytes)
{
    std::mt19937 random(83);
    const unsigned char pool[] = {'a', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                  0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    std::vector<std::string> inputs;
    std::string args;
    for (int i = 0; i < 300; ++i) {
        std::string s;
        const int length = 1 + (int)(random() % 12);
        for (int k = 0; k < length; ++k)
            s += (char)pool[random() % sizeof pool];
        inputs.push_back(s);
        args += " " + hexOf(s);
    }
    std::istringstream out(runPythonOracle("tests/ui/external_text_oracle.py", args));
    for (const std::string& s : inputs) {
        std::string expected;
        ASSERT_TRUE(std::getline(out, expected));
        EXPECT_EQ(hexOf(utf8Of(decode(s))), expected) << hexOf(s);
    }
}

// The framework reads main's arguments with its UTF-8 constructor; made
// valid first, a file name with broken bytes reads with U+FFFD.
TEST(ExternalArguments, TheFrameworkReadsBrokenArgumentsAsReplacementCharacters)
{
    const char* argv[] = {"roomwright", "room\x80" "1.zeqc", "\xF0\x9F\x98", "Z\xC3\xBCrich", nullptr};
    ExternalArguments arguments(4, argv);
    ASSERT_EQ(arguments.count(), 4);
    EXPECT_EQ(arguments.values()[4], nullptr);
    juce::juce_argc = arguments.count();
    juce::juce_argv = arguments.values();
    const juce::StringArray read = juce::JUCEApplicationBase::getCommandLineParameterArray();
    juce::juce_argc = 0;
    juce::juce_argv = nullptr;
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(utf8Of(read[0]), "room" + fffd + "1.zeqc");
    EXPECT_EQ(utf8Of(read[1]), fffd);
    EXPECT_EQ(utf8Of(read[2]), "Z\xC3\xBCrich");
}
