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

    // For a writer that writes through a temporary file of its own inside the
    // safe writer's (the WAV writer): the length of the name that file is a
    // temporary file of, or 0 when `name` is no such name.
    using InnerTempName = size_t (*)(const char* name);

    // Takes the lock of `target`, waiting at most `waitMs` for another holder.
    explicit SaveLock(const juce::File& target, int waitMs = kWaitMs);
    ~SaveLock();

    bool isHeld() const noexcept { return lock != nullptr; }
    // 0 when held, else why not (ZEQ_ERR_BUSY: another save of the file runs).
    int status() const noexcept { return why; }

    // Removes the temporary files that saves of the target cut short left in
    // its folder (the safe writer's, and `inner`'s inside those), matched by
    // their exact names and listed in the lock. Nothing else is touched, and nothing while the lock
    // is not held: those files may be another save's, still being written.
    void removeLeftovers(InnerTempName inner = nullptr) const;

private:
    const juce::File target;
    zeq_save_lock* lock = nullptr;
    int why = 0;

    JUCE_DECLARE_NON_COPYABLE(SaveLock)
};

// The temporary files that saves of `target` cut short may have left beside
// it, as SaveLock::removeLeftovers finds them; with `inner` null, only the
// safe writer's own. Only files the target's lock lists count, so only its
// holder (in this process) finds any: a file merely named like one is the
// user's.
juce::Array<juce::File> saveLeftoversOf(const juce::File& target, SaveLock::InnerTempName inner = nullptr);

// Whether saves of `target` may have left temporary files beside it, which
// only the holder of its lock can tell apart: its lock file is there.
bool saveLeftoversMayBeBeside(const juce::File& target);

// Runs `save`, a safe save of `target`, holding the target's lock, after
// removing what saves of it cut short left. Returns what `save` returned, or
// the lock's status when another save of the file kept it throughout.
int saveUnderLock(const juce::File& target, const std::function<int()>& save);
