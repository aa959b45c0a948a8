// A range selector: a two-thumb horizontal slider between two editable value
// fields. Each thumb has its own limits, step, display scale and unit; while the
// user drags, a thumb gap keeps the thumbs a distance or a ratio apart. Owners
// listen to the inner slider (addListener) and read its minimum and maximum values.
#pragma once

#include "ui/LabelValue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class DoubleSlider : public juce::Component, public juce::Label::Listener, public juce::Slider::Listener
{
public:
    // The inner slider: snaps every dragged value to its thumb's limits and the gap.
    class SnappingSlider : public juce::Slider
    {
    public:
        explicit SnappingSlider(DoubleSlider& owner);
        double snapValue(double attemptedValue, DragMode dragMode) override;

        DoubleSlider* owner;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SnappingSlider)
    };

    static constexpr double noGap = -0.5;
    static constexpr int defaultEndLabelWidth = 64;
    static constexpr int defaultEndLabelHeight = 20;
    static constexpr int sliderMinWidth = 30; // pixels the inner slider keeps before the end fields get any

    DoubleSlider();

    // Narrows both thumbs' limits into minimum..maximum and sets the inner slider's range (no step).
    void setRange(double minimum, double maximum);
    // A thumb's limits, clipped to the inner slider's range; the step at most the limits' span.
    void setLowerRange(double minimum, double maximum, double interval, double scale);
    void setUpperRange(double minimum, double maximum, double interval, double scale);
    // Shows and sets both values without notifying anyone.
    void setValues(double lower, double upper);
    // gap > 0: smallest distance; gap < -1: smallest ratio upper / lower; else none. Returns the previous gap.
    double setThumbGap(double gap);
    void setSkewFactor(double factor);
    void setLowerUnit(const juce::String& unit);
    void setUpperUnit(const juce::String& unit);

    // The listener hears the inner slider; a null listener is ignored.
    void addListener(juce::Slider::Listener* listener);
    bool isInnerSlider(const juce::Slider* s) const;
    // -1 none, 1 the lower thumb, 2 the upper thumb.
    int getThumbBeingDragged() const;

    void sliderValueChanged(juce::Slider* s) override;
    void labelTextChanged(juce::Label* label) override;
    void resized() override;

    // Where a drag of one thumb to `value` puts the other thumb (now at `other`)
    // under the gap rule; nothing when the other thumb stays.
    static std::optional<double> pushedThumb(bool lowerDragged, double value, double other, double gap);
    // Size of each end field in a component of width x height.
    static juce::Point<int> endFieldSize(int width, int height, int maxWidth, int maxHeight);

    double lowerMin = 0.0;
    double lowerMax = 1.0;
    double lowerInterval = 0.0;
    double lowerScale = 1.0;
    double upperMin = 0.0;
    double upperMax = 1.0;
    double upperInterval = 0.0;
    double upperScale = 1.0;
    double thumbGap = noGap;
    int endLabelWidth = defaultEndLabelWidth;
    int endLabelHeight = defaultEndLabelHeight;
    SnappingSlider slider;
    LabelValue lowerLabel;
    LabelValue upperLabel;

private:
    struct ThumbRange
    {
        double minimum, maximum, interval, scale;
    };
    // One thumb's fields and end field, given limits clipped to the inner slider's range.
    void setThumbRange(double& min, double& max, double& interval, double& scale, LabelValue& label,
                       const ThumbRange& range);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DoubleSlider)
};
