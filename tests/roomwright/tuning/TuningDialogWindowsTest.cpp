// The five tuning dialogs in real alert windows under the virtual display, in
// the program's look, as their runners show them: pictured for review, with
// probes that the dialogs draw nothing over the window's background.
#include "roomwright/controller/mixer_support.h"
#include "roomwright/tuning/AuralizationDialog.h"
#include "roomwright/tuning/VerificationMeasurementDialog.h"
#include "support/Screens.h"
#include "support/WhenModal.h"
#include "ui/CORVASTICLookAndFeel.h"
#include "ui/Dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

using mixertest::MixerFixture;

namespace
{
// Pixels of the area that differ from the colour.
int pixelsOtherThan(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // The comparison is exact, so the blended edges of text count as well. Reading outside a JUCE
    // image gives a transparent colour, which would also count, so the area has to lie within the
    // picture.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt(x, y) != colour;
    return count;
}

// Pixels of the area in a light grey, as text is drawn (the icon is blue).
int textPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const juce::Colour c = image.getPixelAt(x, y);
            // Counts a pixel when red is above 96 and neighbouring channels differ by less than 8:
            // 200, 200, 200 passes, while a blue such as 60, 120, 200 fails on both tests. The
            // channels are promoted to int, so a negative difference reaches abs intact.
            count += c.getRed() > 0x60 && std::abs(c.getRed() - c.getGreen()) < 8
                     && std::abs(c.getGreen() - c.getBlue()) < 8;
        }
    return count;
}

class TuningDialogWindowsTest : public MixerFixture
{
protected:
    TuningDialogWindowsTest() { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    // The destructor body runs before the members are destroyed, so JUCE lets go of the look while
    // it still exists.
    ~TuningDialogWindowsTest() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    CORVASTICLookAndFeel look;
};
} // namespace

