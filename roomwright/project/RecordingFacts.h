// What a project file says its two companion WAV files hold: frames, channels
// and the CRC-32 of their sample data, in the section `recordings`, which
// readers from before it ignore. A load compares the companions it finds
// against it, so that recordings of another save (a save cut short between
// its renames) are not taken for the project's own.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <iniparser.h>

// One companion file.
struct CompanionFacts
{
    uint64_t frames = 0;   // frames of its data chunk
    uint64_t channels = 0; // interleaved channels
    uint64_t crc = 0;      // CRC-32 of the data chunk's bytes (wav_data_crc)

    bool operator==(const CompanionFacts& o) const
    {
        return frames == o.frames && channels == o.channels && crc == o.crc;
    }
    bool operator!=(const CompanionFacts& o) const { return !(*this == o); }
};

struct RecordingFacts
{
    bool stated = false;        // the file names its companions (false: a file from before)
    CompanionFacts excitation;  // the "_excitation.wav" file
    CompanionFacts measurement; // the "_measurement.wav" file; all 0 with no recording

    // The file says it was saved without a recording.
    bool namesNone() const { return stated && excitation.frames == 0 && measurement.frames == 0; }
    // The file names the recordings it was saved with.
    bool namesSome() const { return stated && !namesNone(); }
};

// Recordings an opened project has that the open could not read (missing,
// damaged, too large for memory): a save of the project leaves the files at
// their names as they are and names what the opened file named.
struct AbsentRecordings
{
    RecordingFacts named; // what the file names (stated: a file that names its recordings)
    bool unnamed = false; // a file from before projects named their recordings, with recordings the open did not read

    bool any() const { return unnamed || named.namesSome(); }
};

// Appends the section `recordings` to the open project file when the facts
// are stated; nothing otherwise. 0, or 1 or 5 as the project writers.
int writeRecordingSection(const RecordingFacts& facts, FILE* file);

// The facts a loaded project file states. Not stated when the file has none
// of the keys; a key missing or unreadable beside the others gives a value
// no companion has.
RecordingFacts readRecordingSection(const dictionary* d);
