#include "ui/SafePropertiesFile.h"

#include "device/zeq_safe_file.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// The framework's binary stores start with one of these; it never parses
// them as XML.
const char* const kCompressedMagic = "CPRP";
const char* const kPlainMagic = "PROP";

bool startsWith(const juce::MemoryBlock& data, const char* magic)
{
    return data.getSize() >= 4 && std::memcmp(data.getData(), magic, 4) == 0;
}

// Skips from `i` past the first `end`; the text's size when it is missing.
size_t skipPast(const char* text, size_t size, size_t i, const char* end)
{
    const size_t length = std::strlen(end);
    for (; i + length <= size; ++i)
        if (std::memcmp(text + i, end, length) == 0)
            return i + length;
    return size;
}

// The deepest element nesting of XML text, counted without parsing it:
// comments, CDATA, declarations and quoted attribute values are skipped.
int xmlDepth(const char* text, size_t size)
{
    int depth = 0, deepest = 0;
    size_t i = 0;
    while (i < size) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const char next = i + 1 < size ? text[i + 1] : '\0';
        if (std::strncmp(text + i, "<!--", std::min<size_t>(4, size - i)) == 0) {
            i = skipPast(text, size, i + 4, "-->");
        } else if (std::strncmp(text + i, "<![CDATA[", std::min<size_t>(9, size - i)) == 0) {
            i = skipPast(text, size, i + 9, "]]>");
        } else if (next == '?' || next == '!') {
            i = skipPast(text, size, i + 2, ">");
        } else {
            // A tag: to its '>' outside quotes.
            const bool closing = next == '/';
            char quote = '\0';
            size_t k = i + 1;
            for (; k < size; ++k) {
                const char c = text[k];
                if (quote != '\0')
                    quote = c == quote ? '\0' : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            const bool selfClosing = k < size && text[k - 1] == '/';
            if (closing)
                --depth;
            else if (!selfClosing)
                deepest = std::max(deepest, ++depth);
            i = k + 1;
        }
    }
    return deepest;
}

juce::String refuseHostileFile(const juce::PropertiesFile::Options& options)
{
    const juce::File file = options.getDefaultFile();
    const juce::String problem = SafePropertiesFile::problemOf(file);
    if (problem.isEmpty())
        return {};
    const juce::File kept = file.getSiblingFile(file.getFileName() + ".refused");
    kept.deleteFile();
    juce::String where = "it was kept as " + kept.getFullPathName();
    if (!file.moveFileTo(kept)) {
        // A file that cannot be moved aside must still not be parsed.
        file.deleteFile();
        where = "it was removed";
    }
    return "The preferences file " + file.getFullPathName() + " was not read: " + problem
           + ".\nThe program starts on its default preferences; " + where + ".";
}

int writeBytes(FILE* file, void* context)
{
    const auto* bytes = static_cast<const juce::MemoryOutputStream*>(context);
    return std::fwrite(bytes->getData(), 1, bytes->getDataSize(), file) == bytes->getDataSize() ? 0 : 1;
}
} // namespace

SafePropertiesFile::SafePropertiesFile(const Options& options)
    : SafePropertiesFile(options, refuseHostileFile(options))
{
}

// The refusal is worked out (and the file moved aside) before the framework's
// constructor reads the file.
SafePropertiesFile::SafePropertiesFile(const Options& options, juce::String refusalText)
    : juce::PropertiesFile(options), format(options.storageFormat), saving(!options.doNotSave),
      refusal(std::move(refusalText))
{
    makeTextValid();
}

void SafePropertiesFile::makeTextValid()
{
    const juce::ScopedLock lock(getLock());
    juce::StringPairArray& properties = getAllProperties();
    for (int i = properties.size(); --i >= 0;) {
        const juce::String key = properties.getAllKeys()[i], value = properties.getAllValues()[i];
        // Whole, however long: the store's file may hold up to kMaxBytes.
        const juce::String validKey = externalText(key), validValue = externalText(value);
        // Compared as bytes: the framework's comparison decodes the broken text.
        if (std::strcmp(validKey.toRawUTF8(), key.toRawUTF8()) == 0
            && std::strcmp(validValue.toRawUTF8(), value.toRawUTF8()) == 0)
            continue;
        properties.remove(i);
        properties.set(validKey, validValue);
    }
}

juce::String SafePropertiesFile::problemOf(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    if (file.getSize() > kMaxBytes)
        return "it is larger than " + juce::String(kMaxBytes >> 20) + " MiB";
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data) || startsWith(data, kCompressedMagic) || startsWith(data, kPlainMagic))
        return {};
    if (xmlDepth(static_cast<const char*>(data.getData()), data.getSize()) > kMaxDepth)
        return "its elements are nested deeper than " + juce::String(kMaxDepth) + " levels";
    return {};
}

void SafePropertiesFile::propertyChanged()
{
    // Saved at once, as the stores of both programs ask.
    sendChangeMessage();
    if (saving)
        saveWhole();
}

bool SafePropertiesFile::saveWhole()
{
    const juce::ScopedLock lock(getLock());
    juce::MemoryOutputStream bytes;
    if (format == storeAsXML)
        writeXml(bytes);
    else
        writeBinary(bytes);
    const juce::File file = getFile();
    if (file == juce::File() || !file.getParentDirectory().createDirectory())
        return false;
    return zeq_safe_save(file.getFullPathName().toRawUTF8(), writeBytes, &bytes) == 0;
}

void SafePropertiesFile::writeXml(juce::MemoryOutputStream& bytes)
{
    juce::XmlElement doc("PROPERTIES");
    const juce::StringPairArray& properties = getAllProperties();
    for (int i = 0; i < properties.size(); ++i) {
        juce::XmlElement* e = doc.createNewChildElement("VALUE");
        e->setAttribute("name", properties.getAllKeys()[i]);
        // A value that is XML itself is kept as an element, as the framework
        // reads it back.
        if (std::unique_ptr<juce::XmlElement> child = juce::parseXML(properties.getAllValues()[i]))
            e->addChildElement(child.release());
        else
            e->setAttribute("val", properties.getAllValues()[i]);
    }
    doc.writeTo(bytes, {});
}

void SafePropertiesFile::writeBinary(juce::MemoryOutputStream& bytes)
{
    const bool compressed = format == storeAsCompressedBinary;
    bytes.write(compressed ? kCompressedMagic : kPlainMagic, 4);
    {
        std::unique_ptr<juce::GZIPCompressorOutputStream> zipped;
        juce::OutputStream* out = &bytes;
        if (compressed) {
            zipped = std::make_unique<juce::GZIPCompressorOutputStream>(bytes, 9);
            out = zipped.get();
        }
        const juce::StringPairArray& properties = getAllProperties();
        out->writeInt(properties.size());
        for (int i = 0; i < properties.size(); ++i) {
            out->writeString(properties.getAllKeys()[i]);
            out->writeString(properties.getAllValues()[i]);
        }
    } // the compressor writes its last block here
}
