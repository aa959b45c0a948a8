#include "ui/LabelValue.h"

#include "widget_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(LabelValue, DecimalsFollowStepTimesScale)
{
    struct Case
    {
        double interval, scale;
        int decimals;
    };
    const Case cases[] = {
        { 0.5, 1.0, 1 },
        { 1.0, 1.0, 0 },
        { 0.01, 1.0, 2 },
        { static_cast<double>(0.1f), 1.0, 1 }, // 0.100000001490116: one decimal still
        { 100.0, 0.001, 1 },
        { 1e-7, 1.0, 7 },
        { 0.0, 1.0, 7 },
        { 10.0, 1.0, -1 },   // below 1: shown as an integer
        { 1e-9, 1.0, 7 },    // finer than 1e-7: rounds to no unit, capped at 7
        { 5000.0, 1.0, -3 }, // 5e10 units: beyond 32 bits, rounded in 64
        { -0.25, 1.0, 2 },   // the magnitude counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(LabelValue::decimalsForStep(c.interval, c.scale), c.decimals) << c.interval << " x " << c.scale;
}

TEST(LabelValue, SetValueSnapsClampsAndFormats)
{
    struct Case
    {
        double min, max, interval;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        { -20, 20, 0.5, 3.3, "3.5 dB" },
        { -20, 20, 0.5, -30, "-20.0 dB" },
        { -20, 20, 0.5, 25, "20.0 dB" },
        { -20, 20, 0.5, -0.1, "0.0 dB" },
        { -20, 20, 1, 2.5, "3 dB" }, // floor(22.5 + 0.5) steps from -20
        { -20, 20, 1, 1.5, "2 dB" },
        { -20, 20, 0, 1.25, "1.2500000 dB" },
        { 20, 10, 0, 15, "20.0000000 dB" }, // an empty range holds the minimum
    };
    for (const auto& c : cases)
    {
        LabelValue label("v", "", " dB");
        label.setRange(c.min, c.max, c.interval, 1.0);
        label.setValue(c.value);
        EXPECT_EQ(label.getText(), juce::String(c.shown)) << c.value << " step " << c.interval;
    }
}

TEST(LabelValue, FixedNotationAndScale)
{
    LabelValue label("v", "", " kHz");
    label.setRange(100, 24000, 100, 0.001); // held in Hz, shown in kHz
    label.setValue(1234);
    EXPECT_EQ(label.getText(), "1.2 kHz");
    EXPECT_DOUBLE_EQ(label.getValue(), 1200.0);

    label.decimals = 1;
    EXPECT_EQ(label.formatValue(-40.0), "-0.0 kHz"); // as a stream prints a small negative value
    label.decimals = 0;
    EXPECT_EQ(label.formatValue(2500.0), "2 kHz"); // halves to even
    EXPECT_EQ(label.formatValue(3500.0), "4 kHz");
    EXPECT_EQ(label.formatValue(-400.0), "0 kHz");
}

TEST(LabelValue, BeforeAnyRangeThreeDecimalsNoSnapNoClamp)
{
    LabelValue label("v", "", " ms");
    label.setValue(-123456.78912);
    EXPECT_EQ(label.getText(), "-123456.789 ms");
    EXPECT_EQ(label.decimals, 3);
}

TEST(LabelValue, SameRangeAgainChangesNothing)
{
    LabelValue label("v", "", " dB");
    label.setRange(-20, 20, 0.5, 1.0);
    label.setText("junk", juce::dontSendNotification);
    label.setRange(-20, 20, 0.5, 1.0);
    EXPECT_EQ(label.getText(), "junk");
    label.setRange(-20, 20, 0.25, 1.0);
    EXPECT_EQ(label.getText(), "0.00 dB");
}

TEST(LabelValue, TextAtMinimum)
{
    LabelValue label("v", "", " dB");
    label.setRange(-20, 20, 0.5, 1.0);
    label.setTextAtMinimum("OFF");
    for (double v : { -20.0, -35.0 })
    {
        label.setValue(v);
        EXPECT_EQ(label.getText(), "OFF");
        EXPECT_EQ(label.getValue(), 0.0); // the text holds no number
    }
    // A later setter reads the shown text as 0.
    label.setUnit(" deg");
    EXPECT_EQ(label.getText(), "0.0 deg");

    LabelValue atZero("v", "", " dB");
    atZero.setRange(0, 20, 0.5, 1.0);
    atZero.setTextAtMinimum("OFF");
    atZero.setValue(0);
    EXPECT_EQ(atZero.getText(), "OFF");
    atZero.setRange(0, 30, 0.5, 1.0);
    EXPECT_EQ(atZero.getText(), "OFF"); // 0 is still at the minimum
}

TEST(LabelValue, ParseText)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {
        { "7.5 dB", 7.5 }, { " \t-3.0 dB", -3.0 }, { "+ 4 dB", 4.0 },  { "++2", 2.0 },
        { "1,5 dB", 1.0 }, { "12dB", 12.0 },        { "OFF", 0.0 },     { "1e3 dB", 1.0 },
        { "", 0.0 },       { "6 deg", 6.0 },        { "-", 0.0 },
    };
    LabelValue label("v", "", " dB");
    for (const auto& c : cases)
        EXPECT_EQ(label.parseText(c.text), c.value) << c.text;

    label.setRange(-inf, inf, 0.0, 2.0);
    EXPECT_EQ(label.parseText("5 dB"), 2.5); // divided by the scale
}

