#include "roomwright/controller/InterruptedSave.h"

#include "device/zeq_safe_file.h"
#include "roomwright/controller/FileStamp.h"
#include "ui/Dialogs.h"
#include "ui/SaveLock.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// The files of one set of recordings as found: each companion's own file
// when it holds what is wanted, else a temporary file of a save of it that
// does; none when one of them is nowhere.
struct Sources
{
    juce::File of[2];
    bool complete = false;
    bool renamed = false; // at least one is still under a temporary name
};

// The companions as they stand, and the temporary files of their saves, read
// once each: on the task's thread while it looks, then on the message thread
// for what is done with them.
class Folder
{
public:
    explicit Folder(const CompanionNames& n) : names(n)
    {
        for (int k = 0; k < 2; ++k)
            leftovers[k] = saveLeftoversOf(names[k]);
    }

    // Reads the companions; check progress.cancelled() after it.
    void read(ReadProgress& progress)
    {
        for (int k = 0; k < 2 && !progress.cancelled(); ++k)
            onDisk[k] = companionFactsOf(names[k], progress);
    }

    const juce::File& companion(int k) const { return names[k]; }
    const std::optional<CompanionFacts>& factsOf(int k) const { return onDisk[k]; }
    const std::optional<CompanionFacts> (&facts() const)[2] { return onDisk; }

    // Check progress.cancelled() after each.
    Sources find(const RecordingFacts& wanted, ReadProgress& progress)
    {
        Sources s;
        s.complete = true;
        for (int k = 0; k < 2 && !progress.cancelled(); ++k) {
            const CompanionFacts& facts = wanted.*kCompanionFields[k];
            if (onDisk[k] && *onDisk[k] == facts) {
                s.of[k] = companion(k);
                continue;
            }
            s.of[k] = temporaryHolding(k, facts, progress);
            s.complete = s.complete && s.of[k] != juce::File();
            s.renamed = true;
        }
        return s;
    }

private:
    // A complete temporary file of a save of companion `k` that holds `facts`.
    juce::File temporaryHolding(int k, const CompanionFacts& facts, ReadProgress& progress)
    {
        for (const juce::File& f : leftovers[k]) {
            auto found = checked.find(f.getFullPathName());
            if (found == checked.end())
                found = checked.emplace(f.getFullPathName(), companionFactsOf(f, progress)).first;
            if (progress.cancelled())
                return {};
            if (found->second == std::optional<CompanionFacts>(facts))
                return f;
        }
        return {};
    }

    const CompanionNames& names;
    std::optional<CompanionFacts> onDisk[2];
    juce::Array<juce::File> leftovers[2];
    std::map<juce::String, std::optional<CompanionFacts>> checked;
};

juce::String pathOf(const juce::File& f)
{
    return f.getFullPathName();
}

// Whether this process may make, rename and remove files in `folder` (a
// read-only medium, or a folder of another user's, may not).
bool folderCanBeWritten(const juce::File& folder)
{
    return faccessat(AT_FDCWD, pathOf(folder).toRawUTF8(), W_OK, AT_EACCESS) == 0;
}

// Gives `from` the name `to`, over nothing (see tookName for `unsynced`).
bool moveTo(const juce::File& from, const juce::File& to, bool& unsynced)
{
    return tookName(zeq_safe_move(pathOf(from).toRawUTF8(), pathOf(to).toRawUTF8()), unsynced);
}

// A copy of `from` named `to`, over nothing: written beside it, then moved.
bool copyTo(const juce::File& from, const juce::File& to, bool& unsynced)
{
    std::unique_ptr<char, decltype(&std::free)> temp(zeq_safe_temp_name(pathOf(to).toRawUTF8()), &std::free);
    if (temp == nullptr)
        return false;
    const juce::File copy(juce::String::fromUTF8(temp.get()));
    if (from.copyFileTo(copy) && moveTo(copy, to, unsynced))
        return true;
    copy.deleteFile();
    return false;
}

