// zeq-demo-preferences: writes Roomwright's sound-device choices into the
// preferences of the current home folder, as the program itself stores them,
// so that a demo starts on the simulated room's sound card.
//   zeq-demo-preferences INPUT OUTPUT HEADPHONES
#include "roomwright/controller/MEZPreferences.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: zeq-demo-preferences INPUT OUTPUT HEADPHONES\n");
        return 2;
    }
    MEZPreferences preferences;
    preferences.setSoundInputKey(juce::String::fromUTF8(argv[1]));
    preferences.setSoundOutputKey(juce::String::fromUTF8(argv[2]));
    preferences.setSoundOutputHpKey(juce::String::fromUTF8(argv[3]));
    if (!preferences.saveIfNeeded()) {
        std::fprintf(stderr, "zeq-demo-preferences: cannot write %s\n",
                     preferences.getFile().getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
