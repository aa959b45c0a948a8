// One running Setwright per user. The instance holds a lock file in a folder
// private to its user ($XDG_RUNTIME_DIR, else "setwright-<uid>" in the
// temporary folder), so that other users' instances never stop a start, and
// listens on a local socket beside it, on which a later start of the same
// user asks it to bring its window forward.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class SingleInstance
{
public:
    enum class State
    {
        first,    // the lock is ours: no other instance of this user runs
        another,  // another instance of this user holds the lock
        unguarded // no safe place for a lock: started without one (see getProblem)
    };

    // Takes the lock of `name` in `folder`, creating the folder (mode 0700)
    // when it is missing. A folder or lock file that is a symbolic link, not
    // owned by the user or open to others is not used.
    SingleInstance(const juce::String& name, const juce::File& folder);
    // Stops the listener (joined, so it is done with everything it read)
    // before anything it uses goes.
    ~SingleInstance();

    // The folder of the user's instances: $XDG_RUNTIME_DIR when set, else
    // "<name in lower case>-<uid>" in $TMPDIR (or /tmp).
    static juce::File userFolder(const juce::String& name);

    State getState() const { return state; }
    // Why the instance is unguarded, for standard error.
    const juce::String& getProblem() const { return problem; }

    // What the first instance did for a later start, sent as its number
    // (`window` is the 1 that instances answered before there were others).
    enum class Answer
    {
        none,   // no answer: it did not carry the request out in time
        window, // its window came forward
        box,    // its window is not shown yet: the box it shows came forward
        nothing // its window is not shown yet and no box is open
    };

    // A later start: hands the command line to the first instance and waits
    // (at most answerTimeoutMs) for its answer.
    Answer forwardToFirst(const juce::String& commandLine) const;

    // The first instance: answers later starts; `onRequest` runs on the
    // message thread with each one's command line and says what it did.
    void listen(std::function<Answer(const juce::String&)> onRequest);

    // A later start's wait for the first one. The first answers from its
    // message loop, which a loaded machine may reach only seconds after the
    // lock: a start that gave up too soon said the first did not answer.
    static constexpr int answerTimeoutMs = 15000;
    static constexpr int maxRequestBytes = 4096; // a command line handed over

private:
    using Handler = std::function<Answer(const juce::String&)>;

    void run();
    void answer(int connection);
    bool safeFolder(const juce::File& folder);

    State state = State::unguarded;
    juce::String problem;
    juce::File socketFile;
    int lockFd = -1;
    int listenFd = -1;
    std::shared_ptr<Handler> handler;
    std::atomic<bool> stopping {false};
    std::thread listener; // answers later starts (run)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SingleInstance)
};
