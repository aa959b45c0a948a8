// The two recordings of a measurement project on disk, named after its file:
// which files they are, what they hold, and whether the project file there
// was saved with them.
#pragma once

#include "roomwright/controller/RecordingFacts.h"

#include <juce_core/juce_core.h>

#include <optional>

extern const char* const kProjectExtension; // ".zeqc"

struct CompanionNames
{
    juce::File excitation, measurement;
};

// The companions of the project file `project`: its whole name before
// ".zeqc" followed by "_excitation.wav" and "_measurement.wav", in its
// folder. A name without ".zeqc" (a file saved before every project got it)
// loses what follows its last dot instead, as it always did.
CompanionNames companionsOf(const juce::File& project);

// What a WAV file holds, its data read whole for the checksum; none when it
// cannot be read as WAV.
std::optional<CompanionFacts> companionFactsOf(const juce::File& wav);

// What the project file `project` says of its recordings; none when there is
// no such file or it cannot be read. A file from before projects named their
// recordings gives facts that are not `stated`.
std::optional<RecordingFacts> recordingsStatedIn(const juce::File& project);

// The existing companion files of `project` that a save into it must not
// replace or remove without asking: those the project file there was not
// saved with (there is none, or it names other recordings). A project file
// from before projects named their recordings owns its companions by name.
juce::Array<juce::File> companionsNotOwned(const juce::File& project);

// A name beside `file`, not yet taken, for keeping it apart: its name with
// `tag` ("unmatched recording") in brackets before the extension, and a
// number after it when that is taken too.
juce::File keptNameFor(const juce::File& file, const juce::String& tag);