TEST_F(TuningDialogWindowsTest, EachDialogInItsWindow)
{
    for (int p = 0; p < 10; ++p) {
        std::snprintf(delegate.project.noise.auralization_name[p], kNameSize, "Seat %d", p + 1);
        std::snprintf(delegate.project.display.preset_name[p], kNameSize, "Preset %d", p + 1);
        // All auralization presets but the first are on; the DSP presets at indices 1, 4 and 7 are
        // on, so the pictures show a mixture.
        delegate.project.noise.auralization_on[p] = p != 0;
        delegate.project.display.preset_on[p] = p % 3 == 1;
    }
    MeasurementSettings& m = delegate.project.measurement;
    m.nchan_mic = 3;
    for (int p = 0; p < 3; ++p)
        std::snprintf(m.names_mic[p], kNameSize, "Position %d", p + 1);
    // The global project gets the same contents, so the dialogs show the same names whichever of
    // the two a runner reads.
    currentProject = delegate.project;

    const struct
    {
        const char* title;
        const char* screen;
        std::function<void()> run;
        // Both this point and the rectangle below are relative to the dialog, and are shifted by
        // its place in the window before probing.
        juce::Point<int> empty;          // a point of the dialog no child (nor the window's icon) covers
        juce::Rectangle<int> drawnWithin; // where the dialog's children draw something
    } windows[] = {
        {"Edit Presets", "dialog_edit_presets", [&] { delegate.editPresets(0); }, {340, 10}, {48, 24, 272, 312}},
        {"Copy Presets:", "dialog_copy_presets", [&] { delegate.copyPresets(); }, {20, 50}, {48, 8, 504, 56}},
        {"Copy Auralization Presets:", "dialog_copy_auralization_presets",
         [&] { delegate.copyAuralizationPresets(); }, {250, 50}, {0, 8, 504, 24}},
        {"Verification Measurement", "dialog_verification_measurement",
         [&] {
             // The runner's box; the runner itself needs a measurement and a device.
             VerificationMeasurementDialog dialog(delegate);
             // The dialog lives on this lambda's stack and is passed by address, which works
             // because alert() returns only after the box is closed.
             Dialogs::get().alert({juce::MessageBoxIconType::InfoIcon, "Verification Measurement", {},
                                   {{"Measure", 1, {}}, {"Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey)}},
                                   &dialog});
         },
         {500, 10}, {40, 32, 480, 124}},
        {"Reset Mixer", "dialog_reset_mixer", [&] { delegate.resetMixer(); }, {10, 36}, {0, 0, 248, 48}},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.title);
        juce::Image shot;
        juce::Rectangle<int> dialogArea;
        // Set up before w.run(), which does not return while its box is open. The callback returns
        // false while the expected window or its parts are not there, and true once it has taken
        // the picture and pressed Cancel.
        WhenModal driver([&](juce::Component&) {
            juce::AlertWindow* window = WhenModal::alertWindow();
            if (window == nullptr || !window->isShowing() || window->getName() != w.title)
                return false;
            juce::Component* dialog = nullptr;
            for (juce::Component* child : window->getChildren())
                if (dynamic_cast<juce::Button*>(child) == nullptr && child->getWidth() >= 240)
                    dialog = child;
            if (dialog == nullptr)
                return false;
            dialogArea = dialog->getBounds();
            // The picture is taken before Cancel is clicked, as the window closes after that.
            shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
            juce::Button* cancel = WhenModal::findButton(*window, "Cancel");
            if (cancel == nullptr)
                return false;
            cancel->triggerClick();
            return true;
        });
        w.run();
        // Without a completed callback the picture and the dialog area would still be empty, so
        // the probes below must not run.
        ASSERT_TRUE(driver.done());
        EXPECT_TRUE(screens::save(shot, w.screen));

        const juce::Colour background = look.findColour(juce::AlertWindow::backgroundColourId);
        EXPECT_EQ(shot.getPixelAt(dialogArea.getX() + w.empty.x, dialogArea.getY() + w.empty.y), background);
        // Guards against a dialog that shows up blank: more than 200 pixels in the children's area
        // must differ from the background.
        EXPECT_GT(pixelsOtherThan(shot, w.drawnWithin + dialogArea.getPosition(), background), 200);
    }
}

TEST_F(TuningDialogWindowsTest, ResetCaptionIsRightAligned)
{
    juce::Image shot;
    juce::Rectangle<int> labelArea;
    WhenModal driver([&](juce::Component&) {
        juce::AlertWindow* window = WhenModal::alertWindow();
        if (window == nullptr || !window->isShowing())
            return false;
        for (juce::Component* child : window->getChildren())
            for (juce::Component* inner : child->getChildren())
                if (auto* label = dynamic_cast<juce::Label*>(inner); label != nullptr && label->getText().startsWith("Reset"))
                    labelArea = label->getBounds() + child->getPosition();
        if (labelArea.isEmpty())
            return false;
        // Taken before Escape is sent, which dismisses the box and lets resetMixer() below return.
        shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
        return WhenModal::pressKey(*window, juce::KeyPress(juce::KeyPress::escapeKey));
    });
    delegate.resetMixer();
    ASSERT_TRUE(driver.done());
    // Right-aligned: the text ends nearer the caption's right edge than it
    // starts from its left one.
    int first = -1, last = -1;
    // Scans the caption one column at a time; first keeps the earliest column with text and last
    // is overwritten up to the final one.
    for (int x = labelArea.getX(); x < labelArea.getRight(); ++x)
        if (textPixels(shot, {x, labelArea.getY(), 1, labelArea.getHeight()}) > 0) {
            first = first < 0 ? x : first;
            last = x;
        }
    // Still -1 if no text was found, in which case the comparison below would mean nothing.
    ASSERT_GE(first, 0);
    // With text from column 30 to 147 of the 150, for example, the gaps would be 3 on the right
    // and 30 on the left.
    EXPECT_LT(labelArea.getRight() - last, first - labelArea.getX());
}