// Moves the recordings of `sources` that are still under temporary names
// into place, stopping at the first that cannot be moved. A file standing at
// a name (the older recording a save cut short meant to replace, or a file
// it had yet to keep apart) is first kept under a new name: `kept` receives
// a line for it; one put there after that is never replaced. `moves`
// receives a line for each move made or tried; false when one failed.
bool putInPlace(const Sources& sources, const CompanionNames& names, juce::StringArray& kept, juce::StringArray& moves,
                bool& unsynced)
{
    for (int k = 0; k < 2; ++k) {
        if (sources.of[k] == names[k] || sources.of[k] == juce::File()) // none: saved without recordings
            continue;
        if (names[k].exists() || names[k].isSymbolicLink()) {
            const juce::File apart = keepRecordingApart(names[k]);
            if (apart == juce::File()) {
                moves.add("could not be moved: " + names[k].getFileName());
                return false;
            }
            kept.add(renamedLine(names[k], apart));
            moves.add("moved: " + renamedLine(names[k], apart));
        }
        const std::string to = pathOf(names[k]).toStdString();
        const bool moved =
            tookName(zeq_safe_commit_new(pathOf(sources.of[k]).toRawUTF8(), to.c_str(), to.c_str()), unsynced);
        moves.add((moved ? "moved: " : "could not be moved: ") + renamedLine(sources.of[k], names[k]));
        if (!moved)
            return false;
    }
    return true;
}

// A newer project file of an interrupted save whose recordings are all there,
// or that was saved without any (no sources then).
struct NewerSave
{
    juce::File file;
    RecordingFacts facts;
    Sources sources;
};

// One that holds what the project file holds is no newer save, and one its
// save did not prove whole (its length and digest noted once it was on disk)
// is none either, however well it reads: a file cut short in a value, or
// before its last sections, still parses.
std::optional<NewerSave> newestCompleteSave(const juce::File& project, Folder& folder, ReadProgress& progress)
{
    std::optional<NewerSave> newest;
    for (const juce::File& leftover : saveLeftoversOf(project)) {
        if (!saveLeftoverIsWhole(project, leftover))
            continue;
        const std::optional<RecordingFacts> facts = recordingsStatedIn(leftover);
        if (!facts || !facts->stated || leftover.hasIdenticalContentTo(project))
            continue;
        Sources sources;
        sources.complete = facts->namesNone();
        if (facts->namesSome())
            sources = folder.find(*facts, progress);
        if (progress.cancelled())
            return std::nullopt;
        if (sources.complete
            && (!newest || leftover.getLastModificationTime() > newest->file.getLastModificationTime()))
            newest = NewerSave {leftover, *facts, sources};
    }
    return newest;
}

// The newer save's files moved (or, for a recording the older project holds
// too, copied) to a project of their own at `keptAs`; on a failure what was
// done is undone. `moves` receives a line for each step that failed or stands.
bool keepNewerApart(const NewerSave& newer, const bool (&shared)[2], const juce::File& keptAs, juce::StringArray& moves,
                    bool& unsynced)
{
    const CompanionNames keptNames = companionsOf(keptAs);
    struct Step
    {
        juce::File from, to;
        bool copy;
    };
    std::vector<Step> steps;
    for (int k = 0; k < 2; ++k)
        if (newer.sources.of[k] != juce::File())
            steps.push_back({newer.sources.of[k], keptNames[k], shared[k]});
    steps.push_back({newer.file, keptAs, false});

    size_t done = 0;
    for (; done < steps.size(); ++done) {
        const Step& s = steps[done];
        if (!(s.copy ? copyTo(s.from, s.to, unsynced) : moveTo(s.from, s.to, unsynced)))
            break;
    }
    if (done == steps.size())
        return true;
    moves.add("could not be " + juce::String(steps[done].copy ? "copied: " : "moved: ")
              + renamedLine(steps[done].from, steps[done].to));
    while (done-- > 0) {
        const Step& s = steps[done];
        if (!(s.copy ? s.to.deleteFile() : moveTo(s.to, s.from, unsynced)))
            moves.add((s.copy ? "copied: " : "moved: ") + renamedLine(s.from, s.to));
    }
    return false;
}

