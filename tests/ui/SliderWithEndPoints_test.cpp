/*
 * Exercises a slider that shows words in place of its lowest and highest values, in both
 * directions: value to text, and typed or parsed text back to a value. Range, suffix and end texts
 * are set first, then values are set silently or typed into the text box.
 */
#include "ui/SliderWithEndPoints.h"

#include "widget_input.h"

#include <gtest/gtest.h>

namespace {

// Throws when the slider has no label, since a reference cannot be null. The label belongs to the
// slider.
juce::Label& textBox(juce::Slider& s)
{
    auto* box = widget_input::findChild<juce::Label>(s);
    if (box == nullptr)
        throw std::runtime_error("slider without text box");
    return *box;
}

TEST(SliderWithEndPoints, MinimumTextShownAndReadBack)
{
    SliderWithEndPoints s("subsonic");
    EXPECT_EQ(s.getName(), "subsonic");
    s.setRange(0, 100, 1);
    s.setTextValueSuffix(" Hz");
    s.setValue(40, juce::dontSendNotification);
    EXPECT_EQ(textBox(s).getText(), "40 Hz");

    s.setTextAtMinimum("OFF");
    s.setValue(0, juce::dontSendNotification);
    EXPECT_EQ(textBox(s).getText(), "OFF");
    // Below the range counts as the minimum too, so -5 reads like 0.
    EXPECT_EQ(s.getTextFromValue(-5), "OFF");

    for (const char* typed : { "off", "OFF", "Off" })
    {
        // Starting each round from 50 proves that the 0 comes from the typed word and not from the
        // round before.
        s.setValue(50, juce::dontSendNotification);
        ASSERT_TRUE(widget_input::type(textBox(s), typed));
        EXPECT_EQ(s.getValue(), 0.0) << typed;
        EXPECT_EQ(textBox(s).getText(), "OFF");
    }
    ASSERT_TRUE(widget_input::type(textBox(s), "25"));
    EXPECT_EQ(s.getValue(), 25.0);

    // Removing the text refreshes the box at once.
    s.setValue(0, juce::dontSendNotification);
    s.setTextAtMinimum(std::nullopt);
    EXPECT_EQ(textBox(s).getText(), "0 Hz");
    EXPECT_EQ(s.getValueFromText("off"), 0.0); // plain parsing: no number
}

TEST(SliderWithEndPoints, BothEndTexts)
{
    SliderWithEndPoints s; // the constructor without a name
    s.setRange(-11, 11, 1);
    s.setTextAtMinimum("L");
    s.setTextAtMaximum("R");
    struct Case
    {
        double value;
        const char* text;
    };
    // 12 lies past the maximum and still gives the end text; 3 lies between the ends and stays a
    // number.
    for (const auto& c : { Case{ -11, "L" }, Case{ 11, "R" }, Case{ 12, "R" }, Case{ 3, "3" } })
        EXPECT_EQ(s.getTextFromValue(c.value), c.text) << c.value;
    EXPECT_EQ(s.getValueFromText("r"), 11.0);
    EXPECT_EQ(s.getValueFromText("l"), -11.0);
    EXPECT_EQ(s.getValueFromText("-4"), -4.0);

    // Without end texts it is a plain slider.
    SliderWithEndPoints plain;
    juce::Slider reference;
    for (auto* x : { static_cast<juce::Slider*>(&plain), &reference })
        x->setRange(-21, 0, 1);
    EXPECT_EQ(plain.getTextFromValue(-21), reference.getTextFromValue(-21));
    EXPECT_EQ(plain.getValue(), reference.getValue());
}

} // namespace
