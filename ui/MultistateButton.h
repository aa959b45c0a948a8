// An image button that cycles through its states: each click shows the next
// state's drawable and then tells the state listeners, the last added first.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MultistateButton : public juce::DrawableButton, public juce::Button::Listener
{
public:
    // One drawable per state, in state order; shows the first. Throws
    // std::invalid_argument when there is none or one is null.
    MultistateButton(const juce::String& name, std::vector<std::unique_ptr<juce::Drawable>> stateImages);
    ~MultistateButton() override;

    // Told after each change of state; not owned.
    void addStateListener(juce::Button::Listener* listener);
    void removeStateListener(juce::Button::Listener* listener);

    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;
    void paint(juce::Graphics& g) override;

    std::vector<std::unique_ptr<juce::Drawable>> drawables;
    int currentState = 0;
    std::vector<juce::Button::Listener*> stateListeners;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultistateButton)
};
