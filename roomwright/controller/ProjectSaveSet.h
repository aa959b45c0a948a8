// One save of a measurement project: the project file and its two
// recordings, each written beside its target and put in place only when all
// of them were written, and what becomes of the files that stand at the
// recordings' names.
//
// What a save may remove: a file at a recording's name is replaced or
// removed only when the project file that the save replaces goes with it,
// that is, when an open of that file takes it as its recording (it names the
// file's frames, channels and checksum, or, for a file from before projects
// named their recordings, the pair is what its open loads). Whatever else
// must leave a recording's name is moved to a name beside it that says what
// it is, and the user is told. Apart from those, a save removes only the
// temporary files of saves of the same three files.
//
// The project file names its recordings and replaces its old self before
// they replace theirs, so a save cut short at any point leaves either the old
// project whole, or the new project file in place with its recordings under
// their temporary names, where the next open finds them (InterruptedSave).
// Saves of one project take turns (SaveLock).
#pragma once

#include "roomwright/controller/ProjectCompanions.h"
#include "roomwright/controller/ReadProgress.h"
#include "ui/SaveLock.h"

#include <cstdio>
#include <optional>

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

// What the open project has of its recordings.
struct ProjectRecordings
{
    HeldRecording held;
    bool saved = false;        // the held recording was written to or read from the names of the save's target
    RecordingFacts facts;      // what it was written or read as, while `saved`
    CompanionStamp stamps[2];  // how those files stood then
    RecordingFacts absent;     // what the opened file names as its recordings when they could not be read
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
        name,  // the project names recordings it could not read: untouched
        none   // the project has no recording: the files there leave
    };

    // Takes the save locks of the three files (waiting for another save of
    // them) and removes what saves of them cut short left.
    ProjectSaveSet(const juce::File& target, const ProjectRecordings& recordings);

    // 0 when the locks are held, else why not (ZEQ_ERR_BUSY: another save runs).
    int lockStatus() const;

    // Bytes survey() reads; cheap.
    int64_t surveyBytes() const { return bytesToRead; }
    // Looks at the files at the recordings' names, reading those whose
    // checksums it must know, and decides what becomes of them. False when
    // the user cancelled.
    bool survey(ReadProgress& progress);

    Recordings recordings() const { return mode; }
    // The files that must leave the recordings' names and that the project
    // file the save replaces does not go with.
    const juce::Array<juce::File>& foreign() const { return foreignFiles; }
    // `measurement_wav` of the saved file, from the project's `current` value.
    int32_t measurementWav(int32_t current) const;

    // Writes the three files and puts them in place, the files that must
    // leave the names moved first. False when a step failed: the old project
    // file and its recordings are then as they were, or the new project file
    // is in place and names its recordings under their temporary names.
    bool write(ProjectWrite content);

    // After a write: what the saved project file names, and how those
    // recordings stand on disk.
    const RecordingFacts& named() const { return namedFacts; }
    const CompanionStamp& stamp(int k) const { return stamps[k]; }
    // The files kept under new names, for the user; empty for none.
    juce::String note() const { return renamedNote(renamed); }

private:
    bool ownedByReplacedFile(int k) const;

    const juce::File target;
    const CompanionNames names;
    const ProjectRecordings have;
    // In the order every save and open takes them.
    const SaveLock projectLock, excitationLock, measurementLock;
    const std::optional<ProjectOnDisk> replaced; // the project file the save replaces

    bool exists[2] {};
    bool knownBySavedStamp[2] {};
    bool toRead[2] {};
    int64_t bytesToRead = 0;
    std::optional<CompanionFacts> facts[2];
    Recordings mode = Recordings::none;
    juce::Array<juce::File> leaving, foreignFiles;

    RecordingFacts namedFacts;
    CompanionStamp stamps[2];
    juce::StringArray renamed;

    JUCE_DECLARE_NON_COPYABLE(ProjectSaveSet)
};
