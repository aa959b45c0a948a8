#include "roomwright/controller/InterruptedSave.h"

#include "device/zeq_safe_file.h"
#include "ui/Dialogs.h"
#include "ui/SaveLock.h"

#include <optional>
#include <utility>

namespace
{
using Field = CompanionFacts RecordingFacts::*;
constexpr Field kFields[] = {&RecordingFacts::excitation, &RecordingFacts::measurement};

// The files of one set of recordings as found: each companion's own file
// when it holds what is wanted, else a temporary file of a save of it that
// does; none when one of them is nowhere.
struct Sources
{
    juce::File of[2];
    bool complete = false;
    bool renamed = false; // at least one is still under a temporary name
};

class Folder
{
public:
    explicit Folder(const CompanionNames& n) : names(n)
    {
        onDisk[0] = companionFactsOf(names.excitation);
        onDisk[1] = companionFactsOf(names.measurement);
    }

    const juce::File& companion(int k) const { return k == 0 ? names.excitation : names.measurement; }
    const std::optional<CompanionFacts>& factsOf(int k) const { return onDisk[k]; }

    Sources find(const RecordingFacts& wanted) const
    {
        Sources s;
        s.complete = true;
        for (int k = 0; k < 2; ++k) {
            const CompanionFacts& facts = wanted.*kFields[k];
            if (onDisk[k] && *onDisk[k] == facts) {
                s.of[k] = companion(k);
                continue;
            }
            s.of[k] = temporaryHolding(companion(k), facts);
            s.complete = s.complete && s.of[k] != juce::File();
            s.renamed = true;
        }
        return s;
    }

private:
    // A complete temporary file of a save of `companion` that holds `facts`.
    static juce::File temporaryHolding(const juce::File& companion, const CompanionFacts& facts)
    {
        for (const juce::File& f : saveLeftoversOf(companion))
            if (companionFactsOf(f) == std::optional<CompanionFacts>(facts))
                return f;
        return {};
    }

