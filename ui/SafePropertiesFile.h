// A preferences store of either program that neither falls over on a hostile
// file nor loses the good file to a failed write.
//
// Before the framework parses the store's file, a file larger than
// kMaxBytes, or XML nested deeper than kMaxDepth (the framework's parser
// recurses once per level and would overflow the stack), is moved aside to
// "<name>.refused" and the store starts on its defaults; getRefusal() says so
// once, for a box. Every format is written whole through zeq_safe_save, so a
// write that fails (a full disk) keeps the old file, and a replaced file
// keeps its mode (a read-only one too). Keys and values that are not UTF-8
// are read with U+FFFD in place of their broken bytes.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

class SafePropertiesFile : public juce::PropertiesFile
{
public:
    static constexpr juce::int64 kMaxBytes = 1 << 20; // the stores hold a few kilobytes
    static constexpr int kMaxDepth = 64;              // the stores nest two levels

    explicit SafePropertiesFile(const Options& options);

    // Why the file found at the start was not read, naming where it was kept;
    // empty when it was read (or there was none).
    const juce::String& getRefusal() const noexcept { return refusal; }

    // Why a file cannot be parsed safely, or empty: size, then XML depth.
    static juce::String problemOf(const juce::File& file);

protected:
    void propertyChanged() override;

private:
    SafePropertiesFile(const Options& options, juce::String refusalText);

    // The framework keeps the file's bytes as they are, UTF-8 or not; each key
    // and value becomes valid text (externalText) before anyone reads it.
    void makeTextValid();

    // Writes every property in the store's layout and replaces the file only
    // when all of it was written.
    bool saveWhole();
    // The framework's layouts: XML (an element for each property, its value
    // an attribute or, when it is XML itself, a child element), and binary
    // (a magic number, then the count and the key and value strings, gzipped
    // when compressed).
    void writeXml(juce::MemoryOutputStream& bytes);
    void writeBinary(juce::MemoryOutputStream& bytes);

    const StorageFormat format;
    const bool saving; // the options allow saving
    const juce::String refusal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SafePropertiesFile)
};
