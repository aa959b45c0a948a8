// The toolkit's strings made from outside bytes (the patched build of
// cmake/juce-patches): a String keeps the bytes it was made from, reserves
// exactly what it copies, reads each broken piece as one U+FFFD as the one
// conversion does, walks its characters without passing its end, and tells
// apart names that differ only in broken bytes. A folder of such names lists
// each whole, and each opens. Before, a byte that is not UTF-8 ended the
// size the toolkit reserved but not its copy: the heap was overrun (the
// guarded arrays linked into this program catch the toolkit's writes).
#include "ui/ExternalText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using juce::CharPointer_UTF8;

struct Name
{
    const char* what;
    std::string bytes;
};

// The names of the folders users unpack from older archives, broken shapes of
// every kind, and valid text as the control.
const std::vector<Name>& names()
{
    static const std::vector<Name> all = {
        {"Windows-1252 euro sign, then 40 letters", "caf\x80" + std::string(40, 'x')},
        {"0xF0 followed by 26 letters", "\xF0" "abcdefghijklmnopqrstuvwxyz"},
        {"Latin-1 text", "\xE0 bient\xF4t.txt"},
        {"a four-byte lead cut by the end", "abc\xF0"},
        {"a three-byte sequence cut by the end", "abc\xE2\x82"},
        {"continuation bytes alone", "\x80\xBF\x80" "a"},
        {"overlong slash", "a\xC0\xAF" "b"},
        {"surrogate", "\xED\xA0\x80x"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"bytes 0xFF and 0xFE", "\xFF\xFE"},
        {"valid text", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80"},
    };
    return all;
}

std::u32string charsOf(CharPointer_UTF8 text)
{
    std::u32string chars;
    while (const juce::juce_wchar c = text.getAndAdvance())
        chars += (char32_t)c;
    return chars;
}

std::u32string charsOf(const juce::String& text) { return charsOf(text.getCharPointer()); }

// What a name must read as: the one conversion's reading, which agrees with
// Python's decoder (ExternalTextTest).
std::u32string readingOf(const std::string& bytes) { return charsOf(externalText(bytes.data(), bytes.size())); }

std::string bytesOf(const juce::String& text) { return text.toRawUTF8(); }

int sign(int v) { return (v > 0) - (v < 0); }
} // namespace

TEST(ToolkitStrings, AStringOfOutsideBytesKeepsThemReservesWhatItCopiesAndReadsAsTheOneConversion)
{
    for (const Name& name : names()) {
        SCOPED_TRACE(name.what);
        const char* raw = name.bytes.c_str();
        const CharPointer_UTF8 source(raw);

        // The size the constructor reserves, then its copy into exactly that.
        ASSERT_EQ(CharPointer_UTF8::getBytesRequiredFor(source), name.bytes.size());
        std::unique_ptr<char[]> copy(new char[1 + CharPointer_UTF8::getBytesRequiredFor(source)]);
        CharPointer_UTF8(copy.get()).writeAll(source);
        EXPECT_EQ(std::string(copy.get()), name.bytes);

        // Every way of making a String of the bytes keeps them.
        const juce::String text(source);
        const std::map<std::string, juce::String> made = {
            {"CharPointer_UTF8", text},
            {"fromUTF8", juce::String::fromUTF8(raw)},
            {"fromUTF8 with a size", juce::String::fromUTF8(raw, (int)name.bytes.size())},
            {"std::string", juce::String(name.bytes)},
            {"at most 1000 characters", juce::String(source, 1000)},
            {"from a StringRef", juce::String(juce::StringRef(text))},
            {"appended", juce::String("") + text},
            {"appended with a limit", [&] {
                 juce::String s;
                 s.append(text, 1000);
                 return s;
             }()},
            {"a substring of all", text.substring(0)},
            {"a File's name", juce::File("/folder").getChildFile(text).getFileName()},
        };
        for (const auto& [how, s] : made) {
            EXPECT_EQ(bytesOf(s), name.bytes) << how;
            EXPECT_EQ(s.getNumBytesAsUTF8(), name.bytes.size()) << how;
        }
        char buffer[256];
        EXPECT_EQ(text.copyToUTF8(nullptr, 0), name.bytes.size() + 1);
        EXPECT_EQ(text.copyToUTF8(buffer, sizeof buffer), name.bytes.size() + 1);
        EXPECT_EQ(std::string(buffer), name.bytes);

        // Read with U+FFFD for each broken piece, by every way of reading.
        const std::u32string reading = readingOf(name.bytes);
        EXPECT_EQ(charsOf(text), reading);
        EXPECT_EQ((size_t)text.length(), reading.size());
        std::vector<const char*> forward;
        CharPointer_UTF8 p = text.getCharPointer();
        for (size_t i = 0; !p.isEmpty() && i <= reading.size(); ++i) {
            EXPECT_EQ((char32_t)*p, i < reading.size() ? reading[i] : 0) << i;
            forward.push_back(p.getAddress());
            ++p;
        }
        // The walk ends on the terminator, never past it...
        EXPECT_EQ(p.getAddress(), text.toRawUTF8() + name.bytes.size());
        EXPECT_EQ(forward.size(), reading.size());
        // ...and walks back through the same characters.
        for (size_t i = forward.size(); i-- > 0;) {
            --p;
            EXPECT_EQ((const void*)p.getAddress(), (const void*)forward[i]) << i;
        }
        EXPECT_EQ(juce::CharPointer_UTF8::isValidString(raw, (int)name.bytes.size() + 1),
                  reading.find(U'\uFFFD') == std::u32string::npos);
    }
}