// Reads the companions and the temporary files of saves beside them, as a
// task when they are large: `own`, the project's recordings where they are
// found whole, and `newer`, a newer save proven whole. False when the user
// cancelled.
bool lookAt(const juce::File& project, const RecordingFacts& stated, Folder& folder, std::optional<Sources>& own,
            std::optional<NewerSave>& newer)
{
    int64_t bytes = 0;
    for (int k = 0; k < 2; ++k) {
        bytes += folder.companion(k).getSize();
        for (const juce::File& leftover : saveLeftoversOf(folder.companion(k)))
            bytes += leftover.getSize();
    }
    return ReadProgress::run("Checking measurement data...", bytes, [&](ReadProgress& progress) {
        progress.expect(bytes);
        folder.read(progress);
        if (stated.namesSome() && !progress.cancelled()) {
            const Sources found = folder.find(stated, progress);
            if (found.complete)
                own = found;
        }
        if (!progress.cancelled())
            newer = newestCompleteSave(project, folder, progress);
        return !progress.cancelled();
    });
}

enum Choice
{
    kCancel = 0,
    kOpenNewer = 1,
    kOpenOlder = 2
};

juce::String withRecordings(const NewerSave& newer)
{
    return newer.facts.namesNone() ? "saved without recordings" : "with its recordings";
}

int askAboutNewerSave(const juce::File& project, const NewerSave& newer, const juce::File& keptAs, bool olderWhole)
{
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::QuestionIcon;
    request.title = "Newer save found";
    request.message = "A save of " + project.getFullPathName() + " was cut short before its newer project file, "
                      + newer.file.getFileName() + ", took the older one's place. The newer save is complete, "
                      + withRecordings(newer) + ".\n\n"
                      + "Open the newer save, which then takes the older one's place? Or open the older save"
                      + (olderWhole ? juce::String() : juce::String(" without recordings"))
                      + ", and keep the newer one as " + keptAs.getFileName() + "?";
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
    const bool go = putInOrder();
    // Moves that took their names where the folder could not be flushed to
    // disk are moves made: said so, whatever came of the rest.
    if (unsynced)
        kept << (kept.isEmpty() ? "" : "\n") << "The files moved for " << project.getFileName()
             << " took their new names, but its folder could not be written to disk, so the moves may not outlast "
                "a power cut or the removal of the medium; the next open of "
             << project.getFileName() << " then looks again.";
    return go;
}

