// A bare window of the toolkit that does nothing: the anchor of the programs'
// idle wake-ups (bench/idle_wakeups.sh).
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace {

// Start-up creates one native-titled window around an empty component, and closing it asks the
// message loop to quit.
class Window : public juce::DocumentWindow
{
public:
    Window() : juce::DocumentWindow("Idle Window", juce::Colour(0xffd3d3d3), juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar(true);
        // False stops the window from taking the empty component's zero size; centreWithSize sets
        // the size.
        setContentOwned(new juce::Component, false);
        centreWithSize(1024, 720);
        setVisible(true);
    }
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class IdleWindow : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Idle Window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String&) override { window = std::make_unique<Window>(); }
    // Destroys the window while the toolkit is still up, before the application object itself
    // goes.
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<Window> window;
};

} // namespace

START_JUCE_APPLICATION(IdleWindow)
