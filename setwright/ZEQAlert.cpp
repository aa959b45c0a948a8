#include "setwright/ZEQAlert.h"

namespace ZEQAlert {

int ask(const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
        juce::Component* custom)
{
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::InfoIcon;
    request.title = title;
    request.message = message;
    request.custom = custom;
    const int n = buttons.size();
    for (int i = 0; i < n; ++i) {
        AlertButton button;
        button.text = buttons[i];
        const bool last = i == n - 1 && n > 1;
        button.result = last ? 0 : (i == 0 ? 1 : i + 1);
        if (last)
            button.key = juce::KeyPress(juce::KeyPress::escapeKey);
        request.buttons.push_back(button);
    }
    return Dialogs::get().alert(request);
}

} // namespace ZEQAlert
