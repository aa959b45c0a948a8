// One save of a measurement project: the project file and its two
// recordings, each written beside its target and put in place only when all
// of them were written, and what becomes of the files that stand at the
// recordings' names.
//
// What a save may replace or remove at a recording's name: a file this
// program wrote or read there for the open project and that is still as it
// was then, or one the project file the save replaces names by its frames,
// channels and checksum, unless that project file changed since this program
// opened or saved it (then it is another's, and Save asks first). A layout
// that fits proves nothing: a file from before projects named their
// recordings owns none. Whatever else must leave a recording's name is moved
// to a name beside it that says what it is, and the user is asked first when
// the save writes a recording there. Apart from those, a save removes only
// the temporary files of saves of the same three files that their save locks
// list and still prove this program's, once the new project is whole, and
// nothing at all before the user can no longer cancel (write()), and of
// those only what no save finished writing or what is whole elsewhere: a
// save cut short that its lock proves complete (its project file, with its
// recordings) is first kept as a project of its own, as "Open Older Save"
// keeps one; a recording written whole that another project file of the
// folder names (one renamed away, say) goes where that project's open finds
// it, at its own recording's name where that is free; a project file its
// lock proves whole otherwise, a recording named by a project file a save
// left, and one that waited for a project file no longer there, are kept
// under names that say what they are. A file that nothing proves a save's
// own (at a listed name but not the file listed, one only an earlier
// version's lock lists, or one merely named like a temporary file) is said
// to be named like one, no more: a project file is kept under a name an
// open finds (with what is found of its recordings, copied beside it), a
// recording another project file names goes where that project's open finds
// it, and any other recording keeps its name (a backup of the user's, say).
// What keeping a save apart, cut short, left is put in order too
// (tidyKeptSaves).
//
// Every file is looked at again just before the new project file goes in or
// just before it is moved or removed: one that is no longer as the survey saw
// it, or one put at a name the survey found free, is kept under a new name,
// never replaced or removed. Recordings a save keeps are looked at again too:
// if either changed, the save writes the recording it holds instead.
//
// The recordings the project file being replaced names wait under temporary
// names while the new project file replaces it, where an open of the old file
// finds them should the save stop; every other file leaves its name only once
// the new project file is in place, so that a project file that names no
// recordings (one from before they were named) keeps its recordings at their
// names until it is replaced. The new recordings then take the names so
// emptied. A save cut short at any point leaves the old project whole (and,
// once the new files are written, the new ones under temporary names, which
// the next open offers when the lock proves the new file whole), or the new
// project file in place with its recordings under their temporary names,
// where the next open finds them (InterruptedSave). The recordings are
// written into their temporary files in place, so that a kill inside a write
// leaves the very file the lock lists. Where a folder has neither a rename that refuses to
// replace nor hard links, a name is looked at and then taken by a plain
// rename (zeq_safe_move). A folder that cannot be flushed to disk fails the
// save: found before the project file is replaced, the old project stays
// whole; found after, nothing of the old project is removed.
// Saves of one project take turns (SaveLock).
#pragma once

#include "roomwright/project/FileStamp.h"
#include "roomwright/project/ProjectCompanions.h"
#include "roomwright/project/ProjectLocks.h"
#include "roomwright/project/ReadProgress.h"
#include "roomwright/project/RecordingsFolder.h"

#include <cstdio>
#include <optional>
#include <vector>

struct ProjectState;

// The recording the open project holds; no recording while `excitation` is null.
struct HeldRecording
{
    const float* excitation = nullptr; // one sweep block of `length` frames
    const float* store = nullptr;      // `total` frames: every block of every position, end to end
    int64_t length = 0;
    int64_t total = 0;
    float rate = 0.0f;                 // Hz
};

// What the open project has of its recordings, at the save's target.
struct ProjectRecordings
{
    HeldRecording held;
    bool saved = false;        // the held recording is what `known` says stands at the names
    RecordingFacts known;      // what this program last wrote or read at the target's recording names for
                               // this project (not stated: nothing)
    FileStamp stamps[2];       // how those files stood then
    AbsentRecordings absent;   // what the opened file had of recordings the open could not read
    std::optional<FileStamp> file; // how the project file stood when this program last opened or saved it
    uint64_t fileDigest = 0;       // what it held then (contentDigestOf)
};

