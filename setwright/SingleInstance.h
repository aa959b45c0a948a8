// One running Setwright per user. The instance holds a lock file in a folder
// private to its user ($XDG_RUNTIME_DIR, else "setwright-<uid>" in the
// temporary folder), so that other users' instances never stop a start, and
// listens on a local socket beside it, on which a later start of the same
// user asks it to bring its window forward.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class SingleInstance : private juce::Thread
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
    ~SingleInstance() override;

    // The folder of the user's instances: $XDG_RUNTIME_DIR when set, else
    // "<name in lower case>-<uid>" in $TMPDIR (or /tmp).
    static juce::File userFolder(const juce::String& name);

    State getState() const { return state; }
    // Why the instance is unguarded, for standard error.
    const juce::String& getProblem() const { return problem; }

    // A later start: hands the command line to the first instance and waits
    // (at most a few seconds) for its answer. True when the first instance
    // brought its window forward.
    bool forwardToFirst(const juce::String& commandLine) const;

    // The first instance: answers later starts; `onRequest` runs on the
    // message thread with each one's command line.
    void listen(std::function<void(const juce::String&)> onRequest);

    static constexpr int answerTimeoutMs = 5000; // a later start's wait for the first one
    static constexpr int maxRequestBytes = 4096; // a command line handed over

private:
    using Handler = std::function<void(const juce::String&)>;

    void run() override;
    void answer(int connection);
    bool safeFolder(const juce::File& folder);

    State state = State::unguarded;
    juce::String problem;
    juce::File socketFile;
    int lockFd = -1;
    int listenFd = -1;
    std::shared_ptr<Handler> handler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SingleInstance)
};
