// The real dialogs under the virtual display: a modal alert with a custom
// component inside, answered by keys as the keyboard would send them.
#include "support/Screens.h"
#include "support/WhenModal.h"
#include "ui/Dialogs.h"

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