// The project file's content: the project and mixer writers, the recordings
// it names and, when the controller holds device settings, their sections.
struct ProjectWrite
{
    const ProjectState* project = nullptr;
    bool withDeviceSections = false;
    juce::String program;      // for the messages on standard error
    RecordingFacts recordings;

    static int write(FILE* file, void* context);
};

class ProjectSaveSet
{
public:
    // What the save does at the recordings' names.
    enum class Recordings
    {
        write, // writes the held recording there
        keep,  // the held recording is there as saved: untouched
        name,  // the project has recordings it could not read: the files there untouched
        none   // the project has no recording: the files there leave
    };

    // Takes the save locks of the three files, waiting for another save of
    // them. Nothing on disk changes before write().
    ProjectSaveSet(const juce::File& target, const ProjectRecordings& recordings);

    // 0 when the locks are held and list every file the save makes, else why
    // not (ZEQ_ERR_BUSY: another save runs; ZEQ_ERR_LOCK: a lock cannot list
    // them, which after a failed write() tells that the lock was why).
    int lockStatus() const;
    // What the box says of a lock file that was not taken as such, or that
    // cannot list the save's files (saveLockRefusal); empty otherwise.
    juce::String lockRefusal() const;

    // The project file there no longer holds what this program last opened
    // or saved there, or a link stands at its name: another window or
    // program changed it. What it names is then not taken for the project's own.
    bool targetChanged() const { return changed; }

    // Bytes survey() reads; cheap.
    int64_t surveyBytes() const { return bytesToRead; }
    // Looks at the files at the recordings' names, reading those whose
    // checksums it must know, and decides what becomes of them. False when
    // the user cancelled.
    bool survey(ReadProgress& progress);

    Recordings recordings() const { return mode; }
    // The files that must leave the recordings' names and that neither the
    // project nor the project file the save replaces owns: kept under new names.
    const juce::Array<juce::File>& foreign() const { return foreignFiles; }
    // The files write() replaces or removes: the project file, when there is
    // one, then the recordings it owns that leave their names.
    const juce::Array<juce::File>& replacing() const { return replacedFiles; }
    // What saves of the three files cut short left, which write() removes:
    // what is whole elsewhere, and what no save finished writing. None while
    // the project has recordings it could not read: they may be among them.
    const juce::Array<juce::File>& leftovers() const { return leftoverFiles; }
    // Newer project files of saves cut short, complete with their
    // recordings, which write() first keeps as projects of their own
    // ("<name> (interrupted save).zeqc").
    juce::Array<juce::File> cutShortSaves() const;
    // Files at names the saves' locks list that write() keeps under names
    // that say what they are: those no longer as this program left them (or
    // that only an earlier version's lock lists), and what a save cut short
    // wrote whole that nothing in place names (see sortLeftovers).
    const juce::Array<juce::File>& unproven() const { return unprovenFiles; }
    // The files at the recordings' names that the save leaves as they are.
    const juce::Array<juce::File>& staying() const { return stayingFiles; }
    // `measurement_wav` of the saved file, from the project's `current` value.
    int32_t measurementWav(int32_t current) const;

    // Keeps the complete saves cut short apart, writes the three files and
    // puts them in place, then removes the leftovers and keeps the unproven
    // files apart. False when a step failed: the old project file and its
    // recordings are then as they were, or the new project file is in place
    // and names its recordings under their temporary names; the leftovers
    // stay. False also when the user cancelled the copies of a save kept
    // apart (cancelledByUser()): nothing changed then.
    bool write(ProjectWrite content);
    bool cancelledByUser() const { return cancelled; }
    // After a failed write: why a complete save cut short could not be kept
    // apart (where its files stand); empty when that was not why.
    const juce::String& keepingFailure() const { return keepFailure; }

