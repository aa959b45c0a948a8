// Reading a project's recordings, which takes seconds when they are large
// (16 loudspeakers at 32 positions hold hundreds of megabytes): a read of a
// few megabytes runs where it is asked for, a larger one as a task behind a
// progress window with a Cancel button. The reads count their progress and
// see the cancel through this object, on whichever thread they run.
#pragma once

#include "ui/BackgroundTask.h"

#include <cstdint>
#include <functional>

class ReadProgress
{
public:
    // Bytes on disk above which a read runs as a task: on a slow disk they
    // take over half a second.
    static constexpr int64_t kTaskBytes = 32 << 20;

    // Runs `read`, which reads about `bytes` bytes of recordings: on this
    // (the message) thread when they are few, else as a task titled `title`.
    // Returns what `read` returned, and false when the user cancelled, also
    // after its last step. Whatever is to be asked on what was read is asked
    // after: a task never asks.
    static bool run(const juce::String& title, int64_t bytes, const std::function<bool(ReadProgress&)>& read);

    // Without a task: no progress shown, never cancelled.
    ReadProgress() = default;
    explicit ReadProgress(TaskContext* task) : context(task) {}

    // The work ahead, in the units advance() counts (frames, bytes).
    void expect(int64_t units);
    // Counts `units` done; false once the user has cancelled.
    bool advance(int64_t units);
    bool cancelled() const noexcept { return stopped; }

private:
    TaskContext* context = nullptr;
    int64_t done = 0, total = 1;
    bool stopped = false;
};
