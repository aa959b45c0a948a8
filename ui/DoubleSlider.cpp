/*
 * Keeps a two-thumb slider and two editable fields showing the same pair of values. A drag passes
 * through snapValue(), which limits the value and may push the other thumb; the slider's change
 * message then reaches sliderValueChanged(), which refills both fields. An edited field goes the
 * other way, through labelTextChanged() into the slider, whose asynchronous message returns by the
 * same path. Thumb limits are clipped to the slider's range at the time of the call, so setRange()
 * comes before setLowerRange() and setUpperRange().
 */
#include "ui/DoubleSlider.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int initialWidth = 64;
constexpr int initialHeight = 20;

} // namespace

DoubleSlider::SnappingSlider::SnappingSlider(DoubleSlider& owner_)
    : juce::Slider(juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox), owner(&owner_)
{
}

double DoubleSlider::SnappingSlider::snapValue(double attemptedValue, DragMode dragMode)
{
    // Outside a drag the value passes unchanged: neither the thumb's limits nor the gap apply.
    if (dragMode == notDragging)
        return attemptedValue;

    const int thumb = getThumbBeingDragged();
    if (thumb != 1 && thumb != 2)
        return attemptedValue;

    const bool lower = thumb == 1;
    const double lo = lower ? owner->lowerMin : owner->upperMin;
    const double hi = lower ? owner->lowerMax : owner->upperMax;
    const double value = std::min(std::max(attemptedValue, lo), hi);
    const double other = lower ? getMaxValue() : getMinValue();

    // The other thumb moves silently and is not held to its own limits, only to the slider's range.
    if (const auto pushed = pushedThumb(lower, value, other, owner->thumbGap))
    {
        // The last argument, false, stops JUCE from nudging the dragged thumb in turn. The silent
        // update is still shown in the fields, since sliderValueChanged() reads both thumbs.
        if (lower)
            setMaxValue(*pushed, juce::dontSendNotification, false);
        else
            setMinValue(*pushed, juce::dontSendNotification, false);
    }
    return value;
}

// The slider gets *this before the labels are built, which works because its constructor only
// stores the address.
DoubleSlider::DoubleSlider()
    : slider(*this), lowerLabel({}, {}, {}), upperLabel({}, {}, {})
{
    addAndMakeVisible(slider);
    slider.addListener(this);
    for (auto* label : { &lowerLabel, &upperLabel })
    {
        addAndMakeVisible(*label);
        label->addListener(this);
        label->setJustificationType(juce::Justification::centred);
        // A single click opens the editor, and losing the focus keeps the typed text instead of
        // discarding it.
        label->setEditable(true, false, false);
    }
    // Comes last because it triggers resized(), which places all three children. At 64 by 20 the
    // fields get 17 pixels each and the slider 30.
    setSize(initialWidth, initialHeight);
}

void DoubleSlider::setRange(double minimum, double maximum)
{
    // Limits can only shrink here: with 0..1 stored, a call with 0..100 leaves 0..1, and the
    // thumb's own range setter has to widen it afterwards.
    lowerMin = std::max(lowerMin, minimum);
    lowerMax = std::min(lowerMax, maximum);
    upperMin = std::max(upperMin, minimum);
    upperMax = std::min(upperMax, maximum);
    lowerLabel.setRange(lowerMin, lowerMax, lowerInterval, lowerScale);
    upperLabel.setRange(upperMin, upperMax, upperInterval, upperScale);
    slider.setRange(minimum, maximum, 0.0);
}

void DoubleSlider::setLowerRange(double minimum, double maximum, double interval, double scale)
{
    setThumbRange(lowerMin, lowerMax, lowerInterval, lowerScale, lowerLabel, { minimum, maximum, interval, scale });
}

void DoubleSlider::setUpperRange(double minimum, double maximum, double interval, double scale)
{
    setThumbRange(upperMin, upperMax, upperInterval, upperScale, upperLabel, { minimum, maximum, interval, scale });
}

