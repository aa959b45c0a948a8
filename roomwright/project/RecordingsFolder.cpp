/*
 * Finds where a project's two recordings are by comparing what files hold, not what they are
 * called. The constructor lists the candidate files, read() takes the facts of the files at their
 * own names, and find() matches wanted facts against those first and the temporary files after.
 * newerSaves() and unlistedSaves() apply find() to each left-over project file, so read() has to
 * come before them. What a temporary file holds is remembered in `checked`, which the searches
 * share.
 */
#include "roomwright/project/RecordingsFolder.h"

#include "ui/SaveLock.h"

#include <algorithm>

juce::Array<juce::File> unlistedSaveFilesOf(const juce::File& target)
{
    const juce::Array<juce::File> listed = saveLeftoversOf(target);
    return regularFilesBeside(target,
                              [&](const juce::File& f) { return namedAsSaveOf(f, target) && !listed.contains(f); });
}

RecordingsFolder::RecordingsFolder(const CompanionNames& n) : names(n)
{
    for (int k = 0; k < 2; ++k) {
        leftovers[k] = saveLeftoversOf(names[k]);
        unlisted[k] = unlistedSaveFilesOf(names[k]);
    }
}

int64_t RecordingsFolder::bytes() const
{
    // An upper figure for the recordings: find() skips the temporary files of a recording whose
    // own file matches, and stops at the first match among them.
    int64_t total = 0;
    for (int k = 0; k < 2; ++k) {
        total += names[k].getSize();
        for (const juce::Array<juce::File>* files : {&leftovers[k], &unlisted[k]})
            for (const juce::File& f : *files)
                total += f.getSize();
    }
    return total;
}

void RecordingsFolder::read(ReadProgress& progress)
{
    for (int k = 0; k < 2 && !progress.cancelled(); ++k)
        onDisk[k] = companionFactsOf(names[k], progress);
}

const std::optional<CompanionFacts>& RecordingsFolder::factsOfLeftover(const juce::File& leftover,
                                                                      ReadProgress& progress)
{
    // Keyed by full path, with failed reads kept too, so an unreadable file is not read again for
    // the next save. The returned reference stays good as the map grows.
    auto found = checked.find(leftover.getFullPathName());
    if (found == checked.end())
        found = checked.emplace(leftover.getFullPathName(), companionFactsOf(leftover, progress)).first;
    return found->second;
}

RecordingSources RecordingsFolder::find(const RecordingFacts& wanted, ReadProgress& progress)
{
    RecordingSources s;
    // Cleared by the first recording found nowhere. A cancel can end the loop early, and the value
    // then says nothing.
    s.complete = true;
    for (int k = 0; k < 2 && !progress.cancelled(); ++k) {
        const CompanionFacts& facts = wanted.*kCompanionFields[k];
        if (onDisk[k] && *onDisk[k] == facts) {
            s.of[k] = names[k];
            continue;
        }
        s.of[k] = juce::File();
        // Listed files come before unlisted ones and the first match wins. The cancel is checked
        // again after the read, which it may have cut short.
        for (const juce::Array<juce::File>* files : {&leftovers[k], &unlisted[k]})
            for (const juce::File& f : *files)
                if (s.of[k] == juce::File() && !progress.cancelled()
                    && factsOfLeftover(f, progress) == std::optional<CompanionFacts>(facts) && !progress.cancelled())
                    s.of[k] = f;
        s.complete = s.complete && s.of[k] != juce::File();
        s.renamed = true;
    }
    return s;
}

// One that holds what the project file holds is no newer save, and one its
// save did not prove whole (its length and digest noted once it was on disk)
// is none either, however well it reads: a file cut short in a value, or
// before its last sections, still parses.
std::vector<NewerSave> RecordingsFolder::newerSaves(const juce::File& project, ReadProgress& progress)
{
    std::vector<NewerSave> found;
    for (const juce::File& leftover : saveLeftoversOf(project)) {
        if (!saveLeftoverIsWhole(project, leftover))
            continue;
        const std::optional<RecordingFacts> facts = recordingsStatedIn(leftover);
        // The content comparison comes last, as it may have to read both files through.
        if (!facts || !facts->stated || leftover.hasIdenticalContentTo(project))
            continue;
        NewerSave save = saveOf(leftover, *facts, true, progress);
        if (progress.cancelled())
            return {};
        if (save.sources.complete)
            found.push_back(save);
    }
    // Files with equal times keep the order in which they were listed.
    std::stable_sort(found.begin(), found.end(), [](const NewerSave& a, const NewerSave& b) {
        return a.file.getLastModificationTime() > b.file.getLastModificationTime();
    });
    return found;
}

std::vector<NewerSave> RecordingsFolder::unlistedSaves(const juce::File& project, ReadProgress& progress)
{
    std::vector<NewerSave> found;
    for (const juce::File& file : unlistedSaveFilesOf(project)) {
        const std::optional<RecordingFacts> facts = recordingsStatedIn(file);
        if (!facts || !facts->stated || file.hasIdenticalContentTo(project))
            continue;
        // Kept even when its recordings are incomplete, unlike in newerSaves().
        found.push_back(saveOf(file, *facts, false, progress));
        if (progress.cancelled())
            return {};
    }
    return found;
}

NewerSave RecordingsFolder::saveOf(const juce::File& file, const RecordingFacts& facts, bool proven,
                                   ReadProgress& progress)
{
    RecordingSources sources;
    // A save without recordings is complete with no sources, and nothing is searched for.
    sources.complete = facts.namesNone();
    if (facts.namesSome())
        sources = find(facts, progress);
    return NewerSave {file, facts, sources, proven};
}