    const CompanionNames& names;
    std::optional<CompanionFacts> onDisk[2];
};

// Moves the recordings of `sources` that are still under temporary names
// into place; false when one cannot be moved.
bool putInPlace(const Sources& sources, const CompanionNames& names)
{
    const juce::File* targets[] = {&names.excitation, &names.measurement};
    for (int k = 0; k < 2; ++k)
        if (sources.of[k] != *targets[k]
            && zeq_safe_commit(sources.of[k].getFullPathName().toRawUTF8(), targets[k]->getFullPathName().toRawUTF8())
                   != 0)
            return false;
    return true;
}

bool moveTo(const juce::File& from, const juce::File& to)
{
    return zeq_safe_move(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

// A project name beside `project`, with its two recordings' names, not yet taken.
juce::File keptProjectNameFor(const juce::File& project)
{
    for (int n = 1;; ++n) {
        const juce::String tag = n == 1 ? juce::String("interrupted save") : "interrupted save " + juce::String(n);
        const juce::File kept = keptNameFor(project, tag);
        const CompanionNames names = companionsOf(kept);
        if (!names.excitation.exists() && !names.measurement.exists())
            return kept;
    }
}

// A newer project file of an interrupted save whose recordings are all there.
struct NewerSave
{
    juce::File file;
    Sources sources;
};

std::optional<NewerSave> newestCompleteSave(const juce::File& project, const Folder& folder)
{
    std::optional<NewerSave> newest;
    for (const juce::File& leftover : saveLeftoversOf(project)) {
        const std::optional<RecordingFacts> facts = recordingsStatedIn(leftover);
        if (!facts || !facts->stated || facts->namesNone())
            continue;
        const Sources sources = folder.find(*facts);
        if (sources.complete
            && (!newest || leftover.getLastModificationTime() > newest->file.getLastModificationTime()))
            newest = NewerSave {leftover, sources};
    }
    return newest;
}

enum Choice
{
    kCancel = 0,
    kOpenNewer = 1,
    kOpenOlder = 2
};

int askAboutNewerSave(const juce::File& project, const juce::File& newer, const juce::File& keptAs)
{
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::QuestionIcon;
    request.title = "Newer save found";
    request.message = "A save of " + project.getFullPathName() + " was cut short. Its newer project file, "
                      + newer.getFileName() + ", is complete and goes with the recordings beside it, which "
                      + project.getFileName() + " was not saved with.\n\n"
                      + "Open the newer save, which then takes the older one's place? Or open the older save "
                        "without recordings, and keep the newer one as "
                      + keptAs.getFileName() + "?";
    request.buttons = {{"Open Newer Save", kOpenNewer, {}},
                       {"Open Older Save", kOpenOlder, {}},
                       {"Cancel", kCancel, juce::KeyPress(juce::KeyPress::escapeKey)}};
    return Dialogs::get().alert(request);
}
} // namespace

InterruptedSave::InterruptedSave(const juce::File& p, const RecordingFacts& s)
    : project(p), names(companionsOf(p)), stated(s)
{
}

bool InterruptedSave::recover()
{
    if (!stated.stated)
        return true; // a file from before: it takes whatever is there
    // The same order as a save takes them.
    const SaveLock projectLock(project), excitationLock(names.excitation), measurementLock(names.measurement);
    if (!projectLock.isHeld() || !excitationLock.isHeld() || !measurementLock.isHeld())
        return true;
    const std::optional<RecordingFacts> now = recordingsStatedIn(project);
    if (!now || !now->stated || now->excitation != stated.excitation || now->measurement != stated.measurement)
        return true; // saved again since it was read

    const Folder folder(names);
    if (!stated.namesNone()) {
        const Sources own = folder.find(stated);
        if (own.complete) {
            if (own.renamed)
                putInPlace(own, names);
            return true;
        }
    }

    juce::StringArray renamed;
    if (const std::optional<NewerSave> newer = newestCompleteSave(project, folder)) {
        const juce::File keptAs = keptProjectNameFor(project);
        switch (askAboutNewerSave(project, newer->file, keptAs)) {
        case kOpenNewer:
            if (putInPlace(newer->sources, names))
                zeq_safe_commit(newer->file.getFullPathName().toRawUTF8(), project.getFullPathName().toRawUTF8());
            return true;
        case kOpenOlder: {
            const CompanionNames keptNames = companionsOf(keptAs);
            const juce::File* keptTargets[] = {&keptNames.excitation, &keptNames.measurement};
            bool moved = true;
            for (int k = 0; k < 2 && moved; ++k) {
                // A file both saves hold alike (the same sweep) stays the older one's too.
                const juce::File& source = newer->sources.of[k];
                const bool shared = source == folder.companion(k) && folder.factsOf(k)
                                    && *folder.factsOf(k) == stated.*kFields[k];
                moved = shared ? source.copyFileTo(*keptTargets[k]) : moveTo(source, *keptTargets[k]);
            }
            if (moved && moveTo(newer->file, keptAs))
                kept = "The newer save was kept as " + keptAs.getFullPathName() + ", with its recordings.";
            break;
        }
        default: return false;
        }
    }

    // What is left at the recordings' names and is not the project's.
    const Folder left(names);
    for (int k = 0; k < 2; ++k) {
        const juce::File& companion = left.companion(k);
        if (!companion.existsAsFile() || (left.factsOf(k) && *left.factsOf(k) == stated.*kFields[k]))
            continue;
        const juce::File keptAs = keptNameFor(companion, "unmatched recording");
        if (moveTo(companion, keptAs))
            renamed.add(companion.getFileName() + " -> " + keptAs.getFileName());
    }
    if (!renamed.isEmpty())
        kept << (kept.isEmpty() ? "" : "\n") << "So that nothing is lost, the files there were renamed:\n"
             << renamed.joinIntoString("\n");
    return true;
}
