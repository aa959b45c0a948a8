// A measurement project's recordings as they stand in its folder: the files
// at their names, and the temporary files of saves of them that their save
// locks list, read for what they hold (ProjectCompanions: frames, channels,
// checksum), and the newer project files that saves cut short left beside
// the project file, with their recordings. Only the holder of the three
// files' locks (ProjectLocks) finds any listed temporary file, and a newer
// project file only where its lock proves it whole: one merely named like
// one may be the user's. A recording, though, is found by its checksum,
// which the project file names: also under a temporary name no lock lists
// (one whose lock was lost), as that name alone never makes it the
// project's to remove.
#pragma once

#include "roomwright/project/ProjectCompanions.h"
#include "roomwright/project/ReadProgress.h"

#include <map>
#include <optional>
#include <vector>

// The files of one set of recordings as found: each companion's own file
// when it holds what is wanted, else a temporary file of a save of it that
// does; none when one of them is nowhere.
struct RecordingSources
{
    juce::File of[2];
    bool complete = false;
    bool renamed = false; // at least one is still under a temporary name
};

// A newer project file that a save cut short left under its temporary name,
// proven whole by its save's lock, whose recordings are all there, or that
// was saved without any (no sources then). One no lock lists (its lock moved
// away, emptied or unreadable) is not proven: `sources` then holds what was
// found of its recordings.
struct NewerSave
{
    juce::File file;
    RecordingFacts facts;
    RecordingSources sources;
    bool proven = true;
};

// The regular files named as temporary files of saves of `target` that no
// lock this process holds lists (its lock moved away, emptied, or no lock at
// all): only what they hold tells whose they are.
juce::Array<juce::File> unlistedSaveFilesOf(const juce::File& target);

class RecordingsFolder
{
public:
    // Lists the temporary files of saves of the two recordings of `names`.
    explicit RecordingsFolder(const CompanionNames& names);

    // Bytes read() and a look at every temporary file may read.
    int64_t bytes() const;

    // Reads the recordings at their names; check progress.cancelled() after it.
    void read(ReadProgress& progress);

    const juce::File& companion(int k) const { return names[k]; }
    const std::optional<CompanionFacts>& factsOf(int k) const { return onDisk[k]; }
    const std::optional<CompanionFacts> (&facts() const)[2] { return onDisk; }
    // The temporary files of saves of recording `k` that its lock lists.
    const juce::Array<juce::File>& leftoversOf(int k) const { return leftovers[k]; }
    // The files named as temporary files of saves of recording `k` that no
    // lock this process holds lists.
    const juce::Array<juce::File>& unlistedOf(int k) const { return unlisted[k]; }
    // What the temporary file `leftover` holds, read once; none when it is
    // no WAV file that can be read whole (or the user cancelled).
    const std::optional<CompanionFacts>& factsOfLeftover(const juce::File& leftover, ReadProgress& progress);

    // Where the recordings `wanted` are, at their names (after read()) or
    // under temporary names, listed or not. Check progress.cancelled() after it.
    RecordingSources find(const RecordingFacts& wanted, ReadProgress& progress);

    // The newer saves of `project` that saves cut short left (NewerSave),
    // newest first: each file its lock proves whole, and holding other than
    // `project` does. Check progress.cancelled() after it.
    std::vector<NewerSave> newerSaves(const juce::File& project, ReadProgress& progress);

    // The project files that saves of `project` left under temporary names
    // and that no lock this process holds (or could read) lists, that read as
    // projects stating their recordings and hold other than `project` does:
    // never offered, as nothing proves them whole, but kept under a name an
    // open finds. Check progress.cancelled() after it.
    std::vector<NewerSave> unlistedSaves(const juce::File& project, ReadProgress& progress);

private:
    // `file`, stating `facts`, with where its recordings were found.
    NewerSave saveOf(const juce::File& file, const RecordingFacts& facts, bool proven, ReadProgress& progress);

    const CompanionNames names;
    std::optional<CompanionFacts> onDisk[2];
    juce::Array<juce::File> leftovers[2];
    juce::Array<juce::File> unlisted[2]; // named as temporary files of saves of them, but listed in no lock
    std::map<juce::String, std::optional<CompanionFacts>> checked;
};
