#include "roomwright/project/KeptSave.h"

#include "device/zeq_file_copy.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "roomwright/project/ProjectLocks.h"
#include "roomwright/project/RecordingsInPlace.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{
std::string pathString(const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

// The bytes of the file `from` written to the open file `out`, counted in
// `progress`; false on a failure or a cancel.
bool copyBytes(const juce::File& from, int out, ReadProgress& progress)
{
    const int in = open(pathString(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const zeq_copy_progress counted = [](void* context, int64_t bytes) {
        return static_cast<ReadProgress*>(context)->advance(bytes) ? 0 : 1;
    };
    const bool ok = zeq_file_copy(in, out, counted, &progress) == 0;
    close(in);
    return ok;
}

// A copy of `from` under a new temporary name of `target`, made as a save
// makes its files: with the mode of `modeOf` from the start, listed in the
// lock of `target` this process holds before it is made, then, written whole
// and on disk, with its length and digest. Its path; none, with nothing
// left, when it could not be made or the user cancelled (progress.cancelled()).
juce::File copyToTemp(const juce::File& from, const juce::File& target, const juce::File& modeOf,
                      ReadProgress& progress)
{
    const std::string to = pathString(target), like = pathString(modeOf);
    char* made = nullptr;
    const int out = zeq_safe_temp_open(to.c_str(), like.c_str(), &made);
    if (out < 0)
        return {};
    const std::unique_ptr<char, decltype(&std::free)> temp(made, &std::free);
    const juce::File copy(juce::String::fromUTF8(temp.get()));
    const bool written = copyBytes(from, out, progress) && fsync(out) == 0;
    // A copy its lock does not prove whole is no copy to keep.
    if (close(out) != 0 || !written || zeq_save_lock_note_file(to.c_str(), temp.get(), nullptr, 1) != 0) {
        copy.deleteFile();
        return {};
    }
    return copy;
}

// Why the copy of `from` for `to` could not be made, for the user: the lock
// that could not list it, where that was why.
juce::String notCopied(const juce::File& from, const juce::File& to)
{
    const juce::String line = "could not be copied: " + renamedLine(from, to);
    const juce::String trouble = saveLockTrouble(to);
    return trouble.isEmpty() ? line : line + " (" + trouble + ", so it cannot list the copy)";
}
} // namespace

const char* const kInterruptedSaveTag = "interrupted save";
const char* const kLeftByASaveTag = "left by an interrupted save";
const char* const kNamedLikeATemporaryFileTag = "named like a temporary file";

juce::File keptSaveNameFor(const juce::File& project, const juce::String& tag, bool dryRun)
{
    return keptProjectNameFor(project, tag, [&project, dryRun](const juce::File& kept) {
        return ProjectLocks(kept, project).removeSpareCopies(dryRun);
    });
}

juce::String keptSaveLine(const NewerSave& save, const juce::File& keptAs)
{
    const juce::String recordings = save.facts.namesNone()    ? "saved without recordings"
                                    : save.sources.complete ? "with its recordings"
                                                            : "without all of its recordings, which were not found";
    return renamedLine(save.file, keptAs) + " ("
           + (save.proven ? "a save that was cut short, "
                          : "a project file named like a save's temporary file, which no save lock lists; ")
           + recordings + ")";
}

namespace
{
// The project files kept apart from `project` (named by keptProjectNameFor
// with one of the tags) whose own lock, or a recording's, is beside them:
// what keeping a save apart, cut short, may have left. A name cut short to
// fit its folder is not told apart: it waits for its own open.
juce::Array<juce::File> keptProjectsWithLocks(const juce::File& project)
{
    const juce::String opening = companionsOf(project).excitation.getFileName().upToLastOccurrenceOf(
                                     kCompanionEndings[0], false, false)
                                 + " (";
    const juce::String lockEnding = ".saving-lock";
    juce::Array<juce::File> found;
    for (const juce::File& lock : regularFilesBeside(project, [&](const juce::File& f) {
             return f.getFileName().startsWith(opening) && f.getFileName().endsWith(lockEnding);
         })) {
        juce::String kept = lock.getFileName().dropLastCharacters(lockEnding.length());
        for (const char* ending : {kCompanionEndings[0], kCompanionEndings[1], kProjectExtension})
            if (kept.endsWith(ending)) {
                kept = kept.dropLastCharacters((int)std::strlen(ending));
                break;
            }
        // "<stem> (<tag>)", or with numbers after the tag where that name was taken.
        const juce::String inside = kept.substring(opening.length()).dropLastCharacters(1);
        if (!kept.endsWithChar(')'))
            continue;
        for (const char* tag : {kInterruptedSaveTag, kLeftByASaveTag, kNamedLikeATemporaryFileTag}) {
            const juce::String numbers = inside.substring((int)std::strlen(tag));
            if (inside.startsWith(tag) && (numbers.isEmpty() || numbers.startsWithChar(' '))
                && numbers.removeCharacters(" 0123456789").isEmpty()) {
                found.addIfNotAlreadyThere(project.getSiblingFile(kept + kProjectExtension));
                break;
            }
        }
    }
    return found;
}

// The copies of the recordings of the kept project `kept` that wait under
// temporary names its locks list, given their names, as its own open would:
// only where they hold what it names. What was done, for the user; empty
// where nothing was.
juce::String finishKeptSave(const juce::File& kept, bool& unsynced)
{
    const std::optional<RecordingFacts> stated = recordingsStatedIn(kept);
    if (!stated || !stated->namesSome())
        return {};
    RecordingsFolder folder(companionsOf(kept));
    if (folder.leftoversOf(0).isEmpty() && folder.leftoversOf(1).isEmpty())
        return {};
    std::optional<RecordingSources> waiting;
    const int64_t bytes = folder.bytes();
    ReadProgress::run("Checking measurement data...", bytes, [&](ReadProgress& progress) {
        progress.expect(bytes);
        folder.read(progress);
        const RecordingSources found = progress.cancelled() ? RecordingSources {} : folder.find(*stated, progress);
        if (!progress.cancelled() && found.complete && found.renamed)
            waiting = found;
        return !progress.cancelled();
    });
    juce::StringArray keptApart, moves;
    if (!waiting)
        return {};
    putRecordingsInPlace(*waiting, companionsOf(kept), kept, keptApart, moves, unsynced);
    return kept.getFileName() + ", kept apart by an open or a save that was cut short, had its recordings waiting "
           "under temporary names:\n" + moves.joinIntoString("\n");
}
} // namespace

juce::String tidyKeptSaves(const juce::File& project, bool& unsynced)
{
    juce::StringArray done;
    for (const juce::File& kept : keptProjectsWithLocks(project)) {
        // Its locks, taken after the project's, as a keeping takes them; another save of it goes first.
        const ProjectLocks locks(kept, project);
        if (!locks.held() || locks.status() != 0)
            continue;
        if (kept.existsAsFile()) {
            if (const juce::String finished = finishKeptSave(kept, unsynced); finished.isNotEmpty())
                done.add(finished);
        } else if (!kept.exists() && !kept.isSymbolicLink()) {
            locks.removeSpareCopies();
        }
    }
    return done.joinIntoString("\n");
}

bool keepSaveApart(const NewerSave& newer, const juce::File& keptAs, const juce::File& modeOf, KeepingApart& result)
{
    juce::StringArray& moves = result.moves;
    const CompanionNames keptNames = companionsOf(keptAs);
    const ProjectLocks locks(keptAs, modeOf);
    if (!locks.held()) {
        moves.add("could not be locked for a save: " + keptAs.getFileName());
        return false;
    }
    int trouble = 0;
    if (const juce::File target = locks.troubled(trouble); target != juce::File()) {
        moves.add("could not be listed in its save lock: " + saveLockTrouble(target));
        return false;
    }
    // Nothing its locks list goes unless its bytes stand whole elsewhere.
    if (!locks.removeSpareCopies()) {
        moves.add("could not be kept as " + keptAs.getFileName()
                  + ": its save locks list files waiting for its names");
        return false;
    }
    juce::File copies[2];
    // Copies only, none named yet: the newer save still has its recordings where they were.
    const auto dropCopies = [&] {
        for (const juce::File& copy : copies)
            copy.deleteFile();
    };
    const auto failed = [&](const juce::String& line) {
        moves.add(line);
        dropCopies();
        return false;
    };
    int64_t bytes = 0;
    for (const juce::File& source : newer.sources.of)
        bytes += source.getSize();
    int notMade = -1;
    result.cancelled = !ReadProgress::run("Copying measurement data...", bytes, [&](ReadProgress& progress) {
        progress.expect(bytes);
        for (int k = 0; k < 2 && notMade < 0; ++k)
            if (newer.sources.of[k] != juce::File()
                && (copies[k] = copyToTemp(newer.sources.of[k], keptNames[k], modeOf, progress)) == juce::File())
                notMade = k;
        return !progress.cancelled();
    });
    if (result.cancelled) {
        dropCopies();
        return false;
    }
    if (notMade >= 0)
        return failed(notCopied(newer.sources.of[notMade], keptNames[notMade]));
    // A name taken while the question was up stops it before anything moves.
    for (int k = 0; k < 2; ++k)
        if (copies[k] != juce::File() && (keptNames[k].exists() || keptNames[k].isSymbolicLink()))
            return failed("could not be moved: " + renamedLine(newer.sources.of[k], keptNames[k]));
    const std::string like = pathString(modeOf);
    if (!tookName(zeq_safe_commit_new(pathString(newer.file).c_str(), pathString(keptAs).c_str(), like.c_str()),
                  result.unsynced))
        return failed("could not be moved: " + renamedLine(newer.file, keptAs));
    // From here on the kept project is a save of its own: a copy that cannot
    // take its name waits under its temporary name, listed and proven whole,
    // where the kept project's own open finds it; nothing moves back, so no
    // copy is ever left at a name without its project file.
    for (int k = 0; k < 2; ++k) {
        if (copies[k] == juce::File())
            continue;
        if (tookName(zeq_safe_commit_new(pathString(copies[k]).c_str(), pathString(keptNames[k]).c_str(), like.c_str()),
                     result.unsynced))
            continue;
        result.waiting = true;
        moves.add("could not be moved: " + renamedLine(copies[k], keptNames[k]) + " (it waits there, whole)");
    }
    if (result.waiting) {
        moves.insert(0, "moved: " + renamedLine(newer.file, keptAs));
        return false;
    }
    return true;
}
