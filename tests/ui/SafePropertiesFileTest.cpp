// The preferences store of both programs: files the framework's XML parser
// would recurse through until the stack ends are set aside unread (a binary
// store whose write fails keeping its old file is shown by Roomwright's).
#include "ui/SafePropertiesFile.h"

#include "support/TemporaryHome.h"
#include "support/WithoutPermissionOverride.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace
{
juce::PropertiesFile::Options optionsFor(juce::PropertiesFile::StorageFormat format)
{
    juce::PropertiesFile::Options o;
    o.applicationName = "store";
    o.filenameSuffix = "settings";
    o.folderName = ".config/safe";
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = format;
    return o;
}

// A store's file nested `depth` elements deep inside its one value.
std::string nested(int depth)
{
    std::string text = "<?xml version=\"1.0\"?>\n<PROPERTIES>\n<VALUE name=\"k\">";
    for (int i = 2; i < depth; ++i)
        text += "<a>";
    for (int i = 2; i < depth; ++i)
        text += "</a>";
    return text + "</VALUE>\n</PROPERTIES>\n";
}
} // namespace

TEST(SafePropertiesFile, FilesTooLargeOrTooDeepAreNamedUnparsed)
{
    TemporaryHome home;
    const juce::File file = home.folder.getChildFile("p.settings");
    const std::string deepComment = "<PROPERTIES><!-- " + std::string(5000, '<') + " --></PROPERTIES>";
    const std::string quoted = "<PROPERTIES>" + [] {
        std::string values;
        for (int i = 0; i < 200; ++i)
            values += "<VALUE name=\"k" + std::to_string(i) + "\" val=\"a > b <c\"/>";
        return values;
    }() + "</PROPERTIES>";
    const struct
    {
        const char* what;
        std::string text;
        const char* problem; // "" when the file may be parsed
    } cases[] = {
        {"the store's own two levels", nested(2), ""},
        {"64 levels", nested(64), ""},
        {"65 levels", nested(65), "its elements are nested deeper than 64 levels"},
        {"50000 levels", nested(50000), "its elements are nested deeper than 64 levels"},
        {"brackets in a comment", deepComment, ""},
        {"brackets and closing marks in quoted values", quoted, ""},
        {"2 MiB", "<PROPERTIES>" + std::string(2 << 20, ' ') + "</PROPERTIES>", "it is larger than 1 MiB"},
        {"a binary store full of brackets", "CPRP" + std::string(1000, '<'), ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(file.replaceWithData(c.text.data(), c.text.size()));
        EXPECT_EQ(SafePropertiesFile::problemOf(file), c.problem) << c.what;
    }
    EXPECT_EQ(SafePropertiesFile::problemOf(home.folder.getChildFile("absent.settings")), "");
}

// Parsing this file would overflow the stack in the framework's XML reader.
TEST(SafePropertiesFile, AFileNested50000DeepIsSetAsideAndTheStoreStartsEmpty)
{
    TemporaryHome home;
    for (auto format : {juce::PropertiesFile::storeAsXML, juce::PropertiesFile::storeAsCompressedBinary}) {
        const juce::PropertiesFile::Options options = optionsFor(format);
        const juce::File file = options.getDefaultFile();
        const std::string hostile = nested(50000);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithData(hostile.data(), hostile.size()));

        juce::String refusal;
        {
            SafePropertiesFile store(options);
            refusal = store.getRefusal();
            EXPECT_EQ(store.getAllProperties().size(), 0);
            store.setValue("kept", "yes");
        }
        const juce::File kept = file.getSiblingFile(file.getFileName() + ".refused");
        EXPECT_TRUE(refusal.contains("nested deeper than 64 levels")) << refusal;
        EXPECT_TRUE(refusal.contains(kept.getFullPathName())) << refusal;
        juce::MemoryBlock bytes;
        ASSERT_TRUE(kept.loadFileAsData(bytes));
        EXPECT_EQ(bytes.toString().toStdString(), hostile);

        // The next start reads the new file and has nothing to say.
        SafePropertiesFile again(options);
        EXPECT_EQ(again.getRefusal(), "");
        EXPECT_EQ(again.getValue("kept"), "yes");
    }
}