    // After a write: what the saved project file names, and how those
    // recordings stand on disk.
    const RecordingFacts& named() const { return namedFacts; }
    const FileStamp& stamp(int k) const { return stamps[k]; }
    // After a failed write: the new project file is in place, naming its
    // recordings under their temporary names, where the next open finds them.
    bool projectFileInPlace() const { return placed; }
    // After a failed write: the new project file is in place, but the folder
    // could not be flushed to disk, so the save may not last; nothing of the
    // old project was removed.
    bool folderUnsynced() const { return unsynced; }
    // After a write: how the project file stood once in place, and what it holds.
    const FileStamp& targetStamp() const { return written; }
    uint64_t targetDigest() const { return writtenDigest; }
    // The files kept under new names, for the user; empty for none.
    juce::String note() const { return renamedNote(renamed); }

private:
    struct PendingFiles;
    // Sorts what saves cut short left (survey()): into what write() removes,
    // keeps apart, or keeps as projects of their own.
    bool sortLeftovers(ReadProgress& progress);
    // Puts what a save of `of` cut short left among what write() keeps
    // apart (`keep`; where the open of `namer` finds it, when given) or removes.
    // `own`: its save's lock proves it this program's.
    void sortLeftover(const juce::File& leftover, const juce::File& of, bool keep, const juce::File& namer, bool own);

    bool keepCutShortSaves();
    // The file whose mode recording `k` takes: the recording it replaces,
    // or the project file.
    juce::File modeOf(int k) const;
    // Writes beside their targets what the mode asks: the recordings, then
    // the project file naming them (written again when called again).
    bool prepare(ProjectWrite& content, PendingFiles& files);
    // The save writes the held recording after all; the files at its names leave.
    void writeInstead();
    bool owned(int k) const;
    bool namedByReplaced(int k) const;
    // The file at recording name `k` is still as the survey saw it.
    bool asSeen(int k) const { return stampOf(names[k]) == seen[k]; }
    // Moves what stands at `file`'s name to a kept name tagged `tag`, for the note.
    bool keepApart(const juce::File& file, const juce::String& tag);
    // Moves the file at recording name `k`, which is not the project's, out
    // of the way: where the open of a project file that names it finds it,
    // else to a kept name.
    bool moveAside(int k);
    // The project file of the folder (one a save left included) that names
    // `recording`, the file `file` as recording `k`, and whose own open would
    // not find it otherwise; none when there is none.
    std::optional<juce::File> namingProject(int k, const CompanionFacts& recording, const juce::File& file,
                                            ReadProgress& progress);
    // namingProject, but no temporary file of a save of the target: the
    // project file whose open is to find it there; none otherwise.
    juce::File namerOf(int k, const CompanionFacts& recording, const juce::File& file, ReadProgress& progress);

    const juce::File target;
    const CompanionNames names;
    const ProjectRecordings have;
    const ProjectLocks locks;
    std::optional<RecordingFacts> replaced; // what the project file the save replaces names; none when changed

    FileStamp targetSeen; // how the project file stood when the save began
    FileStamp danglingSeen; // a link to nothing that stood at its name then
    bool changed = false;
    bool placed = false;
    bool unsynced = false;
    bool cancelled = false;
    juce::String keepFailure;
    std::vector<NewerSave> keptSaves;
    FileStamp written;
    uint64_t writtenDigest = 0;
    FileStamp seen[2];    // how the files at the recordings' names stood then
    bool exists[2] {};
    bool knownByStamp[2] {};
    bool toRead[2] {};
    int64_t bytesToRead = 0;
    std::optional<CompanionFacts> facts[2];
    Recordings mode = Recordings::none;
    juce::Array<juce::File> leaving, foreignFiles, replacedFiles, leftoverFiles, stayingFiles;
    std::vector<FileStamp> leftoversSeen;
    juce::Array<juce::File> unprovenFiles, unprovenTargets; // each with the file whose save left it
    juce::Array<juce::File> unprovenNamers; // and the project file that names it (none: no other)
    juce::File foreignNamers[2]; // the project file that names the file at each name, where not the project's
    std::optional<std::vector<NamedRecordings>> namedBeside; // recordingsNamedBesides, read once when asked
    juce::Array<bool> unprovenOwn; // and whether its lock proves it this program's
    std::vector<FileStamp> unprovenSeen;

    RecordingFacts namedFacts;
    FileStamp stamps[2];
    juce::StringArray renamed;

    JUCE_DECLARE_NON_COPYABLE(ProjectSaveSet)
};
