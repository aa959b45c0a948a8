#include "roomwright/project/InterruptedSave.h"

#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "device/zeq_status.h"
#include "roomwright/project/FileStamp.h"
#include "roomwright/project/KeptSave.h"
#include "roomwright/project/ProjectLocks.h"
#include "roomwright/project/RecordingsInPlace.h"
#include "ui/Dialogs.h"
#include "ui/SaveLock.h"
#include "ui/UnsyncedSave.h"

#include <optional>
#include <string>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::String pathOf(const juce::File& f)
{
    return f.getFullPathName();
}

// 0 when this process may make, rename and remove files in `folder`; else
// why not, as an errno (a read-only medium: EROFS; a folder of another
// user's: EACCES).
int folderWriteError(const juce::File& folder)
{
    return faccessat(AT_FDCWD, pathOf(folder).toRawUTF8(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Reads the companions and the temporary files of saves beside them, as a
// task when they are large: `own`, the project's recordings where they are
// found whole, `newer`, a newer save proven whole, and, when asked for, the
// project files of saves that no lock lists (RecordingsFolder::unlistedSaves).
// False when the user cancelled.
bool lookAt(const juce::File& project, const RecordingFacts& stated, RecordingsFolder& folder,
            std::optional<RecordingSources>& own, std::optional<NewerSave>& newer,
            std::vector<NewerSave>* unlisted = nullptr)
{
    const int64_t bytes = folder.bytes();
    return ReadProgress::run("Checking measurement data...", bytes, [&](ReadProgress& progress) {
        progress.expect(bytes);
        folder.read(progress);
        if (stated.namesSome() && !progress.cancelled()) {
            const RecordingSources found = folder.find(stated, progress);
            if (found.complete)
                own = found;
        }
        if (!progress.cancelled()) {
            const std::vector<NewerSave> saves = folder.newerSaves(project, progress);
            if (!saves.empty())
                newer = saves.front();
        }
        if (unlisted != nullptr && !progress.cancelled())
            *unlisted = folder.unlistedSaves(project, progress);
        return !progress.cancelled();
    });
}

// Why the lock of `target` stops the open from putting anything in order,
// to stand inside a sentence.
juce::String lockTroubleOf(const juce::File& target, int status)
{
    if (status == ZEQ_ERR_FOREIGN)
        return "the save lock " + saveLockFileOf(target).getFullPathName() + " cannot be read as one ("
               + foreignLockReason(target) + ")";
    const juce::String clause = status == ZEQ_ERR_UNREADABLE ? unreadableLockClause(target) : saveLockTrouble(target);
    return clause.substring(0, 1).toLowerCase() + clause.substring(1);
}

// When the next open can put in order what the lock of `target` stopped, to
// end a sentence.
juce::String lockAwaitsOf(const juce::File& target, int status)
{
    if (status == ZEQ_ERR_UNREADABLE)
        return "where it can be read";
    const juce::String awaits = saveLockAwaits(target);
    return awaits.isNotEmpty() ? awaits : "where it can be written"; // none held: no lock of ours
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
    // Project files of saves no lock lists, kept under names an open finds,
    // whatever came of the rest.
    if (!unlistedKept.isEmpty())
        kept << (kept.isEmpty() ? "" : "\n") << renamedNote(unlistedKept);
    // Moves that took their names where the folder could not be flushed to
    // disk are moves made: said so, whatever came of the rest.
    if (unsynced)
        kept << (kept.isEmpty() ? "" : "\n")
             << unsyncedSaveText("The files moved for " + project.getFileName() + " took their new names", "the moves")
             << " The next open of " << project.getFileName() << " then looks again.";
    return go;
}

bool InterruptedSave::putInOrder()
{
    // The same order as a save takes them, held from the first look to the last move.
    const ProjectLocks locks(project);
    const int refused = folderWriteError(project.getParentDirectory());
    if (refused == EROFS)
        return readWhereTheyWait("its medium is read-only", "where the medium can be written");
    if (refused != 0)
        return readWhereTheyWait("its folder cannot be written", "where the folder can be written");
    // What the open would move or make, a lock must list first; a lock that
    // cannot be read whole still tells where the files wait.
    int trouble = 0;
    if (const juce::File target = locks.troubled(trouble); target != juce::File()) {
        return readWhereTheyWait(lockTroubleOf(target, trouble), lockAwaitsOf(target, trouble),
                                 locks.unlistedAreLeftovers());
    }
    if (!locks.held())
        return true; // another save of it runs: read as it stands
    const std::optional<RecordingFacts> now = recordingsStatedIn(project);
    if (!now || now->stated != stated.stated || now->excitation != stated.excitation
        || now->measurement != stated.measurement)
        return true; // saved again since it was read
    if (!repair())
        return false;
    // What keeping a save apart, cut short, left is put in order too, under the project's locks.
    if (const juce::String tidied = tidyKeptSaves(project, unsynced); tidied.isNotEmpty())
        kept << (kept.isEmpty() ? "" : "\n") << tidied;
    return true;
}

bool InterruptedSave::repair()
{
    const FileStamp projectSeen = stampOf(project);
    // The files are read, as a task when they are large; what becomes of them
    // is asked and done here, once that has ended: never after a Cancel.
    RecordingsFolder folder(names);
    std::optional<RecordingSources> own;
    std::optional<NewerSave> newer;
    std::vector<NewerSave> unlisted;
    if (!lookAt(project, stated, folder, own, newer, &unlisted))
        return false;
    // A file from before takes whatever stands at the names.
    const bool olderWhole = own || !stated.stated;
    // Asked before anything moves, so that a Cancel leaves the folder as it
    // was: what the kept name's locks list that nothing needs goes only once
    // the newer save is kept there (keepSaveApart).
    const juce::File keptAs = newer ? keptSaveNameFor(project, kInterruptedSaveTag, true) : juce::File();
    const int choice = newer ? askAboutNewerSave(project, *newer, keptAs, olderWhole) : kCancel;
    if ((newer && choice != kOpenNewer && choice != kOpenOlder) || !keepUnlisted(unlisted))
        return false;

    const juce::String cutShort = "A save of " + project.getFullPathName() + " was cut short, and its files could "
                                  "not all be put in order:";
    juce::StringArray moves, renamed;
    // What the project file that opens names.
    RecordingFacts opened = stated;
    if (newer) {
        switch (choice) {
        case kOpenNewer: {
            // The project file it replaces is looked at again: the question was up meanwhile.
            if (stampOf(project) != projectSeen) {
                moves.add("not replaced, as it changed meanwhile: " + project.getFileName());
                return fail(cutShort, moves);
            }
            // So is the newer one, proven whole again just before it moves:
            // another program may have put a file at its name meanwhile.
            if (!saveLeftoverIsWhole(project, newer->file)) {
                moves.add("not taken, as it changed meanwhile: " + newer->file.getFileName());
                return fail(cutShort, moves);
            }
            // As its save would have: the project file first, while the
            // older one's recordings stay where an open of it finds them,
            // then the recordings, where an open of the newer finds them.
            if (!tookName(zeq_safe_commit(pathOf(newer->file).toRawUTF8(), pathOf(project).toRawUTF8()), unsynced)) {
                moves.add("could not be moved: " + renamedLine(newer->file, project));
                return fail(cutShort, moves);
            }
            // The older project file is gone, as the user asked: said first, whatever comes of the rest.
            moves.add("replaced: " + project.getFileName() + ", the older project file, by the newer save ("
                      + renamedLine(newer->file, project) + ")");
            removedAny = true;
            if (!putRecordingsInPlace(newer->sources, names, project, renamed, moves, unsynced))
                return fail(cutShort, moves);
            if (newer->facts.namesNone()) {
                // Saved without recordings: what stands at their names is not its own.
                opened = newer->facts;
                break;
            }
            kept = renamedNote(renamed);
            return true;
        }
        case kOpenOlder: {
            // The newer save is whole under its own name before anything of
            // the older one moves; its recordings under temporary names that
            // the older one does not use are copies then, and go.
            KeepingApart keeping;
            const bool keptWhole = keepSaveApart(*newer, keptAs, project, keeping);
            unsynced = unsynced || keeping.unsynced;
            if (keeping.cancelled)
                return false;
            if (keeping.waiting)
                return fail("The newer save was moved to " + keptAs.getFullPathName()
                                + ", but not all of its recordings could take their names:",
                            keeping.moves,
                            "Nothing was removed. The next open of " + keptAs.getFileName()
                                + " puts its recordings in place; the next open of " + project.getFileName()
                                + " opens the older save.");
            if (!keptWhole)
                return fail("The newer save could not be kept as " + keptAs.getFullPathName() + ":", keeping.moves);
            moves.add("moved: " + renamedLine(newer->file, keptAs) + " (the newer save, "
                      + withRecordings(*newer) + ")");
            for (int k = 0; k < 2; ++k) {
                const juce::File& source = newer->sources.of[k];
                if (source != juce::File() && source != names[k] && !(own && own->of[k] == source)
                    && saveLeftoverIsOwn(names[k], source) && source.deleteFile()) {
                    moves.add("removed: " + source.getFileName() + ", copied as "
                              + companionsOf(keptAs)[k].getFileName());
                    removedAny = true;
                }
            }
            if (own && own->renamed && !putRecordingsInPlace(*own, names, project, renamed, moves, unsynced))
                return fail(cutShort, moves);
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
        if (own->renamed && !putRecordingsInPlace(*own, names, project, renamed, moves, unsynced))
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

bool InterruptedSave::readWhereTheyWait(const juce::String& why, const juce::String& until, bool keepUnlistedSaves)
{
    // Only what the locks this process could take list is known; nothing is
    // moved, and nothing asked, but for project files no lock lists, which
    // no save would otherwise ever reach.
    RecordingsFolder folder(names);
    std::optional<RecordingSources> own;
    std::optional<NewerSave> newer;
    std::vector<NewerSave> unlisted;
    if (!lookAt(project, stated, folder, own, newer, keepUnlistedSaves ? &unlisted : nullptr)
        || !keepUnlisted(unlisted))
        return false;
    const bool waiting = own && own->renamed;
    if (!waiting && !newer) {
        // Said where a file named like a save's was kept: why no lock listed it.
        if (!unlistedKept.isEmpty())
            kept = "No save lock of " + project.getFullPathName() + " lists the files below, as " + why + ".";
        return true;
    }
    kept = "A save of " + project.getFullPathName() + " was cut short, and " + why
           + ", so its files were left as they are.";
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
    kept << "\nThe save is finished at the next open " << until << ".";
    return true;
}

bool InterruptedSave::keepUnlisted(const std::vector<NewerSave>& saves)
{
    for (const NewerSave& save : saves) {
        const juce::File keptAs = keptSaveNameFor(project, kNamedLikeATemporaryFileTag);
        KeepingApart keeping;
        const bool whole = keepSaveApart(save, keptAs, project, keeping);
        unsynced = unsynced || keeping.unsynced;
        if (keeping.cancelled)
            return false;
        if (whole)
            unlistedKept.add(keptSaveLine(save, keptAs));
        else
            unlistedKept.add("could not be kept as " + keptAs.getFileName() + ":\n"
                             + keeping.moves.joinIntoString("\n"));
    }
    return true;
}

bool InterruptedSave::fail(const juce::String& what, const juce::StringArray& moves, const juce::String& after)
{
    failure = true;
    kept = what + "\n" + moves.joinIntoString("\n") + "\n"
           + (after.isNotEmpty() ? after
                                 : juce::String(removedAny ? "Nothing else was removed." : "Nothing was removed.")
                                       + " The next open of " + project.getFileName() + " looks again.");
    return false;
}
