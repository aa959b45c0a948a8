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
        juce::Rectangle<int> editorBounds;
        WhenModal driver([&](juce::Component&) {
            juce::AlertWindow* window = WhenModal::alertWindow();
            if (window == nullptr || !window->isShowing() || window->getName() != title)
                return false;
            for (juce::Component* c : window->getChildren())
                if (c->getWidth() >= 650)
                    editorBounds = c->getBounds();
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
        // The editor draws no background: the box shows between its rows.
        EXPECT_EQ(shot.getPixelAt(editorBounds.getX() + 2, editorBounds.getY() + 28), kBoxBackground);
    }

    CORVASTICLookAndFeel look;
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
    // An alert window takes at most 70 % of the display's width: the
    // 900-pixel editor needs a display wider than the virtual one.
    struct WiderDisplay
    {
        WiderDisplay() { juce::Desktop::getInstance().setGlobalScaleFactor(0.75f); }
        ~WiderDisplay() { juce::Desktop::getInstance().setGlobalScaleFactor(1.0f); }
    } wider;
    delegate.project.display.gui_preset_on[0] = 1;
    delegate.project.display.gui_preset_ref[0] = 0;
    pictureThenAccept("Edit Spk-Mic Selections", "selections_editor", [](MEZDelegate& d) { d.editSpkMicSelections(); });
}
