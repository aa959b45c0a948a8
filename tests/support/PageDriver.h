// Drives a page as a user would, through its component tree: find a child by
// its component name, click, choose in a combo box, type into a slider's text
// box or a label, double-click a slider; then let the message loop run.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "support/ScriptedDialogs.h"

namespace pagedriver {

// Lets queued messages (asynchronous notifications, clicks) run.
inline void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

// Every component under root (depth first) named `name` that is a T.
template <typename T = juce::Component>
void findAll(juce::Component& root, const juce::String& name, std::vector<T*>& out)
{
    for (auto* c : root.getChildren()) {
        if (auto* t = dynamic_cast<T*>(c); t != nullptr && c->getName() == name)
            out.push_back(t);
        findAll<T>(*c, name, out);
    }
}

// The nth of them; null when there are fewer.
template <typename T = juce::Component>
T* find(juce::Component& root, const juce::String& name, int nth = 0)
{
    std::vector<T*> all;
    findAll<T>(root, name, all);
    return nth < (int)all.size() ? all[(size_t)nth] : nullptr;
}

inline void click(juce::Button& b)
{
    b.triggerClick();
    settle();
}

// Opens the box's popup and answers it with item `id`.
inline void choose(ScriptedDialogs& dialogs, juce::ComboBox& box, int id)
{
    dialogs.expectMenu(id);
    box.showPopup();
    settle();
}

// Edits a label as the user does: open its editor, type, leave it.
inline void typeInto(juce::Label& label, const juce::String& text)
{
    label.showEditor();
    if (auto* ed = label.getCurrentTextEditor())
        ed->setText(text, false);
    label.hideEditor(false);
    settle();
}

// Types into a slider's text box and confirms.
inline void typeInto(juce::Slider& slider, const juce::String& text)
{
    for (auto* c : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(c)) {
            label->setText(text, juce::sendNotificationSync);
            break;
        }
    settle();
}

// Types into a text editor and leaves it, as a click elsewhere does: the
// editor's listeners get the focus loss.
inline void typeInto(juce::TextEditor& editor, const juce::String& text)
{
    editor.setText(text, true);
    editor.focusLost(juce::Component::focusChangedByMouseClick);
    settle();
}

// The text a slider's text box shows.
inline juce::String textOf(const juce::Slider& slider)
{
    for (auto* c : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(c))
            return label->getText();
    return {};
}

inline void doubleClick(juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e(source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now, 2, false);
    c.mouseDoubleClick(e);
    settle();
}

} // namespace pagedriver