TEST(ToolkitStrings, NamesThatDifferOnlyInBrokenBytesStayApart)
{
    const std::pair<std::string, std::string> pairs[] = {
        {"caf\x80", "caf\x81"},
        {"\xF0" "abc", "\xF1" "abc"},
        {"x\xC0\xAF", "x\xC1\xAF"},
        {"\xE0 bient\xF4t", "\xE0 bient\xF5t"},
    };
    const juce::File folder("/folder");
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first + " / " + second);
        const juce::String a{CharPointer_UTF8(first.c_str())}, b{CharPointer_UTF8(second.c_str())};
        ASSERT_EQ(charsOf(a), charsOf(b)); // both read the same
        EXPECT_NE(a, b);
        EXPECT_NE(a.compare(b), 0);
        EXPECT_EQ(sign(a.compare(b)), -sign(b.compare(a)));
        EXPECT_FALSE(a.startsWith(b));
        EXPECT_FALSE(a.contains(b));
        EXPECT_EQ(juce::StringArray(a).indexOf(b), -1);
        EXPECT_NE(folder.getChildFile(a), folder.getChildFile(b));
    }

    // Valid text keeps the order of its characters.
    const char* const valid[] = {"a", "ab", "b", "Z\xC3\xBCrich", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", ""};
    for (const char* x : valid)
        for (const char* y : valid) {
            const juce::String a{CharPointer_UTF8(x)}, b{CharPointer_UTF8(y)};
            const std::u32string cx = charsOf(a), cy = charsOf(b);
            EXPECT_EQ(sign(a.compare(b)), sign(cx.compare(cy))) << x << " / " << y;
        }
}

TEST(ToolkitStrings, AFolderListsNamesThatAreNotUtf8WholeAndEachOpens)
{
    const juce::TemporaryFile temporary;
    const juce::File folder = temporary.getFile();
    ASSERT_TRUE(folder.createDirectory());
    std::map<std::string, bool> made; // name bytes, listed
    for (const Name& name : names()) {
        if (name.bytes.find('/') != std::string::npos)
            continue;
        std::ofstream(folder.getFullPathName().toStdString() + "/" + name.bytes, std::ios::binary) << name.bytes;
        made[name.bytes] = false;
    }
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false, "*")) {
        const std::string bytes = bytesOf(file.getFileName());
        ASSERT_EQ(made.count(bytes), 1u) << bytes;
        made[bytes] = true;
        EXPECT_EQ(charsOf(file.getFileName()), readingOf(bytes)) << bytes;
        // The path keeps the name's bytes, so the file opens.
        juce::FileInputStream in(file);
        ASSERT_TRUE(in.openedOk()) << bytes;
        const juce::MemoryBlock content = [&] {
            juce::MemoryBlock b;
            in.readIntoMemoryBlock(b);
            return b;
        }();
        EXPECT_EQ(std::string((const char*)content.getData(), content.getSize()), bytes);
    }
    for (const auto& [bytes, listed] : made)
        EXPECT_TRUE(listed) << bytes;
    folder.deleteRecursively();
}
