/*
 * Steps an image button through its drawables, one per click. The button registers itself as its
 * own click listener, so a click reaches buttonClicked(), which advances currentState, swaps the
 * image and only then calls the state listeners; they already see the new state.
 */
#include "ui/MultistateButton.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr float focusOutlineThickness = 1.0f;

std::vector<std::unique_ptr<juce::Drawable>> checked(std::vector<std::unique_ptr<juce::Drawable>> images)
{
    // With no state there is no next state to go to.
    if (images.empty())
        throw std::invalid_argument("MultistateButton needs at least one state image");
    for (const auto& image : images)
        if (image == nullptr)
            throw std::invalid_argument("MultistateButton state image is null");
    return images;
}

} // namespace

MultistateButton::MultistateButton(const juce::String& name, std::vector<std::unique_ptr<juce::Drawable>> stateImages)
    : juce::DrawableButton(name, juce::DrawableButton::ImageFitted), drawables(checked(std::move(stateImages)))
{
    setImages(drawables.front().get());
    addListener(this);
}

MultistateButton::~MultistateButton()
{
    removeListener(this);
}

void MultistateButton::addStateListener(juce::Button::Listener* listener)
{
    if (listener != nullptr)
        stateListeners.push_back(listener);
}

void MultistateButton::removeStateListener(juce::Button::Listener* listener)
{
    // Drops each entry of this listener, since adding one twice stores it twice; an unknown one
    // changes nothing.
    stateListeners.erase(std::remove(stateListeners.begin(), stateListeners.end(), listener), stateListeners.end());
}

void MultistateButton::buttonClicked(juce::Button*)
{
    // Wraps after the last state: with three drawables, state 2 goes to (2 + 1) % 3 = 0. checked()
    // refused an empty set, which would make this divide by zero.
    currentState = (currentState + 1) % static_cast<int>(drawables.size());
    setImages(drawables[static_cast<size_t>(currentState)].get());

    juce::Component::SafePointer<MultistateButton> alive(this);
    for (auto i = stateListeners.size(); i-- > 0;)
    {
        // A listener may have removed others from the list.
        if (i >= stateListeners.size())
            continue;
        stateListeners[i]->buttonClicked(this);
        // A listener may delete the button; its members are then gone, so the loop must end before
        // it reads stateListeners again.
        if (alive == nullptr)
            return;
    }
}

void MultistateButton::buttonStateChanged(juce::Button*)
{
}

void MultistateButton::paint(juce::Graphics& g)
{
    if (hasKeyboardFocus(true))
    {
        g.setColour(findColour(juce::TextEditor::focusedOutlineColourId, false));
        g.drawRect(getLocalBounds().toFloat(), focusOutlineThickness);
    }
    juce::DrawableButton::paint(g);
}
