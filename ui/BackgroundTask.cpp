#include "ui/BackgroundTask.h"

#include "ui/CORVASTICLookAndFeel.h"
#include "ui/DisplayFocus.h"
#include "ui/ModalLoop.h"
#include "ui/QueuedDisplayEvents.h"
#include "ui/WindowRules.h"

namespace {

// Runs a task behind JUCE's progress window; the message thread waits in its modal loop.
class ProgressWindowTask final : public juce::ThreadWithProgressWindow, private TaskContext
{
public:
    ProgressWindowTask(const TaskSpec& request, BackgroundTask& task)
        : juce::ThreadWithProgressWindow(request.title, request.progressBar, request.cancelButton, 10000),
          work(task)
    {
        if (request.percentage)
            if (auto* window = getAlertWindow())
                for (auto* child : window->getChildren())
                    if (auto* bar = dynamic_cast<juce::ProgressBar*>(child))
                        CORVASTICLookAndFeel::setShowsPercentage(*bar, true);
    }

    void run() override { work.run(*this); }

private:
    bool threadShouldExit() const override { return juce::Thread::threadShouldExit(); }
    void setProgress(double progress) override { juce::ThreadWithProgressWindow::setProgress(progress); }
    void setStatusMessage(const juce::String& message) override
    {
        juce::ThreadWithProgressWindow::setStatusMessage(message);
    }

    BackgroundTask& work;
};

class ProgressWindowRunner final : public TaskRunner
{
public:
    bool run(const TaskSpec& request, BackgroundTask& task) override
    {
        WindowRules::attach();
        // The progress window's loop runs on after the window went.
        const DisplayFocus::NestedLoop nested;
        bool finished = false;
        {
            ProgressWindowTask window(request, task);
            // The progress window takes the keyboard focus (when this program
            // holds it) and, closing, leaves it nowhere or to the window
            // manager's choice.
            const ModalLoop::FocusReturn focusReturn(window.getAlertWindow());
            finished = window.runThread(juce::Thread::Priority::normal);
        }
        // Gone with its task: the windows beneath repaint what it covered.
        handleQueuedDisplayEvents();
        return finished;
    }
};

TaskRunner* installed = nullptr;

} // namespace

TaskRunner& TaskRunner::get()
{
    static ProgressWindowRunner runner;
    return installed != nullptr ? *installed : runner;
}

void TaskRunner::set(TaskRunner* runner)
{
    installed = runner;
}
