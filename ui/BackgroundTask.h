// The one seam for long operations: a task's work runs on its own thread while
// the message thread waits behind a progress window. Tests install a runner
// that runs the task inline.
#pragma once

#include "ui/Dialogs.h"

class TaskContext
{
public:
    virtual ~TaskContext() = default;
    virtual bool threadShouldExit() const = 0;
    // Fraction done 0..1, or -1 for busy without a fraction.
    virtual void setProgress(double progress) = 0;
    virtual void setStatusMessage(const juce::String& message) = 0;
    // No task asks the user anything: a question waits for the task's end,
    // on the message thread, where a Cancel pressed meanwhile is known.
};

class BackgroundTask
{
public:
    virtual ~BackgroundTask() = default;
    virtual void run(TaskContext& context) = 0;
};

struct TaskSpec
{
    juce::String title;
    bool progressBar = true;
    bool cancelButton = false;
    // The bar shows the share done as a percentage too (work of a known size).
    bool percentage = false;
};

class TaskRunner
{
public:
    virtual ~TaskRunner() = default;
    // Runs the task to its end; false when it was cancelled.
    virtual bool run(const TaskSpec& request, BackgroundTask& task) = 0;

    // The installed runner; the progress-window one unless set() installed another.
    static TaskRunner& get();
    // Installs a runner (not owned); nullptr restores the progress-window one.
    static void set(TaskRunner* runner);
};
