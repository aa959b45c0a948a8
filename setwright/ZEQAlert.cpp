/*
 * Builds alert requests and passes them to the shared dialog object, which returns the result
 * number of the button pressed. request() and warning() only build, so a caller can have the
 * request without showing it; ask() and warn() build and show. choose() numbers its buttons
 * differently, and turns the result back into an index.
 */
#include "setwright/ZEQAlert.h"

namespace ZEQAlert {

namespace {

AlertRequest box(const juce::String& title, const juce::String& message, juce::Component* custom)
{
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::InfoIcon;
    request.title = title;
    request.message = message;
    request.custom = custom;
    return request;
}

} // namespace

AlertRequest request(const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                     juce::Component* custom)
{
    AlertRequest request = box(title, message, custom);
    const int n = buttons.size();
    for (int i = 0; i < n; ++i) {
        AlertButton button;
        button.text = buttons[i];
        const bool last = i == n - 1 && n > 1;
        // The last of several buttons answers 0 and takes Escape; the others answer their position
        // from 1. Four buttons give 1, 2, 3, 0, while a single button gives 1 and gets no Escape
        // key.
        button.result = last ? 0 : (i == 0 ? 1 : i + 1);
        if (last)
            button.key = juce::KeyPress(juce::KeyPress::escapeKey);
        request.buttons.push_back(button);
    }
    return request;
}

int ask(const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
        juce::Component* custom)
{
    return Dialogs::get().alert(request(title, message, buttons, custom));
}

AlertRequest warning(const juce::String& title, const juce::String& message, const juce::StringArray& buttons)
{
    AlertRequest r = request(title, message, buttons);
    r.icon = juce::MessageBoxIconType::WarningIcon;
    return r;
}

int warn(const juce::String& title, const juce::String& message, const juce::StringArray& buttons)
{
    return Dialogs::get().alert(warning(title, message, buttons));
}

int choose(const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
           int escapeButton)
{
    AlertRequest request = box(title, message, nullptr);
    for (int i = 0; i < buttons.size(); ++i) {
        AlertButton button;
        button.text = buttons[i];
        // Results start at 1, so that 0 stays free and cannot be mistaken for the first button.
        button.result = i + 1;
        if (i == escapeButton)
            button.key = juce::KeyPress(juce::KeyPress::escapeKey);
        request.buttons.push_back(button);
    }
    const int result = Dialogs::get().alert(request);
    // With three buttons, results 1 to 3 become indices 0 to 2; any other result becomes
    // escapeButton.
    return result >= 1 && result <= buttons.size() ? result - 1 : escapeButton;
}

} // namespace ZEQAlert
