#include "ui/WindowRules.h"

#include "ui/DisplayFocus.h"
#include "ui/FirstFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce {
// The toolkit's hooks (declared here as its X11 windows declare them).
extern bool (*juce_mayTakeDisplayFocus)(ComponentPeer&);
extern void (*juce_windowWillShow)(ComponentPeer&);
extern void (*juce_displayFocusMoved)();
} // namespace juce

namespace WindowRules {

void attach()
{
#if JUCE_LINUX || JUCE_BSD
    juce::juce_mayTakeDisplayFocus = &DisplayFocus::mayTakeFocus;
    juce::juce_windowWillShow = &FirstFrame::prepare;
    juce::juce_displayFocusMoved = &DisplayFocus::focusMoved;
#endif
}

} // namespace WindowRules