void DoubleSlider::setThumbRange(double& min, double& max, double& interval, double& scale, LabelValue& label,
                                 const ThumbRange& range)
{
    min = std::max(range.minimum, slider.getMinimum());
    max = std::min(range.maximum, slider.getMaximum());
    // A step larger than the span is cut to it: limits 0..5 with interval 10 give a step of 5.
    interval = std::min(range.interval, max - min);
    scale = range.scale;
    label.setRange(min, max, interval, scale);
}

void DoubleSlider::setValues(double lower, double upper)
{
    // The fields are written directly because the silent slider update below doesn't call
    // sliderValueChanged().
    lowerLabel.setValue(lower);
    upperLabel.setValue(upper);
    slider.setMinAndMaxValues(lower, upper, juce::dontSendNotification);
}

double DoubleSlider::setThumbGap(double gap)
{
    const double previous = thumbGap;
    if (gap != thumbGap)
        thumbGap = gap;
    return previous;
}

void DoubleSlider::setSkewFactor(double factor)
{
    slider.setSkewFactor(factor, false);
}

void DoubleSlider::setLowerUnit(const juce::String& unit)
{
    lowerLabel.setUnit(unit);
}

void DoubleSlider::setUpperUnit(const juce::String& unit)
{
    upperLabel.setUnit(unit);
}

void DoubleSlider::addListener(juce::Slider::Listener* listener)
{
    if (listener != nullptr)
        slider.addListener(listener);
}

bool DoubleSlider::isInnerSlider(const juce::Slider* s) const
{
    return s == &slider;
}

int DoubleSlider::getThumbBeingDragged() const
{
    return slider.getThumbBeingDragged();
}

void DoubleSlider::sliderValueChanged(juce::Slider*)
{
    lowerLabel.setValue(slider.getMinValue());
    upperLabel.setValue(slider.getMaxValue());
}

void DoubleSlider::labelTextChanged(juce::Label* label)
{
    // A typed value pushes the other thumb along; the gap rule is for drags only.
    if (label == &lowerLabel)
        slider.setMinValue(lowerLabel.getValue(), juce::sendNotificationAsync, true);
    else if (label == &upperLabel)
        slider.setMaxValue(upperLabel.getValue(), juce::sendNotificationAsync, true);
}

void DoubleSlider::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const auto field = endFieldSize(w, h, endLabelWidth, endLabelHeight);
    const int y = (h - field.y) / 2;
    lowerLabel.setBounds(0, y, field.x, field.y);
    slider.setBounds(field.x, 0, w - 2 * field.x, h);
    upperLabel.setBounds(w - field.x, y, field.x, field.y);
}

// With gap 10, dragging the lower thumb to 95 against an upper of 100 passes 90, so the upper goes
// to 105. With gap -2 the ratio is 2: an upper dragged to 70 against a lower of 40 is under 80, so
// the lower goes to 35. Gaps from -1 to 0, noGap among them, match no branch.
std::optional<double> DoubleSlider::pushedThumb(bool lowerDragged, double value, double other, double gap)
{
    const double ratio = std::fabs(gap);
    if (lowerDragged)
    {
        if (gap > 0.0 && value > other - gap)
            return value + gap;
        if (gap < -1.0 && value > other / ratio)
            return value * ratio;
    }
    else
    {
        if (gap > 0.0 && value < other + gap)
            return value - gap;
        if (gap < -1.0 && value < other * ratio)
            return value / ratio;
    }
    return std::nullopt;
}

// The slider's minimum width is set aside first and the rest is halved: width 300 gives 135,
// capped by maxWidth, and width 40 gives 5. Below 30 the fields shrink to 0 instead of going
// negative.
juce::Point<int> DoubleSlider::endFieldSize(int width, int height, int maxWidth, int maxHeight)
{
    const int fieldHeight = std::max(std::min(height, maxHeight), 0);
    const int fieldWidth = std::max(std::min((width - sliderMinWidth) / 2, maxWidth), 0);
    return { fieldWidth, fieldHeight };
}