bool InterruptedSave::putInOrder()
{
    // The same order as a save takes them, held from the first look to the last move.
    const SaveLock projectLock(project), excitationLock(names.excitation), measurementLock(names.measurement);
    if (!folderCanBeWritten(project.getParentDirectory()))
        return readWhereTheyWait();
    if (!projectLock.isHeld() || !excitationLock.isHeld() || !measurementLock.isHeld())
        return true;
    const std::optional<RecordingFacts> now = recordingsStatedIn(project);
    if (!now || now->stated != stated.stated || now->excitation != stated.excitation
        || now->measurement != stated.measurement)
        return true; // saved again since it was read
    const FileStamp projectSeen = stampOf(project);

    // The files are read, as a task when they are large; what becomes of them
    // is asked and done here, once that has ended: never after a Cancel.
    Folder folder(names);
    std::optional<Sources> own;
    std::optional<NewerSave> newer;
    if (!lookAt(project, stated, folder, own, newer))
        return false;

    const juce::String cutShort = "A save of " + project.getFullPathName() + " was cut short, and its files could "
                                  "not all be put in order:";
    juce::StringArray moves, renamed;
    // What the project file that opens names.
    RecordingFacts opened = stated;
    // A file from before takes whatever stands at the names.
    const bool olderWhole = own || !stated.stated;
    if (newer) {
        const juce::File keptAs = keptProjectNameFor(project, "interrupted save");
        switch (askAboutNewerSave(project, *newer, keptAs, olderWhole)) {
        case kOpenNewer:
            // The project file it replaces is looked at again: the question was up meanwhile.
            if (stampOf(project) != projectSeen) {
                moves.add("not replaced, as it changed meanwhile: " + project.getFileName());
                return fail(cutShort, moves);
            }
            if (!putInPlace(newer->sources, names, renamed, moves, unsynced))
                return fail(cutShort, moves);
            if (!tookName(zeq_safe_commit(pathOf(newer->file).toRawUTF8(), pathOf(project).toRawUTF8()), unsynced)) {
                moves.add("could not be moved: " + renamedLine(newer->file, project));
                return fail(cutShort, moves);
            }
            if (newer->facts.namesNone()) {
                // Saved without recordings: what stands at their names is not its own.
                opened = newer->facts;
                break;
            }
            kept = renamedNote(renamed);
            return true;
        case kOpenOlder: {
            // A file both saves hold alike (the same sweep, or recordings a
            // save kept) stays the older one's too, and the newer one gets a
            // copy; a file from before takes whatever stands at the names.
            NewerSave apart = *newer;
            bool shared[2];
            for (int k = 0; k < 2; ++k) {
                const juce::File& source = apart.sources.of[k];
                const bool olderToo = own && own->of[k] == source;
                shared[k] = olderToo
                            || (source == folder.companion(k)
                                && (!stated.stated
                                    || (folder.factsOf(k) && *folder.factsOf(k) == stated.*kCompanionFields[k])));
                if (olderToo)
                    apart.sources.of[k] = names[k]; // where the older one's goes first
            }
            if (own && own->renamed && !putInPlace(*own, names, renamed, moves, unsynced))
                return fail(cutShort, moves);
            if (!keepNewerApart(apart, shared, keptAs, moves, unsynced))
                return fail("The newer save could not be kept as " + keptAs.getFullPathName() + ":", moves);
            kept = "The newer save was kept as " + keptAs.getFullPathName() + ", " + withRecordings(*newer) + ".";
            if (!renamed.isEmpty())
                kept << "\n" << renamedNote(renamed);
            if (olderWhole)
                return true;
            renamed.clear();
            break;
        }
        default: return false;
        }
    } else if (own) {
        if (own->renamed && !putInPlace(*own, names, renamed, moves, unsynced))
            return fail(cutShort, moves);
        kept = renamedNote(renamed);
        return true;
    } else if (!stated.stated) {
        return true;
    }

    // What is left at the recordings' names and is not the project's: the
    // project opens without its recordings.
    unlikeText = companionsUnlike(names, opened, folder.facts());
    for (int k = 0; k < 2; ++k) {
        const juce::File& companion = folder.companion(k);
        if (!companion.existsAsFile() || (folder.factsOf(k) && *folder.factsOf(k) == opened.*kCompanionFields[k]))
            continue;
        const juce::File keptAs = keepRecordingApart(companion);
        if (keptAs != juce::File())
            renamed.add(renamedLine(companion, keptAs));
    }
    if (!renamed.isEmpty())
        kept << (kept.isEmpty() ? "" : "\n") << renamedNote(renamed);
    return true;
}

bool InterruptedSave::readWhereTheyWait()
{
    // Only what the locks this process could take list is known; nothing is
    // moved, and nothing asked.
    Folder folder(names);
    std::optional<Sources> own;
    std::optional<NewerSave> newer;
    if (!lookAt(project, stated, folder, own, newer))
        return false;
    const bool waiting = own && own->renamed;
    if (!waiting && !newer)
        return true;
    kept = "A save of " + project.getFullPathName() + " was cut short, and its folder cannot be written, so its files "
           "were left as they are.";
    if (waiting) {
        readSources = CompanionNames {own->of[0], own->of[1]};
        juce::StringArray where;
        for (int k = 0; k < 2; ++k)
            if (own->of[k] != names[k])
                where.add(own->of[k].getFileName() + " (for " + names[k].getFileName() + ")");
        kept << " The project was read with its recordings from where they wait:\n" << where.joinIntoString("\n");
    }
    if (newer)
        kept << "\nA newer save, complete, waits as " << newer->file.getFileName() << ".";
    kept << "\nThe save is finished at the next open where the folder can be written.";
    return true;
}

bool InterruptedSave::fail(const juce::String& what, const juce::StringArray& moves)
{
    failure = true;
    kept = what + "\n" + moves.joinIntoString("\n") + "\nNothing was removed. The next open of "
           + project.getFileName() + " looks again.";
    return false;
}
