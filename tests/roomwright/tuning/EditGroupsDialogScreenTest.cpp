// The group and selection editors inside their real alert windows, in the
// program's look, pictured for review.
#include "../controller/mixer_support.h"

#include "support/Screens.h"
#include "support/WhenModal.h"
#include "ui/CORVASTICLookAndFeel.h"

#include <cstring>
#include <functional>

using mixertest::MixerFixture;

namespace
{
const juce::Colour kBoxBackground(0xff222222);

class EditorWindowsTest : public MixerFixture
{
protected:
    EditorWindowsTest() { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    ~EditorWindowsTest() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    // Pictures the window once it shows with its editor, then presses "OK".
    void pictureThenAccept(const juce::String& title, const juce::String& screen,
                           const std::function<void(MEZDelegate&)>& run)
    {
        editorBounds = {};
        WhenModal driver([&](juce::Component&) {
            juce::AlertWindow* window = WhenModal::alertWindow();
            if (window == nullptr || !window->isShowing() || window->getName() != title)
                return false;
            for (juce::Component* c : window->getChildren())
                if (c->getWidth() >= 650)
                    editorBounds = c->getBounds();
            windowBounds = window->getScreenBounds();
            shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
            saved = screens::save(shot, screen);
            juce::Button* ok = WhenModal::findButton(*window, "OK");
            if (ok == nullptr)
                return false;
            ok->triggerClick();
            return true;
        });
        run(delegate);
        ASSERT_TRUE(driver.done());
        EXPECT_TRUE(saved);
        ASSERT_FALSE(editorBounds.isEmpty());
        EXPECT_TRUE(shot.getBounds().contains(editorBounds)) << "the whole editor shows";
        EXPECT_EQ(shot.getPixelAt(2, shot.getHeight() - 3), kBoxBackground);
        // The editor draws no background: the box shows between its rows
        // (rows 0 and 1 leave 48..56 free).
        EXPECT_EQ(shot.getPixelAt(editorBounds.getX() + 2, editorBounds.getY() + 52), kBoxBackground);
    }

    CORVASTICLookAndFeel look;
    juce::Rectangle<int> editorBounds, windowBounds;
    juce::Image shot;
    bool saved = false;
};
} // namespace

TEST_F(EditorWindowsTest, GroupEditor)
{
    std::strcpy(delegate.project.display.spk_group_name[3], "Rears");
    delegate.project.display.spk_group_on[3] = 1;
    pictureThenAccept("Edit Loudspeaker Groups", "group_editor", [](MEZDelegate& d) { d.editLoudspeakerGroups(); });
}

TEST_F(EditorWindowsTest, SelectionsEditor)
{
    // The 900-pixel editor shows whole, "Ref" column and all, on a display
    // 1280 pixels wide at scale 1, in a box that fits 1280 x 800.
    ASSERT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->totalArea.getWidth(), 1280);
    delegate.project.display.gui_preset_on[0] = 1;
    delegate.project.display.gui_preset_ref[0] = 0;
    pictureThenAccept("Edit Spk-Mic Selections", "selections_editor", [](MEZDelegate& d) { d.editSpkMicSelections(); });
    EXPECT_EQ(editorBounds.getWidth(), 900);
    EXPECT_LE(windowBounds.getWidth(), 1280);
    EXPECT_LE(windowBounds.getHeight(), 800);
    EXPECT_TRUE(display->totalArea.contains(windowBounds)) << windowBounds.toString();
}
