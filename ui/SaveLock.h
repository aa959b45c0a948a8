// A save's hold on the file it replaces, for both programs' saves: the lock
// of device/zeq_save_lock.h, and what only its holder may do, removing what
// earlier saves of the file, cut short, left beside it.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

struct zeq_save_lock;

class SaveLock
{
public:
    // How long a save waits for another save of the same file to end.
    static constexpr int kWaitMs = 5000;

    // Takes the lock of `target`, waiting at most `waitMs` for another holder.
    // A lock file it makes is readable by no more users than `target` and
    // `like` (the file whose mode a new target takes; none: `target` alone).
    explicit SaveLock(const juce::File& target, int waitMs = kWaitMs, const juce::File& like = {});
    ~SaveLock();

    bool isHeld() const noexcept { return lock != nullptr; }
    // 0 when held, else why not (ZEQ_ERR_BUSY: another save of the file runs;
    // ZEQ_ERR_FOREIGN: the file at the lock's name is not one to take;
    // ZEQ_ERR_UNREADABLE: it is a file this user cannot read).
    int status() const noexcept { return why; }
    // 0 when a save may make files under the lock: it is held and lists every
    // file made (an open may read a lock it cannot write); else why not:
    // status(), or ZEQ_ERR_LOCK when its lock file can only be read (another
    // user's, or one whose last line is damaged) or a line of it could not be
    // written. Asked again after a save that failed, it tells whether the
    // lock was why.
    int saveStatus() const;

    // Removes the temporary files that saves of the target cut short left in
    // its folder: those its lock lists that are still as this program left
    // them, each looked at again just before it goes. Nothing else is
    // touched, and nothing while the lock is not held (those files may be
    // another save's, still being written) or cannot list (saveStatus()):
    // another user's lock file lists that user's files.
    void removeLeftovers() const;

private:
    const juce::File target;
    zeq_save_lock* lock = nullptr;
    int why = 0;

    JUCE_DECLARE_NON_COPYABLE(SaveLock)
};

// The temporary files of saves of `target` beside it that its lock lists,
// whether or not they are still as this program left them. Only the lock's
// holder (in this process) finds any: a file merely named like one is the
// user's.
juce::Array<juce::File> saveLeftoversOf(const juce::File& target);

// Whether the listed file `leftover` of a save of `target` is still one this
// program put there (saveLeftoverIsOwn), and one its save proved whole once
// written: its length and digest as noted then (saveLeftoverIsWhole). Only
// the holder of the target's lock can tell.
bool saveLeftoverIsOwn(const juce::File& target, const juce::File& leftover);
bool saveLeftoverIsWhole(const juce::File& target, const juce::File& leftover);

// The lock file of `target` (zeq_save_lock_file_of).
juce::File saveLockFileOf(const juce::File& target);

// Why what stands at the name of the lock file of `target` is not taken as
// its save lock (ZEQ_ERR_FOREIGN), as a clause: "it is a folder", "it is a
// symbolic link", "another name links to it", "it holds something else".
juce::String foreignLockReason(const juce::File& target);

// Why the lock of `target` this process holds cannot list a save's files, as
// a clause to stand in a sentence, naming the lock file: its last line is
// damaged, it belongs to another user (named), it is read-only and could not
// be replaced (and why: a full or failing or read-only medium, a folder that
// lets the user make no file, or a file in the way, named), or it could not
// be written. Empty while it can list them, or when none is held.
juce::String saveLockTrouble(const juce::File& target);

// When a save that the lock of `target` this process holds stops can be
// finished, as a phrase to end a sentence ("where it can be written", "once
// some space is freed on its medium", "once it can be written (it is yours:
// make it writable)", ...). Empty while it can list them, or when none is held.
juce::String saveLockAwaits(const juce::File& target);

// Why the lock file of `target` could not be taken as it cannot be read
// (ZEQ_ERR_UNREADABLE), as a clause to stand in a sentence, naming it: whose
// it is, where it is another user's.
juce::String unreadableLockClause(const juce::File& target);

// What a box says when the lock of `target` could not be taken, or could not
// list a save's files, for `status` (other than ZEQ_ERR_BUSY): why, naming
// the lock file (saveLockTrouble), and what to do; `otherwise` when the lock
// was not why. A lock this process no longer holds is taken once more,
// without waiting, to learn why it could not list them.
juce::String saveLockRefusal(const juce::File& target, int status, const juce::String& otherwise = {});

// Runs `save`, a safe save of `target`, holding the target's lock, after
// removing what saves of it cut short left. Returns what `save` returned, or
// the lock's saveStatus() when the save could not start: another save of the
// file kept it throughout, or it cannot list the save's files.
int saveUnderLock(const juce::File& target, const std::function<int()>& save);
