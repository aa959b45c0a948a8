#include "roomwright/project/KeptSave.h"

#include "device/zeq_file_copy.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "roomwright/project/ProjectLocks.h"

#include <cstdlib>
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

juce::File keptSaveNameFor(const juce::File& project, const juce::String& tag)
{
    return keptProjectNameFor(project, tag, [&project](const juce::File& kept) {
        return ProjectLocks(kept, project).removeCopiesWholeElsewhere();
    });
}

juce::String keptSaveLine(const NewerSave& save, const juce::File& keptAs)
{
    const juce::String recordings = save.facts.namesNone()    ? "saved without recordings"
                                    : save.sources.complete ? "with its recordings"
                                                            : "without all of its recordings, which were not found";
    return renamedLine(save.file, keptAs) + " ("
           + (save.proven ? "a save that was cut short, "
                          : "a project file a save cut short left, which no save lock lists any longer, so nothing "
                            "proves it whole; ")
           + recordings + ")";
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
    if (!locks.removeCopiesWholeElsewhere()) {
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
