#include "roomwright/controller/InterruptedSave.h"

#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "roomwright/controller/FileStamp.h"
#include "ui/Dialogs.h"
#include "ui/SaveLock.h"
#include "ui/UnsyncedSave.h"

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

// The bytes of the file `from` written to the open file `out`, counted in
// `progress`; false on a failure or a cancel.
bool copyBytes(const juce::File& from, int out, ReadProgress& progress)
{
    const int in = open(pathOf(from).toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::vector<char> buffer((size_t)1 << 16);
    ssize_t got = 0;
    bool ok = true;
    while (ok && (got = read(in, buffer.data(), buffer.size())) > 0) {
        for (ssize_t done = 0, n = 0; ok && done < got; done += n)
            ok = (n = write(out, buffer.data() + done, (size_t)(got - done))) > 0;
        ok = ok && progress.advance(got);
    }
    close(in);
    return ok && got == 0;
}

// A copy of `from` under a new temporary name of `target`, made as a save
// makes its files: listed in the lock of `target` this process holds before
// it is made, then, written whole and on disk, with its length and digest.
// Its path; none, with nothing left, when it could not be made or the user
// cancelled (progress.cancelled()).
juce::File copyToTemp(const juce::File& from, const juce::File& target, ReadProgress& progress)
{
    const std::string to = pathOf(target).toStdString();
    std::unique_ptr<char, decltype(&std::free)> temp(zeq_safe_temp_template(to.c_str()), &std::free);
    const int out = temp != nullptr ? zeq_save_lock_make_temp(to.c_str(), temp.get(), 0666) : -1;
    if (out < 0)
        return {};
    const juce::File copy(juce::String::fromUTF8(temp.get()));
    const bool written = copyBytes(from, out, progress) && fsync(out) == 0;
    // A copy its lock does not prove whole is no copy to keep.
    if (close(out) != 0 || !written || zeq_save_lock_note_file(to.c_str(), temp.get(), nullptr, 1) != 0) {
        copy.deleteFile();
        return {};
    }
    return copy;
}

// The save locks of a project's three files, in the order every save and
// open takes them.
class ProjectLocks
{
public:
    explicit ProjectLocks(const juce::File& project)
        : project(project), names(companionsOf(project)), file(project), excitation(names.excitation),
          measurement(names.measurement)
    {
    }

    bool held() const { return file.isHeld() && excitation.isHeld() && measurement.isHeld(); }

    // The first of the three files whose held lock cannot list what a save
    // makes (another user's lock file, or one that could not be written);
    // none when every lock can.
    juce::File unlisted() const
    {
        const std::pair<const SaveLock*, juce::File> locks[] = {
            {&file, project}, {&excitation, names.excitation}, {&measurement, names.measurement}};
        for (const auto& [lock, target] : locks)
            if (lock->isHeld() && lock->saveStatus() != 0)
                return target;
        return {};
    }

    void removeLeftovers() const
    {
        for (const SaveLock* lock : {&file, &excitation, &measurement})
            lock->removeLeftovers();
    }

    // Whether saves of the three files may have left temporary files (saveLeftoversMayBeBeside).
    static bool mayHaveLeftovers(const juce::File& project)
    {
        const CompanionNames n = companionsOf(project);
        return saveLeftoversMayBeBeside(project) || saveLeftoversMayBeBeside(n.excitation)
               || saveLeftoversMayBeBeside(n.measurement);
    }

private:
    const juce::File project;
    const CompanionNames names;
    const SaveLock file, excitation, measurement;
};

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

// The newer save kept as a project of its own at `keptAs`, as a save of it
// would be made, holding the locks of its three files: its recordings copied
// beside their new names, the project file moved there, then the copies
// given their names. Until the project file moves, the newer save waits where
// it was, with its recordings, and the next open offers it again (and
// removes the copies); once it has moved, the kept project's own open puts
// what waits in order. The copies are made as a task when they are large.
// False when a step failed (`moves` receives a line for it) or the user
// cancelled the copies (`cancelled`; nothing changed then).
bool keepNewerApart(const NewerSave& newer, const juce::File& keptAs, juce::StringArray& moves, bool& unsynced,
                    bool& cancelled)
{
    const CompanionNames keptNames = companionsOf(keptAs);
    const ProjectLocks locks(keptAs);
    if (!locks.held()) {
        moves.add("could not be locked for a save: " + keptAs.getFileName());
        return false;
    }
    if (const juce::File target = locks.unlisted(); target != juce::File()) {
        moves.add("could not be listed in its save lock: " + saveLockFileOf(target).getFullPathName());
        return false;
    }
    locks.removeLeftovers();
    juce::File copies[2];
    bool placed[2] {};
    const auto dropCopies = [&] {
        for (int k = 0; k < 2; ++k)
            (placed[k] ? keptNames[k] : copies[k]).deleteFile();
    };
    const auto failed = [&](const juce::String& what, const juce::File& from, const juce::File& to) {
        moves.add("could not be " + what + ": " + renamedLine(from, to));
        dropCopies();
        return false;
    };
    int64_t bytes = 0;
    for (const juce::File& source : newer.sources.of)
        bytes += source.getSize();
    int notCopied = -1;
    cancelled = !ReadProgress::run("Copying measurement data...", bytes, [&](ReadProgress& progress) {
        progress.expect(bytes);
        for (int k = 0; k < 2 && notCopied < 0; ++k)
            if (newer.sources.of[k] != juce::File()
                && (copies[k] = copyToTemp(newer.sources.of[k], keptNames[k], progress)) == juce::File())
                notCopied = k;
        return !progress.cancelled();
    });
    if (cancelled) {
        dropCopies();
        return false;
    }
    if (notCopied >= 0)
        return failed("copied", newer.sources.of[notCopied], keptNames[notCopied]);
    // A name taken while the question was up stops it before anything moves.
    for (int k = 0; k < 2; ++k)
        if (copies[k] != juce::File() && (keptNames[k].exists() || keptNames[k].isSymbolicLink()))
            return failed("moved", newer.sources.of[k], keptNames[k]);
    if (!moveTo(newer.file, keptAs, unsynced))
        return failed("moved", newer.file, keptAs);
    for (int k = 0; k < 2; ++k) {
        if (copies[k] == juce::File())
            continue;
        const std::string to = pathOf(keptNames[k]).toStdString();
        const std::string like = pathOf(newer.sources.of[k]).toStdString();
        placed[k] = tookName(zeq_safe_commit_new(pathOf(copies[k]).toRawUTF8(), to.c_str(), like.c_str()), unsynced);
        if (!placed[k]) {
            // Undone: the newer save waits where it did, to be offered again.
            if (!moveTo(keptAs, newer.file, unsynced))
                moves.add("moved: " + renamedLine(newer.file, keptAs));
            return failed("moved", newer.sources.of[k], keptNames[k]);
        }
    }
    return true;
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
        kept << (kept.isEmpty() ? "" : "\n")
             << unsyncedSaveText("The files moved for " + project.getFileName() + " took their new names", "the moves")
             << " The next open of " << project.getFileName() << " then looks again.";
    return go;
}

bool InterruptedSave::putInOrder()
{
    // The same order as a save takes them, held from the first look to the last move.
    const ProjectLocks locks(project);
    if (!folderCanBeWritten(project.getParentDirectory()))
        return readWhereTheyWait("its folder cannot be written", "where the folder can be written");
    if (!locks.held())
        return true;
    // What the open would move or make, a lock must list first.
    if (const juce::File target = locks.unlisted(); target != juce::File())
        return readWhereTheyWait("the save lock " + saveLockFileOf(target).getFullPathName()
                                     + " cannot be written (another user's, or on a failing medium)",
                                 "where it can be written");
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
        case kOpenNewer: {
            // The project file it replaces is looked at again: the question was up meanwhile.
            if (stampOf(project) != projectSeen) {
                moves.add("not replaced, as it changed meanwhile: " + project.getFileName());
                return fail(cutShort, moves);
            }
            // What an open stopped while it kept this save apart left goes.
            if (ProjectLocks::mayHaveLeftovers(keptAs))
                ProjectLocks(keptAs).removeLeftovers();
            // As its save would have: the project file first, while the
            // older one's recordings stay where an open of it finds them,
            // then the recordings, where an open of the newer finds them.
            if (!tookName(zeq_safe_commit(pathOf(newer->file).toRawUTF8(), pathOf(project).toRawUTF8()), unsynced)) {
                moves.add("could not be moved: " + renamedLine(newer->file, project));
                return fail(cutShort, moves);
            }
            if (!putInPlace(newer->sources, names, renamed, moves, unsynced))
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
            bool cancelled = false;
            if (!keepNewerApart(*newer, keptAs, moves, unsynced, cancelled))
                return cancelled ? false
                                 : fail("The newer save could not be kept as " + keptAs.getFullPathName() + ":", moves);
            for (int k = 0; k < 2; ++k) {
                const juce::File& source = newer->sources.of[k];
                if (source != juce::File() && source != names[k] && !(own && own->of[k] == source)
                    && saveLeftoverIsOwn(names[k], source))
                    source.deleteFile();
            }
            if (own && own->renamed && !putInPlace(*own, names, renamed, moves, unsynced))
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

bool InterruptedSave::readWhereTheyWait(const juce::String& why, const juce::String& until)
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

bool InterruptedSave::fail(const juce::String& what, const juce::StringArray& moves)
{
    failure = true;
    kept = what + "\n" + moves.joinIntoString("\n") + "\nNothing was removed. The next open of "
           + project.getFileName() + " looks again.";
    return false;
}
