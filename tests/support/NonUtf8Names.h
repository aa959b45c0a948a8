// File names that are not UTF-8, as folders unpacked from older archives hold
// them, each with the text it shows: U+FFFD for each broken piece. The
// toolkit keeps a name's bytes in its strings, so a File made of them names
// that very file.
#pragma once

#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nonutf8 {

struct Name
{
    const char* what;
    std::string bytes; // the name on disk
    std::string shown; // the UTF-8 of what it shows
};

const std::string fffd = "\xEF\xBF\xBD";

// The names of the fault: a Windows-1252 euro sign, a lead byte that no
// continuation byte follows, and Latin-1 text, each followed by `extension`.
inline std::vector<Name> names(const std::string& extension)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    return {
        {"Windows-1252 euro sign, then 40 letters", "caf\x80" + std::string(40, 'x') + extension,
         "caf" + fffd + std::string(40, 'x') + extension},
        {"0xF0 followed by 26 letters", "\xF0" + letters + extension, fffd + letters + extension},
        {"Latin-1 text", "\xE0 bient\xF4t" + extension, fffd + " bient" + fffd + "t" + extension},
    };
}

// The String of the bytes, kept as they are.
inline juce::String text(const std::string& bytes) { return juce::String(juce::CharPointer_UTF8(bytes.c_str())); }

// The file of that name in the folder.
inline juce::File in(const juce::File& folder, const std::string& bytes) { return folder.getChildFile(text(bytes)); }

// The bytes of a String.
inline std::string bytesOf(const juce::String& s) { return s.toRawUTF8(); }

// Writes the file of that name, through the C++ library rather than the toolkit.
inline bool write(const juce::File& folder, const std::string& name, const std::string& content)
{
    std::ofstream out(bytesOf(folder.getFullPathName()) + "/" + name, std::ios::binary | std::ios::trunc);
    out << content;
    return bool(out);
}

// The file's content, read through the C++ library.
inline std::string read(const juce::File& file)
{
    std::ifstream in(bytesOf(file.getFullPathName()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a String shows, character by character.
inline std::u32string charsOf(const juce::String& s)
{
    std::u32string chars;
    for (auto p = s.getCharPointer(); !p.isEmpty();)
        chars += (char32_t)p.getAndAdvance();
    return chars;
}

} // namespace nonutf8
