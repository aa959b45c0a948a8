#include "ui/ModalLoop.h"

#include <memory>

namespace juce {
// The toolkit's step of its own message loop: dispatches the next message,
// waiting for one when none is pending (declared here as the toolkit's
// message manager declares it for itself).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace ModalLoop {

void runUntil(const std::function<bool()>& done)
{
    auto* messages = juce::MessageManager::getInstance();
    while (!done() && !messages->hasStopMessageBeenSent())
        juce::dispatchNextMessageOnSystemQueue(false);
}

int run(juce::Component& component)
{
    juce::Component::SafePointer<juce::Component> focused(juce::Component::getCurrentlyFocusedComponent());
    // Shared with the callback: the toolkit may call it after this returns
    // when the application quit while the box was open.
    struct Answer
    {
        bool given = false;
        int result = 0;
    };
    auto answer = std::make_shared<Answer>();
    component.enterModalState(true, juce::ModalCallbackFunction::create([answer](int result) {
                                  answer->given = true;
                                  answer->result = result;
                              }));
    runUntil([&answer] { return answer->given; });
    if (focused != nullptr && focused->isShowing() && !focused->isCurrentlyBlockedByAnotherModalComponent())
        focused->grabKeyboardFocus();
    return answer->result;
}

} // namespace ModalLoop
