/*
 * A timer, made on the first call and kept as a singleton, walks the toolkit's list of native
 * windows at each tick and marks one corner pixel dirty in those that are showing, which is enough
 * to bring on a paint.
 */
#include "ui/WindowBackBuffers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Well inside the toolkit's three seconds, with room for a busy message thread.
constexpr int kRepaintPeriodMs = 1000;

class BackBufferKeeper final : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    BackBufferKeeper() { startTimer(kRepaintPeriodMs); }
    ~BackBufferKeeper() override
    {
        stopTimer();
        // Resets the instance pointer, which would otherwise dangle once the toolkit deletes the
        // object at shutdown.
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(BackBufferKeeper)

private:
    void timerCallback() override
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (juce::ComponentPeer* peer = juce::ComponentPeer::getPeer(i)) {
                juce::Component& window = peer->getComponent();
                if (window.isShowing() && !window.getLocalBounds().isEmpty())
                    window.repaint(0, 0, 1, 1);
            }
    }
};

JUCE_IMPLEMENT_SINGLETON(BackBufferKeeper)
} // namespace

void keepWindowBackBuffers()
{
#if JUCE_LINUX || JUCE_BSD
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        BackBufferKeeper::getInstance();
#endif
}
