#include "ui/ModalLoop.h"

#include "ui/DisplayFocus.h"
#include "ui/WindowRules.h"

#include <memory>
#include <utility>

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
    const DisplayFocus::NestedLoop nested;
    while (!done() && !messages->hasStopMessageBeenSent())
        juce::dispatchNextMessageOnSystemQueue(false);
}

FocusReturn::FocusReturn(juce::Component* spannedWindow)
    : focused(juce::Component::getCurrentlyFocusedComponent()),
      window(focused != nullptr ? focused->getTopLevelComponent() : juce::TopLevelWindow::getActiveTopLevelWindow()),
      spanned(spannedWindow),
      heldAtStart(DisplayFocus::holder() == DisplayFocus::Holder::program),
      takenAtStart(DisplayFocus::takenByOthers())
{
    if (spanned != nullptr)
        spanned->addComponentListener(this);
}

FocusReturn::~FocusReturn()
{
    giveBack();
}

void FocusReturn::componentVisibilityChanged(juce::Component& c)
{
    // Told before the window leaves the display.
    if (!c.isVisible())
        giveBack();
}

void FocusReturn::componentBeingDeleted(juce::Component&)
{
    giveBack();
}

void FocusReturn::stopWatching()
{
    if (spanned != nullptr)
        spanned->removeComponentListener(this);
    spanned = nullptr;
}

namespace {
// The program's window in front, the spanned one, menus and tooltips aside.
juce::Component* frontWindowBut(const juce::Component* spanned)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i); c != nullptr && c != spanned && c->isShowing())
            if (auto* peer = c->getPeer(); peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0)
                return c;
    return nullptr;
}
} // namespace

void FocusReturn::giveBack()
{
    const juce::Component* spannedWindow = spanned;
    stopWatching();
    if (std::exchange(done, true))
        return;
    const auto now = DisplayFocus::holder();
    const bool ours = now == DisplayFocus::Holder::program
                      || (now == DisplayFocus::Holder::nobody && heldAtStart
                          && DisplayFocus::takenByOthers() == takenAtStart);
    if (!ours)
        return; // another program has it, or had it meanwhile: it stays there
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
    } else if (now == DisplayFocus::Holder::program) {
        // Shown while another program held the focus, the window noted
        // nothing; the user came back to it, and stays with the program.
        if (auto* front = frontWindowBut(spannedWindow); canTake(front))
            front->toFront(true);
        else
            DisplayFocus::passToNextWindow();
    }
}

int run(juce::Component& component)
{
    WindowRules::attach();
    const FocusReturn focusReturn(&component);
    // Shown behind, without the focus (the toolkit's requests for it are
    // refused meanwhile): the box waits for the user, who should know.
    if (DisplayFocus::holder() == DisplayFocus::Holder::otherProgram)
        DisplayFocus::askForAttention(component);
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