// A value or key whose bytes are not UTF-8 (hand-edited, or damaged on disk)
// reads as valid text with U+FFFD in place of the broken bytes. The binary
// layouts hand the bytes on as they are; the framework reads an XML store that
// is not UTF-8 as Windows-1252 text, valid already.
TEST(SafePropertiesFile, BytesThatAreNotUtf8ReadAsReplacementCharacters)
{
    TemporaryHome home;
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string binaryValue = "/home/u\x80" + std::string(40, 'x') + "\xF0 end";
    const std::string expected = "/home/u" + fffd + std::string(40, 'x') + fffd + " end";
    // The framework's plain binary layout: "PROP", a count, then NUL-ended key
    // and value strings; the compressed one is the same, gzipped.
    std::string binary = "PROP";
    binary += std::string("\x02\x00\x00\x00", 4);
    binary += std::string("lastDir") + '\0' + binaryValue + '\0' + "k\xFF" + '\0' + "Z\xC3\xBCrich" + '\0';
    juce::MemoryOutputStream zipped;
    zipped.write("CPRP", 4);
    {
        juce::GZIPCompressorOutputStream gzip(zipped, 9);
        gzip.write(binary.data() + 4, binary.size() - 4);
    }
    const struct
    {
        juce::PropertiesFile::StorageFormat format;
        std::string bytes;
    } stores[] = {{juce::PropertiesFile::storeAsBinary, binary},
                  {juce::PropertiesFile::storeAsCompressedBinary,
                   std::string(static_cast<const char*>(zipped.getData()), zipped.getDataSize())}};
    for (const auto& store : stores) {
        const juce::PropertiesFile::Options options = optionsFor(store.format);
        const juce::File file = options.getDefaultFile();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithData(store.bytes.data(), store.bytes.size()));
        SafePropertiesFile properties(options);
        EXPECT_EQ(properties.getValue("lastDir").toStdString(), expected) << store.format;
        EXPECT_EQ(properties.getValue("k" + juce::String(juce::CharPointer_UTF8(fffd.c_str()))).toStdString(),
                  "Z\xC3\xBCrich")
            << store.format;
        for (const juce::String& text : properties.getAllProperties().getAllValues())
            EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.toRawUTF8(), (int)std::strlen(text.toRawUTF8())));
    }
}

// A value longer than the 64 KiB that an outside text of unknown size is cut
// to comes back whole from every layout, a broken byte past that point read
// as U+FFFD like any other. Before, it came back cut at 64 KiB.
TEST(SafePropertiesFile, AValueLongerThan64KiBComesBackWhole)
{
    TemporaryHome home;
    std::string text;
    while (text.size() < 100 * 1024)
        text += "/r\xC3\xA9glages " + std::to_string(text.size());
    const std::string fffd = "\xEF\xBF\xBD";
    const size_t at = text.find('/', 80 * 1024); // between two characters
    const struct
    {
        const char* what;
        std::string stored, read;
    } values[] = {
        {"valid text", text, text},
        {"a broken byte past 80 KiB", text.substr(0, at) + "\x80" + text.substr(at),
         text.substr(0, at) + fffd + text.substr(at)},
    };
    for (auto format : {juce::PropertiesFile::storeAsXML, juce::PropertiesFile::storeAsBinary,
                        juce::PropertiesFile::storeAsCompressedBinary}) {
        for (const auto& value : values) {
            SCOPED_TRACE(std::string(value.what) + ", layout " + std::to_string((int)format));
            const juce::PropertiesFile::Options options = optionsFor(format);
            options.getDefaultFile().deleteFile();
            {
                SafePropertiesFile store(options);
                store.setValue("long", juce::String(juce::CharPointer_UTF8(value.stored.c_str())));
                ASSERT_TRUE(store.saveIfNeeded());
            }
            SafePropertiesFile again(options);
            EXPECT_EQ(again.getRefusal(), "");
            const std::string read = again.getValue("long").toStdString();
            EXPECT_EQ(read.size(), value.read.size());
            EXPECT_TRUE(read == value.read);
        }
    }
}

// A store whose file its user made read-only (a copy from a read-only medium,
// chmod a-w) is saved over by that user in every layout, the file keeping its
// mode. Before, the binary layouts could not be written and the XML layout
// came back writable.
TEST(SafePropertiesFile, AReadOnlyStoreIsReplacedAndKeepsItsMode)
{
    TemporaryHome home;
    for (auto format : {juce::PropertiesFile::storeAsXML, juce::PropertiesFile::storeAsBinary,
                        juce::PropertiesFile::storeAsCompressedBinary}) {
        SCOPED_TRACE((int)format);
        const juce::PropertiesFile::Options options = optionsFor(format);
        const juce::File file = options.getDefaultFile();
        file.deleteFile();
        {
            SafePropertiesFile store(options);
            store.setValue("first", "before");
        }
        ASSERT_EQ(chmod(file.getFullPathName().toRawUTF8(), 0444), 0);
        {
            const WithoutPermissionOverride asUser;
            if (!WithoutPermissionOverride::refusesWriteTo(file.getFullPathName().toRawUTF8()))
                GTEST_SKIP() << "this test cannot act as a user who is not root";
            SafePropertiesFile store(options);
            store.setValue("second", "after");
        }
        struct stat st;
        ASSERT_EQ(stat(file.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        SafePropertiesFile again(options);
        EXPECT_EQ(again.getValue("first"), "before");
        EXPECT_EQ(again.getValue("second"), "after");
        EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);
    }
}
