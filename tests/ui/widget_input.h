// Drives widgets as a user would: typing into a label's editor and ending the
// edit with Return, and mouse drags, with the message loop run in between.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace widget_input {

// Runs the message loop until done() holds (bounded, so a lost message fails the test instead of hanging).
inline bool pumpUntil(const std::function<bool()>& done, int rounds = 400)
{
    for (int i = 0; i < rounds && !done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done();
}

// Lets queued messages (asynchronous notifications) through.
inline void pump()
{
    for (int i = 0; i < 4; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// Opens the label's editor, types the text and presses Return; true when the edit ended.
inline bool type(juce::Label& label, const juce::String& text)
{
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr)
        return false;
    editor->setText(text, true);
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    return pumpUntil([&] { return label.getCurrentTextEditor() == nullptr; });
}

// A left-button mouse event at x (component coordinates, vertical centre).
inline juce::MouseEvent mouseAt(juce::Component& c, float x, float downX)
{
    const auto now = juce::Time::getCurrentTime();
    const float y = c.getHeight() * 0.5f;
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { x, y },
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, { downX, y }, now, 1, x != downX);
}

// The first child of type T, e.g. a slider's text box.
template <typename T>
T* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* t = dynamic_cast<T*>(child))
            return t;
    return nullptr;
}

} // namespace widget_input
