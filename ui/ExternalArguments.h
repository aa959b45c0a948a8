// The program's command-line arguments as valid text for the framework.
//
// The framework turns each argument into a String by its UTF-8 constructor
// (which, as released, a byte that is not UTF-8 made write past its buffer);
// a file name on the command line is outside bytes like any other. These are
// the arguments made valid (externalText), for the framework's main.
#pragma once

#include "ui/DisplayCheck.h"

#include <string>
#include <vector>

class ExternalArguments
{
public:
    ExternalArguments(int argc, const char* const* argv);

    int count() const noexcept { return (int)pointers.size() - 1; }
    // argv as the framework's main takes it: count() texts and a null.
    const char** values() noexcept { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

// START_JUCE_APPLICATION with the arguments made valid text first. Without a
// display the program, installed as `name`, says so, naming how to start it
// (displayAvailable), and ends with status 1.
#define START_APPLICATION_WITH_EXTERNAL_ARGUMENTS(AppClass, name)                            \
    JUCE_CREATE_APPLICATION_DEFINE(AppClass)                                                 \
    int main(int argc, char* argv[])                                                         \
    {                                                                                        \
        if (!displayAvailable(argc > 0 ? argv[0] : nullptr, name))                          \
            return 1;                                                                        \
        ExternalArguments arguments(argc, argv);                                             \
        juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;                 \
        return juce::JUCEApplicationBase::main(arguments.count(), arguments.values());       \
    }
