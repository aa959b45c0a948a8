// Drives real modal windows in GUI tests: while the code under test sits in a
// modal loop, a timer hands each current modal component to a step function,
// which acts as the user would (press a key, click a button) and returns true
// when it is done. The modal loop itself delivers the timer. A step that never
// finishes does not hang the test: after `maxRounds` the foremost modal window
// is closed with 0 and done() stays false.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class WhenModal final : private juce::Timer
{
public:
    using Step = std::function<bool(juce::Component& modal)>;

    explicit WhenModal(Step s, int periodMs = 10, int maxRounds = 3000) : step(std::move(s)), roundsLeft(maxRounds)
    {
        startTimer(periodMs);
    }
    ~WhenModal() override { stopTimer(); }

    bool done() const { return finished; }
    // True when the rounds ran out and the window in front was closed.
    bool gaveUp() const { return roundsLeft < 0; }

    // The foremost modal component's alert window, if it is one.
    static juce::AlertWindow* alertWindow()
    {
        return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    }

    // The alert window on the desktop with that title, modal in front or not.
    static juce::AlertWindow* findAlertWindow(const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)); w != nullptr && w->getName() == title)
                return w;
        return nullptr;
    }

    // Sends a key press to a window as its peer would deliver one from the keyboard.
    static bool pressKey(juce::Component& window, const juce::KeyPress& key)
    {
        auto* peer = window.getPeer();
        return peer != nullptr && peer->handleKeyPress(key);
    }

    // The window's button with that text, if any.
    static juce::Button* findButton(juce::Component& window, const juce::String& text)
    {
        for (auto* child : window.getChildren())
            if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    }

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (--roundsLeft < 0)
        {
            stopTimer();
            if (modal != nullptr)
                modal->exitModalState(0);
            return;
        }
        if (modal != nullptr && step(*modal))
        {
            finished = true;
            stopTimer();
        }
    }

    Step step;
    int roundsLeft;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WhenModal)
};
