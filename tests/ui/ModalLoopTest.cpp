// The keyboard focus around a box or a progress window: it comes back where
// it was in this program, at the display as well as in the toolkit, but it is
// never taken from another program. Each case reads the display's focus over
// the test's own connection, which also plays the other program. Run on a
// bare display and under a window manager (openbox).
#include "support/UnderWindow.h"
#include "support/WhenModal.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"
#include "ui/DisplayFocus.h"
#include "ui/ModalLoop.h"
#include "ui/QueuedDisplayEvents.h"
#include "ui/WindowRules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace focusreturn {

// Runs the message loop until the condition holds, for at most ten seconds.
bool until(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return condition();
}

unsigned long idOf(juce::Component& window)
{
    return (unsigned long)(juce::pointer_sized_uint)window.getPeer()->getNativeHandle();
}

// Work behind a progress window until the test lets it end.
struct UntilReleased final : BackgroundTask
{
    void run(TaskContext& context) override
    {
        context.setProgress(-1.0);
        while (!released && !context.threadShouldExit())
            juce::Thread::sleep(10);
    }
    std::atomic<bool> released { false };
};

enum class Span { progressWindow, box };
enum class Holder { ours, other };

struct Case
{
    const char* what;
    Span span;
    bool otherHoldsFocusBefore;
    bool otherTakesFocusMeanwhile; // while the span's window shows
    bool spanTakesFocus;           // the span's window has the focus as it shows
    bool asksForAttention;
    Holder after;
    bool programWindowHidden = false; // no window of the program shows (at its start)
};

} // namespace focusreturn

// This program's window, and another program's window on a connection of its
// own, on the display the tests read.
class ModalFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As the programs start.
        handleQueuedDisplayEvents();
        WindowRules::attach();
        ASSERT_TRUE(window.screen.ok()) << "needs the virtual display";
        otherWindow = other.openWindow("Another program", 1000, 60, 240, 160);
        ASSERT_NE(otherWindow, 0u);
    }
    void TearDown() override { other.closeWindow(otherWindow); }

    UnderWindow window;
    XScreen other;
    unsigned long otherWindow = 0;
};

