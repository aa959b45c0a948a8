// The two recordings of a measurement project on disk, named after its file:
// which files they are, what they hold, what the project file there says of
// them, and how files that are not the project's are kept apart.
#pragma once

#include "roomwright/project/RecordingFacts.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

class ReadProgress;
struct wav_info;

extern const char* const kProjectExtension; // ".zeqc"
extern const char* const kCompanionEndings[2]; // after a project's name: "_excitation.wav", "_measurement.wav"

struct CompanionNames
{
    juce::File excitation, measurement;

    const juce::File& operator[](int k) const { return k == 0 ? excitation : measurement; }
};

// The longest file name, in bytes, that the folder `folder` takes.
size_t fileNameLimitIn(const juce::File& folder);

// Whether the names of the recordings of the project file `project` fit its
// folder (fileNameLimitIn): a project whose recordings' names do not is
// never saved. The save's own names beside them are cut short to fit.
bool companionNamesFit(const juce::File& project);

// The fields of RecordingFacts in the order of CompanionNames.
extern CompanionFacts RecordingFacts::* const kCompanionFields[2];

// The companions of the project file `project`: its whole name before
// ".zeqc" followed by "_excitation.wav" and "_measurement.wav", in its
// folder. A name without ".zeqc" (a file saved before every project got it)
// loses what follows its last dot instead, as it always did.
CompanionNames companionsOf(const juce::File& project);

// What a WAV file holds, its data read whole for the checksum, counting the
// bytes read in `progress`; none when it cannot be read as WAV or the user
// cancelled (progress.cancelled()).
std::optional<CompanionFacts> companionFactsOf(const juce::File& wav, ReadProgress& progress);

// What a project file on disk says of its recordings (not stated: a file
// from before projects named them); none when there is no such file or it
// cannot be read.
std::optional<RecordingFacts> recordingsStatedIn(const juce::File& project);

// The regular files in the folder of `file` that `wanted` picks, a link at
// such a name not followed: only those are read, as a pipe put there would
// never answer.
juce::Array<juce::File> regularFilesBeside(const juce::File& file,
                                           const std::function<bool(const juce::File&)>& wanted);

// Whether `f` is named as a temporary file of a save of `target`
// (zeq_safe_is_temp_name).
bool namedAsSaveOf(const juce::File& f, const juce::File& target);

// Whether saves of the project file `project` or of its recordings may have
// left files beside them: a lock file of one of the three, or a file named
// as a temporary file of a save of one (its lock may have been moved away).
bool saveFilesMayBeBeside(const juce::File& project);

// What the project files beside `project` say of their recordings: every
// other ".zeqc" file of its folder, and the files that saves of `project`
// left under temporary names (zeq_safe_is_temp_name), listed in a save lock
// or not. A file cut short or of another's can only name recordings, never
// make one of them the project's.
struct NamedRecordings
{
    juce::File project;   // the project file that names them
    RecordingFacts facts; // what it says of them
};
std::vector<NamedRecordings> recordingsNamedBesides(const juce::File& project);

// Whether the recording `facts` is where an open of its project finds it:
// at the name `companion`, or under a temporary name of a save of it (found
// there by its checksum). Reads only files of its length.
bool recordingFoundAt(const juce::File& companion, const CompanionFacts& facts, int64_t bytes, ReadProgress& progress);

// Why two companions, by their headers, cannot be the recordings of a
// project of `speakers` loudspeakers at `mics` positions (the text the load
// shows after "cannot be used: "); empty when they can.
juce::String companionsUnusable(const wav_info& excitation, const wav_info& measurement, int speakers, int mics);

// What the load says of companions that are not there: the one missing, or
// both ("The measurement data (... files) are missing!").
juce::String companionsMissing(const CompanionNames& names);

// What the load says of the files at the recordings' names that are not the
// ones the project file `stated` names, `found` holding what each one held
// (none: it could not be read): only the files that differ, each with what
// differs (channels, length or samples); empty when none does.
juce::String companionsUnlike(const CompanionNames& names, const RecordingFacts& stated,
                              const std::optional<CompanionFacts> (&found)[2]);

// A name beside `file`, not yet taken, for keeping it apart: its name with
// `tag` ("unmatched recording") in brackets before the extension, and a
// number after it when that is taken too; the end of its name gives way to a
// digest of it where the whole would not fit the folder (zeq_fit_name.h).
juce::File keptNameFor(const juce::File& file, const juce::String& tag);

// A kept name for the project file `project` tagged `tag` (see keptNameFor)
// whose recordings' names are not taken either, so that the kept project
// never takes stray recordings of that name for its own, and for whose three
// files no save lock is there (one may list a copy waiting for the name) or,
// given `locksFree`, for which it says the locks list nothing any longer.
juce::File keptProjectNameFor(const juce::File& project, const juce::String& tag,
                              const std::function<bool(const juce::File&)>& locksFree = {});

// Moves the project file `project` to keptProjectNameFor's name, never over
// another file. Returns where it went, or no file when it could not be moved.
juce::File keepProjectApart(const juce::File& project, const juce::String& tag);

// Whether keepApart(file, tag) or a move of `file` to a temporary name of a
// save could be done, as far as can be known beforehand: the names, cut
// short as they are made, fit the file system, and a folder that lets only
// owners move files (sticky) lets this program move it. A save asks this
// before it replaces anything.
bool canMoveApart(const juce::File& file, const juce::String& tag);

// Whether a move of zeq_safe_file (returning `status`) took its name: also
// on ZEQ_ERR_SYNC, where its folder could not be flushed to disk, which
// `unsynced` then keeps.
bool tookName(int status, bool& unsynced);

// Moves `file` to the name `kept`, never over another file. Returns where it
// went, or no file when it could not be moved.
juce::File moveApart(const juce::File& file, const juce::File& kept);

// Moves `file` to a kept name tagged `tag`, never over another file.
// Returns where it went, or no file when it could not be moved.
juce::File keepApart(const juce::File& file, const juce::String& tag);

// Moves the recording `file` to a kept name tagged "unmatched recording".
juce::File keepRecordingApart(const juce::File& file);

// A line for renamedNote: "old name -> new name".
juce::String renamedLine(const juce::File& from, const juce::File& to);

// The user's word on files renamed so that nothing is lost: a sentence, then
// the lines of `renamed`; empty for none.
juce::String renamedNote(const juce::StringArray& renamed);
