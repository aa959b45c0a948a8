// The controller's boxes as real alert windows under the virtual display:
// the about box and the reset box in the program's look, pictured for review,
// and Escape in a framed editor.
#include "mixer_support.h"

#include "roomwright/tuning/ResetMixerDialog.h"
#include "support/Screens.h"
#include "support/WhenModal.h"
#include "ui/CORVASTICLookAndFeel.h"

#include <cstring>
#include <functional>
#include <memory>

using mixertest::MixerFixture;

namespace
{
const juce::Colour kBoxBackground(0xff222222);
const juce::Colour kWordmarkBlue(0xff63a8ff);

// Searches depth first and in child order: each child is tested before its own descendants, and
// the first match ends the search. The root itself is not tested, and nullptr comes back when
// nothing below it has the type.
template <class Child> Child* findChild(juce::Component& root)
{
    for (juce::Component* child : root.getChildren()) {
        if (auto* found = dynamic_cast<Child*>(child))
            return found;
        if (auto* deeper = findChild<Child>(*child))
            return deeper;
    }
    return nullptr;
}

int pixelsNear(const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const juce::Colour c = image.getPixelAt(x, y);
            // A pixel counts when red, green and blue each differ by less than 12; alpha is
            // ignored. For the wordmark's red of 0x63 (99) that admits 88 to 110. The bool adds 0
            // or 1 to the sum.
            count += std::abs(c.getRed() - colour.getRed()) < 12 && std::abs(c.getGreen() - colour.getGreen()) < 12
                     && std::abs(c.getBlue() - colour.getBlue()) < 12;
        }
    return count;
}

class DialogWindowsTest : public MixerFixture
{
protected:
    // The look is a member, so it is already built when this body runs. The destructor body runs
    // before members are destroyed, so the default is withdrawn while the look still exists.
    DialogWindowsTest() { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    ~DialogWindowsTest() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    // Pictures the box in front once it shows, then presses its button.
    WhenModal pictureThenPress(const juce::String& title, const juce::String& screen, const juce::String& button)
    {
        // The strings are captured by value because the script runs after this function has
        // returned. It gives false as long as the expected box is not there to be answered.
        return WhenModal([this, title, screen, button](juce::Component&) {
            juce::AlertWindow* window = WhenModal::alertWindow();
            if (window == nullptr || !window->isShowing() || window->getName() != title)
                return false;
            // The picture has to be taken before the click, which closes the box. At scale 1.0 one
            // image pixel is one component pixel.
            shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
            saved = screens::save(shot, screen);
            juce::Button* b = WhenModal::findButton(*window, button);
            if (b == nullptr)
                return false;
            // triggerClick() only posts the click, so the script returns before the button acts.
            b->triggerClick();
            return true;
        });
    }

    CORVASTICLookAndFeel look;
    juce::Image shot;
    bool saved = false;
};
} // namespace

TEST_F(DialogWindowsTest, AboutBox)
{
    // The driver must exist before the box opens, because the call below comes back only after the
    // box has been answered.
    WhenModal driver = pictureThenPress("Roomwright", "about", "Close");
    delegate.showAboutBox();
    ASSERT_TRUE(driver.done());
    EXPECT_TRUE(saved);
    // The box's dark background and the wordmark's blue bars.
    EXPECT_EQ(shot.getPixelAt(2, shot.getHeight() - 3), kBoxBackground);
    EXPECT_GT(pixelsNear(shot, kWordmarkBlue), 200);
}

TEST_F(DialogWindowsTest, ResetMixerBox)
{
    // A trim that survives only if Cancel keeps the reset away from the applied mixer.
    currentMixer.gain_trim[0] = -6.0f;
    WhenModal driver = pictureThenPress("Reset Mixer", "reset-mixer", "Cancel");
    delegate.resetMixer();
    ASSERT_TRUE(driver.done());
    EXPECT_TRUE(saved);
    EXPECT_EQ(shot.getPixelAt(2, shot.getHeight() - 3), kBoxBackground);
    EXPECT_EQ(currentMixer.gain_trim[0], -6.0f) << "cancelled";
}

TEST_F(DialogWindowsTest, EscapeInAFramedEditorCancels)
{
    // Working and applied copies start with the same name, so both checks at the end have a known
    // value to find.
    std::strcpy(delegate.project.display.preset_name[0], "Before");
    currentProject.display = delegate.project.display;
    WhenModal driver([](juce::Component& modal) {
        juce::AlertWindow* window = WhenModal::alertWindow();
        if (window == nullptr || !window->isShowing())
            return false;
        // Typing into a name: the editor has the keyboard when Escape comes.
        auto* editor = findChild<juce::TextEditor>(*window);
        if (editor == nullptr)
            return false;
        editor->grabKeyboardFocus();
        // The false suppresses the change message, so the text sits in the editor without its
        // listeners being told.
        editor->setText("Typed", false);
        return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::escapeKey));
    });
    delegate.editPresets(2);
    ASSERT_TRUE(driver.done());
    EXPECT_STREQ(delegate.project.display.preset_name[0], "Before");
    EXPECT_STREQ(currentProject.display.preset_name[0], "Before");
}

TEST_F(DialogWindowsTest, EscapeCancelsEveryFramedEditor)
{
    struct Editor { const char* title; std::function<void(MEZDelegate&)> run; };
    const Editor editors[] = {
        {"Edit Spk-Mic Selections", [](MEZDelegate& d) { d.editSpkMicSelections(); }},
        {"Edit Mic Positions Groups", [](MEZDelegate& d) { d.editMicPositionGroups(); }},
        {"Edit Loudspeaker Groups", [](MEZDelegate& d) { d.editLoudspeakerGroups(); }},
        {"Edit Presets", [](MEZDelegate& d) { d.editPresets(0); }},
        {"Copy Auralization Presets:", [](MEZDelegate& d) { d.copyAuralizationPresets(); }},
        {"Copy Presets:", [](MEZDelegate& d) { d.copyPresets(); }},
    };
    for (const Editor& e : editors) {
        SCOPED_TRACE(e.title);
        startOffline(delegate);
        // Copied with memcpy rather than assignment so that padding bytes match too; the memcmp
        // further down compares the records byte for byte.
        const auto applied = std::make_unique<ProjectState>();
        std::memcpy(applied.get(), &currentProject, sizeof(ProjectState));
        bool titled = false;
        WhenModal driver([&](juce::Component& modal) {
            juce::AlertWindow* window = WhenModal::alertWindow();
            if (window == nullptr || !window->isShowing())
                return false;
            // Only recorded here and checked after the run, so a wrong title still gets its Escape
            // and the window closes.
            titled = window->getName() == e.title;
            // An edit the working copy holds while the window is up.
            std::strcpy(delegate.project.display.spk_group_name[0], "Edited");
            return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::escapeKey));
        });
        e.run(delegate);
        ASSERT_TRUE(driver.done());
        EXPECT_TRUE(titled);
        EXPECT_EQ(std::memcmp(applied.get(), &currentProject, sizeof(ProjectState)), 0) << "nothing applied";
        // The group and selection editors restore the working display on Escape, while "Edit
        // Presets" and the two copies leave it as it is. So "Edited" must be gone after "Edit
        // Loudspeaker Groups" but still there after "Copy Presets:".
        const bool resynchronised = juce::String(e.title).startsWith("Edit") && juce::String(e.title) != "Edit Presets";
        EXPECT_EQ(juce::String(delegate.project.display.spk_group_name[0]) == "Edited", !resynchronised);
    }
}