// The focus left this program's window for no window: given back when the
// focus only went (the toolkit may not even have heard, as when a progress
// window opens and closes quickly: it still counts the window as focused, and
// the focus comes back to it at the display all the same), and left where it
// went when another program took it first.
TEST_F(ModalFocus, GivesTheFocusBackUnlessAnotherProgramTookItMeanwhile)
{
    using namespace focusreturn;
    struct Row
    {
        const char* what;
        bool otherTookItFirst;
        bool givenBack;
    };
    const Row rows[] = {
        { "the focus went to no window before the toolkit heard", false, true },
        { "another program took the focus, then left it to no window", true, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        other.takeFocus(window.id());
        ASSERT_TRUE(window.holdsFocus());
        {
            const ModalLoop::FocusReturn focusReturn;
            if (row.otherTookItFirst) {
                const int taken = DisplayFocus::takenByOthers();
                other.takeFocus(otherWindow);
                ASSERT_TRUE(until([&] { return DisplayFocus::takenByOthers() > taken; })) << "the program never heard";
            }
            other.focusNobody(); // the message loop does not run: the toolkit has not heard
            ASSERT_NE(window.screen.focusedWindow(), window.id());
            if (!row.otherTookItFirst)
                ASSERT_TRUE(window.hasKeyboardFocus(false));
        }
        window.screen.sync();
        if (row.givenBack) {
            EXPECT_EQ(window.screen.focusedWindow(), window.id()) << "the display's focus stayed away";
            // And the toolkit agrees once it has heard.
            EXPECT_TRUE(window.holdsFocus());
        } else {
            EXPECT_NE(window.screen.focusedWindow(), window.id()) << "the focus was taken after another program had it";
        }
    }
}

// Another program that holds the focus as a box or a progress window shows,
// or takes it meanwhile, keeps it: the window shows behind without it (a box
// asks for the user's attention instead), and it is not taken back as the
// window closes. With no other program about, the window takes the focus and
// gives it back.
TEST_F(ModalFocus, NeverTakesTheFocusFromAnotherProgram)
{
    using namespace focusreturn;
    const Case cases[] = {
        { "no other program", Span::progressWindow, false, false, true, false, Holder::ours },
        { "no other program", Span::box, false, false, true, false, Holder::ours },
        { "another program takes the focus during the progress window", Span::progressWindow, false, true, true, false,
          Holder::other },
        { "another program holds the focus as the progress window shows", Span::progressWindow, true, false, false,
          false, Holder::other },
        { "another program holds the focus as the box shows (the box at a task's end)", Span::box, true, false, false,
          true, Holder::other },
        { "another program holds the focus as the progress window shows, no window of the program showing",
          Span::progressWindow, true, false, false, false, Holder::other, true },
    };
    const juce::String title = "Working";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This program's window in front with the focus, as after the
        // user's click there.
        other.takeFocus(window.id());
        ASSERT_TRUE(window.holdsFocus());
        if (c.otherHoldsFocusBefore)
            other.takeFocus(otherWindow);
        window.setVisible(!c.programWindowHidden);

        UntilReleased work;
        bool shown = false;
        unsigned long focusAtShow = 0;
        bool urgent = false;
        WhenModal driver([&](juce::Component& modal) {
            if (!shown) {
                if (!window.screen.showsWindowTitled(title.toStdString()))
                    return false;
                shown = true;
                focusAtShow = window.screen.focusedWindow();
                urgent = window.screen.isUrgent(idOf(modal));
                if (c.otherTakesFocusMeanwhile)
                    other.takeFocus(otherWindow);
                return false;
            }
            // The user's answer, or the end of the work.
            if (c.span == Span::box) {
                auto* ok = WhenModal::findButton(modal, "OK");
                if (ok != nullptr)
                    ok->triggerClick();
                return ok != nullptr;
            }
            work.released = true;
            return true;
        });
        if (c.span == Span::progressWindow) {
            EXPECT_TRUE(TaskRunner::get().run({ title, true, false }, work));
        } else {
            AlertRequest box;
            box.title = title;
            box.message = "It is done.";
            box.buttons = { { "OK", 1, juce::KeyPress(juce::KeyPress::returnKey) } };
            EXPECT_EQ(Dialogs::get().alert(box), 1);
        }
        ASSERT_TRUE(driver.done());

        if (c.spanTakesFocus)
            EXPECT_NE(focusAtShow, otherWindow);
        else
            EXPECT_EQ(focusAtShow, otherWindow) << "the window took the focus as it showed";
        EXPECT_EQ(urgent, c.asksForAttention);
        // Whatever the program asked of the display has been done.
        window.getPeer()->isFocused();
        const unsigned long focus = window.screen.focusedWindow();
        switch (c.after) {
        case Holder::ours:
            EXPECT_EQ(focus, window.id());
            EXPECT_TRUE(window.holdsFocus());
            break;
        case Holder::other:
            EXPECT_EQ(focus, otherWindow) << "the focus was taken from the other program";
            break;
        }
    }
}

// A program with no window of its own showing yet (at its start) shows a box
// while another program holds the focus; the user clicks the box's button,
// and the window the program shows next takes the focus, though the window
// manager handed it back to the other program as the box closed.
TEST_F(ModalFocus, TheWindowAfterABoxTheUserAnsweredTakesTheFocus)
{
    window.setVisible(false);
    other.takeFocus(otherWindow);
    WhenModal clickOk([&](juce::Component& modal) {
        auto* ok = WhenModal::findButton(modal, "OK");
        if (ok == nullptr || !window.screen.showsWindowTitled("Get ready"))
            return false;
        const auto centre = ok->getScreenBounds().getCentre();
        return window.screen.movePointer(centre.x, centre.y) && window.screen.click();
    });
    EXPECT_EQ(Dialogs::get().alert({ juce::MessageBoxIconType::InfoIcon, "Get ready", "A box.",
                                     { { "OK", 1, {} } } }),
              1);
    ASSERT_TRUE(clickOk.done());

    focusreturn::UntilReleased work;
    unsigned long focusAtShow = 0, shown = 0;
    WhenModal driver([&](juce::Component& modal) {
        if (!window.screen.showsWindowTitled("Working"))
            return false;
        shown = focusreturn::idOf(modal);
        focusAtShow = window.screen.focusedWindow();
        work.released = true;
        return true;
    });
    EXPECT_TRUE(TaskRunner::get().run({ "Working", true, false }, work));
    ASSERT_TRUE(driver.done());
    EXPECT_EQ(focusAtShow, shown) << "the window after the box did not take the focus";
}
