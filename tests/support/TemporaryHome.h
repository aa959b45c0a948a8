// A home folder of its own for a test's lifetime, where the programs'
// preferences stores put their files; the old one comes back at the end.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

struct TemporaryHome
{
    TemporaryHome()
    {
        const char* old = std::getenv("HOME");
        previous = old != nullptr ? old : "";
        folder = juce::File::createTempFile("home");
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        setenv("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    juce::String previous;
    juce::File folder;
};
