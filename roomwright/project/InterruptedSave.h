// What a save cut short left of a measurement project, looked for when the
// project is opened and the recordings beside it are not the ones its file
// names, or a temporary file of a save of the project file is beside it. A
// save replaces the project file first and its recordings after it, so a
// project file whose recordings are still under their temporary names is
// completed. A newer project file left under its temporary name (by a save
// cut short before it took its place) whose recordings are all there, or
// that was saved without recordings, is offered to the user, whether or not
// the older one is whole; neither answer removes it: declined, it is kept as
// "<name> (interrupted save).zeqc" with its recordings. Taken, one saved
// without recordings keeps the files at their names apart, as any open of
// such a project does. Recordings that belong to neither are renamed, never
// deleted, and no recording takes a name another file stands at: that file
// is kept under a new name first.
// Everything is done holding the save locks of the project's three files, so
// a save running in another window is never taken for one cut short. The open
// is itself a save that may be cut short at any step, and is done as one: a
// newer save taken replaces the project file first, then its recordings take
// their names; one declined is copied to its own name (under the locks of
// that project's files, which list the copies) before its project file moves
// there, and the older project's recordings move only after that. Stopped
// anywhere, it leaves the older and the newer project each whole where the
// next open (of either) finds them, and no temporary file no lock lists. Where
// the folder cannot be written (a read-only medium), or a lock of its files
// cannot list what the open would make (another user's lock file, a damaged
// one) or is no lock of this program's, nothing is moved: the project is read
// whole from where its files wait, as far as the locks it could read tell,
// and the next open where they can be written finishes the save. Nothing is
// removed whose bytes are not whole under a name an open finds: a newer save
// kept apart whose copy could not take its name once its project file had
// moved keeps that copy waiting beside it, for its own open. A newer project
// file is offered only when its save proved it whole: a file cut short still
// parses.
#pragma once

#include "roomwright/project/ProjectCompanions.h"
#include "roomwright/project/ReadProgress.h"
#include "roomwright/project/RecordingsFolder.h"

#include <optional>
#include <vector>

class InterruptedSave
{
public:
    // `stated`: what the project file, as the load read it, says of its recordings.
    InterruptedSave(const juce::File& project, const RecordingFacts& stated);

    // Looks, as a task behind a progress window when the files are large,
    // and acts once that has ended; asks the user (through the dialog seam,
    // on the message thread) before a newer save takes the place of the
    // project file. False when the open is to stop:
    // the user cancelled (nothing changed then), or a file could not be moved
    // (failed(); note() says where the files stand, and the next open looks
    // again). Else the project's files, as they are now, are to be read.
    // Nothing is done while another save of the project runs. A move that
    // took its name where the folder could not be flushed to disk is made;
    // note() says so.
    bool recover();

    bool failed() const noexcept { return failure; }
    // What was renamed, and to what, or what could not be moved, for the
    // user; empty when nothing was.
    const juce::String& note() const noexcept { return kept; }
    // When the project opens without its recordings: which files stood at
    // their names that it was not saved with, and how they differ
    // (companionsUnlike); empty otherwise.
    const juce::String& unlike() const noexcept { return unlikeText; }
    // Where the folder cannot be written and the project's recordings wait
    // under temporary names: the files to read them from, as they are (note()
    // says so, and that the next open where the folder can be written
    // finishes the save); none otherwise.
    const std::optional<CompanionNames>& readFrom() const noexcept { return readSources; }

private:
    // recover() but for the word on a folder that could not be flushed to disk.
    bool putInOrder();
    // putInOrder() once the project's locks are held and can list what it
    // makes: what the open finds is asked about, then done.
    bool repair();
    // Stops the open, saying `what` and the lines of `moves` (the project
    // file's first, where it was replaced), then `after` (by default: nothing
    // (else) was removed, and the next open looks again).
    bool fail(const juce::String& what, const juce::StringArray& moves, const juce::String& after = {});
    // Where nothing may change (`why`): finds the recordings where they
    // wait; the save is finished at the next open `until`. With
    // `keepUnlistedSaves`, project files of saves no lock lists are kept
    // apart all the same (keepUnlisted).
    bool readWhereTheyWait(const juce::String& why, const juce::String& until, bool keepUnlistedSaves = false);
    // Keeps the project files of saves that no lock lists under names an
    // open finds, with the recordings found of them (keepSaveApart); false
    // when the user cancelled the copies.
    bool keepUnlisted(const std::vector<NewerSave>& saves);

    const juce::File project;
    const CompanionNames names;
    const RecordingFacts stated;
    juce::String kept, unlikeText;
    juce::StringArray unlistedKept; // where the project files no lock lists went, for the note
    std::optional<CompanionNames> readSources;
    bool failure = false;
    bool unsynced = false; // a move took its name, but the folder could not be flushed to disk
    bool removedAny = false; // a file was replaced or removed (its bytes whole elsewhere, or as asked)
};