// What the user types, and what the field shows and its listener reads after
// Return; text that is not wholly a number leaves the old value, and nobody
// hears of it.
TEST(LabelValue, TypedTextIsSnappedAndClampedBeforeListenersHear)
{
    struct Case
    {
        double min;
        const char* typed;
        const char* shown;
        double value;
        int calls;
    };
    const Case cases[] = {
        { -20, "7.25", "7.5 dB", 7.5, 1 }, // 54.5 steps + 0.5, floored: 55 steps
        { -20, "7.25 dB", "7.5 dB", 7.5, 1 },
        { -20, "+3", "3.0 dB", 3.0, 1 },
        { -20, "1,5", "1.5 dB", 1.5, 1 }, // a decimal comma is a point
        { -20, "-2,5 dB", "-2.5 dB", -2.5, 1 },
        { -20, "12abc", "2.0 dB", -1000, 0 }, // partly a number: refused whole
        { -20, "7.25 ms", "2.0 dB", -1000, 0 }, // another field's unit
        { -20, "abc", "2.0 dB", -1000, 0 },
        { -20, "+ 3", "3.0 dB", 3.0, 1 }, // read as parseText reads it
        { -20, "nan", "2.0 dB", -1000, 0 },
        { -20, "-inf", "2.0 dB", -1000, 0 },
        { -20, "1e9", "2.0 dB", -1000, 0 },
        { 5, "abc", "5.0 dB", -1000, 0 }, // the old value, clamped into 5..20 by the range
        { 5, "nan", "5.0 dB", -1000, 0 },
        { 5, "-", "5.0 dB", -1000, 0 },
    };

    struct Reader : juce::Label::Listener
    {
        void labelTextChanged(juce::Label* l) override
        {
            ++calls;
            value = static_cast<LabelValue*>(l)->getValue();
        }
        int calls = 0;
        double value = -1000;
    };

    for (const auto& c : cases)
    {
        LabelValue label("v", "2.0 dB", " dB");
        label.setRange(c.min, 20, 0.5, 1.0);
        label.setEditable(true);
        Reader reader;
        label.addListener(&reader);
        ASSERT_TRUE(widget_input::type(label, c.typed));
        EXPECT_EQ(label.getText(), juce::String(c.shown)) << c.typed;
        EXPECT_EQ(reader.calls, c.calls) << c.typed;
        EXPECT_EQ(reader.value, c.value) << c.typed;
        label.removeListener(&reader);
    }
}

TEST(LabelValue, ProgramChangesNotifyNobody)
{
    struct Counter : juce::Label::Listener
    {
        void labelTextChanged(juce::Label*) override { ++calls; }
        int calls = 0;
    } counter;
    LabelValue label("v", "1", " dB");
    label.addListener(&counter);
    label.setRange(-20, 20, 0.5, 1.0);
    label.setValue(4);
    label.setUnit(" Hz");
    label.setTextAtMinimum("OFF");
    widget_input::pump();
    EXPECT_EQ(label.getText(), "4.0 Hz");
    EXPECT_EQ(counter.calls, 0);
    label.removeListener(&counter);
}

} // namespace
