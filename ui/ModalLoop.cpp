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

FocusReturn::FocusReturn()
    : focused(juce::Component::getCurrentlyFocusedComponent()),
      window(focused != nullptr ? focused->getTopLevelComponent() : juce::TopLevelWindow::getActiveTopLevelWindow())
{
}

FocusReturn::~FocusReturn()
{
    auto canTake = [](juce::Component* c) {
        return c != nullptr && c->isShowing() && !c->isCurrentlyBlockedByAnotherModalComponent();
    };
    if (canTake(focused)) {
        // The toolkit may not have heard yet that its window lost the
        // display's focus, and then takes the component's focus for kept.
        if (auto* peer = focused->getPeer(); peer != nullptr && !peer->isFocused())
            peer->grabFocus();
        focused->grabKeyboardFocus();
    } else if (canTake(window)) {
        window->toFront(true);
    }
}

int run(juce::Component& component)
{
    const FocusReturn focusReturn;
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
    return answer->result;
}

} // namespace ModalLoop
