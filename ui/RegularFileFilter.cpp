/*
 * Sorts paths for a file chooser by the file type that stat reports, then matches regular files
 * against the patterns.
 */
#include "ui/RegularFileFilter.h"

#include <sys/stat.h>

namespace {

bool statMode(const juce::File& file, mode_t& mode)
{
    struct stat info {};
    // Follows links, so a link counts as its target; a dangling link fails here and is neither
    // file nor folder.
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    mode = info.st_mode;
    return true;
}

} // namespace

RegularFileFilter::RegularFileFilter(const juce::String& patterns, bool withFiles)
    : juce::WildcardFileFilter(patterns.isEmpty() ? juce::String("*") : patterns, "*", "Files"), files(withFiles)
{
}

bool RegularFileFilter::isFileSuitable(const juce::File& file) const
{
    // The cheap flag comes first, so a folders-only filter never queries the disk here.
    return files && isRegularFile(file) && juce::WildcardFileFilter::isFileSuitable(file);
}

bool RegularFileFilter::isDirectorySuitable(const juce::File& file) const
{
    return isFolder(file);
}

bool RegularFileFilter::isRegularFile(const juce::File& file)
{
    mode_t mode = 0;
    return statMode(file, mode) && S_ISREG(mode);
}

bool RegularFileFilter::isFolder(const juce::File& file)
{
    mode_t mode = 0;
    return statMode(file, mode) && S_ISDIR(mode);
}
