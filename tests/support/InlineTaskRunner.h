// Task runner for tests: runs each task on a plain thread and joins it, with
// no progress window, and by default no message loop meanwhile (see
// runMessageLoop). A task with a cancel button can be cancelled after a given
// number of polls, as a user pressing "Cancel" would.
// Installs itself for its lifetime.
#pragma once

#include "ui/BackgroundTask.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class InlineTaskRunner final : public TaskRunner
{
public:
    InlineTaskRunner() { TaskRunner::set(this); }
    ~InlineTaskRunner() override { TaskRunner::set(nullptr); }

    // Tasks with a cancel button see threadShouldExit() false for their first
    // `polls` polls and true from then on; -1 (the default) never cancels.
    void cancelAfterPolls(int polls) { cancelAfter = polls; }

    // Every task run so far, in order.
    std::vector<TaskSpec> runs() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return requests;
    }
    // The last task's progress values and status messages, in order.
    std::vector<double> progress() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return progressSeen;
    }
    std::vector<juce::String> statusMessages() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return statusSeen;
    }
    // threadShouldExit() calls of the last task.
    int polls() const { return pollCount; }
    // A task is running now.
    bool running() const { return busy; }

    // While a task runs, the message thread dispatches what arrives, as the
    // progress window's modal loop does: remote messages, timers, posted calls.
    void runMessageLoop(bool on) { messageLoop = on; }

    bool run(const TaskSpec& request, BackgroundTask& task) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            requests.push_back(request);
            progressSeen.clear();
            statusSeen.clear();
        }
        pollCount = 0;
        cancelled = false;
        Context context(*this, request.cancelButton);
        std::atomic<bool> finished { false };
        busy = true;
        std::thread worker([&] {
            task.run(context);
            finished = true;
        });
        while (messageLoop && !finished)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(kLoopMs);
        worker.join();
        busy = false;
        return !cancelled;
    }

private:
    class Context final : public TaskContext
    {
    public:
        Context(InlineTaskRunner& r, bool cancellable) : runner(r), canCancel(cancellable) {}

        bool threadShouldExit() const override
        {
            const int n = runner.pollCount++;
            if (canCancel && runner.cancelAfter >= 0 && n >= runner.cancelAfter)
                runner.cancelled = true;
            return runner.cancelled;
        }
        void setProgress(double p) override
        {
            std::lock_guard<std::mutex> hold(runner.lock);
            runner.progressSeen.push_back(p);
        }
        void setStatusMessage(const juce::String& m) override
        {
            std::lock_guard<std::mutex> hold(runner.lock);
            runner.statusSeen.push_back(m);
        }

    private:
        InlineTaskRunner& runner;
        const bool canCancel;
    };

    static constexpr int kLoopMs = 5; // as long as the progress window's loop dispatches at a time

    mutable std::mutex lock;
    bool messageLoop = false;
    std::vector<TaskSpec> requests;
    std::vector<double> progressSeen;
    std::vector<juce::String> statusSeen;
    std::atomic<int> cancelAfter { -1 };
    std::atomic<int> pollCount { 0 };
    std::atomic<bool> cancelled { false };
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InlineTaskRunner)
};
