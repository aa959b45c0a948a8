// The verification box's content, filled from the working project.
#include "roomwright/tuning/VerificationMeasurementDialog.h"

#include "../controller/OfflineController.h"
#include "support/AppServices.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::Component* child(juce::Component& parent, const juce::String& name)
{
    for (juce::Component* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

bool ticked(juce::Component& dialog, const char* name)
{
    auto* toggle = dynamic_cast<juce::ToggleButton*>(child(dialog, name));
    return toggle != nullptr && toggle->getToggleState();
}
} // namespace

TEST(VerificationMeasurementDialog, ShowsTheMixerSwitchesAndTheNamedPositions)
{
    AppServices services;
    MEZDelegate delegate;
    startOffline(delegate);
    MeasurementSettings& m = delegate.project.measurement;
    m.nchan_mic = 3;
    std::strcpy(m.names_mic[0], "Sofa");
    std::strcpy(m.names_mic[1], "Desk");
    std::strcpy(m.names_mic[2], "");
    MixerState& mixer = delegate.project.mixer;
    mixer.apply_trim = 1;
    mixer.apply_eq = 0;
    mixer.apply_bm = 1;
    mixer.apply_tc = 0;

    VerificationMeasurementDialog dialog(delegate);
    EXPECT_EQ(dialog.getWidth(), 520);
    EXPECT_EQ(dialog.getHeight(), 156);
    EXPECT_TRUE(ticked(dialog, "Gains / Delays"));
    EXPECT_FALSE(ticked(dialog, "Equalizer"));
    EXPECT_TRUE(ticked(dialog, "Bass Management & Crossovers"));
    EXPECT_FALSE(ticked(dialog, "Tone Control"));
    auto* combo = dynamic_cast<juce::ComboBox*>(child(dialog, "Microphone position"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->getNumItems(), 2); // a position without a name gets no item
    EXPECT_EQ(combo->getItemId(1), 2);
    EXPECT_EQ(combo->getItemText(1), "Desk");
    // As the alert window shows it: over the window's background.
    juce::Image shot(juce::Image::ARGB, dialog.getWidth(), dialog.getHeight(), true);
    {
        juce::Graphics g(shot);
        g.fillAll(dialog.getLookAndFeel().findColour(juce::AlertWindow::backgroundColourId));
        g.drawImageAt(dialog.createComponentSnapshot(dialog.getLocalBounds()), 0, 0);
    }
    screens::save(shot, "verification_measurement_dialog");

    VerificationMeasurementOptions options;
    EXPECT_EQ(dialog.getOptions(options), 0);
    EXPECT_TRUE(options.applyGainDelay);
    EXPECT_FALSE(options.applyEqs);
    EXPECT_TRUE(options.applyBmgtCrossovers);
    EXPECT_FALSE(options.applyToneControl);
    combo->setSelectedId(2);
    EXPECT_EQ(dialog.getOptions(options), 1);
    EXPECT_EQ(options.microphonePosition, 1);

    // The first position without a name: nothing is selected.
    std::strcpy(m.names_mic[0], "");
    VerificationMeasurementDialog unnamed(delegate);
    EXPECT_EQ(unnamed.getOptions(options), -1);
    EXPECT_EQ(options.microphonePosition, -1);
}
