/*
 * Runs a read either inline or as a background task and hands it one object to count through.
 * Without a task context advance() counts nothing and lets the read go on.
 */
#include "roomwright/project/ReadProgress.h"

#include <algorithm>

bool ReadProgress::run(const juce::String& title, int64_t bytes, const std::function<bool(ReadProgress&)>& read)
{
    // A read of exactly 32 MiB (33554432 bytes) still runs inline.
    if (bytes <= kTaskBytes) {
        ReadProgress inline_;
        return read(inline_);
    }
    struct MyTask : BackgroundTask
    {
        explicit MyTask(const std::function<bool(ReadProgress&)>& r) : read(r) {}
        void run(TaskContext& context) override
        {
            ReadProgress progress(&context);
            result = read(progress);
        }
        const std::function<bool(ReadProgress&)>& read;
        bool result = false;
    } task(read);
    // A cancel the read did not see came after its last step: the user
    // asked to stop all the same.
    const bool finished = TaskRunner::get().run({title, true, true}, task);
    return finished && task.result;
}

void ReadProgress::expect(int64_t units)
{
    // At least 1, so that advance() does not divide by zero for an empty read.
    total = std::max<int64_t>(units, 1);
    done = 0;
}

bool ReadProgress::advance(int64_t units)
{
    if (context == nullptr)
        return true;
    done += units;
    context->setProgress(std::min(1.0, (double)done / (double)total));
    // Once set it stays set, for later calls and for cancelled().
    stopped = stopped || context->threadShouldExit();
    return !stopped;
}

