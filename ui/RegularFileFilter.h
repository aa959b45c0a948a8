// The file choosers' filter: regular files that match the patterns, and real
// folders. Sockets, pipes and devices are left out; the toolkit's own listing
// takes some of them for folders.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class RegularFileFilter final : public juce::WildcardFileFilter
{
public:
    // patterns: e.g. "*.zeqc;*.zeq"; empty or "*" takes every regular file.
    // Without `files`, folders only.
    RegularFileFilter(const juce::String& patterns, bool files);

    bool isFileSuitable(const juce::File& file) const override;
    bool isDirectorySuitable(const juce::File& file) const override;

    // True for an existing regular file (links followed).
    static bool isRegularFile(const juce::File& file);
    // True for an existing folder (links followed).
    static bool isFolder(const juce::File& file);

private:
    const bool files;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RegularFileFilter)
};
