// Files built from a folder and a name as it stands. The toolkit's
// getChildFile reads its argument as a path: a name that starts with "~"
// ("~", "~root", "~x.zeqc") becomes a home folder or a relative path, so a
// listed or typed name would stand for another file.
#pragma once

#include <juce_core/juce_core.h>

// The file called `name` in `folder`; `name` holds no separator.
juce::File fileNamed(const juce::File& folder, const juce::String& name);

// The file called `name` beside `file`.
juce::File siblingNamed(const juce::File& file, const juce::String& name);
