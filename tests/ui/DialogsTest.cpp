// The real dialogs under the virtual display: a modal alert with a custom
// component inside, answered by keys as the keyboard would send them.
#include "support/Screens.h"
#include "support/WhenModal.h"
#include "ui/Dialogs.h"
#include "support/UnderWindow.h"

#include <gtest/gtest.h>

TEST(JuceDialogs, AlertWithCustomComponentAnsweredByKeys)
{
    struct Case { juce::KeyPress key; int expected; const char* why; };
    const Case cases[] = {
        { juce::KeyPress(juce::KeyPress::escapeKey), 0, "Escape belongs to Cancel" },
        { juce::KeyPress(juce::KeyPress::returnKey), 1, "Return belongs to OK" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        juce::Label custom({}, "inside the box");
        custom.setSize(300, 40);

        AlertRequest request;
        request.icon = juce::MessageBoxIconType::InfoIcon;
        request.title = "Choose Loudspeaker Setup";
        request.message = "A message";
        request.buttons = { { "OK", 1, juce::KeyPress(juce::KeyPress::returnKey) },
                            { "Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey) } };
        request.custom = &custom;

        bool shownInside = false;
        juce::String shownTitle;
        WhenModal driver([&](juce::Component& modal) {
            auto* window = WhenModal::alertWindow();
            if (window == nullptr || !custom.isShowing())
                return false;
            shownInside = custom.getParentComponent() == window;
            shownTitle = window->getName();
            screens::save(*window, "alert-with-custom");
            return WhenModal::pressKey(modal, c.key);
        });

        EXPECT_EQ(Dialogs::get().alert(request), c.expected);
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(shownInside);
        EXPECT_EQ(shownTitle, request.title);
        // The caller still owns the component; the box let go of it.
        EXPECT_EQ(custom.getParentComponent(), nullptr);
    }
}

TEST(JuceDialogs, SyncMenuDismissedByEscape)
{
    juce::PopupMenu menu;
    menu.addItem(1, "One");
    menu.addItem(2, "Two");
    WhenModal driver([](juce::Component& modal) { return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::escapeKey)); });
    EXPECT_EQ(Dialogs::get().showMenu(menu, {}), 0);
    EXPECT_TRUE(driver.done());
}

TEST(JuceDialogs, ClosedBoxesAndMenusLeaveNothingOnTheScreen)
{
    UnderWindow under;
    ASSERT_TRUE(under.screen.ok());
    ASSERT_TRUE(under.showsItselfAt(under.getScreenBounds().getCentre()));
    const juce::uint32 beneath = UnderWindow::colour & 0xFFFFFFu;

    // Each closes its window once the display shows it; `covered` is where it was.
    juce::Rectangle<int> covered;
    auto closeOnceShown = [&](juce::Component& modal, const juce::KeyPress& key) {
        juce::Component* window = modal.getTopLevelComponent();
        if (!window->isShowing() || under.pixelAt(window->getScreenBounds().getCentre()) == beneath)
            return false;
        covered = window->getScreenBounds();
        return WhenModal::pressKey(modal, key);
    };

    {
        SCOPED_TRACE("a box");
        AlertRequest request;
        request.title = "Leftovers";
        request.message = "Nothing of this box stays.";
        request.buttons = { { "OK", 1, juce::KeyPress(juce::KeyPress::returnKey) } };
        WhenModal driver([&](juce::Component& modal) {
            return closeOnceShown(modal, juce::KeyPress(juce::KeyPress::returnKey));
        });
        EXPECT_EQ(Dialogs::get().alert(request), 1);
        ASSERT_TRUE(driver.done());
        EXPECT_TRUE(under.showsItselfAt(covered.getCentre()));
    }
    {
        SCOPED_TRACE("a menu");
        juce::PopupMenu menu;
        for (int i = 1; i <= 12; ++i)
            menu.addItem(i, "Item with a long name " + juce::String(i));
        WhenModal driver([&](juce::Component& modal) {
            return closeOnceShown(modal, juce::KeyPress(juce::KeyPress::escapeKey));
        });
        const juce::Point<int> at = under.getScreenBounds().getCentre();
        EXPECT_EQ(Dialogs::get().showMenu(menu, juce::PopupMenu::Options().withTargetScreenArea({ at, at })), 0);
        ASSERT_TRUE(driver.done());
        EXPECT_TRUE(under.showsItselfAt(covered.getCentre()));
    }
}
