/*
 * Checks a slider with two thumbs and a value field at each end, from its arithmetic up to its
 * drawing. The gap rule and the field sizes are tried first as plain functions on tables of
 * numbers, then on whole widgets whose values are set by code, typed into the fields or dragged
 * with made-up mouse events. Inner slider, end labels and limits have to agree after each of
 * these. Label texts and listener calls may come later than the change itself, so tests pump the
 * message loop before reading them.
 */
#include "ui/DoubleSlider.h"

#include "support/Screens.h"
#include "widget_input.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The thumb not being dragged moves only when the gap would be broken. A positive gap is a
// distance: 4.5 + 1 passes 5, so the upper goes to 5.5. Below -1 it is a ratio: 60 * 2 passes 100,
// so the upper goes to 120, while 50 * 2 just meets 100 and moves nothing.
TEST(DoubleSlider, GapRule)
{
    struct Case
    {
        bool lowerDragged;
        double value, other, gap;
        // Where the other thumb has to go; empty when it may stay where it is.
        std::optional<double> pushed;
    };
    const Case cases[] = {
        { true, 4.5, 5, 1, 5.5 },       // distance: upper pushed to value + gap
        { true, 3.9, 5, 1, {} },
        { true, 60, 100, -2, 120 },     // ratio: upper kept at twice the lower
        { true, 50, 100, -2, {} },
        { false, 5.5, 5, 1, 4.5 },
        { false, 6.1, 5, 1, {} },
        { false, 150, 100, -2, 75 },
        { false, 200, 100, -2, {} },
        { true, 99, 5, -0.5, {} },      // -1 <= gap <= 0: no constraint
        { true, 99, 5, -1, {} },
        { false, 0, 5, 0, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoubleSlider::pushedThumb(c.lowerDragged, c.value, c.other, c.gap), c.pushed)
            << (c.lowerDragged ? "lower " : "upper ") << c.value << " gap " << c.gap;
}

// Each end field gets half of what is left after 30 pixels for the slider, between 0 and 64, so
// 100 wide gives 35 and 272 gives 64, not 121. Its height is the widget's, at most 20 and not
// below 0.
TEST(DoubleSlider, EndFieldGeometry)
{
    struct Case
    {
        int w, h;
        int fieldW, fieldH;
    };
    const Case cases[] = {
        { 31, 24, 0, 20 }, { 32, 24, 1, 20 }, { 0, 0, 0, 0 },      { 20, -5, 0, 0 },
        { 100, 10, 35, 10 }, { 272, 24, 64, 20 }, { 29, 24, 0, 20 }, // (29 - 30) / 2 truncates to 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoubleSlider::endFieldSize(c.w, c.h, 64, 20), juce::Point<int>(c.fieldW, c.fieldH)) << c.w << "x" << c.h;

    DoubleSlider s;
    s.setSize(272, 24);
    // 64 + 144 + 64 fills the 272 pixels, and a field 20 high in 24 is centred at y 2.
    EXPECT_EQ(s.lowerLabel.getBounds(), juce::Rectangle<int>(0, 2, 64, 20));
    EXPECT_EQ(s.slider.getBounds(), juce::Rectangle<int>(64, 0, 144, 24));
    EXPECT_EQ(s.upperLabel.getBounds(), juce::Rectangle<int>(208, 2, 64, 20));
    s.setSize(31, 24);
    EXPECT_EQ(s.lowerLabel.getWidth(), 0);
    EXPECT_EQ(s.upperLabel.getWidth(), 0);
    // With both fields at zero width the slider takes the whole widget.
    EXPECT_EQ(s.slider.getBounds(), juce::Rectangle<int>(0, 0, 31, 24));
}

TEST(DoubleSlider, ThumbLimitsOnlyNarrowedBySetRange)
{
    DoubleSlider s;
    EXPECT_EQ(s.lowerMin, 0.0);
    EXPECT_EQ(s.lowerMax, 1.0);
    // The wider range reaches the inner slider, but the thumb limits stay at their initial 0 to 1,
    // which already lies inside it.
    s.setRange(-20, 200);
    EXPECT_EQ(s.lowerMin, 0.0);
    EXPECT_EQ(s.lowerMax, 1.0);
    EXPECT_EQ(s.upperMin, 0.0);
    EXPECT_EQ(s.upperMax, 1.0);
    EXPECT_EQ(s.slider.getMinimum(), -20.0);
    EXPECT_EQ(s.slider.getMaximum(), 200.0);
    EXPECT_EQ(s.slider.getInterval(), 0.0);

    // Thumb ranges clipped to the inner slider's range; the step at most the span.
    s.setLowerRange(-20, 300, 0.1, 1.0);
    s.setUpperRange(-19, 150, 500, 1.0);
    EXPECT_EQ(s.lowerMin, -20.0);
    EXPECT_EQ(s.lowerMax, 200.0);
    EXPECT_EQ(s.upperMin, -19.0);
    EXPECT_EQ(s.upperMax, 150.0);
    // The step of 500 asked for is cut to the span from -19 to 150, which is 169.
    EXPECT_EQ(s.upperInterval, 169.0);
    EXPECT_EQ(s.lowerLabel.minimum, -20.0);
    EXPECT_EQ(s.lowerLabel.maximum, 200.0);
    EXPECT_EQ(s.lowerLabel.decimals, 1);

    // Narrowing cuts the limits at once: the lower thumb's -20 becomes 0 and the upper's 150
    // becomes 100, in the labels too.
    s.setRange(0, 100);
    EXPECT_EQ(s.lowerMin, 0.0);
    EXPECT_EQ(s.upperMax, 100.0);
    EXPECT_EQ(s.upperLabel.maximum, 100.0);
    s.setRange(-50, 500); // never widens
    EXPECT_EQ(s.lowerMin, 0.0);
    EXPECT_EQ(s.upperMax, 100.0);
}

// Notes who called and which thumb was held during the call. `owner` has to be set before the
// first notification, as it is used without a check; `thumb` starts at 0, so a -1 can only come
// from a call.
struct Recorder : juce::Slider::Listener
{
    void sliderValueChanged(juce::Slider* s) override
    {
        ++calls;
        last = s;
        thumb = owner->getThumbBeingDragged();
    }
    DoubleSlider* owner = nullptr;
    int calls = 0;
    juce::Slider* last = nullptr;
    int thumb = 0;
};

// The overall range comes before the thumb ranges, because those are clipped to it when they are
// set.
DoubleSlider& setUp(DoubleSlider& s)
{
    s.setSize(300, 24);
    s.setRange(0, 200);
    s.setLowerRange(0, 150, 0.5, 1.0);
    s.setUpperRange(1, 200, 0.5, 1.0);
    s.setLowerUnit(" ms");
    s.setUpperUnit(" ms");
    return s;
}

TEST(DoubleSlider, SetValuesShowsWithoutNotifying)
{
    DoubleSlider s;
    setUp(s);
    Recorder r;
    r.owner = &s;
    s.addListener(&r);
    // A null listener has to be accepted without upsetting later calls.
    s.addListener(nullptr);
    s.setValues(10.2, 80);
    // Gives a notification posted for later the chance to arrive, so that a count of 0 means none
    // was sent.
    widget_input::pump();
    EXPECT_EQ(r.calls, 0);
    // The field shows the value snapped to its step of 0.5, while the slider keeps the exact 10.2.
    EXPECT_EQ(s.lowerLabel.getText(), "10.0 ms");
    EXPECT_EQ(s.upperLabel.getText(), "80.0 ms");
    EXPECT_EQ(s.slider.getMinValue(), 10.2);
    EXPECT_EQ(s.slider.getMaxValue(), 80.0);
    EXPECT_TRUE(s.isInnerSlider(&s.slider));
    EXPECT_FALSE(s.isInnerSlider(nullptr));
}

// Typed end values move their thumb, push the other along, and reach the listeners afterwards.
TEST(DoubleSlider, TypedEndValuesNudgeWithoutGap)
{
    DoubleSlider s;
    setUp(s);
    s.setThumbGap(10); // not applied to typed values
    s.setValues(10, 50);
    Recorder r;
    r.owner = &s;
    s.addListener(&r);

    ASSERT_TRUE(widget_input::type(s.lowerLabel, "70"));
    ASSERT_TRUE(widget_input::pumpUntil([&] { return r.calls > 0; }));
    // 70 passes the upper thumb at 50, which is carried along to 70 itself and not to 80, as the
    // gap of 10 would have it.
    EXPECT_EQ(s.slider.getMinValue(), 70.0);
    EXPECT_EQ(s.slider.getMaxValue(), 70.0);
    EXPECT_EQ(r.last, &s.slider);
    // No thumb is held while a value is typed, so the listener sees -1.
    EXPECT_EQ(r.thumb, -1);
    widget_input::pump();
    EXPECT_EQ(s.upperLabel.getText(), "70.0 ms");

    ASSERT_TRUE(widget_input::type(s.upperLabel, "20.3"));
    widget_input::pump();
    // 20.3 snaps to 20.5 before it is applied, and the lower thumb comes down from 70 to the same
    // value.
    EXPECT_EQ(s.slider.getMaxValue(), 20.5);
    EXPECT_EQ(s.slider.getMinValue(), 20.5);
    EXPECT_EQ(s.lowerLabel.getText(), "20.5 ms");
}

TEST(DoubleSlider, ThumbGap)
{
    DoubleSlider s;
    // Setting a gap returns the one it replaces, and a new slider starts with noGap.
    EXPECT_EQ(s.setThumbGap(1), DoubleSlider::noGap);
    EXPECT_EQ(s.setThumbGap(-2), 1.0);
    EXPECT_EQ(s.thumbGap, -2.0);
}

// Mouse drags on the inner slider: the dragged thumb keeps its limits, the other obeys the gap.
TEST(DoubleSlider, DragAppliesLimitsAndGap)
{
    struct Case
    {
        double gap;
        double lower, upper; // before
        bool dragLower;
        double target;                        // where the mouse goes
        double expectLower, expectUpper, tol; // after
    };
    // The tolerance is wide where the mouse position decides the value and 1e-9 where a limit
    // does.
    const Case cases[] = {
        { 1, 2, 5, true, 4.5, 4.5, 5.5, 0.05 },      // distance
        { -2, 20, 100, true, 60, 60, 120, 0.3 },     // ratio
        { -0.5, 20, 100, true, 60, 60, 100, 0.3 },   // none
        { 1, 20, 100, true, 180, 150, 151, 1e-9 },   // lower held to its 150 limit, upper pushed
        { 10, 40, 100, false, 45, 35, 45, 0.3 },     // upper dragged down pushes the lower
        { 1, 20, 100, false, 0, 0, 1, 1e-9 },        // upper held to its minimum of 1
    };
    for (const auto& c : cases)
    {
        DoubleSlider s;
        setUp(s);
        s.setThumbGap(c.gap);
        s.setValues(c.lower, c.upper);
        auto& inner = s.slider;
        const float from = inner.getPositionOfValue(c.dragLower ? c.lower : c.upper);
        // The target is held to the slider's 0 to 200 before it is turned into a position.
        const float to = inner.getPositionOfValue(std::min(std::max(c.target, 0.0), 200.0));
        inner.mouseDown(widget_input::mouseAt(inner, from, from));
        // 1 is the lower thumb, 2 the upper, and -1 after release means neither.
        EXPECT_EQ(s.getThumbBeingDragged(), c.dragLower ? 1 : 2);
        inner.mouseDrag(widget_input::mouseAt(inner, to, from));
        inner.mouseUp(widget_input::mouseAt(inner, to, from));
        EXPECT_EQ(s.getThumbBeingDragged(), -1);
        EXPECT_NEAR(inner.getMinValue(), c.expectLower, c.tol) << "gap " << c.gap << " to " << c.target;
        EXPECT_NEAR(inner.getMaxValue(), c.expectUpper, c.tol) << "gap " << c.gap << " to " << c.target;
        // The gap holds exactly, whatever pixel the mouse landed on.
        if (c.gap > 0 && c.dragLower)
            EXPECT_DOUBLE_EQ(inner.getMaxValue(), inner.getMinValue() + c.gap);
        if (c.gap > 0 && !c.dragLower)
            EXPECT_DOUBLE_EQ(inner.getMinValue(), inner.getMaxValue() - c.gap);
        // A gap of -0.5 meets none of these three conditions, as it ties the thumbs in no way.
        if (c.gap < -1)
            EXPECT_DOUBLE_EQ(inner.getMaxValue(), inner.getMinValue() * 2);
        widget_input::pump();
        // The field is compared with the snapped value, since a drag need not end on a multiple of
        // its step.
        EXPECT_EQ(s.lowerLabel.getValue(), s.lowerLabel.snapToRange(inner.getMinValue()));
    }
}

// The screenshot: a frequency range slider and value labels as the analysis and tuning pages use them.
TEST(DoubleSlider, Screenshot)
{
    struct Panel : juce::Component
    {
        Panel()
        {
            range.setRange(20, 24000);
            range.setLowerRange(20, 8000, 10, 1.0);
            // The last argument scales what is shown: 10000 appears as 10.0 kHz, with one decimal
            // because a step of 100 is 0.1 there.
            range.setUpperRange(100, 24000, 100, 0.001);
            range.setLowerUnit(" Hz");
            range.setUpperUnit(" kHz");
            range.setSkewFactor(0.4);
            range.setThumbGap(-2);
            range.setValues(100, 10000);
            addAndMakeVisible(range);
            gain.setRange(-20, 20, 0.5, 1.0);
            gain.setValue(-6.5);
            delay.setRange(0, 100, 0.01, 1.0);
            delay.setValue(12.34);
            off.setRange(-20, 20, 0.5, 1.0);
            off.setTextAtMinimum("OFF");
            // -40 lies below the minimum of -20, so the label ends at its minimum and shows the
            // text set for it.
            off.setValue(-40);
            for (auto* l : { &gain, &delay, &off })
            {
                l->setEditable(true);
                l->setJustificationType(juce::Justification::centredLeft);
                addAndMakeVisible(*l);
            }
            // Sizing comes last, so resized() runs with the children already added.
            setSize(400, 80);
        }
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff323e44)); }
        void resized() override
        {
            range.setBounds(8, 8, 384, 24);
            gain.setBounds(8, 44, 100, 24);
            delay.setBounds(140, 44, 100, 24);
            off.setBounds(272, 44, 100, 24);
        }
        DoubleSlider range;
        LabelValue gain{ "gain", "", " dB" };
        LabelValue delay{ "delay", "", " ms" };
        LabelValue off{ "off", "", " dB" };
    } panel;

    EXPECT_EQ(panel.range.lowerLabel.getText(), "100 Hz");
    EXPECT_EQ(panel.range.upperLabel.getText(), "10.0 kHz");
    EXPECT_EQ(panel.gain.getText(), "-6.5 dB");
    EXPECT_EQ(panel.delay.getText(), "12.34 ms");
    EXPECT_EQ(panel.off.getText(), "OFF");

    const auto image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE(screens::save(image, "value-widgets"));

    // The inner slider lies between the end fields: its value track runs between the two
    // thumbs, the bare track outside them.
    auto& inner = panel.range.slider;
    // The slider's place in its parent plus the parent's place in the panel gives image
    // coordinates, as the snapshot is at scale 1.
    const auto origin = inner.getBounds().getPosition() + panel.range.getPosition();
    const int y = origin.y + inner.getHeight() / 2;
    const float lowerX = inner.getPositionOfValue(100);
    const float upperX = inner.getPositionOfValue(10000);
    // Half way in pixels and not in value, so the skew does not matter.
    const int between = origin.x + juce::roundToInt((lowerX + upperX) / 2);
    const int before = origin.x + juce::roundToInt(lowerX / 2);
    // The range starts at 8 and its lower field is 64 wide, so the slider starts at 72, past the
    // 68 asked for.
    EXPECT_GT(origin.x, panel.range.getX() + 60); // right of the lower field
    EXPECT_EQ(image.getPixelAt(between, y), inner.findColour(juce::Slider::trackColourId));
    EXPECT_EQ(image.getPixelAt(before, y), inner.findColour(juce::Slider::backgroundColourId));
}

} // namespace
